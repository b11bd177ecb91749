#pragma once

// Generated inputs for the compressor's tests and benchmark: deterministic
// for a seed, so a failure can be reproduced.

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace uttest {

inline std::string RandomBytes(size_t size, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::string s(size, '\0');
    for (auto& c : s) c = static_cast<char>(rng() & 0xFF);
    return s;
}

// Words of a small vocabulary with a skewed choice, punctuation and lines.
inline std::string TextCorpus(size_t size, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<std::string> words;
    for (int i = 0; i < 400; ++i) {
        std::string w;
        const int len = 2 + static_cast<int>(rng() % 9);
        for (int k = 0; k < len; ++k) w.push_back(static_cast<char>('a' + rng() % 26));
        words.push_back(w);
    }
    std::string s;
    s.reserve(size + 16);
    int column = 0;
    while (s.size() < size) {
        // Squaring skews the choice towards the first words.
        const double u = (rng() % 100000) / 100000.0;
        const std::string& w = words[static_cast<size_t>(u * u * words.size())];
        s += w;
        column += static_cast<int>(w.size()) + 1;
        const unsigned r = rng() % 20;
        if (r == 0) s += ". ";
        else if (r == 1) s += ", ";
        else if (column > 70) {
            s += "\n";
            column = 0;
        } else s += " ";
    }
    s.resize(size);
    return s;
}

// Session transcripts as the library writes them: XML with GUIDs, numbers
// and repeated element names.
inline std::string XmlTranscripts(size_t size, uint32_t seed)
{
    std::mt19937 rng(seed);
    static const char* kEvents[] = {"Start", "Open", "Save", "Print", "Export", "Crash", "Close", "Login"};
    auto hex = [&](int n) {
        std::string h;
        for (int i = 0; i < n; ++i) h.push_back("0123456789ABCDEF"[rng() % 16]);
        return h;
    };
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    while (s.size() < size) {
        s += "<Transcript guid=\"{" + hex(8) + "-" + hex(4) + "-" + hex(4) + "-" + hex(4) + "-" + hex(12) +
             "}\" platform=\"x64\">\n";
        s += "  <Product name=\"Tessarin Studio\" version=\"4." + std::to_string(rng() % 10) + "." +
             std::to_string(rng() % 1000) + "\" locale=\"1033\"/>\n";
        const int events = 5 + static_cast<int>(rng() % 40);
        for (int e = 0; e < events; ++e) {
            s += "  <Event name=\"" + std::string(kEvents[rng() % 8]) + "\" time=\"" +
                 std::to_string(1556894279 + rng() % 100000) + "\" count=\"" + std::to_string(rng() % 50) +
                 "\"/>\n";
        }
        s += "</Transcript>\n";
    }
    s.resize(size);
    return s;
}

// No three-byte string occurs twice: big-endian 16-bit counters, kept below
// the counter values where odd and even positions could meet.
inline std::string NoRepeatBytes(size_t size)
{
    std::string s;
    for (uint32_t i = 0; s.size() < size; ++i) {
        s.push_back(static_cast<char>((i >> 8) & 0xFF));
        s.push_back(static_cast<char>(i & 0xFF));
    }
    s.resize(size);
    return s;
}

// One period of unrepeated bytes, repeated: every match lies exactly one
// period back.
inline std::string PeriodicRandom(size_t period, size_t size, uint32_t seed)
{
    (void)seed;
    const std::string unit = NoRepeatBytes(period);
    std::string s;
    while (s.size() < size) s += unit;
    s.resize(size);
    return s;
}

// Units of two random literals and one 258-byte piece seen before.
inline std::string LiteralsAndLongMatches(size_t units, uint32_t seed)
{
    std::mt19937 rng(seed);
    const std::string piece = RandomBytes(258, seed + 1);
    std::string s = piece;
    for (size_t i = 0; i < units; ++i) {
        s.push_back(static_cast<char>(rng() & 0xFF));
        s.push_back(static_cast<char>(rng() & 0xFF));
        s += piece;
    }
    return s;
}

// Four-byte units, each a copy of a unit seen before, taken from that
// content's most recent place, so that the copy's distance is the nearest
// match. The copies use distance codes 26 - codes to 25 with counts that grow
// a little faster than Fibonacci numbers (each exceeds the sum of all but its
// predecessor by 8 %), so an unlimited Huffman tree of them is a chain
// codes - 1 deep.
inline std::string SkewedDistances(int codes, uint32_t seed)
{
    static const unsigned kBase[31] = {1,    2,    3,    4,    5,    7,     9,     13,    17,    25,   33,
                                       49,   65,   97,   129,  193,  257,   385,   513,   769,   1025, 1537,
                                       2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769};
    std::mt19937 rng(seed);
    std::vector<unsigned> counts = {1, 1};
    unsigned sumButLast = 1;
    while (counts.size() < static_cast<size_t>(codes)) {
        const unsigned margin = std::max(2u, (sumButLast * 8 + 99) / 100);
        counts.push_back(sumButLast + margin);
        sumButLast += counts[counts.size() - 2];
    }
    std::vector<int> pending;
    for (int i = 0; i < codes; ++i)
        for (unsigned k = 0; k < counts[static_cast<size_t>(i)]; ++k) pending.push_back(26 - codes + i);
    std::shuffle(pending.begin(), pending.end(), rng);

    std::vector<uint32_t> units;
    std::vector<bool> latest;  // the unit is the most recent place of its content
    while (units.size() * 4 < kBase[25] + 64) {
        units.push_back(static_cast<uint32_t>(rng()));
        latest.push_back(true);
    }
    // A content is never followed twice by the same byte: an older place
    // would then give a longer match than the most recent one.
    std::map<uint32_t, std::bitset<256>> followers;
    auto follows = [&](size_t a, size_t b) { followers[units[a]].set(units[b] & 0xFF); };
    for (size_t i = 1; i < units.size(); ++i) follows(i - 1, i);
    while (!pending.empty()) {
        const size_t cur = units.size();
        size_t source = SIZE_MAX;
        for (size_t p = 0; p < pending.size() && source == SIZE_MAX; ++p) {
            const int code = pending[p];
            for (unsigned d = (kBase[code] + 3) / 4; d * 4 < kBase[code + 1]; ++d) {
                const size_t u = cur - d;
                if (d > cur || !latest[u] || followers[units[cur - 1]].test(units[u] & 0xFF)) continue;
                source = u;
                pending.erase(pending.begin() + static_cast<long>(p));
                break;
            }
        }
        // The last few copies may find no free place; they are left out.
        if (source == SIZE_MAX) break;
        units.push_back(units[source]);
        latest[source] = false;
        latest.push_back(true);
        follows(cur - 1, cur);
    }
    std::string s;
    for (uint32_t u : units)
        for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
    return s;
}

// A short input (it ends inside the first window) whose one long repeat is
// found at position 65273, exactly 32506 bytes back, so that the window
// slides between finding the match and recording it. Filler of sixteen
// letters keeps the blocks coded rather than stored; eight bytes seen
// nowhere else before the repeat keep any match from running into it, and
// no string in between has the hash of the repeat's first three bytes, so
// its source is the head of its chain.
inline std::string MatchAtTheLimitAcrossTheSlide(uint32_t seed)
{
    constexpr size_t kSize = 65400, kSecond = 65273, kFirst = kSecond - 32506, kGuard = 8, kPiece = 40;
    auto hash = [](const std::string& s, size_t p) {
        return ((static_cast<unsigned char>(s[p]) << 10) ^ (static_cast<unsigned char>(s[p + 1]) << 5) ^
                static_cast<unsigned char>(s[p + 2])) &
               0x7FFF;
    };
    std::mt19937 rng(seed);
    auto filler = [&]() { return static_cast<char>('a' + rng() % 16); };
    std::string guarded;  // the guard bytes and the repeated piece
    for (bool unique = false; !unique;) {
        guarded.clear();
        for (size_t i = 0; i < kGuard; ++i) guarded.push_back(static_cast<char>(240 + i));
        for (size_t i = 0; i < kPiece; ++i) guarded.push_back(static_cast<char>(128 + rng() % 112));
        unique = true;
        for (size_t p = 0; p + 2 < guarded.size(); ++p)
            unique = unique && (p == kGuard || hash(guarded, p) != hash(guarded, kGuard));
    }
    std::string s(kSize, '\0');
    std::vector<bool> fixed(kSize, false);
    for (size_t p = 0; p < kSize; ++p) s[p] = filler();
    s.replace(kFirst, kPiece, guarded, kGuard, kPiece);
    s.replace(kSecond - kGuard, kGuard + kPiece, guarded);
    for (size_t i = 0; i < kPiece; ++i) fixed[kFirst + i] = true;
    for (size_t i = 0; i < kGuard + kPiece; ++i) fixed[kSecond - kGuard + i] = true;
    const int h = hash(s, kFirst);
    // Changing a byte may give a neighbouring string the hash: repeat until none has it.
    for (bool clean = false; !clean;) {
        clean = true;
        for (size_t p = 0; p + 2 < kSize; ++p) {
            if (p == kFirst || p == kSecond || hash(s, p) != h) continue;
            size_t change = p + 2;
            while (change > p && fixed[change]) --change;
            if (fixed[change]) continue;  // first-copy strings were checked with the piece
            clean = false;
            while (hash(s, p) == h) s[change] = filler();
        }
    }
    return s;
}

// A file of several kinds of content one after another.
inline std::string MixedCorpus(size_t size, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::string s;
    uint32_t part = 0;
    while (s.size() < size) {
        const size_t len = 1000 + rng() % 300000;
        switch (part++ % 5) {
        case 0: s += TextCorpus(len, seed + part); break;
        case 1: s += XmlTranscripts(len, seed + part); break;
        case 2: s += RandomBytes(len / 4, seed + part); break;
        case 3: s += std::string(len / 3, static_cast<char>(rng() & 0xFF)); break;
        default: s += PeriodicRandom(100 + rng() % 40000, len, seed + part); break;
        }
    }
    s.resize(size);
    return s;
}

struct CorpusItem {
    std::string name;
    std::string data;
};

inline std::vector<CorpusItem> DeflateCorpus()
{
    return {
        {"empty", std::string()},
        {"one byte", std::string("x")},
        {"two bytes", std::string("xy")},
        {"short text", std::string("hello hello hello hello")},
        {"run of 1000", std::string(1000, 'a')},
        {"run of 70000", std::string(70000, '\0')},
        {"random", RandomBytes(100000, 1)},
        {"text", TextCorpus(50000, 2)},
        {"xml transcripts", XmlTranscripts(120000, 3)},
        {"text over 65274 bytes", TextCorpus(300000, 4)},
        {"exactly one window", TextCorpus(65536, 5)},
        {"window plus a little", XmlTranscripts(65400, 6)},
        {"match 32506 back as the window slides", MatchAtTheLimitAcrossTheSlide(8)},
        {"mixed", MixedCorpus(700000, 7)},
    };
}

}  // namespace uttest

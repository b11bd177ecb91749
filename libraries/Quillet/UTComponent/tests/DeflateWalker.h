/*
 * WalkDeflate reads a stream through one BitReader, whose position every step shares, and collects
 * the findings in a DeflateWalk. For each block it either copies stored bytes or builds two
 * Huffman tables and decodes records up to the end-of-block symbol, appending to the output that
 * later matches copy from. The first error ends the walk and leaves ok false. OptimalHuffmanDepth
 * stands apart: it takes frequencies, such as a block's distanceCodeFreq, and gives a depth to
 * compare with the code lengths the block really used.
 */
#pragma once

// A small RFC 1951 decoder for the compressor's tests. zlib checks that a
// stream inflates; this walker also reports how the stream is built: block
// types, records per block, match distances and the code lengths sent.

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace uttest {

// Filled while a block is decoded and added to DeflateWalk::blocks only when its end is reached,
// so a block that fails halfway is not listed.
struct DeflateBlock {
    int type = -1;              // 0 stored, 1 fixed, 2 dynamic
    bool last = false;
    // The end-of-block symbol is not counted: an empty coded block has 0 records.
    size_t records = 0;         // literals and matches (stored: the byte count)
    size_t matches = 0;
    size_t storedLength = 0;
    unsigned maxDistance = 0;
    int maxLiteralCodeLength = 0;   // dynamic blocks
    int maxDistanceCodeLength = 0;
    int maxBitLengthCodeLength = 0;
    // Indexed by distance code, not by distance: a match 40 bytes back counts under code 10, which
    // covers 33 to 48.
    std::vector<uint32_t> distanceCodeFreq = std::vector<uint32_t>(30, 0);
};

struct DeflateSymbol {
    int literal;        // -1 for a match
    unsigned length;    // match length
    unsigned distance;  // match distance
};

struct DeflateWalk {
    // Turns true only after the last block was read to its end; output can hold bytes of a broken
    // stream while this is false.
    bool ok = false;
    std::string error;
    std::string output;
    std::vector<DeflateBlock> blocks;
    // Holds literals and matches of coded blocks; the bytes of stored blocks are not entered.
    std::vector<DeflateSymbol> symbols;  // the first ones, up to the limit asked for
    // Whole bytes, a partly read last byte included. A value below the stream's size means that
    // bytes follow the last block.
    size_t bytesUsed = 0;
};

namespace detail {

// Keeps a reference to the string, which must therefore outlive the reader.
class BitReader {
public:
    explicit BitReader(const std::string& s) : mData(s) {}
    // Takes bits from the low end of each byte and puts the first one read into bit 0 of out. A
    // count of 0 succeeds with out 0 even at the end of the data; length and distance codes
    // without extra bits rely on that. On failure the bits before the end are already consumed.
    bool Bits(int count, unsigned& out)
    {
        out = 0;
        for (int i = 0; i < count; ++i) {
            if (mPos >= mData.size()) return false;
            const unsigned bit = (static_cast<unsigned char>(mData[mPos]) >> mBit) & 1;
            out |= bit << i;
            if (++mBit == 8) {
                mBit = 0;
                ++mPos;
            }
        }
        return true;
    }
    void Align()
    {
        if (mBit != 0) {
            mBit = 0;
            ++mPos;
        }
    }
    size_t Pos() const { return mPos; }
    // Ignores mBit, so the reader must stand on a byte boundary: Align comes first.
    bool Byte(unsigned char& b)
    {
        if (mPos >= mData.size()) return false;
        b = static_cast<unsigned char>(mData[mPos++]);
        return true;
    }

private:
    const std::string& mData;
    size_t mPos = 0;
    int mBit = 0;
};

// Canonical code from lengths; decoding goes bit by bit, first code first.
struct Huffman {
    std::vector<int> count = std::vector<int>(16, 0);
    std::vector<int> symbol;
    int maxLength = 0;

    // Lists the symbols by code length and then by value, the order in which canonical codes are
    // given out. Lengths {2, 1, 3, 3} make symbol {1, 0, 2, 3}, and symbols 0 to 3 get the codes
    // 10, 0, 110 and 111.
    bool Build(const std::vector<int>& lengths)
    {
        std::fill(count.begin(), count.end(), 0);
        for (int l : lengths) {
            if (l < 0 || l > 15) return false;
            count[l]++;
        }
        count[0] = 0;
        // left counts the codes still free: it doubles with each added bit and drops by the codes
        // used. Three codes of length 1 give 2 - 3 = -1 and are refused. A rest above 0 is
        // accepted, as for the fixed distance code, whose 30 codes of 5 bits leave two patterns
        // unused.
        int left = 1;
        for (int len = 1; len <= 15; ++len) {
            left <<= 1;
            left -= count[len];
            if (left < 0) return false;  // over-subscribed
            if (count[len]) maxLength = len;
        }
        std::vector<int> offs(16, 0);
        // offs[len] is the place of the first symbol of that length. Placing the symbols in rising
        // order then keeps those of equal length sorted by value.
        for (int len = 1; len < 15; ++len) offs[len + 1] = offs[len] + count[len];
        symbol.assign(lengths.size(), 0);
        for (size_t s = 0; s < lengths.size(); ++s)
            if (lengths[s] != 0) symbol[offs[lengths[s]]++] = static_cast<int>(s);
        return true;
    }

    // Huffman codes arrive highest bit first, unlike the numbers Bits assembles, hence the
    // single-bit reads. first is the lowest code of the current length and index the place of its
    // symbol. With lengths {2, 1, 3, 3}, the bits 1, 1, 0 reach length 3 with code 6, first 6 and
    // index 2, which gives symbol 2. Returns -1 when the data ends or 15 bits match no code.
    int Decode(BitReader& in) const
    {
        int code = 0, first = 0, index = 0;
        for (int len = 1; len <= 15; ++len) {
            unsigned bit;
            if (!in.Bits(1, bit)) return -1;
            code |= static_cast<int>(bit);
            const int c = count[len];
            if (code - c < first) return symbol[index + (code - first)];
            index += c;
            first += c;
            first <<= 1;
            code <<= 1;
        }
        return -1;
    }
};

}  // namespace detail

inline DeflateWalk WalkDeflate(const std::string& stream, size_t keepSymbols = 0)
{
    static const unsigned kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                             31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static const int kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                         2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    static const unsigned kDistBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,
                                           33,  49,  65,  97,  129, 193,  257,  385,  513,  769,
                                           1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
    static const int kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                       6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
    static const int kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

    DeflateWalk walk;
    detail::BitReader in(stream);
    // Returns the walk by value, with the blocks and output gathered so far still in it.
    auto fail = [&](const std::string& why) {
        walk.error = why;
        walk.ok = false;
        return walk;
    };

    bool last = false;
    while (!last) {
        DeflateBlock block;
        unsigned header;
        if (!in.Bits(3, header)) return fail("truncated block header");
        // The low bit marks the last block and the other two hold the type: 5, binary 101, is a
        // last block of type 2.
        last = header & 1;
        block.last = last;
        block.type = static_cast<int>(header >> 1);
        if (block.type == 0) {
            in.Align();
            unsigned char b[4];
            for (auto& x : b)
                if (!in.Byte(x)) return fail("truncated stored header");
            const unsigned len = b[0] | (b[1] << 8);
            const unsigned nlen = b[2] | (b[3] << 8);
            if ((len ^ 0xFFFF) != nlen) return fail("stored length complement");
            for (unsigned i = 0; i < len; ++i) {
                unsigned char x;
                if (!in.Byte(x)) return fail("truncated stored data");
                walk.output.push_back(static_cast<char>(x));
            }
            block.storedLength = len;
            block.records = len;
            walk.blocks.push_back(block);
            continue;
        }
        detail::Huffman lit, dist;
        if (block.type == 1) {
            std::vector<int> l(288);
            // Symbols 286 and 287 stand for no length, but they take part in the code: without
            // them the 9-bit codes would start too low. The check of lc refuses them if they
            // occur.
            for (int i = 0; i < 288; ++i) l[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
            lit.Build(l);
            dist.Build(std::vector<int>(30, 5));
        } else if (block.type == 2) {
            unsigned hlit, hdist, hclen;
            if (!in.Bits(5, hlit) || !in.Bits(5, hdist) || !in.Bits(4, hclen)) return fail("truncated tree header");
            // The fields hold counts less their minimum: hlit 0 means 257 codes, just enough to
            // reach the end-of-block symbol 256.
            hlit += 257;
            hdist += 1;
            hclen += 4;
            if (hlit > 286 || hdist > 30) return fail("too many codes");
            std::vector<int> cl(19, 0);
            for (unsigned i = 0; i < hclen; ++i) {
                unsigned v;
                if (!in.Bits(3, v)) return fail("truncated code lengths");
                // Lengths past hclen are not sent and keep their 0, which is why kOrder puts the
                // rarely used ones last.
                cl[kOrder[i]] = static_cast<int>(v);
            }
            detail::Huffman clh;
            if (!clh.Build(cl)) return fail("bad bit-length code");
            block.maxBitLengthCodeLength = clh.maxLength;
            std::vector<int> lengths;
            // Literal and distance lengths form one sequence, so a repeat may begin in the first
            // table and run into the second. They are split at hlit only afterwards.
            while (lengths.size() < hlit + hdist) {
                const int sym = clh.Decode(in);
                if (sym < 0) return fail("bad code length symbol");
                if (sym < 16) {
                    lengths.push_back(sym);
                    continue;
                }
                unsigned rep;
                int value = 0;
                // Symbol 16 repeats the previous length 3 to 6 times, 17 adds 3 to 10 zeros and 18
                // adds 11 to 138 zeros.
                if (sym == 16) {
                    if (lengths.empty()) return fail("repeat without length");
                    value = lengths.back();
                    if (!in.Bits(2, rep)) return fail("truncated");
                    rep += 3;
                } else if (sym == 17) {
                    if (!in.Bits(3, rep)) return fail("truncated");
                    rep += 3;
                } else {
                    if (!in.Bits(7, rep)) return fail("truncated");
                    rep += 11;
                }
                if (lengths.size() + rep > hlit + hdist) return fail("repeat past the end");
                lengths.insert(lengths.end(), rep, value);
            }
            std::vector<int> ll(lengths.begin(), lengths.begin() + hlit);
            std::vector<int> dl(lengths.begin() + hlit, lengths.end());
            if (ll[256] == 0) return fail("no end-of-block code");
            if (!lit.Build(ll) || !dist.Build(dl)) return fail("bad literal or distance code");
            block.maxLiteralCodeLength = lit.maxLength;
            block.maxDistanceCodeLength = dist.maxLength;
        } else {
            return fail("reserved block type");
        }
        for (;;) {
            const int sym = lit.Decode(in);
            if (sym < 0) return fail("bad literal/length code");
            if (sym == 256) break;
            block.records++;
            if (sym < 256) {
                walk.output.push_back(static_cast<char>(sym));
                if (walk.symbols.size() < keepSymbols) walk.symbols.push_back({sym, 0, 0});
                continue;
            }
            const int lc = sym - 257;
            if (lc >= 29) return fail("bad length code");
            unsigned extra;
            if (!in.Bits(kLengthExtra[lc], extra)) return fail("truncated");
            // Symbol 266, for example, is lc 9: base 13 and one extra bit, so 13 or 14 bytes.
            const unsigned length = kLengthBase[lc] + extra;
            const int dc = dist.Decode(in);
            if (dc < 0 || dc >= 30) return fail("bad distance code");
            if (!in.Bits(kDistExtra[dc], extra)) return fail("truncated");
            const unsigned distance = kDistBase[dc] + extra;
            // Has to precede the copy: with a larger distance the unsigned subtraction for from
            // would wrap.
            if (distance > walk.output.size()) return fail("distance too far back");
            block.matches++;
            block.distanceCodeFreq[dc]++;
            block.maxDistance = std::max(block.maxDistance, distance);
            if (walk.symbols.size() < keepSymbols) walk.symbols.push_back({-1, length, distance});
            // Copies byte by byte because a match may overlap its own output: with "ab" written,
            // distance 2 and length 5 append "ababa", reading bytes this loop has just added.
            const size_t from = walk.output.size() - distance;
            for (unsigned i = 0; i < length; ++i) walk.output.push_back(walk.output[from + i]);
        }
        walk.blocks.push_back(block);
    }
    in.Align();
    walk.bytesUsed = in.Pos();
    walk.ok = true;
    return walk;
}

// Depth of an unrestricted Huffman tree for these frequencies (0 entries
// left out): tells whether a length limit had to act.
inline int OptimalHuffmanDepth(const std::vector<uint32_t>& freq)
{
    std::vector<std::pair<uint64_t, int>> nodes;  // (weight, depth)
    for (uint32_t f : freq)
        if (f) nodes.push_back({f, 0});
    // A lone symbol still needs a one-bit code, so its depth is 1 and not 0.
    if (nodes.size() < 2) return nodes.empty() ? 0 : 1;
    while (nodes.size() > 1) {
        // Puts the lightest node at the back and, among equal weights, the shallowest. Joining
        // shallow nodes first gives the least possible depth: {1, 1, 2, 2} ends at 2, where
        // joining the new pair of weight 2 too early would end at 3.
        std::sort(nodes.begin(), nodes.end(), [](const auto& a, const auto& b) {
            return a.first != b.first ? a.first > b.first : a.second > b.second;
        });
        auto a = nodes.back();
        nodes.pop_back();
        auto b = nodes.back();
        nodes.pop_back();
        nodes.push_back({a.first + b.first, std::max(a.second, b.second) + 1});
    }
    return nodes[0].second;
}

}  // namespace uttest

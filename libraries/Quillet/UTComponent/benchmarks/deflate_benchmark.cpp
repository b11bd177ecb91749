// Speed of the payload compressor against zlib at the same level on the
// same inputs, in one run:
//
//   quillet_deflate_benchmark [--rounds N] [--levels FROM-TO] [--cpu N] [--no-files] [--only TEXT] [--digest]
//
// Inputs: the library's own work (500 scrambled transcripts compressed one
// entry each with one state, as an archive does, and scrambled payloads of
// 100 KB and 300 KB) and real files of the machine: a tar of /usr/include
// (its first 16 MiB, names sorted), /usr/bin/cmake, the section 1 manual
// pages unpacked (their first 8 MiB, names sorted) and the texts of
// /usr/share/common-licenses. zlib runs raw deflate (window bits -15, memory
// level 8, default strategy) with one stream reset per entry. Each round
// times both compressors, in alternating order; the best round of each (in
// processor time of the thread) counts. The process is pinned to one core.
// Prints the speed of each, the ratio (above 1: the library is faster) and
// how much larger the library's output is, then the lowest ratio of each
// level. --only keeps the inputs whose name contains TEXT.
//
// --digest times nothing: it prints the size and a digest of the compressed
// stream of every input (the ones above and the tests' generated corpus) at
// every level, so that two builds can be shown to give the same output.

#include <dirent.h>
#include <sched.h>
#include <time.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CompressorState.h"
#include "DeflateCorpus.h"
#include "UTUtilities.h"

namespace {

constexpr unsigned kOutputSize = 16384;  // the archive writer's buffer

struct Input {
    std::string name;
    bool libraryWork;
    std::vector<std::string> entries;
    size_t bytes = 0;
};

class DiscardStream : public CompressorStream {
public:
    void Reset(const std::string& input)
    {
        mInput = &input;
        mPos = 0;
    }
    unsigned ReadInput(unsigned char* buffer, unsigned size) override
    {
        const size_t n = std::min<size_t>(size, mInput->size() - mPos);
        std::memcpy(buffer, mInput->data() + mPos, n);
        mPos += n;
        return static_cast<unsigned>(n);
    }
    unsigned WriteOutput(const unsigned char* bytes, unsigned size) override
    {
        if (hashing)
            for (unsigned i = 0; i < size; ++i) digest = (digest ^ bytes[i]) * 0x100000001b3ull;
        written += size;
        return size;
    }
    size_t written = 0;
    uint64_t digest = 0xcbf29ce484222325ull;  // FNV-1a of the output, when asked for
    bool hashing = false;

private:
    const std::string* mInput = nullptr;
    size_t mPos = 0;
};

// Processor time of this thread: time spent preempted by other work on the
// machine does not count.
double Now()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Seconds for all entries; 'out' gets the compressed bytes.
double RunQuillet(CompressorState& state, const Input& input, int level, size_t& out)
{
    std::vector<unsigned char> buffer(kOutputSize);
    DiscardStream stream;
    const double start = Now();
    for (const std::string& entry : input.entries) {
        stream.Reset(entry);
        uint16_t flags = 0, internal = 0;
        state.CompressEntry(level, flags, internal, stream, buffer.data(), kOutputSize);
        if (state.ErrorText() != nullptr) {
            std::fprintf(stderr, "compressor error: %s\n", state.ErrorText());
            std::exit(1);
        }
    }
    const double seconds = Now() - start;
    out = stream.written;
    return seconds;
}

double RunZlib(z_stream& z, const Input& input, size_t& out)
{
    std::vector<unsigned char> buffer(kOutputSize);
    out = 0;
    const double start = Now();
    for (const std::string& entry : input.entries) {
        deflateReset(&z);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(entry.data()));
        z.avail_in = static_cast<uInt>(entry.size());
        int result;
        do {
            z.next_out = buffer.data();
            z.avail_out = kOutputSize;
            result = deflate(&z, Z_FINISH);
            out += kOutputSize - z.avail_out;
        } while (result == Z_OK);
        if (result != Z_STREAM_END) {
            std::fprintf(stderr, "zlib error %d\n", result);
            std::exit(1);
        }
    }
    return Now() - start;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

std::string Scrambled(std::string text)
{
    const char* key = UTFileKey();
    const size_t keyLength = std::strlen(key);
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(text[i] ^ key[i % keyLength]);
    return text;
}

constexpr size_t kTarLimit = 16u << 20;
constexpr size_t kManualLimit = 8u << 20;

// The first 'limit' bytes of a tar of /usr/include (empty when tar fails).
std::string IncludeTar(size_t limit)
{
    std::string tar;
    FILE* pipe = popen("tar -cf - --sort=name -C /usr include 2>/dev/null", "r");
    if (pipe == nullptr) return tar;
    std::vector<char> buffer(1 << 16);
    size_t n;
    while (tar.size() < limit && (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        tar.append(buffer.data(), std::min(n, limit - tar.size()));
    // tar may still be writing: closing the pipe ends it with SIGPIPE.
    pclose(pipe);
    return tar;
}

std::vector<std::string> SortedNames(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The section 1 manual pages unpacked, in name order, up to 'limit' bytes.
std::string ManualPages(size_t limit)
{
    std::string all;
    std::vector<char> buffer(1 << 16);
    for (const std::string& name : SortedNames("/usr/share/man/man1")) {
        if (all.size() >= limit) break;
        if (name.size() < 3 || name.compare(name.size() - 3, 3, ".gz") != 0) continue;
        gzFile file = gzopen(("/usr/share/man/man1/" + name).c_str(), "rb");
        if (file == nullptr) continue;
        int n;
        while (all.size() < limit && (n = gzread(file, buffer.data(), static_cast<unsigned>(buffer.size()))) > 0)
            all.append(buffer.data(), std::min(static_cast<size_t>(n), limit - all.size()));
        gzclose(file);
    }
    return all;
}

std::string CommonLicenses()
{
    std::string all;
    for (const std::string& name : SortedNames("/usr/share/common-licenses"))
        all += ReadFile("/usr/share/common-licenses/" + name);
    return all;
}

std::vector<Input> Inputs(bool withFiles)
{
    std::vector<Input> inputs;
    Input transcripts{"500 transcripts", true, {}};
    for (int i = 0; i < 500; ++i)
        transcripts.entries.push_back(
            Scrambled(uttest::XmlTranscripts(2000 + static_cast<size_t>(i * 37 % 700), 1000 + static_cast<uint32_t>(i))));
    inputs.push_back(transcripts);
    inputs.push_back({"payload 100 KB", true, {Scrambled(uttest::XmlTranscripts(100 * 1024, 77))}});
    inputs.push_back({"payload 300 KB", true, {Scrambled(uttest::XmlTranscripts(300 * 1024, 78))}});
    if (withFiles) {
        const auto add = [&inputs](const char* name, std::string content) {
            if (!content.empty()) inputs.push_back({name, false, {std::move(content)}});
        };
        add("tar of /usr/include", IncludeTar(kTarLimit));
        add("/usr/bin/cmake", ReadFile("/usr/bin/cmake"));
        add("man pages", ManualPages(kManualLimit));
        add("common-licenses", CommonLicenses());
    }
    for (Input& input : inputs)
        for (const std::string& e : input.entries) input.bytes += e.size();
    return inputs;
}

// One line per input and level: compressed size and digest of the streams
// (each entry's stream in turn; an entry's end is mixed in).
int PrintDigests(const std::vector<Input>& inputs, int fromLevel, int toLevel)
{
    std::vector<Input> all = inputs;
    for (const uttest::CorpusItem& item : uttest::DeflateCorpus())
        all.push_back({item.name, false, {item.data}, item.data.size()});
    std::vector<unsigned char> buffer(kOutputSize);
    CompressorState state;
    for (const Input& input : all) {
        for (int level = fromLevel; level <= toLevel; ++level) {
            DiscardStream stream;
            stream.hashing = true;
            for (const std::string& entry : input.entries) {
                stream.Reset(entry);
                uint16_t flags = 0, internal = 0;
                const uint32_t size = state.CompressEntry(level, flags, internal, stream, buffer.data(), kOutputSize);
                if (state.ErrorText() != nullptr) {
                    std::fprintf(stderr, "compressor error: %s\n", state.ErrorText());
                    return 1;
                }
                stream.digest = (stream.digest ^ size ^ (static_cast<uint64_t>(flags) << 32)) * 0x100000001b3ull;
            }
            std::printf("%-40s %10zu %d %10zu %016llx\n", input.name.c_str(), input.bytes, level, stream.written,
                        static_cast<unsigned long long>(stream.digest));
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    int rounds = 7, fromLevel = 1, toLevel = 8, cpu = -1;
    bool withFiles = true, digest = false;
    std::string only;  // inputs whose name contains this text
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--rounds" && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--levels" && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%d-%d", &fromLevel, &toLevel) == 1) toLevel = fromLevel;
        } else if (arg == "--cpu" && i + 1 < argc) cpu = std::atoi(argv[++i]);
        else if (arg == "--no-files") withFiles = false;
        else if (arg == "--digest") digest = true;
        else if (arg == "--only" && i + 1 < argc) only = argv[++i];
        else {
            std::fprintf(stderr,
                         "usage: %s [--rounds N] [--levels FROM-TO] [--cpu N] [--no-files] [--only TEXT] [--digest]\n",
                         argv[0]);
            return 2;
        }
    }
    fromLevel = std::max(fromLevel, 1);
    toLevel = std::min(toLevel, 8);
    if (digest) return PrintDigests(Inputs(withFiles), fromLevel, toLevel);

    if (cpu < 0) cpu = sched_getcpu();
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    const bool pinned = cpu >= 0 && sched_setaffinity(0, sizeof set, &set) == 0;
    std::printf("deflate against zlib %s, best of %d rounds, %s\n", zlibVersion(), rounds,
                pinned ? ("pinned to cpu " + std::to_string(cpu)).c_str() : "not pinned");

    const std::vector<Input> inputs = Inputs(withFiles);
    CompressorState state;
    double worstWork6 = 1e9, worstFiles = 1e9, worstSize = 0;
    double worstOfLevel[9];
    std::fill(std::begin(worstOfLevel), std::end(worstOfLevel), 1e9);
    std::printf("%-20s %10s %5s %12s %12s %7s %11s %11s %6s\n", "input", "bytes", "level", "quillet MB/s",
                "zlib MB/s", "ratio", "quillet out", "zlib out", "size");
    for (const Input& input : inputs) {
        if (input.name.find(only) == std::string::npos) continue;
        for (int level = fromLevel; level <= toLevel; ++level) {
            z_stream z;
            std::memset(&z, 0, sizeof z);
            if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return 1;
            size_t ours = 0, theirs = 0;
            RunQuillet(state, input, level, ours);  // warm-up
            RunZlib(z, input, theirs);
            double bestOurs = 1e9, bestTheirs = 1e9;
            for (int round = 0; round < rounds; ++round) {
                if (round % 2 == 0) {
                    bestOurs = std::min(bestOurs, RunQuillet(state, input, level, ours));
                    bestTheirs = std::min(bestTheirs, RunZlib(z, input, theirs));
                } else {
                    bestTheirs = std::min(bestTheirs, RunZlib(z, input, theirs));
                    bestOurs = std::min(bestOurs, RunQuillet(state, input, level, ours));
                }
            }
            deflateEnd(&z);
            const double mb = static_cast<double>(input.bytes) / 1e6;
            const double ratio = bestTheirs / bestOurs;
            // How much larger our output is than zlib's, in percent.
            const double larger = 100.0 * (static_cast<double>(ours) / static_cast<double>(theirs) - 1.0);
            if (input.libraryWork && level == 6) worstWork6 = std::min(worstWork6, ratio);
            if (!input.libraryWork) worstFiles = std::min(worstFiles, ratio);
            worstOfLevel[level] = std::min(worstOfLevel[level], ratio);
            worstSize = std::max(worstSize, larger);
            std::printf("%-20s %10zu %5d %12.1f %12.1f %7.3f %11zu %11zu %+5.2f%%\n", input.name.c_str(), input.bytes,
                        level, mb / bestOurs, mb / bestTheirs, ratio, ours, theirs, larger);
            std::fflush(stdout);
        }
    }
    std::printf("lowest ratio per level:");
    for (int level = fromLevel; level <= toLevel; ++level)
        if (worstOfLevel[level] < 1e9) std::printf("  %d: %.3f", level, worstOfLevel[level]);
    std::printf("\n");
    if (worstWork6 < 1e9) std::printf("lowest ratio, library's work at level 6: %.3f (target 1.05)\n", worstWork6);
    if (worstFiles < 1e9) std::printf("lowest ratio, real files at any level: %.3f (target 1.00)\n", worstFiles);
    std::printf("largest output against zlib's: %+.2f%% (target at most +0.70%%)\n", worstSize);
    return 0;
}

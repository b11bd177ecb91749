// Throughput of the payload compressor per level over a few megabytes of
// text and transcripts. Run by hand: quillet_deflate_benchmark.

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "CompressorState.h"
#include "DeflateCorpus.h"

namespace {

class BenchStream : public CompressorStream {
public:
    explicit BenchStream(const std::string& input) : mInput(input) {}
    unsigned ReadInput(unsigned char* buffer, unsigned size) override
    {
        const size_t n = std::min<size_t>(size, mInput.size() - mPos);
        std::memcpy(buffer, mInput.data() + mPos, n);
        mPos += n;
        return static_cast<unsigned>(n);
    }
    unsigned WriteOutput(const unsigned char*, unsigned size) override
    {
        written += size;
        return size;
    }
    size_t written = 0;

private:
    const std::string& mInput;
    size_t mPos = 0;
};

const std::string& Input()
{
    static const std::string text = uttest::TextCorpus(3 * 1024 * 1024, 1) + uttest::XmlTranscripts(1024 * 1024, 2);
    return text;
}

void Compress(benchmark::State& state)
{
    const std::string& input = Input();
    const int level = static_cast<int>(state.range(0));
    CompressorState compressor;
    std::vector<unsigned char> buffer(16384);
    size_t out = 0;
    for (auto _ : state) {
        BenchStream stream(input);
        uint16_t flags = 0, internal = 0;
        compressor.CompressEntry(level, flags, internal, stream, buffer.data(), 16384);
        out = stream.written;
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
    state.counters["ratio%"] = 100.0 * static_cast<double>(out) / static_cast<double>(input.size());
}

}  // namespace

BENCHMARK(Compress)->DenseRange(1, 8)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

// The payload compressor: every stream must inflate with zlib to exactly
// its input, and its structure (blocks, matches, code lengths) must follow
// the compressor's decisions.

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "CompressorState.h"
#include "DeflateWalker.h"
#include "DeflateCorpus.h"
#include "ZlibReader.h"

namespace {

// Input from a string, output to a string; reads may be cut short and the
// output may stop taking bytes after a given count.
class MemoryStream : public CompressorStream {
public:
    // The stream keeps a reference to input, so the string must outlive it. With the defaults
    // neither cap applies: reads are bounded by the request and the remaining input, and output
    // grows freely.
    explicit MemoryStream(const std::string& input, size_t maxRead = SIZE_MAX, size_t outputLimit = SIZE_MAX)
        : mInput(input), mMaxRead(maxRead), mOutputLimit(outputLimit)
    {
    }

    // Hands out the next piece of input and records how the compressor asks for it; the Compress
    // helper checks these records after the run.
    unsigned ReadInput(unsigned char* buffer, unsigned size) override
    {
        ++readCalls;
        if (readCalls == 1) firstRequest = size;
        smallestRequest = std::min(smallestRequest, size);
        // Tested before this call can set endReported itself, so the read that first returns 0 is
        // not counted, but a later one is.
        if (endReported) ++readsAfterEnd;
        // The smallest of request, cap and remainder wins: a 65536-byte request with a cap of 7
        // and 3 bytes left yields 3. A result of 0 tells the compressor that the input has ended.
        size_t n = std::min<size_t>({size, mMaxRead, mInput.size() - mPos});
        std::memcpy(buffer, mInput.data() + mPos, n);
        mPos += n;
        if (n == 0) endReported = true;
        return static_cast<unsigned>(n);
    }

    unsigned WriteOutput(const unsigned char* buffer, unsigned size) override
    {
        ++writeCalls;
        // Looks at failed before this call can set it, so the write that hits the limit is not
        // counted, only later ones.
        if (failed) ++writesAfterFailure;
        largestWrite = std::max(largestWrite, size);
        // The subtraction cannot wrap, because output never grows past the limit. With a limit of
        // 100, a first write of 16384 bytes keeps 100 and returns 100, and that short count is how
        // the compressor learns of the failure.
        size_t n = std::min<size_t>(size, mOutputLimit - output.size());
        output.append(reinterpret_cast<const char*>(buffer), n);
        if (n < size) failed = true;
        return static_cast<unsigned>(n);
    }

    std::string output;
    unsigned readCalls = 0;
    unsigned firstRequest = 0;
    unsigned smallestRequest = UINT_MAX;
    unsigned readsAfterEnd = 0;
    bool endReported = false;
    unsigned writeCalls = 0;
    unsigned writesAfterFailure = 0;
    unsigned largestWrite = 0;
    bool failed = false;

private:
    const std::string& mInput;
    size_t mPos = 0;
    size_t mMaxRead;
    size_t mOutputLimit;
};

struct Compressed {
    // Holds the raw deflate stream, while reported is the size CompressEntry returned;
    // ExpectRoundTrip requires the two to agree.
    std::string bytes;
    uint32_t reported = 0;
    const char* error = nullptr;
    uint16_t flags = 0;
};

// Runs one entry through a state the caller owns, so tests can reuse a state across entries.
// Besides returning the result, it checks the compressor's reading and writing habits, so each
// test that calls it checks them too.
Compressed Compress(CompressorState& state, const std::string& input, int level, size_t maxRead = SIZE_MAX)
{
    std::vector<unsigned char> outBuf(16384);
    MemoryStream stream(input, maxRead);
    Compressed c;
    uint16_t internal = 0;
    c.reported = state.CompressEntry(level, c.flags, internal, stream, outBuf.data(),
                                     static_cast<unsigned>(outBuf.size()));
    c.error = state.ErrorText();
    c.bytes = stream.output;
    EXPECT_EQ(internal, 0);
    EXPECT_EQ(stream.readsAfterEnd, 0u) << "input read again after it ended";
    // A request for 0 bytes would get 0 back and look like the end of the input, so the requests
    // must stay above that.
    EXPECT_GE(stream.smallestRequest, 2u);
    EXPECT_EQ(stream.firstRequest, 65536u);
    // The bound is wider than the 16384-byte output buffer, so a single write larger than that
    // buffer is accepted here.
    EXPECT_LE(stream.largestWrite, 65535u);
    return c;
}

// Uses a fresh state, which gives the reference result for tests that compare against a reused
// one.
Compressed Compress(const std::string& input, int level, size_t maxRead = SIZE_MAX)
{
    CompressorState state;
    return Compress(state, input, level, maxRead);
}

// A failed ASSERT returns from this helper only; the calling test carries on with its own checks.
void ExpectRoundTrip(const std::string& input, const Compressed& c, const std::string& label)
{
    ASSERT_EQ(c.error, nullptr) << label << ": " << c.error;
    EXPECT_EQ(c.reported, c.bytes.size()) << label;
    std::string out, why;
    ASSERT_TRUE(uttest::ZlibInflate(c.bytes, out, why)) << label << ": " << why;
    ASSERT_EQ(out.size(), input.size()) << label;
    // Compared as a bool so that a mismatch prints the label and not the whole strings, which may
    // be megabytes long.
    EXPECT_TRUE(out == input) << label << ": content differs";
}

// The complete flags value expected from an entry that starts with flags 0: levels 1 and 2 give 4,
// level 8 gives 2, and levels 3 to 7 leave 0.
uint16_t LevelFlags(int level) { return level <= 2 ? 4 : level == 8 ? 2 : 0; }

}  // namespace

TEST(Deflate, LevelsOutsideOneToEightFail)
{
    const std::string input = uttest::TextCorpus(5000, 1);
    for (int level : {0, 9, -1, 10}) {
        std::vector<unsigned char> outBuf(16384);
        MemoryStream stream(input);
        CompressorState state;
        // Starts with a bit already set, so the check below can tell untouched flags from flags
        // that were reset.
        uint16_t flags = 0x0008, internal = 0;
        state.CompressEntry(level, flags, internal, stream, outBuf.data(), 16384);
        ASSERT_NE(state.ErrorText(), nullptr) << level;
        EXPECT_STREQ(state.ErrorText(), "bad pack level") << level;
        EXPECT_EQ(flags, 0x0008) << level;
        EXPECT_TRUE(stream.output.empty()) << level;
    }
}

TEST(Deflate, EveryLevelInflatesToTheInputOverTheCorpus)
{
    const auto corpus = uttest::DeflateCorpus();
    CompressorState state;  // one state for all, as one archive uses it
    for (int level = 1; level <= 8; ++level) {
        for (const auto& item : corpus) {
            const std::string label = item.name + " at level " + std::to_string(level);
            const Compressed c = Compress(state, item.data, level);
            ExpectRoundTrip(item.data, c, label);
            EXPECT_EQ(c.flags, LevelFlags(level)) << label;

            const uttest::DeflateWalk walk = uttest::WalkDeflate(c.bytes);
            ASSERT_TRUE(walk.ok) << label << ": " << walk.error;
            // The walk must end on the last byte: leftover bytes after the final block would still
            // inflate but would make the entry too long.
            EXPECT_EQ(walk.bytesUsed, c.bytes.size()) << label;
            for (size_t b = 0; b < walk.blocks.size(); ++b) {
                const auto& block = walk.blocks[b];
                EXPECT_EQ(block.last, b + 1 == walk.blocks.size()) << label;
                // Deflate itself permits distances up to 32768, so zlib would accept a breach of
                // this tighter limit; only the walk reveals it.
                EXPECT_LE(block.maxDistance, 32506u) << label;
                EXPECT_LE(block.maxLiteralCodeLength, 15) << label;
                EXPECT_LE(block.maxDistanceCodeLength, 15) << label;
                // A dynamic block stores these lengths in three bits each, so 7 is the largest
                // that can be written.
                EXPECT_LE(block.maxBitLengthCodeLength, 7) << label;
                // A stored block carries raw bytes instead of literal and match codes, so the
                // record limit is checked for the other types.
                if (block.type != 0) {
                    EXPECT_LE(block.records, 32767u) << label;
                }
            }
        }
    }
}

TEST(Deflate, EmptyInputIsOneFixedBlockWithOnlyTheEndCode)
{
    for (int level = 1; level <= 8; ++level) {
        const Compressed c = Compress(std::string(), level);
        ASSERT_EQ(c.error, nullptr);
        // Bits fill each byte from the lowest up: 1 marks the last block, 1 then 0 select fixed
        // codes, and seven zeros are the end code. These ten bits are padded to two bytes. The
        // length 2 is given because the string would otherwise stop at the zero byte.
        EXPECT_EQ(c.bytes, std::string("\x03\x00", 2)) << level;
        EXPECT_EQ(c.reported, 2u);
    }
}

TEST(Deflate, OneByteInput)
{
    for (int level = 1; level <= 8; ++level) {
        const Compressed c = Compress("Q", level);
        ExpectRoundTrip("Q", c, "one byte");
        const auto walk = uttest::WalkDeflate(c.bytes);
        ASSERT_TRUE(walk.ok);
        ASSERT_EQ(walk.blocks.size(), 1u);
        // A fixed block needs 3 header bits, 8 for the literal and 7 for the end code: 18 bits, or
        // 3 bytes. A stored block would take 5 header bytes and the literal, 6 in total.
        EXPECT_EQ(walk.blocks[0].type, 1) << "a fixed block is the cheapest for one literal";
    }
}

TEST(Deflate, RunOfOneByteIsLiteralsThenDistanceOneMatches)
{
    // Position 0 is never a match source (a hash head of 0 means none), so
    // the second byte is a literal too; from then on every record is a
    // match: at distance 1 for the lazy levels, while the greedy levels do
    // not hash the insides of long matches and find the run again at the
    // start of the previous match, 258 bytes back.
    const std::string run(100000, 'z');
    for (int level = 1; level <= 8; ++level) {
        const Compressed c = Compress(run, level);
        ExpectRoundTrip(run, c, "run");
        const auto walk = uttest::WalkDeflate(c.bytes, SIZE_MAX);
        ASSERT_TRUE(walk.ok) << walk.error;
        ASSERT_GE(walk.symbols.size(), 3u);
        EXPECT_EQ(walk.symbols[0].literal, 'z');
        EXPECT_EQ(walk.symbols[1].literal, 'z');
        size_t full = 0;
        for (size_t i = 2; i < walk.symbols.size(); ++i) {
            const auto& s = walk.symbols[i];
            ASSERT_EQ(s.literal, -1) << "level " << level << " symbol " << i;
            // The first match starts at position 2 and can only copy from position 1. A greedy
            // level then resumes at 2 + 258 = 260 and finds position 2, at distance 258.
            const unsigned expected = level >= 4 || i == 2 ? 1u : 258u;
            ASSERT_EQ(s.distance, expected) << "level " << level << " symbol " << i;
            ASSERT_LE(s.length, 258u);
            if (s.length == 258) ++full;
        }
        // After the two literals 99998 bytes remain, which hold 387 full matches and a rest of
        // 152; the check tolerates one full match fewer.
        EXPECT_GE(full, 99998u / 258 - 1) << level;
        // Distance 258 costs 7 extra bits per match, about 338 bytes over 387 matches, while
        // distance 1 costs none. This is why the greedy levels get the larger bound.
        EXPECT_LT(c.bytes.size(), level >= 4 ? 200u : 500u) << level;
    }
}

TEST(Deflate, RandomBytesGiveStoredBlocks)
{
    const std::string random = uttest::RandomBytes(300000, 7);
    for (int level = 1; level <= 8; ++level) {
        const Compressed c = Compress(random, level);
        ExpectRoundTrip(random, c, "random");
        const auto walk = uttest::WalkDeflate(c.bytes);
        ASSERT_TRUE(walk.ok);
        size_t stored = 0;
        for (const auto& b : walk.blocks) {
            EXPECT_EQ(b.type, 0) << level;
            EXPECT_LE(b.storedLength, 65535u);
            stored += b.storedLength;
        }
        EXPECT_EQ(stored, random.size());
        // Only the five header bytes of each block are added.
        EXPECT_EQ(c.bytes.size(), random.size() + 5 * walk.blocks.size()) << level;
    }
}

TEST(Deflate, LiteralBufferEndsABlockAt32767Records)
{
    // No three-byte string repeats, so every record is a literal.
    const std::string input = uttest::NoRepeatBytes(98304);
    for (int level = 1; level <= 8; ++level) {
        const Compressed c = Compress(input, level);
        ExpectRoundTrip(input, c, "no repeats");
        const auto walk = uttest::WalkDeflate(c.bytes);
        ASSERT_TRUE(walk.ok);
        // 3 * 32767 is 98301, so three full blocks leave 3 literals for a fourth. The end code of
        // a block is not counted as a record.
        ASSERT_EQ(walk.blocks.size(), 4u) << level;
        for (size_t b = 0; b + 1 < walk.blocks.size(); ++b) {
            EXPECT_EQ(walk.blocks[b].records, 32767u) << "level " << level << " block " << b;
            EXPECT_EQ(walk.blocks[b].matches, 0u);
        }
        EXPECT_EQ(walk.blocks.back().records, 98304u - 3 * 32767u);
    }
}

TEST(Deflate, WellCompressingBlocksEndEarlyAboveLevelTwo)
{
    // Two literals and one long match per unit: fewer than half the records
    // are matches and the block shrinks far below half its input.
    const std::string input = uttest::LiteralsAndLongMatches(2000, 11);
    for (int level = 1; level <= 8; ++level) {
        const Compressed c = Compress(input, level);
        ExpectRoundTrip(input, c, "early flush");
        const auto walk = uttest::WalkDeflate(c.bytes);
        ASSERT_TRUE(walk.ok);
        if (level > 2) {
            ASSERT_GE(walk.blocks.size(), 2u) << level;
            // At 4096 records about 1365 are matches, well under half, so the block ends there.
            // Levels 1 and 2 must run past this point.
            EXPECT_EQ(walk.blocks[0].records, 4096u) << level;
        } else {
            EXPECT_GT(walk.blocks[0].records, 4096u) << level;
        }
    }
}

TEST(Deflate, WindowSlidesAndMatchesStayWithin32506)
{
    // Pieces repeated at distances just below and just above the limit.
    for (unsigned period : {32000u, 32506u, 32507u, 40000u}) {
        const std::string input = uttest::PeriodicRandom(period, 400000, 3);
        for (int level : {1, 3, 4, 6, 8}) {
            const std::string label = "period " + std::to_string(period) + " level " + std::to_string(level);
            const Compressed c = Compress(input, level);
            ExpectRoundTrip(input, c, label);
            const auto walk = uttest::WalkDeflate(c.bytes);
            ASSERT_TRUE(walk.ok);
            unsigned farthest = 0;
            size_t matched = 0;
            for (const auto& b : walk.blocks) {
                farthest = std::max(farthest, b.maxDistance);
                matched += b.matches;
            }
            EXPECT_LE(farthest, 32506u) << label;
            if (period <= 32506) {
                // Equality, not just an upper bound: it proves that the repeat really was found at
                // its full distance.
                EXPECT_EQ(farthest, period) << label;
                // Only a chain's head may lie exactly 32506 back; with
                // hash collisions most repeats at that distance are missed.
                if (period < 32506) {
                    // The first period has no earlier copy and costs about its own size; what
                    // follows should be almost entirely matches.
                    EXPECT_LT(c.bytes.size(), input.size() / 4) << label;
                }
            } else {
                EXPECT_EQ(matched, 0u) << label;
            }
        }
    }
}

TEST(Deflate, MatchFoundJustBeforeASlideKeepsItsDistance)
{
    // The lazy levels record the match one step after finding it; the
    // window slides in between, and its source lies in the lower half that
    // slides away.
    const std::string input = uttest::MatchAtTheLimitAcrossTheSlide(8);
    for (int level = 1; level <= 8; ++level) {
        const std::string label = "level " + std::to_string(level);
        const Compressed c = Compress(input, level);
        ExpectRoundTrip(input, c, label);
        const auto walk = uttest::WalkDeflate(c.bytes);
        ASSERT_TRUE(walk.ok) << label << ": " << walk.error;
        unsigned farthest = 0;
        for (const auto& b : walk.blocks) farthest = std::max(farthest, b.maxDistance);
        // Round trip alone would also pass if the match were dropped and sent as literals, so the
        // exact distance is required as well.
        EXPECT_EQ(farthest, 32506u) << label;
    }
}

TEST(Deflate, ShortReadsGiveTheSameStream)
{
    const std::string input = uttest::XmlTranscripts(200000, 5);
    for (int level : {2, 6}) {
        const Compressed whole = Compress(input, level);
        for (size_t chunk : {size_t(1), size_t(7), size_t(1000), size_t(40000)}) {
            const Compressed pieces = Compress(input, level, chunk);
            ExpectRoundTrip(input, pieces, "chunk " + std::to_string(chunk));
            // Match choices depend on how much input lies ahead, so a short read must not be taken
            // for the end or lead to a shorter match. Even one byte per read has to give identical
            // output.
            EXPECT_TRUE(pieces.bytes == whole.bytes) << "chunk " << chunk << " level " << level;
        }
    }
}

TEST(Deflate, EntriesAreCompressedIndependently)
{
    const std::string first = uttest::TextCorpus(150000, 2);
    const std::string second = uttest::XmlTranscripts(90000, 9);
    CompressorState shared;
    // The result is dropped; the call only leaves the state filled with another entry's data.
    Compress(shared, first, 6);
    const Compressed again = Compress(shared, second, 6);
    const Compressed fresh = Compress(second, 6);
    EXPECT_TRUE(again.bytes == fresh.bytes);
    // The level of one entry does not leak into the next.
    Compress(shared, first, 8);
    EXPECT_TRUE(Compress(shared, second, 6).bytes == fresh.bytes);
}

TEST(Deflate, CodeLengthsAreLimitedTo15Bits)
{
    // Distance codes with these frequencies need a tree deeper than 15.
    const std::string input = uttest::SkewedDistances(19, 13);
    for (int level : {1, 4, 6, 8}) {
        const Compressed c = Compress(input, level);
        ExpectRoundTrip(input, c, "skewed distances");
        const auto walk = uttest::WalkDeflate(c.bytes);
        ASSERT_TRUE(walk.ok);
        int deepest = 0;
        for (const auto& b : walk.blocks) {
            // Only dynamic blocks carry their own distance code; fixed and stored blocks have none
            // to measure.
            if (b.type != 2) continue;
            deepest = std::max(deepest, uttest::OptimalHuffmanDepth(b.distanceCodeFreq));
            EXPECT_EQ(b.maxDistanceCodeLength, 15);
            EXPECT_LE(b.maxLiteralCodeLength, 15);
        }
        // Guards the test's input: the depth without a limit must exceed 15, or the checks above
        // would pass without the limiting ever running. Skewed counts build such trees; 1, 1, 2,
        // 3, 5, 8 already gives depth 5 for six symbols.
        EXPECT_GT(deepest, 15) << "level " << level << ": the input did not need the limit";
    }
}

TEST(Deflate, TextUsesDynamicBlocks)
{
    const std::string text = uttest::TextCorpus(100000, 4);
    const Compressed c = Compress(text, 6);
    ExpectRoundTrip(text, c, "text");
    const auto walk = uttest::WalkDeflate(c.bytes);
    ASSERT_TRUE(walk.ok);
    for (const auto& b : walk.blocks) EXPECT_EQ(b.type, 2);
    EXPECT_LT(c.bytes.size(), text.size() / 2);
}

TEST(Deflate, OutputThatStopsTakingBytesStopsTheEntry)
{
    const std::string input = uttest::RandomBytes(200000, 21);
    // Random input does not shrink, so the output reaches each of these limits: at once, inside an
    // early write, at the size of the output buffer, and after several buffers' worth.
    for (size_t limit : {size_t(0), size_t(100), size_t(16384), size_t(70000)}) {
        std::vector<unsigned char> outBuf(16384);
        MemoryStream stream(input, SIZE_MAX, limit);
        CompressorState state;
        uint16_t flags = 0, internal = 0;
        state.CompressEntry(6, flags, internal, stream, outBuf.data(), 16384);
        EXPECT_TRUE(state.WriteFailed()) << limit;
        EXPECT_EQ(stream.writesAfterFailure, 0u) << limit;
        EXPECT_LT(stream.readCalls, 8u) << "input kept being read after the output failed";
    }
    // The same state works again afterwards.
    CompressorState state;
    {
        // The buffer and stream of the failed entry are destroyed at the end of this scope, so the
        // next entry must run entirely on the ones it is given.
        std::vector<unsigned char> outBuf(16384);
        MemoryStream stream(input, SIZE_MAX, 10);
        uint16_t flags = 0, internal = 0;
        state.CompressEntry(6, flags, internal, stream, outBuf.data(), 16384);
    }
    const Compressed c = Compress(state, input, 6);
    // The failure belongs to one entry: starting another on the same state has to clear it.
    EXPECT_FALSE(state.WriteFailed());
    ExpectRoundTrip(input, c, "after a failed entry");
}

TEST(Deflate, MultiMegabyteInput)
{
    const std::string big = uttest::MixedCorpus(6 * 1024 * 1024, 17);
    for (int level = 1; level <= 8; ++level) {
        // Each level gets a fresh state here, and only the round trip is checked, not the block
        // structure.
        const Compressed c = Compress(big, level);
        ExpectRoundTrip(big, c, "multi-megabyte level " + std::to_string(level));
    }
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Returns nonzero when a test failed, which is how a test runner sees the result.
    return RUN_ALL_TESTS();
}

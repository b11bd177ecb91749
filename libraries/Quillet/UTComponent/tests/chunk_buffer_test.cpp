#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "CUTChunkBuffer.h"

namespace {

std::string Pattern(size_t n, unsigned seed)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + seed * 7 + i / 2040) & 0xff);
    return s;
}

std::string ReadAll(CUTChunkBuffer& buffer, size_t step)
{
    std::string out;
    std::vector<char> block(step);
    for (;;) {
        size_t n = buffer.Read(block.data(), step);
        if (n == 0) break;
        out.append(block.data(), n);
    }
    return out;
}

TEST(CUTChunkBuffer, RoundTripAcrossBlockEdges)
{
    // Sizes around the 2040 data bytes of a block, written and read in
    // pieces that do not line up with the blocks.
    for (size_t size : {0u, 1u, 2039u, 2040u, 2041u, 4080u, 4081u, 10000u, 100000u}) {
        for (size_t writeStep : {1u, 7u, 2040u, 5000u}) {
            for (size_t readStep : {1u, 13u, 2040u, 65536u}) {
                if (size > 10000 && (writeStep == 1 || readStep == 1)) continue;
                SCOPED_TRACE(testing::Message() << size << "/" << writeStep << "/" << readStep);
                CUTChunkBuffer buffer;
                std::string data = Pattern(size, static_cast<unsigned>(writeStep));
                for (size_t at = 0; at < size; at += writeStep) {
                    size_t n = std::min(writeStep, size - at);
                    ASSERT_EQ(buffer.Write(data.data() + at, n), n);
                }
                ASSERT_EQ(buffer.Size(), size);
                ASSERT_EQ(ReadAll(buffer, readStep), data);
                ASSERT_EQ(buffer.Size(), 0u);
            }
        }
    }
}

TEST(CUTChunkBuffer, ReadGivesAtMostWhatIsHeldAndTheQueueIsReusable)
{
    CUTChunkBuffer buffer;
    char out[64];
    EXPECT_EQ(buffer.Read(out, sizeof out), 0u);
    buffer.Write("abc");
    EXPECT_EQ(buffer.Size(), 3u) << "the text overload leaves out the terminator";
    EXPECT_EQ(buffer.Read(out, sizeof out), 3u);
    EXPECT_EQ(std::string(out, 3), "abc");
    EXPECT_EQ(buffer.Read(out, sizeof out), 0u);

    // Emptied completely, then used again.
    std::string again = Pattern(5000, 3);
    buffer.Write(again.data(), again.size());
    EXPECT_EQ(ReadAll(buffer, 999), again);
}

TEST(CUTChunkBuffer, BehavesAsAQueueUnderMixedWritesAndReads)
{
    std::mt19937 random(12345);
    CUTChunkBuffer buffer;
    std::deque<char> model;
    std::vector<char> scratch(9000);
    for (int step = 0; step < 20000; ++step) {
        size_t n = random() % 4500;
        if (random() % 2 == 0) {
            std::string data = Pattern(n, static_cast<unsigned>(step));
            ASSERT_EQ(buffer.Write(data.data(), n), n);
            model.insert(model.end(), data.begin(), data.end());
        } else {
            size_t got = buffer.Read(scratch.data(), n);
            size_t want = std::min(n, model.size());
            ASSERT_EQ(got, want);
            ASSERT_TRUE(std::equal(scratch.begin(), scratch.begin() + static_cast<long>(got), model.begin()));
            model.erase(model.begin(), model.begin() + static_cast<long>(got));
        }
        ASSERT_EQ(buffer.Size(), model.size());
    }
}

TEST(CUTChunkBuffer, ClearEmptiesTheQueue)
{
    CUTChunkBuffer buffer;
    std::string data = Pattern(7000, 1);
    buffer.Write(data.data(), data.size());
    buffer.Clear();
    EXPECT_EQ(buffer.Size(), 0u);
    buffer.Write("xy");
    char out[4];
    EXPECT_EQ(buffer.Read(out, 4), 2u);
    EXPECT_EQ(std::string(out, 2), "xy");
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#include "CompressorState.h"

#include <cstring>

namespace {

constexpr unsigned kMinMatch = 3;
constexpr unsigned kMaxMatch = 258;
constexpr unsigned kMinLookahead = kMaxMatch + kMinMatch + 1;  // 262
constexpr unsigned kHalfWindow = 32768;
constexpr unsigned kWindowMask = kHalfWindow - 1;
constexpr unsigned kWindowSize = 2 * kHalfWindow;
constexpr unsigned kMaxDistance = kHalfWindow - kMinLookahead;  // 32506
constexpr unsigned kTooFar = 4096;
constexpr unsigned kHashSize = 32768;
constexpr unsigned kHashMask = kHashSize - 1;
constexpr unsigned kHashShift = 5;
// Slack after the window: the 8-byte match compare and the hash restart at
// the very end of the data may look a few bytes past it.
constexpr unsigned kWindowSlack = 16;

constexpr unsigned kLiteralBufferSize = 32768;
constexpr unsigned kDistanceBufferSize = 32768;

constexpr int kLiterals = 256;
constexpr int kEndBlock = 256;
constexpr int kLengthCodes = 29;
constexpr int kMaxBlBits = 7;
constexpr int kRep3To6 = 16;
constexpr int kRepZero3To10 = 17;
constexpr int kRepZero11To138 = 18;

constexpr uint8_t kExtraLengthBits[kLengthCodes] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                    2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint8_t kExtraDistanceBits[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                            6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr uint8_t kExtraBlBits[19] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7};
constexpr uint8_t kBlOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

struct TuningRow {
    unsigned good;
    unsigned lazy;
    unsigned nice;
    unsigned chain;
};

constexpr TuningRow kTuning[10] = {
    {0, 0, 0, 0},      {4, 4, 8, 4},       {4, 5, 16, 8},      {4, 6, 32, 32},
    {4, 4, 16, 16},    {8, 16, 32, 32},    {8, 16, 128, 128},  {8, 32, 128, 256},
    {32, 128, 258, 1024}, {32, 258, 258, 4096},
};

unsigned ReverseBits(unsigned code, int length)
{
    unsigned result = 0;
    do {
        result |= code & 1;
        code >>= 1;
        result <<= 1;
    } while (--length > 0);
    return result >> 1;
}

// Number of equal bytes at a and b, at most 'limit'.
inline unsigned CountEqual(const uint8_t* a, const uint8_t* b, unsigned limit)
{
    unsigned n = 0;
    while (n + 8 <= limit) {
        uint64_t x, y;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        const uint64_t diff = x ^ y;
        if (diff != 0) {
#if defined(__GNUC__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
            return n + static_cast<unsigned>(__builtin_ctzll(diff) >> 3);
#else
            while (a[n] == b[n]) ++n;
            return n;
#endif
        }
        n += 8;
    }
    while (n < limit && a[n] == b[n]) ++n;
    return n;
}

}  // namespace

CompressorState::CompressorState()
    : mWindow(new uint8_t[kWindowSize + kWindowSlack]()),
      mHead(new uint32_t[kHashSize]()),
      mPrev(new uint32_t[kHalfWindow]()),
      mLiteralBuffer(new uint8_t[kLiteralBufferSize]()),
      mDistanceBuffer(new uint16_t[kDistanceBufferSize]()),
      mFlagBuffer(new uint8_t[kLiteralBufferSize / 8]())
{
    std::memset(mDynLTree, 0, sizeof mDynLTree);
    std::memset(mDynDTree, 0, sizeof mDynDTree);
    std::memset(mBlTree, 0, sizeof mBlTree);
    std::memset(mStaticLTree, 0, sizeof mStaticLTree);
    std::memset(mStaticDTree, 0, sizeof mStaticDTree);
    std::memset(mBlCount, 0, sizeof mBlCount);
    std::memset(mHeap, 0, sizeof mHeap);
    std::memset(mDepth, 0, sizeof mDepth);
    mLDesc = {mDynLTree, mStaticLTree, kExtraLengthBits, kLiterals + 1, kLCodes, kMaxBits, 0};
    mDDesc = {mDynDTree, mStaticDTree, kExtraDistanceBits, 0, kDCodes, kMaxBits, 0};
    mBlDesc = {mBlTree, nullptr, kExtraBlBits, 0, kBlCodes, kMaxBlBits, 0};
}

CompressorState::~CompressorState() = default;

void CompressorState::Fail(const char* text)
{
    if (mErrorText == nullptr) mErrorText = text;
}

uint32_t CompressorState::CompressEntry(int level, uint16_t& flags, uint16_t& internalAttributes,
                                        CompressorStream& stream, unsigned char* outputBuffer,
                                        unsigned outputSize)
{
    (void)internalAttributes;  // the writer's value (binary) stands

    mStream = &stream;
    mOut = outputBuffer;
    mOutSize = outputSize;
    mOutOffset = 0;
    mBitBuffer = 0;
    mBitCount = 0;
    mBitsSent = 0;
    mWriteFailed = false;
    mErrorText = nullptr;
    if (mOut == nullptr || mOutSize < 2) {
        Fail("output buffer too small");
        return 0;
    }

    InitTrees();
    if (!InitMatcher(level, flags)) return 0;
    if (mLevel <= 3) DeflateFast();
    else DeflateLazy();
    return static_cast<uint32_t>(mCompressedLength >> 3);
}

// ---- matcher ----

bool CompressorState::InitMatcher(int level, uint16_t& flags)
{
    if (level < 1 || level > 8) {
        Fail("bad pack level");
        return false;
    }
    mLevel = level;
    const TuningRow& row = kTuning[level];
    mGoodMatch = row.good;
    mMaxLazy = row.lazy;
    mNiceMatch = row.nice;
    mMaxChain = row.chain;
    if (level <= 2) flags |= 4;
    else if (level == 8) flags |= 2;

    std::memset(mHead.get(), 0, kHashSize * sizeof(uint32_t));
    mStrStart = 0;
    mBlockStart = 0;
    mMatchStart = 0;
    mPrevMatch = 0;
    mPrevLength = kMinMatch - 1;
    mMatchLength = kMinMatch - 1;
    mMatchAvailable = false;
    mHash = 0;
    mEndOfInput = false;

    mLookahead = mStream->ReadInput(mWindow.get(), kWindowSize);
    if (mLookahead > kWindowSize) {
        Fail("read beyond request");
        mLookahead = kWindowSize;
    }
    if (mLookahead == 0) {
        mEndOfInput = true;
        return true;
    }
    if (mLookahead < kMinLookahead) FillWindow();
    mHash = ((mHash << kHashShift) ^ mWindow[0]) & kHashMask;
    mHash = ((mHash << kHashShift) ^ mWindow[1]) & kHashMask;
    return true;
}

void CompressorState::FillWindow()
{
    do {
        unsigned more = kWindowSize - mLookahead - mStrStart;
        // Sliding is done even after the end of the input so that a match
        // search never starts too close to the end of the window.
        if (mStrStart >= kHalfWindow + kMaxDistance) {
            std::memcpy(mWindow.get(), mWindow.get() + kHalfWindow, kHalfWindow);
            // A match found one step before the slide may start just below
            // the half; the start then wraps, and distances taken from it
            // (modulo 2^32) stay right.
            mMatchStart -= kHalfWindow;
            mStrStart -= kHalfWindow;
            mBlockStart -= static_cast<long>(kHalfWindow);
            uint32_t* head = mHead.get();
            for (unsigned n = 0; n < kHashSize; ++n) head[n] = head[n] >= kHalfWindow ? head[n] - kHalfWindow : 0;
            uint32_t* prev = mPrev.get();
            for (unsigned n = 0; n < kHalfWindow; ++n) prev[n] = prev[n] >= kHalfWindow ? prev[n] - kHalfWindow : 0;
            more += kHalfWindow;
        }
        if (mEndOfInput) return;
        if (more < 2) {
            Fail("more < 2");
            mEndOfInput = true;
            return;
        }
        unsigned n = mStream->ReadInput(mWindow.get() + mStrStart + mLookahead, more);
        if (n > more) {
            Fail("read beyond request");
            n = more;
        }
        if (n == 0) mEndOfInput = true;
        else mLookahead += n;
    } while (mLookahead < kMinLookahead && !mEndOfInput);
}

inline unsigned CompressorState::InsertString(unsigned position)
{
    mHash = ((mHash << kHashShift) ^ mWindow[position + kMinMatch - 1]) & kHashMask;
    const unsigned candidate = mHead[mHash];
    mPrev[position & kWindowMask] = candidate;
    mHead[mHash] = position;
    return candidate;
}

unsigned CompressorState::LongestMatch(unsigned candidate)
{
    unsigned chainLength = mMaxChain;
    const uint8_t* window = mWindow.get();
    const uint8_t* scan = window + mStrStart;
    unsigned bestLength = mPrevLength;
    const unsigned limit = mStrStart > kMaxDistance ? mStrStart - kMaxDistance : 0;

    if (mPrevLength >= mGoodMatch) chainLength >>= 2;
    if (mNiceMatch > mLookahead) mNiceMatch = mLookahead;
    if (mStrStart > kWindowSize - kMinLookahead) {
        Fail("insufficient lookahead");
        return bestLength;
    }

    uint8_t scanEnd1 = scan[bestLength - 1];
    uint8_t scanEnd = scan[bestLength];
    do {
        if (candidate >= mStrStart) {
            Fail("no future");
            break;
        }
        const uint8_t* match = window + candidate;
        if (match[bestLength] != scanEnd || match[bestLength - 1] != scanEnd1 || match[0] != scan[0] ||
            match[1] != scan[1])
            continue;
        const unsigned length = 2 + CountEqual(scan + 2, match + 2, kMaxMatch - 2);
        if (mStrStart + length > kWindowSize) {
            Fail("wild scan");
            break;
        }
        if (length > bestLength) {
            mMatchStart = candidate;
            bestLength = length;
            if (length >= mNiceMatch) break;
            scanEnd1 = scan[bestLength - 1];
            scanEnd = scan[bestLength];
        }
    } while ((candidate = mPrev[candidate & kWindowMask]) > limit && --chainLength != 0);
    return bestLength;
}

bool CompressorState::FlushPartialBlock(bool last)
{
    const uint8_t* block = mBlockStart >= 0 ? mWindow.get() + mBlockStart : nullptr;
    FlushBlock(block, static_cast<uint32_t>(static_cast<long>(mStrStart) - mBlockStart), last);
    mBlockStart = static_cast<long>(mStrStart);
    return !mWriteFailed;
}

void CompressorState::DeflateFast()
{
    while (mLookahead != 0) {
        unsigned candidate = 0;
        if (mLookahead >= kMinMatch) candidate = InsertString(mStrStart);
        mMatchLength = 0;
        if (candidate != 0 && mStrStart - candidate <= kMaxDistance) {
            mMatchLength = LongestMatch(candidate);
            if (mMatchLength > mLookahead) mMatchLength = mLookahead;
        }
        bool flush;
        if (mMatchLength >= kMinMatch) {
            flush = Tally(mStrStart - mMatchStart, mMatchLength - kMinMatch);
            mLookahead -= mMatchLength;
            if (mMatchLength <= mMaxLazy && mLookahead >= kMinMatch) {
                unsigned remaining = mMatchLength - 1;
                do {
                    ++mStrStart;
                    InsertString(mStrStart);
                } while (--remaining != 0);
                ++mStrStart;
            } else {
                mStrStart += mMatchLength;
                mHash = mWindow[mStrStart];
                mHash = ((mHash << kHashShift) ^ mWindow[mStrStart + 1]) & kHashMask;
            }
        } else {
            flush = Tally(0, mWindow[mStrStart]);
            --mLookahead;
            ++mStrStart;
        }
        if (flush && !FlushPartialBlock(false)) return;
        if (mLookahead < kMinLookahead) FillWindow();
    }
    FlushPartialBlock(true);
}

void CompressorState::DeflateLazy()
{
    mMatchLength = kMinMatch - 1;
    while (mLookahead != 0) {
        unsigned candidate = 0;
        if (mLookahead >= kMinMatch) candidate = InsertString(mStrStart);

        mPrevLength = mMatchLength;
        mPrevMatch = mMatchStart;
        mMatchLength = kMinMatch - 1;

        if (candidate != 0 && mPrevLength < mMaxLazy && mStrStart - candidate <= kMaxDistance) {
            mMatchLength = LongestMatch(candidate);
            if (mMatchLength > mLookahead) mMatchLength = mLookahead;
            // A short match far back costs more than its literals.
            if (mMatchLength == kMinMatch && mStrStart - mMatchStart > kTooFar) mMatchLength = kMinMatch - 1;
        }

        if (mPrevLength >= kMinMatch && mMatchLength <= mPrevLength) {
            const unsigned lastInsertable = mStrStart + mLookahead - kMinMatch;
            const bool flush = Tally(mStrStart - 1 - mPrevMatch, mPrevLength - kMinMatch);
            mLookahead -= mPrevLength - 1;
            unsigned remaining = mPrevLength - 2;
            do {
                if (++mStrStart <= lastInsertable) InsertString(mStrStart);
            } while (--remaining != 0);
            mMatchAvailable = false;
            mMatchLength = kMinMatch - 1;
            ++mStrStart;
            if (flush && !FlushPartialBlock(false)) return;
        } else if (mMatchAvailable) {
            if (Tally(0, mWindow[mStrStart - 1]) && !FlushPartialBlock(false)) return;
            ++mStrStart;
            --mLookahead;
        } else {
            mMatchAvailable = true;
            ++mStrStart;
            --mLookahead;
        }
        if (mLookahead < kMinLookahead) FillWindow();
    }
    if (mMatchAvailable) Tally(0, mWindow[mStrStart - 1]);
    FlushPartialBlock(true);
}

// ---- trees ----

void CompressorState::InitTrees()
{
    int length = 0;
    int code;
    for (code = 0; code < kLengthCodes - 1; ++code) {
        mBaseLength[code] = length;
        for (int n = 0; n < (1 << kExtraLengthBits[code]); ++n) mLengthCode[length++] = static_cast<uint8_t>(code);
    }
    if (length != 256) Fail("inconsistent length codes");
    // 258 has a code of its own rather than the last value of code 284.
    mLengthCode[255] = static_cast<uint8_t>(code);
    mBaseLength[code] = 255;

    int distance = 0;
    for (code = 0; code < 16; ++code) {
        mBaseDist[code] = distance;
        for (int n = 0; n < (1 << kExtraDistanceBits[code]); ++n) mDistCode[distance++] = static_cast<uint8_t>(code);
    }
    if (distance != 256) Fail("inconsistent distance codes");
    distance >>= 7;
    for (; code < kDCodes; ++code) {
        mBaseDist[code] = distance << 7;
        for (int n = 0; n < (1 << (kExtraDistanceBits[code] - 7)); ++n)
            mDistCode[256 + distance++] = static_cast<uint8_t>(code);
    }
    if (distance != 256) Fail("inconsistent distance codes");

    for (int bits = 0; bits <= kMaxBits; ++bits) mBlCount[bits] = 0;
    for (int n = 0; n < kLCodes + 2; ++n) {
        const uint16_t len = n <= 143 ? 8 : n <= 255 ? 9 : n <= 279 ? 7 : 8;
        mStaticLTree[n].len = len;
        mBlCount[len]++;
    }
    GenCodes(mStaticLTree, kLCodes + 1);
    for (int n = 0; n < kDCodes; ++n) {
        mStaticDTree[n].len = 5;
        mStaticDTree[n].code = static_cast<uint16_t>(ReverseBits(static_cast<unsigned>(n), 5));
    }
    mCompressedLength = 0;
    InitBlock();
}

void CompressorState::InitBlock()
{
    for (int n = 0; n < kLCodes; ++n) mDynLTree[n].freq = 0;
    for (int n = 0; n < kDCodes; ++n) mDynDTree[n].freq = 0;
    for (int n = 0; n < kBlCodes; ++n) mBlTree[n].freq = 0;
    mDynLTree[kEndBlock].freq = 1;
    mOptLen = 0;
    mStaticLen = 0;
    mLastLit = 0;
    mLastDist = 0;
    mLastFlags = 0;
    mFlags = 0;
    mFlagBit = 1;
}

inline unsigned CompressorState::DistanceCode(unsigned distance) const
{
    return distance < 256 ? mDistCode[distance] : mDistCode[256 + (distance >> 7)];
}

bool CompressorState::Tally(unsigned distance, unsigned lengthOrLiteral)
{
    mLiteralBuffer[mLastLit++] = static_cast<uint8_t>(lengthOrLiteral);
    if (distance == 0) {
        mDynLTree[lengthOrLiteral & 0xFF].freq++;
    } else {
        --distance;
        if (distance >= kMaxDistance || lengthOrLiteral > kMaxMatch - kMinMatch) {
            Fail("bad match");
            distance &= kWindowMask;
        }
        mDynLTree[mLengthCode[lengthOrLiteral & 0xFF] + kLiterals + 1].freq++;
        mDynDTree[DistanceCode(distance)].freq++;
        mDistanceBuffer[mLastDist++] = static_cast<uint16_t>(distance);
        mFlags |= mFlagBit;
    }
    mFlagBit = static_cast<uint8_t>(mFlagBit << 1);
    if ((mLastLit & 7) == 0) {
        mFlagBuffer[mLastFlags++] = mFlags;
        mFlags = 0;
        mFlagBit = 1;
    }
    // End a block early when it compresses so well that its statistics have
    // probably changed.
    if (mLevel > 2 && (mLastLit & 0xFFF) == 0) {
        uint64_t outLength = static_cast<uint64_t>(mLastLit) * 8;
        const uint64_t inLength = static_cast<uint64_t>(static_cast<long>(mStrStart) - mBlockStart);
        for (int dcode = 0; dcode < kDCodes; ++dcode)
            outLength += static_cast<uint64_t>(mDynDTree[dcode].freq) * (5 + kExtraDistanceBits[dcode]);
        outLength >>= 3;
        if (mLastDist < mLastLit / 2 && outLength < inLength / 2) return true;
    }
    return mLastLit == kLiteralBufferSize - 1 || mLastDist == kDistanceBufferSize;
}

void CompressorState::PqDownHeap(TreeNode* tree, int k)
{
    auto smaller = [&](int n, int m) {
        return tree[n].freq < tree[m].freq || (tree[n].freq == tree[m].freq && mDepth[n] <= mDepth[m]);
    };
    const int v = mHeap[k];
    int j = k << 1;
    while (j <= mHeapLen) {
        if (j < mHeapLen && smaller(mHeap[j + 1], mHeap[j])) ++j;
        if (smaller(v, mHeap[j])) break;
        mHeap[k] = mHeap[j];
        k = j;
        j <<= 1;
    }
    mHeap[k] = v;
}

void CompressorState::GenBitLengths(TreeDesc& desc)
{
    TreeNode* tree = desc.dynTree;
    const int maxCode = desc.maxCode;
    const int maxLength = desc.maxLength;
    int overflow = 0;

    for (int bits = 0; bits <= kMaxBits; ++bits) mBlCount[bits] = 0;
    tree[mHeap[mHeapMax]].len = 0;  // root

    int h;
    for (h = mHeapMax + 1; h < kHeapSize; ++h) {
        const int n = mHeap[h];
        int bits = tree[tree[n].dad].len + 1;
        if (bits > maxLength) {
            bits = maxLength;
            ++overflow;
        }
        tree[n].len = static_cast<uint16_t>(bits);
        if (n > maxCode) continue;  // not a leaf
        mBlCount[bits]++;
        const int xbits = n >= desc.extraBase ? desc.extraBits[n - desc.extraBase] : 0;
        const int64_t f = tree[n].freq;
        mOptLen += f * (bits + xbits);
        if (desc.staticTree) mStaticLen += f * (desc.staticTree[n].len + xbits);
    }
    if (overflow == 0) return;

    // Every node below the limit counted once; each step below moves one
    // leaf down a level to pair with an overflowing one.
    do {
        int bits = maxLength - 1;
        while (mBlCount[bits] == 0) --bits;
        mBlCount[bits]--;
        mBlCount[bits + 1] += 2;
        mBlCount[maxLength]--;
        overflow -= 2;
    } while (overflow > 0);

    // Hand the lengths out again, longest to the least frequent.
    h = kHeapSize;
    for (int bits = maxLength; bits != 0; --bits) {
        int n = mBlCount[bits];
        while (n != 0) {
            const int m = mHeap[--h];
            if (m > maxCode) continue;
            if (tree[m].len != bits) {
                mOptLen += (static_cast<int64_t>(bits) - tree[m].len) * static_cast<int64_t>(tree[m].freq);
                tree[m].len = static_cast<uint16_t>(bits);
            }
            --n;
        }
    }
}

void CompressorState::GenCodes(TreeNode* tree, int maxCode)
{
    uint16_t nextCode[kMaxBits + 1];
    unsigned code = 0;
    nextCode[0] = 0;
    for (int bits = 1; bits <= kMaxBits; ++bits) {
        code = (code + mBlCount[bits - 1]) << 1;
        nextCode[bits] = static_cast<uint16_t>(code);
    }
    if (code + mBlCount[kMaxBits] - 1 != (1u << kMaxBits) - 1) Fail("inconsistent bit counts");
    for (int n = 0; n <= maxCode; ++n) {
        const int len = tree[n].len;
        if (len == 0) continue;
        if (len > kMaxBits) {
            Fail("bad code length");
            continue;
        }
        tree[n].code = static_cast<uint16_t>(ReverseBits(nextCode[len]++, len));
    }
}

void CompressorState::BuildTree(TreeDesc& desc)
{
    TreeNode* tree = desc.dynTree;
    const TreeNode* stree = desc.staticTree;
    const int elems = desc.elems;
    int maxCode = -1;

    mHeapLen = 0;
    mHeapMax = kHeapSize;
    for (int n = 0; n < elems; ++n) {
        if (tree[n].freq != 0) {
            mHeap[++mHeapLen] = maxCode = n;
            mDepth[n] = 0;
        } else {
            tree[n].len = 0;
        }
    }
    // A tree needs two codes; add frequency-1 codes that cost nothing in
    // the length estimates.
    while (mHeapLen < 2) {
        const int added = mHeap[++mHeapLen] = maxCode < 2 ? ++maxCode : 0;
        tree[added].freq = 1;
        mDepth[added] = 0;
        mOptLen--;
        if (stree) mStaticLen -= stree[added].len;
    }
    desc.maxCode = maxCode;

    for (int n = mHeapLen / 2; n >= 1; --n) PqDownHeap(tree, n);

    int node = elems;
    do {
        const int n = mHeap[1];
        mHeap[1] = mHeap[mHeapLen--];
        PqDownHeap(tree, 1);
        const int m = mHeap[1];
        mHeap[--mHeapMax] = n;
        mHeap[--mHeapMax] = m;
        tree[node].freq = tree[n].freq + tree[m].freq;
        mDepth[node] = static_cast<uint8_t>((mDepth[n] >= mDepth[m] ? mDepth[n] : mDepth[m]) + 1);
        tree[n].dad = tree[m].dad = static_cast<uint16_t>(node);
        mHeap[1] = node++;
        PqDownHeap(tree, 1);
    } while (mHeapLen >= 2);
    mHeap[--mHeapMax] = mHeap[1];

    GenBitLengths(desc);
    GenCodes(tree, maxCode);
}

namespace {

// Walks a tree's code lengths in the groups that their run-length coding
// sends: emit(length, previous length, count, shortest run) for each group.
template <typename Emit>
void ForEachLengthRun(const CompressorState::TreeNode* tree, int maxCode, Emit emit)
{
    int prevLen = -1;
    int nextLen = tree[0].len;
    int count = 0;
    int maxCount = 7;
    int minCount = 4;
    if (nextLen == 0) {
        maxCount = 138;
        minCount = 3;
    }
    for (int n = 0; n <= maxCode; ++n) {
        const int curLen = nextLen;
        nextLen = n < maxCode ? tree[n + 1].len : -1;
        if (++count < maxCount && curLen == nextLen) continue;
        emit(curLen, prevLen, count, minCount);
        count = 0;
        prevLen = curLen;
        if (nextLen == 0) {
            maxCount = 138;
            minCount = 3;
        } else if (curLen == nextLen) {
            maxCount = 6;
            minCount = 3;
        } else {
            maxCount = 7;
            minCount = 4;
        }
    }
}

}  // namespace

void CompressorState::ScanTree(TreeNode* tree, int maxCode)
{
    ForEachLengthRun(tree, maxCode, [this](int curLen, int prevLen, int count, int minCount) {
        if (count < minCount) {
            mBlTree[curLen].freq += static_cast<uint32_t>(count);
        } else if (curLen != 0) {
            if (curLen != prevLen) mBlTree[curLen].freq++;
            mBlTree[kRep3To6].freq++;
        } else if (count <= 10) {
            mBlTree[kRepZero3To10].freq++;
        } else {
            mBlTree[kRepZero11To138].freq++;
        }
    });
}

void CompressorState::SendTree(const TreeNode* tree, int maxCode)
{
    ForEachLengthRun(tree, maxCode, [this](int curLen, int prevLen, int count, int minCount) {
        if (count < minCount) {
            do SendCode(static_cast<unsigned>(curLen), mBlTree);
            while (--count != 0);
        } else if (curLen != 0) {
            if (curLen != prevLen) {
                SendCode(static_cast<unsigned>(curLen), mBlTree);
                --count;
            }
            if (count < 3 || count > 6) Fail("bad repeat count");
            SendCode(kRep3To6, mBlTree);
            SendBits(static_cast<unsigned>(count - 3), 2);
        } else if (count <= 10) {
            SendCode(kRepZero3To10, mBlTree);
            SendBits(static_cast<unsigned>(count - 3), 3);
        } else {
            SendCode(kRepZero11To138, mBlTree);
            SendBits(static_cast<unsigned>(count - 11), 7);
        }
    });
}

int CompressorState::BuildBitLengthTree()
{
    ScanTree(mDynLTree, mLDesc.maxCode);
    ScanTree(mDynDTree, mDDesc.maxCode);
    BuildTree(mBlDesc);
    int maxIndex;
    for (maxIndex = kBlCodes - 1; maxIndex >= 3; --maxIndex) {
        if (mBlTree[kBlOrder[maxIndex]].len != 0) break;
    }
    mOptLen += 3 * (maxIndex + 1) + 5 + 5 + 4;
    return maxIndex;
}

void CompressorState::SendAllTrees(int lcodes, int dcodes, int blcodes)
{
    if (lcodes < 257 || dcodes < 1 || blcodes < 4) Fail("not enough codes");
    if (lcodes > kLCodes || dcodes > kDCodes || blcodes > kBlCodes) Fail("too many codes");
    SendBits(static_cast<unsigned>(lcodes - 257), 5);
    SendBits(static_cast<unsigned>(dcodes - 1), 5);
    SendBits(static_cast<unsigned>(blcodes - 4), 4);
    for (int rank = 0; rank < blcodes; ++rank) SendBits(mBlTree[kBlOrder[rank]].len, 3);
    SendTree(mDynLTree, lcodes - 1);
    SendTree(mDynDTree, dcodes - 1);
}

void CompressorState::CompressBlock(const TreeNode* ltree, const TreeNode* dtree)
{
    unsigned lx = 0, dx = 0, fx = 0;
    uint8_t flag = 0;
    const uint8_t* literals = mLiteralBuffer.get();
    const uint16_t* distances = mDistanceBuffer.get();
    const uint8_t* flagBytes = mFlagBuffer.get();
    while (lx < mLastLit) {
        if ((lx & 7) == 0) flag = flagBytes[fx++];
        unsigned lc = literals[lx++];
        if ((flag & 1) == 0) {
            SendCode(lc, ltree);
        } else {
            unsigned code = mLengthCode[lc];
            SendCode(code + kLiterals + 1, ltree);
            int extra = kExtraLengthBits[code];
            if (extra != 0) SendBits(lc - static_cast<unsigned>(mBaseLength[code]), extra);
            unsigned distance = distances[dx++];
            code = DistanceCode(distance);
            if (code >= static_cast<unsigned>(kDCodes)) {
                Fail("bad d_code");
                code = kDCodes - 1;
            }
            SendCode(code, dtree);
            extra = kExtraDistanceBits[code];
            if (extra != 0) SendBits(distance - static_cast<unsigned>(mBaseDist[code]), extra);
        }
        flag >>= 1;
    }
    SendCode(kEndBlock, ltree);
}

void CompressorState::FlushBlock(const uint8_t* block, uint32_t storedLength, bool last)
{
    mFlagBuffer[mLastFlags] = mFlags;

    BuildTree(mLDesc);
    BuildTree(mDDesc);
    const int maxBlIndex = BuildBitLengthTree();

    uint64_t optBytes = static_cast<uint64_t>(mOptLen + 3 + 7) >> 3;
    const uint64_t staticBytes = static_cast<uint64_t>(mStaticLen + 3 + 7) >> 3;
    if (staticBytes <= optBytes) optBytes = staticBytes;

    const unsigned lastBit = last ? 1 : 0;
    if (block != nullptr && storedLength <= 0xFFFF && static_cast<uint64_t>(storedLength) + 4 <= optBytes) {
        SendBits((0u << 1) + lastBit, 3);
        mCompressedLength = (mCompressedLength + 3 + 7) & ~static_cast<uint64_t>(7);
        mCompressedLength += static_cast<uint64_t>(storedLength + 4) << 3;
        CopyBlock(block, storedLength, true);
    } else if (staticBytes == optBytes) {
        SendBits((1u << 1) + lastBit, 3);
        CompressBlock(mStaticLTree, mStaticDTree);
        mCompressedLength += 3 + static_cast<uint64_t>(mStaticLen);
    } else {
        SendBits((2u << 1) + lastBit, 3);
        SendAllTrees(mLDesc.maxCode + 1, mDDesc.maxCode + 1, maxBlIndex + 1);
        CompressBlock(mDynLTree, mDynDTree);
        mCompressedLength += 3 + static_cast<uint64_t>(mOptLen);
    }
    if (mCompressedLength != mBitsSent) Fail("bad compressed size");
    InitBlock();
    if (last) {
        BitWindup();
        FlushOutput();
        mCompressedLength += 7;
    }
}

// ---- bit output ----

void CompressorState::SendBits(unsigned value, int length)
{
    if (length > 15) {
        Fail("invalid length");
        return;
    }
    mBitsSent += static_cast<uint64_t>(length);
    if (mBitCount > 16 - length) {
        mBitBuffer = static_cast<uint16_t>(mBitBuffer | (value << mBitCount));
        PutShort(mBitBuffer);
        mBitBuffer = static_cast<uint16_t>(value >> (16 - mBitCount));
        mBitCount += length - 16;
    } else {
        mBitBuffer = static_cast<uint16_t>(mBitBuffer | (value << mBitCount));
        mBitCount += length;
    }
}

inline void CompressorState::PutByte(uint8_t value)
{
    if (mOutOffset >= mOutSize) FlushOutput();
    mOut[mOutOffset++] = value;
}

inline void CompressorState::PutShort(uint16_t value)
{
    if (mOutOffset + 2 > mOutSize) FlushOutput();
    mOut[mOutOffset++] = static_cast<uint8_t>(value & 0xFF);
    mOut[mOutOffset++] = static_cast<uint8_t>(value >> 8);
}

void CompressorState::BitWindup()
{
    if (mBitCount > 8) PutShort(mBitBuffer);
    else if (mBitCount > 0) PutByte(static_cast<uint8_t>(mBitBuffer));
    mBitBuffer = 0;
    mBitCount = 0;
    mBitsSent = (mBitsSent + 7) & ~static_cast<uint64_t>(7);
}

void CompressorState::CopyBlock(const uint8_t* block, unsigned length, bool header)
{
    BitWindup();
    if (header) {
        PutShort(static_cast<uint16_t>(length));
        PutShort(static_cast<uint16_t>(~length));
        mBitsSent += 2 * 16;
    }
    // The block goes out straight from the window, after what is buffered.
    FlushOutput();
    WriteOut(block, length);
    mBitsSent += static_cast<uint64_t>(length) << 3;
}

void CompressorState::FlushOutput()
{
    WriteOut(mOut, mOutOffset);
    // The offset returns to 0 even after a failed write: the buffer never
    // grows, and the failure stops the entry.
    mOutOffset = 0;
}

void CompressorState::WriteOut(const unsigned char* bytes, unsigned count)
{
    if (count == 0 || mWriteFailed) return;
    if (mStream->WriteOutput(bytes, count) != count) mWriteFailed = true;
}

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

constexpr unsigned ReverseBits(unsigned code, int length)
{
    unsigned result = 0;
    do {
        result |= code & 1;
        code >>= 1;
        result <<= 1;
    } while (--length > 0);
    return result >> 1;
}

// The fixed trees of RFC 1951 and the tables derived from the code
// definitions: the same for every entry, so they are built by the compiler.
struct FixedTables {
    CompressorState::TreeNode lTree[288] = {};
    CompressorState::TreeNode dTree[30] = {};
    uint8_t lengthCode[256] = {};
    uint8_t distCode[512] = {};
    int baseLength[kLengthCodes] = {};
    int baseDist[30] = {};
    const char* failure = nullptr;  // the first consistency check that failed

    constexpr FixedTables()
    {
        int length = 0;
        int code = 0;
        for (code = 0; code < kLengthCodes - 1; ++code) {
            baseLength[code] = length;
            for (int n = 0; n < (1 << kExtraLengthBits[code]); ++n) lengthCode[length++] = static_cast<uint8_t>(code);
        }
        if (length != 256) failure = "inconsistent length codes";
        // 258 has a code of its own rather than the last value of code 284.
        lengthCode[255] = static_cast<uint8_t>(code);
        baseLength[code] = 255;

        int distance = 0;
        for (code = 0; code < 16; ++code) {
            baseDist[code] = distance;
            for (int n = 0; n < (1 << kExtraDistanceBits[code]); ++n) distCode[distance++] = static_cast<uint8_t>(code);
        }
        if (distance != 256 && failure == nullptr) failure = "inconsistent distance codes";
        distance >>= 7;
        for (; code < 30; ++code) {
            baseDist[code] = distance << 7;
            for (int n = 0; n < (1 << (kExtraDistanceBits[code] - 7)); ++n)
                distCode[256 + distance++] = static_cast<uint8_t>(code);
        }
        if (distance != 256 && failure == nullptr) failure = "inconsistent distance codes";

        // Canonical codes of the fixed literal/length lengths.
        uint16_t count[16] = {};
        for (int n = 0; n < 288; ++n) {
            const uint16_t len = n <= 143 ? 8 : n <= 255 ? 9 : n <= 279 ? 7 : 8;
            lTree[n].len = len;
            count[len]++;
        }
        uint16_t next[16] = {};
        unsigned c = 0;
        for (int bits = 1; bits <= 15; ++bits) {
            c = (c + count[bits - 1]) << 1;
            next[bits] = static_cast<uint16_t>(c);
        }
        if (c + count[15] - 1 != (1u << 15) - 1 && failure == nullptr) failure = "inconsistent bit counts";
        for (int n = 0; n < 288; ++n)
            lTree[n].code = static_cast<uint16_t>(ReverseBits(next[lTree[n].len]++, lTree[n].len));
        for (int n = 0; n < 30; ++n) {
            dTree[n].len = 5;
            dTree[n].code = static_cast<uint16_t>(ReverseBits(static_cast<unsigned>(n), 5));
        }
    }
};

constexpr FixedTables kFixed;
static_assert(kFixed.failure == nullptr, "fixed code tables");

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

inline uint16_t Load16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// Puts the string of kMinMatch bytes at `position` at the head of its hash
// chain (the rolling hash takes its last byte) and returns the position that
// headed the chain before.
inline unsigned InsertString(const uint8_t* window, uint16_t* head, uint16_t* prev, unsigned& hash,
                             unsigned position)
{
    hash = ((hash << kHashShift) ^ window[position + kMinMatch - 1]) & kHashMask;
    const unsigned candidate = head[hash];
    prev[position & kWindowMask] = static_cast<uint16_t>(candidate);
    head[hash] = static_cast<uint16_t>(position);
    return candidate;
}

}  // namespace

CompressorState::CompressorState()
    : mWindow(new uint8_t[kWindowSize + kWindowSlack]()),
      mHead(new WindowPosition[kHashSize]()),
      mPrev(new WindowPosition[kHalfWindow]()),
      mLiteralBuffer(new uint8_t[kLiteralBufferSize]()),
      mDistanceBuffer(new uint16_t[kDistanceBufferSize]()),
      mFlagBuffer(new uint8_t[kLiteralBufferSize / 8]())
{
    std::memset(mDynLTree, 0, sizeof mDynLTree);
    std::memset(mDynDTree, 0, sizeof mDynDTree);
    std::memset(mBlTree, 0, sizeof mBlTree);
    std::memset(mBlCount, 0, sizeof mBlCount);
    std::memset(mHeap, 0, sizeof mHeap);
    std::memset(mHeapKey, 0, sizeof mHeapKey);
    std::memset(mDepth, 0, sizeof mDepth);
    mLDesc = {mDynLTree, kFixed.lTree, kExtraLengthBits, kLiterals + 1, kLCodes, kMaxBits, 0};
    mDDesc = {mDynDTree, kFixed.dTree, kExtraDistanceBits, 0, kDCodes, kMaxBits, 0};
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

// ---- records ----

inline unsigned CompressorState::DistanceCode(unsigned distance)
{
    return distance < 256 ? kFixed.distCode[distance] : kFixed.distCode[256 + (distance >> 7)];
}

// Each record asks for a flush when the buffers are full or, at levels
// above 2, when the early-flush estimate says so.
inline bool CompressorState::TallyEnd(unsigned strStart)
{
    mFlagBit = static_cast<uint8_t>(mFlagBit << 1);
    if ((mLastLit & 7) == 0) {
        mFlagBuffer[mLastFlags++] = mFlags;
        mFlags = 0;
        mFlagBit = 1;
        if (mLevel > 2 && (mLastLit & 0xFFF) == 0 && EarlyFlushDue(strStart)) return true;
    }
    return mLastLit == kLiteralBufferSize - 1 || mLastDist == kDistanceBufferSize;
}

inline bool CompressorState::TallyLiteral(unsigned literal, unsigned strStart)
{
    mLiteralBuffer[mLastLit++] = static_cast<uint8_t>(literal);
    mDynLTree[literal & 0xFF].freq++;
    return TallyEnd(strStart);
}

inline bool CompressorState::TallyMatch(unsigned distance, unsigned lengthMinus3, unsigned strStart)
{
    if (distance == 0) return TallyLiteral(lengthMinus3, strStart);
    mLiteralBuffer[mLastLit++] = static_cast<uint8_t>(lengthMinus3);
    --distance;
    if (distance >= kMaxDistance || lengthMinus3 > kMaxMatch - kMinMatch) {
        Fail("bad match");
        distance &= kWindowMask;
    }
    mDynLTree[kFixed.lengthCode[lengthMinus3 & 0xFF] + kLiterals + 1].freq++;
    mDynDTree[DistanceCode(distance)].freq++;
    mDistanceBuffer[mLastDist++] = static_cast<uint16_t>(distance);
    mFlags |= mFlagBit;
    return TallyEnd(strStart);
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

    std::memset(mHead.get(), 0, kHashSize * sizeof(WindowPosition));
    mStrStart = 0;
    mBlockStart = 0;
    mMatchStart = 0;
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
            WindowPosition* head = mHead.get();
            for (unsigned n = 0; n < kHashSize; ++n)
                head[n] = static_cast<WindowPosition>(head[n] >= kHalfWindow ? head[n] - kHalfWindow : 0);
            WindowPosition* prev = mPrev.get();
            for (unsigned n = 0; n < kHalfWindow; ++n)
                prev[n] = static_cast<WindowPosition>(prev[n] >= kHalfWindow ? prev[n] - kHalfWindow : 0);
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

unsigned CompressorState::LongestMatch(unsigned candidate, unsigned strStart, unsigned prevLength,
                                       unsigned lookahead)
{
    // Everything the walk touches is in locals: the loop then waits only on
    // the window bytes and the chain links it loads.
    const uint8_t* const window = mWindow.get();
    const WindowPosition* const prev = mPrev.get();
    const uint8_t* const scan = window + strStart;
    unsigned chainLength = mMaxChain;
    unsigned bestLength = prevLength;
    unsigned matchStart = mMatchStart;
    const unsigned limit = strStart > kMaxDistance ? strStart - kMaxDistance : 0;

    if (prevLength >= mGoodMatch) chainLength >>= 2;
    if (mNiceMatch > lookahead) mNiceMatch = lookahead;
    const unsigned niceMatch = mNiceMatch;
    if (strStart > kWindowSize - kMinLookahead) {
        Fail("insufficient lookahead");
        return bestLength;
    }
    if (candidate >= strStart) {
        Fail("no future");
        return bestLength;
    }

    // A candidate is scanned only when its first two bytes and the two at
    // the end of the best match so far agree, each pair read at once;
    // 'bestEnd + candidate' is where that end pair of a candidate lies.
    const uint16_t scanStart = Load16(scan);
    uint16_t scanEnd = Load16(scan + bestLength - 1);
    const uint8_t* bestEnd = window + bestLength - 1;
    // Candidates above the limit and before the string: one unsigned compare
    // tells both ends of the range.
    const unsigned first = limit + 1;
    const unsigned span = strStart - first;
    for (;;) {
        if (__builtin_expect(Load16(bestEnd + candidate) == scanEnd, 0) && Load16(window + candidate) == scanStart) {
            const unsigned length = 2 + CountEqual(scan + 2, window + candidate + 2, kMaxMatch - 2);
            if (strStart + length > kWindowSize) {
                Fail("wild scan");
                break;
            }
            if (length > bestLength) {
                matchStart = candidate;
                bestLength = length;
                if (length >= niceMatch) break;
                scanEnd = Load16(scan + bestLength - 1);
                bestEnd = window + bestLength - 1;
            }
        }
        candidate = prev[candidate & kWindowMask];
        if (__builtin_expect(candidate - first >= span, 0)) {
            if (candidate > limit && chainLength > 1) Fail("no future");
            break;
        }
        if (--chainLength == 0) break;
    }
    mMatchStart = matchStart;
    return bestLength;
}

bool CompressorState::FlushPartialBlock(unsigned strStart, bool last)
{
    mStrStart = strStart;
    const uint8_t* block = mBlockStart >= 0 ? mWindow.get() + mBlockStart : nullptr;
    FlushBlock(block, static_cast<uint32_t>(static_cast<long>(strStart) - mBlockStart), last);
    mBlockStart = static_cast<long>(strStart);
    return !mWriteFailed;
}

// Positions and counters live in locals while a loop runs and go back to
// the members around the calls that use them (filling the window, flushing).
inline void CompressorState::FillWindow(unsigned& strStart, unsigned& lookahead)
{
    mStrStart = strStart;
    mLookahead = lookahead;
    FillWindow();
    strStart = mStrStart;
    lookahead = mLookahead;
}

void CompressorState::DeflateFast()
{
    const uint8_t* const window = mWindow.get();
    WindowPosition* const head = mHead.get();
    WindowPosition* const prev = mPrev.get();
    unsigned strStart = mStrStart;
    unsigned lookahead = mLookahead;
    unsigned hash = mHash;
    const unsigned maxLazy = mMaxLazy;

    while (lookahead != 0) {
        unsigned candidate = 0;
        if (lookahead >= kMinMatch) candidate = InsertString(window, head, prev, hash, strStart);
        unsigned matchLength = 0;
        if (candidate != 0 && strStart - candidate <= kMaxDistance) {
            matchLength = LongestMatch(candidate, strStart, kMinMatch - 1, lookahead);
            if (matchLength > lookahead) matchLength = lookahead;
        }
        bool flush;
        if (matchLength >= kMinMatch) {
            flush = TallyMatch(strStart - mMatchStart, matchLength - kMinMatch, strStart);
            lookahead -= matchLength;
            if (matchLength <= maxLazy && lookahead >= kMinMatch) {
                unsigned remaining = matchLength - 1;
                do {
                    ++strStart;
                    InsertString(window, head, prev, hash, strStart);
                } while (--remaining != 0);
                ++strStart;
            } else {
                strStart += matchLength;
                hash = window[strStart];
                hash = ((hash << kHashShift) ^ window[strStart + 1]) & kHashMask;
            }
        } else {
            flush = TallyLiteral(window[strStart], strStart);
            --lookahead;
            ++strStart;
        }
        if (flush && !FlushPartialBlock(strStart, false)) return;
        if (lookahead < kMinLookahead) FillWindow(strStart, lookahead);
    }
    mLookahead = lookahead;
    FlushPartialBlock(strStart, true);
}

void CompressorState::DeflateLazy()
{
    const uint8_t* const window = mWindow.get();
    WindowPosition* const head = mHead.get();
    WindowPosition* const prev = mPrev.get();
    unsigned strStart = mStrStart;
    unsigned lookahead = mLookahead;
    unsigned hash = mHash;
    const unsigned maxLazy = mMaxLazy;
    unsigned matchLength = kMinMatch - 1;
    bool matchAvailable = false;

    while (lookahead != 0) {
        unsigned candidate = 0;
        if (lookahead >= kMinMatch) candidate = InsertString(window, head, prev, hash, strStart);
        // The next position's hash head is fetched while this one searches.
        __builtin_prefetch(head + (((hash << kHashShift) ^ window[strStart + kMinMatch]) & kHashMask));

        const unsigned prevLength = matchLength;
        const unsigned prevMatch = mMatchStart;
        matchLength = kMinMatch - 1;

        if (candidate != 0 && prevLength < maxLazy && strStart - candidate <= kMaxDistance) {
            matchLength = LongestMatch(candidate, strStart, prevLength, lookahead);
            if (matchLength > lookahead) matchLength = lookahead;
            // A short match far back costs more than its literals.
            if (matchLength == kMinMatch && strStart - mMatchStart > kTooFar) matchLength = kMinMatch - 1;
        }

        if (prevLength >= kMinMatch && matchLength <= prevLength) {
            const unsigned lastInsertable = strStart + lookahead - kMinMatch;
            const bool flush = TallyMatch(strStart - 1 - prevMatch, prevLength - kMinMatch, strStart);
            lookahead -= prevLength - 1;
            unsigned remaining = prevLength - 2;
            do {
                if (++strStart <= lastInsertable) InsertString(window, head, prev, hash, strStart);
            } while (--remaining != 0);
            matchAvailable = false;
            matchLength = kMinMatch - 1;
            ++strStart;
            if (flush && !FlushPartialBlock(strStart, false)) return;
        } else if (matchAvailable) {
            if (TallyLiteral(window[strStart - 1], strStart) && !FlushPartialBlock(strStart, false)) return;
            ++strStart;
            --lookahead;
        } else {
            matchAvailable = true;
            ++strStart;
            --lookahead;
        }
        if (lookahead < kMinLookahead) FillWindow(strStart, lookahead);
    }
    if (matchAvailable) TallyLiteral(window[strStart - 1], strStart);
    mLookahead = lookahead;
    FlushPartialBlock(strStart, true);
}

// ---- trees ----

void CompressorState::InitTrees()
{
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

// Whether the block should end here because it compresses so well that
// its statistics have probably changed; asked every 4096th record.
bool CompressorState::EarlyFlushDue(unsigned strStart) const
{
    uint64_t outLength = static_cast<uint64_t>(mLastLit) * 8;
    const uint64_t inLength = static_cast<uint64_t>(static_cast<long>(strStart) - mBlockStart);
    for (int dcode = 0; dcode < kDCodes; ++dcode)
        outLength += static_cast<uint64_t>(mDynDTree[dcode].freq) * (5 + kExtraDistanceBits[dcode]);
    outLength >>= 3;
    return mLastDist < mLastLit / 2 && outLength < inLength / 2;
}

// Restores the heap below position k. A node's key is its frequency with
// its depth below, so one compare orders by frequency and then by depth.
inline void CompressorState::PqDownHeap(int k)
{
    int* heap = mHeap;
    uint64_t* key = mHeapKey;
    const int length = mHeapLen;
    const int v = heap[k];
    const uint64_t vKey = key[k];
    int j = k << 1;
    // The key after the last node is the largest possible, so the right
    // child needs no bounds test; the child is chosen without a branch.
    while (j <= length) {
        const uint64_t left = key[j];
        const uint64_t right = key[j + 1];
        const uint64_t takeRight = right <= left ? 1 : 0;
        j += static_cast<int>(takeRight);
        const uint64_t jKey = left ^ ((left ^ right) & (0 - takeRight));
        if (vKey <= jKey) break;
        heap[k] = heap[j];
        key[k] = jKey;
        k = j;
        j <<= 1;
    }
    heap[k] = v;
    key[k] = vKey;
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
    auto keyOf = [&](int n) { return (static_cast<uint64_t>(tree[n].freq) << 8) | mDepth[n]; };

    mHeapLen = 0;
    mHeapMax = kHeapSize;
    for (int n = 0; n < elems; ++n) {
        if (tree[n].freq != 0) {
            mHeap[++mHeapLen] = maxCode = n;
            mDepth[n] = 0;
            mHeapKey[mHeapLen] = keyOf(n);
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
        mHeapKey[mHeapLen] = keyOf(added);
        mOptLen--;
        if (stree) mStaticLen -= stree[added].len;
    }
    desc.maxCode = maxCode;
    mHeapKey[mHeapLen + 1] = UINT64_MAX;

    for (int n = mHeapLen / 2; n >= 1; --n) PqDownHeap(n);

    int node = elems;
    do {
        const int n = mHeap[1];
        mHeap[1] = mHeap[mHeapLen];
        mHeapKey[1] = mHeapKey[mHeapLen];
        mHeapKey[mHeapLen--] = UINT64_MAX;
        PqDownHeap(1);
        const int m = mHeap[1];
        mHeap[--mHeapMax] = n;
        mHeap[--mHeapMax] = m;
        tree[node].freq = tree[n].freq + tree[m].freq;
        mDepth[node] = static_cast<uint8_t>((mDepth[n] >= mDepth[m] ? mDepth[n] : mDepth[m]) + 1);
        tree[n].dad = tree[m].dad = static_cast<uint16_t>(node);
        mHeap[1] = node;
        mHeapKey[1] = keyOf(node);
        ++node;
        PqDownHeap(1);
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
    // The fields of a record gather in a wide local buffer and leave it in
    // the same 16-bit units, at the same points, as one SendBits call each.
    uint64_t bits = mBitBuffer;
    int count = mBitCount;
    uint64_t sent = 0;
    auto put = [&](unsigned value, int length) {
        if (length > 15) {
            Fail("invalid length");
            return;
        }
        bits |= static_cast<uint64_t>(value) << count;
        count += length;
        sent += static_cast<uint64_t>(length);
    };
    auto drain = [&]() {
        while (count > 16) {
            PutShort(static_cast<uint16_t>(bits));
            bits >>= 16;
            count -= 16;
        }
    };

    unsigned lx = 0, dx = 0, fx = 0;
    unsigned flag = 0;
    const uint8_t* literals = mLiteralBuffer.get();
    const uint16_t* distances = mDistanceBuffer.get();
    const uint8_t* flagBytes = mFlagBuffer.get();
    const unsigned records = mLastLit;
    while (lx < records) {
        if ((lx & 7) == 0) flag = flagBytes[fx++];
        const unsigned lc = literals[lx++];
        if ((flag & 1) == 0) {
            put(ltree[lc].code, ltree[lc].len);
        } else {
            unsigned code = kFixed.lengthCode[lc];
            put(ltree[code + kLiterals + 1].code, ltree[code + kLiterals + 1].len);
            int extra = kExtraLengthBits[code];
            if (extra != 0) put(lc - static_cast<unsigned>(kFixed.baseLength[code]), extra);
            const unsigned distance = distances[dx++];
            code = DistanceCode(distance);
            if (code >= static_cast<unsigned>(kDCodes)) {
                Fail("bad d_code");
                code = kDCodes - 1;
            }
            put(dtree[code].code, dtree[code].len);
            extra = kExtraDistanceBits[code];
            if (extra != 0) put(distance - static_cast<unsigned>(kFixed.baseDist[code]), extra);
        }
        drain();
        flag >>= 1;
    }
    put(ltree[kEndBlock].code, ltree[kEndBlock].len);
    drain();
    mBitBuffer = bits;
    mBitCount = count;
    mBitsSent += sent;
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
        CompressBlock(kFixed.lTree, kFixed.dTree);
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
    mBitBuffer |= static_cast<uint64_t>(value) << mBitCount;
    mBitCount += length;
    if (mBitCount > 16) {
        PutShort(static_cast<uint16_t>(mBitBuffer));
        mBitBuffer >>= 16;
        mBitCount -= 16;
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
    if (mBitCount > 8) PutShort(static_cast<uint16_t>(mBitBuffer));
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

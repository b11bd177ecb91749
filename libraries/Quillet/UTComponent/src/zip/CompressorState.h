#pragma once

// Raw deflate compressor (RFC 1951) of the payload archive writer: hash
// chains over a 64 KB sliding window, greedy matching for levels 1 to 3 and
// lazy matching for 4 to 8, and a per-block choice of stored, fixed-code and
// dynamic-code blocks. One state serves every deflated entry of an archive;
// all its buffers are allocated when it is made, so an entry allocates nothing.

#include <cstdint>
#include <memory>

// Where a compression takes its input and puts its output.
class CompressorStream {
public:
    // Bytes placed in 'buffer'; 0 ends the input (a failed read counts as the end).
    virtual unsigned ReadInput(unsigned char* buffer, unsigned size) = 0;
    // Bytes written; anything short of 'size' stops the compression.
    virtual unsigned WriteOutput(const unsigned char* buffer, unsigned size) = 0;

protected:
    ~CompressorStream() = default;
};

class CompressorState {
public:
    CompressorState();
    ~CompressorState();
    CompressorState(const CompressorState&) = delete;
    CompressorState& operator=(const CompressorState&) = delete;

    // Compresses the whole input of one entry. 'flags' receives the
    // general-purpose level bits (4 for levels 1 and 2, 2 for level 8);
    // 'internalAttributes' is left as the caller set it. The output buffer is
    // lent by the caller and must hold at least 2 bytes. Returns the number
    // of compressed bytes produced; afterwards ErrorText() names the first
    // consistency check that failed and WriteFailed() tells whether the
    // output stopped taking bytes.
    uint32_t CompressEntry(int level, uint16_t& flags, uint16_t& internalAttributes,
                           CompressorStream& stream, unsigned char* outputBuffer,
                           unsigned outputSize);

    const char* ErrorText() const { return mErrorText; }
    bool WriteFailed() const { return mWriteFailed; }

    // A tree node: frequency (or, for the heap, the sum below it), code,
    // code length and parent while the tree is built.
    struct TreeNode {
        uint32_t freq;
        uint16_t code;
        uint16_t len;
        uint16_t dad;
    };

private:
    struct TreeDesc {
        TreeNode* dynTree;
        const TreeNode* staticTree;  // null for the bit-length tree
        const uint8_t* extraBits;
        int extraBase;
        int elems;
        int maxLength;
        int maxCode;
    };

    void Fail(const char* text);

    // matcher
    bool InitMatcher(int level, uint16_t& flags);
    void FillWindow();
    void FillWindow(unsigned& strStart, unsigned& lookahead);
    unsigned LongestMatch(unsigned candidate, unsigned strStart, unsigned prevLength, unsigned lookahead);
    void DeflateFast();
    void DeflateLazy();
    bool FlushPartialBlock(unsigned strStart, bool last);

    // trees
    void InitTrees();
    void InitBlock();
    bool TallyLiteral(unsigned literal, unsigned strStart);
    bool TallyMatch(unsigned distance, unsigned lengthMinus3, unsigned strStart);
    bool TallyEnd(unsigned strStart);
    bool EarlyFlushDue(unsigned strStart) const;
    void FlushBlock(const uint8_t* block, uint32_t storedLength, bool last);
    void PqDownHeap(int k);
    void GenBitLengths(TreeDesc& desc);
    void GenCodes(TreeNode* tree, int maxCode);
    void BuildTree(TreeDesc& desc);
    void ScanTree(TreeNode* tree, int maxCode);
    void SendTree(const TreeNode* tree, int maxCode);
    int BuildBitLengthTree();
    void SendAllTrees(int lcodes, int dcodes, int blcodes);
    void CompressBlock(const TreeNode* ltree, const TreeNode* dtree);
    static unsigned DistanceCode(unsigned distance);

    // bit output
    void SendBits(unsigned value, int length);
    void SendCode(unsigned c, const TreeNode* tree) { SendBits(tree[c].code, tree[c].len); }
    void PutByte(uint8_t value);
    void PutShort(uint16_t value);
    void BitWindup();
    void CopyBlock(const uint8_t* block, unsigned length, bool header);
    void FlushOutput();
    void WriteOut(const unsigned char* bytes, unsigned count);

    static constexpr int kLCodes = 286;
    static constexpr int kDCodes = 30;
    static constexpr int kBlCodes = 19;
    static constexpr int kHeapSize = 2 * kLCodes + 1;
    static constexpr int kMaxBits = 15;

    // A window position: the window holds 65536 bytes, so 16 bits hold any of
    // them, and the hash heads and chain links take half the cache lines.
    using WindowPosition = uint16_t;

    // buffers made once per state
    std::unique_ptr<uint8_t[]> mWindow;
    std::unique_ptr<WindowPosition[]> mHead;
    std::unique_ptr<WindowPosition[]> mPrev;
    std::unique_ptr<uint8_t[]> mLiteralBuffer;
    std::unique_ptr<uint16_t[]> mDistanceBuffer;
    std::unique_ptr<uint8_t[]> mFlagBuffer;

    // trees and derived tables
    TreeNode mDynLTree[kHeapSize];
    TreeNode mDynDTree[2 * kDCodes + 1];
    TreeNode mBlTree[2 * kBlCodes + 1];
    TreeDesc mLDesc;
    TreeDesc mDDesc;
    TreeDesc mBlDesc;
    uint16_t mBlCount[kMaxBits + 1];
    int mHeap[kHeapSize];
    uint64_t mHeapKey[kHeapSize];  // sort key of each node in the heap part of mHeap
    int mHeapLen = 0;
    int mHeapMax = 0;
    uint8_t mDepth[kHeapSize];

    // block records
    unsigned mLastLit = 0;
    unsigned mLastDist = 0;
    unsigned mLastFlags = 0;
    uint8_t mFlags = 0;
    uint8_t mFlagBit = 1;
    int64_t mOptLen = 0;
    int64_t mStaticLen = 0;
    uint64_t mCompressedLength = 0;
    uint64_t mBitsSent = 0;

    // matcher
    unsigned mStrStart = 0;
    long mBlockStart = 0;
    unsigned mLookahead = 0;
    unsigned mMatchStart = 0;
    unsigned mHash = 0;
    bool mEndOfInput = false;
    int mLevel = 0;
    unsigned mGoodMatch = 0;
    unsigned mMaxLazy = 0;
    unsigned mNiceMatch = 0;
    unsigned mMaxChain = 0;

    // output
    CompressorStream* mStream = nullptr;
    unsigned char* mOut = nullptr;
    unsigned mOutSize = 0;
    unsigned mOutOffset = 0;
    uint64_t mBitBuffer = 0;  // at most 16 bits between calls
    int mBitCount = 0;
    bool mWriteFailed = false;

    const char* mErrorText = nullptr;
};

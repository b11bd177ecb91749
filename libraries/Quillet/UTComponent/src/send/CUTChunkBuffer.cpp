#include "CUTChunkBuffer.h"

#include <cstring>

struct CUTChunkBuffer::Block {
    static const size_t kDataSize = CUTChunkBuffer::kBlockSize - sizeof(void*);
    unsigned char data[kDataSize];
    Block* next;
};

CUTChunkBuffer::CUTChunkBuffer()
    : mHead(nullptr), mTail(nullptr), mReadOffset(0), mWriteOffset(0), mCount(0)
{
    static_assert(sizeof(Block) == kBlockSize, "data and link fill one block");
}

CUTChunkBuffer::~CUTChunkBuffer() { Clear(); }

void CUTChunkBuffer::Clear()
{
    while (mHead != nullptr) {
        Block* next = mHead->next;
        delete mHead;
        mHead = next;
    }
    mTail = nullptr;
    mReadOffset = 0;
    mWriteOffset = 0;
    mCount = 0;
}

size_t CUTChunkBuffer::Write(const void* bytes, size_t n)
{
    if (n == 0) return 0;
    const unsigned char* from = static_cast<const unsigned char*>(bytes);
    size_t left = n;
    if (mTail == nullptr) {
        mHead = mTail = new Block;
        mTail->next = nullptr;
        mReadOffset = 0;
        mWriteOffset = 0;
    }
    while (left > 0) {
        if (mWriteOffset == Block::kDataSize) {
            Block* block = new Block;
            block->next = nullptr;
            mTail->next = block;
            mTail = block;
            mWriteOffset = 0;
        }
        size_t room = Block::kDataSize - static_cast<size_t>(mWriteOffset);
        size_t take = left < room ? left : room;
        std::memcpy(mTail->data + mWriteOffset, from, take);
        mWriteOffset += take;
        from += take;
        left -= take;
    }
    mCount += n;
    return n;
}

size_t CUTChunkBuffer::Write(const char* text)
{
    if (text == nullptr) return 0;
    return Write(text, std::strlen(text));
}

size_t CUTChunkBuffer::Read(void* buffer, size_t n)
{
    unsigned char* to = static_cast<unsigned char*>(buffer);
    size_t want = n < mCount ? n : static_cast<size_t>(mCount);
    size_t done = 0;
    while (done < want) {
        size_t end = mHead == mTail ? static_cast<size_t>(mWriteOffset) : Block::kDataSize;
        size_t avail = end - static_cast<size_t>(mReadOffset);
        size_t take = want - done < avail ? want - done : avail;
        std::memcpy(to + done, mHead->data + mReadOffset, take);
        mReadOffset += take;
        done += take;
        mCount -= take;
        if (mReadOffset == end && (mHead != mTail || mCount == 0)) {
            Block* next = mHead->next;
            delete mHead;
            mHead = next;
            mReadOffset = 0;
            if (mHead == nullptr) {
                mTail = nullptr;
                mWriteOffset = 0;
            }
        }
    }
    return done;
}

#pragma once

#include <cstddef>
#include <cstdint>

// Byte queue of fixed 2048-byte blocks: written at the tail, read from the
// head, each block freed as soon as it has been read.
class CUTChunkBuffer {
public:
    static const size_t kBlockSize = 2048;

    CUTChunkBuffer();
    ~CUTChunkBuffer();
    CUTChunkBuffer(const CUTChunkBuffer&) = delete;
    CUTChunkBuffer& operator=(const CUTChunkBuffer&) = delete;

    size_t Write(const void* bytes, size_t n);
    // The text's bytes without the terminator.
    size_t Write(const char* text);
    size_t Read(void* buffer, size_t n);
    uint64_t Size() const { return mCount; }
    void Clear();

private:
    struct Block;

    Block* mHead;
    Block* mTail;
    uint64_t mReadOffset;
    uint64_t mWriteOffset;
    uint64_t mCount;
};

#pragma once
// A block target that keeps everything written in fixed 256-byte heap blocks, so that the same
// bytes can be read straight back through a MemoryCacheReader over GetBlocks(). Copying objects
// writes one object after another through one writer: each write starts again at block 0, the
// blocks survive from one write to the next and completing a write trims the list to what that
// write needed. Blocks never move once made: a CachedWriter may point into one while the list of
// block pointers grows. One thread; no locks.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Transfer/CacheReaderBase.h"

class MemoryCacheWriter : public CacheWriterBase
{
public:
    static const uint64_t kCacheSize = 256;

    // The blocks and the list of block pointers both use the label.
    explicit MemoryCacheWriter(MemLabelIdentifier label);
    ~MemoryCacheWriter() override;
    MemoryCacheWriter(const MemoryCacheWriter&) = delete;
    MemoryCacheWriter& operator=(const MemoryCacheWriter&) = delete;

    // Records the size and keeps exactly size / 256 + 1 blocks (a size that is a multiple of 256
    // keeps one more, empty block).
    [[nodiscard]] bool CompleteWriting(uint64_t totalSize) override;
    // Creates every block up to the index that does not exist yet; an existing block keeps its bytes.
    void LockCacheBlock(int32_t block, uint8_t** start, uint8_t** end) override;
    void UnlockCacheBlock(int32_t) override { --m_LockCount; }
    uint64_t GetCacheSize() const override { return kCacheSize; }
    core::string GetPathName() const override;

    uint64_t GetFileLength() const { return m_FileLength; }
    size_t GetBlockCount() const { return m_Blocks.size(); }
    uint8_t* const* GetBlocks() const { return m_Blocks.data(); }

private:
    void ResizeBlockList(size_t count);

    uint64_t m_FileLength = 0;
    int32_t m_LockCount = 0;
    MemLabelIdentifier m_Label;
    dynamic_array<uint8_t*> m_Blocks;
};

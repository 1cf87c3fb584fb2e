#pragma once
// Two-level segregated-fit heap over one caller-supplied memory range. Allocation and release
// run in constant time: free blocks sit in size-class lists found through two bitmaps, and
// neighbouring free blocks merge on release.
//
// 64-bit configuration: 8-byte granule; first-level class 0 holds blocks below 256 bytes in 32
// steps of 8 bytes, classes 1..24 the power-of-two ranges from 256 bytes up to 2^32, each split
// into 32 second-level ranges. Every block starts with the previous-physical-block pointer and
// one size word (bit 0: this block is free, bit 1: the previous block is free); user data follows
// these 16 bytes. The heap's control structure lives at the start of its memory range.
#include <cstddef>
#include <cstdint>

class TlsfHeap
{
public:
    // Visitor of a pool walk: block address, usable size, whether it is in use.
    typedef void (*Walker)(void* block, size_t size, bool used, void* user);

    // Builds a heap over [memory, memory + bytes). A range too small for the control structure
    // and one block prints a message and yields null. memory must be 8-byte aligned.
    static TlsfHeap* Create(void* memory, size_t bytes);
    // The smallest range Create accepts.
    static size_t MinimumPoolSize();
    static size_t ControlSize();

    // Null when no free block fits. alignment must be a power of two.
    void* AllocateAligned(size_t alignment, size_t size);
    void Free(void* p);
    // Grows or shrinks in place when p is already aligned and the next block is free and large
    // enough; else moves within this heap. Null when neither is possible: p then stays valid.
    void* ReallocateAligned(void* p, size_t alignment, size_t size);
    // Usable size of a block of any heap: the size word before it, less its two flag bits.
    static size_t BlockSize(const void* p)
    {
        return p != nullptr ? reinterpret_cast<const size_t*>(p)[-1] & ~size_t(3) : 0;
    }

    // Number of inconsistencies found in the bitmaps, the free lists and the physical block chain
    // (0 when the heap is sound).
    int CheckConsistency() const;
    // Calls walker for every block of the pool; null prints each block to the console.
    void WalkPool(Walker walker, void* user) const;
    static void PrintBlock(void* block, size_t size, bool used, void* user);

    TlsfHeap(const TlsfHeap&) = delete;
    TlsfHeap& operator=(const TlsfHeap&) = delete;

    static const int kFirstLevelCount = 25;
    static const int kSecondLevelCount = 32;

    // The header in front of every block (the free-list links only while it is free).
    struct Block
    {
        Block* prevPhysical;  // valid only while this block's previous-free bit is set
        size_t size;          // usable size | free bit | previous-free bit
        Block* nextFree;      // the free-list links overlap user data of used blocks
        Block* prevFree;
    };

private:
    void InsertFreeBlock(Block* block, int fl, int sl);
    void RemoveFreeBlock(Block* block, int fl, int sl);
    void Insert(Block* block);
    void Remove(Block* block);
    Block* SearchSuitableBlock(int& fl, int& sl);
    Block* LocateFree(size_t size);
    Block* MergePrevious(Block* block);
    Block* MergeNext(Block* block);
    void TrimFree(Block* block, size_t size);
    void TrimUsed(Block* block, size_t size);
    Block* TrimFreeLeading(Block* block, size_t size);
    void* PrepareUsed(Block* block, size_t size);
    Block* FirstBlock() const;

    TlsfHeap() = default;

    // Terminates every free list, so list ends need no null checks.
    Block m_NullBlock;
    uint32_t m_FirstLevelBitmap;
    uint32_t m_SecondLevelBitmap[kFirstLevelCount];
    Block* m_Blocks[kFirstLevelCount][kSecondLevelCount];
};

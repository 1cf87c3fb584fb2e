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
//
// Blocks released with FreeForReuse whose size is one of the quick sizes (the block sizes of
// 16-aligned requests of 129-256 bytes) are kept aside on a short LIFO list per size, unmerged
// and still marked used in the block chain, and the next request of that size takes one back.
// Such a release and such an allocation touch the lists' one cache line and the block itself,
// where a merge touches the block's neighbours and the free lists' links as well: threads that
// take turns on one heap then move fewer lines between their cores. A list keeps at most
// kQuickListBound blocks; a request the free lists cannot serve, and a reallocation that would
// grow into a kept neighbour, merge every kept block back first.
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
    // Like Free, but a 16-aligned block of a quick size is kept for the next request of its size
    // while its list has room.
    void FreeForReuse(void* p);
    // Merges every kept block back into the free lists.
    void FlushQuickLists();
    // Number of blocks kept for reuse: WalkPool reports them as free.
    int KeptBlocks() const { return int(QuickListsOf()->kept); }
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
    // Quick sizes: kQuickSizeFirst, then steps of 16 bytes.
    static const int kQuickSizeCount = 8;
    static const size_t kQuickSizeFirst = 152;
    static const uint32_t kQuickListBound = 32;

    // The header in front of every block (the free-list links only while it is free).
    struct Block
    {
        Block* prevPhysical;  // valid only while this block's previous-free bit is set
        size_t size;          // usable size | free bit | previous-free bit
        Block* nextFree;      // the free-list links overlap user data of used blocks
        Block* prevFree;
    };

private:
    // One cache line: list heads as offsets from the heap in granules (0: empty; the links sit
    // in the blocks' first words, in the same form), their lengths, and their total.
    struct QuickLists
    {
        uint32_t heads[kQuickSizeCount];
        uint16_t counts[kQuickSizeCount];
        uint32_t kept;
    };
    QuickLists* QuickListsOf() const
    {
        const uintptr_t storage = reinterpret_cast<uintptr_t>(m_QuickStorage);
        return reinterpret_cast<QuickLists*>((storage + 63) & ~uintptr_t(63));
    }
    static_assert(sizeof(QuickLists) <= 64, "the quick lists fill one cache line");
    void* TakeKept(size_t blockSize);
    void* AllocateFromLists(size_t alignment, size_t adjust);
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
    // The quick lists' line is carved out of this storage (the heap is only 8-aligned).
    alignas(8) char m_QuickStorage[sizeof(QuickLists) + 56];
};

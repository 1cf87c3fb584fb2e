#include "Runtime/Memory/TLSF.h"
#include "Runtime/Memory/Alignment.h"
#include "Runtime/Threads/FailureReport.h"
#include <algorithm>
#include <cstring>
#include <new>

// Each step of an allocation or a release is a handful of instructions: calls between them would
// cost as much as the steps themselves.
#define TLSF_HOT __attribute__((always_inline)) inline

namespace
{
const int kAlignSizeLog2 = 3;
const size_t kAlignSize = size_t(1) << kAlignSizeLog2;
const int kSecondLevelLog2 = 5;
const int kFirstLevelShift = kSecondLevelLog2 + kAlignSizeLog2;
const int kFirstLevelMax = 32;
const size_t kSmallBlockSize = size_t(1) << kFirstLevelShift;

// Blocks carved for 16-aligned requests stay 16-aligned (see BlockSizeForRequest).
const size_t kQuickAlignment = 16;

const size_t kFreeBit = 1;
const size_t kPreviousFreeBit = 2;
const size_t kSizeBits = kFreeBit | kPreviousFreeBit;

// Only the size word of a used block is overhead: its previous-block pointer lies in the tail of
// the previous block, which is used only while that block is free.
const size_t kBlockOverhead = sizeof(size_t);
const size_t kBlockStartOffset = 2 * sizeof(size_t);
const size_t kBlockSizeMin = 3 * sizeof(void*);
const size_t kBlockSizeMax = size_t(1) << kFirstLevelMax;
// The first block's header and the zero-sized sentinel's size word.
const size_t kPoolOverhead = kBlockStartOffset + kBlockOverhead;

inline int FindLastSet(size_t value) { return value ? 63 - __builtin_clzll(value) : -1; }
inline int FindFirstSet(uint32_t value) { return value ? __builtin_ctz(value) : -1; }
inline char* AlignPointer(const void* p, size_t align)
{
    return reinterpret_cast<char*>(AlignUp(reinterpret_cast<uintptr_t>(p), align));
}

// Rounds a request to the granule and the minimum block size; 0 when it cannot be served.
inline size_t AdjustRequestSize(size_t size, size_t align)
{
    if (size == 0 || size > kBlockSizeMax)
        return 0;
    size_t aligned = AlignUp(size, align);
    if (aligned >= kBlockSizeMax)
        return 0;
    return aligned < kBlockSizeMin ? kBlockSizeMin : aligned;
}

TLSF_HOT void MappingInsert(size_t size, int& fl, int& sl)
{
    if (size < kSmallBlockSize)
    {
        fl = 0;
        sl = int(size / (kSmallBlockSize / TlsfHeap::kSecondLevelCount));
    }
    else
    {
        fl = FindLastSet(size);
        sl = int(size >> (fl - kSecondLevelLog2)) ^ (1 << kSecondLevelLog2);
        fl -= kFirstLevelShift - 1;
    }
}

// Rounds up to the next list boundary so that any block of the found list is large enough.
TLSF_HOT void MappingSearch(size_t size, int& fl, int& sl)
{
    if (size >= kSmallBlockSize)
        size += (size_t(1) << (FindLastSet(size) - kSecondLevelLog2)) - 1;
    MappingInsert(size, fl, sl);
}
}

#define BLOCK TlsfHeap::Block

static inline size_t SizeOf(const BLOCK* b) { return b->size & ~kSizeBits; }
static inline void SetSize(BLOCK* b, size_t size) { b->size = size | (b->size & kSizeBits); }
static inline bool IsLast(const BLOCK* b) { return SizeOf(b) == 0; }
static inline bool IsFree(const BLOCK* b) { return (b->size & kFreeBit) != 0; }
static inline void SetFree(BLOCK* b) { b->size |= kFreeBit; }
static inline void SetUsed(BLOCK* b) { b->size &= ~kFreeBit; }
static inline bool IsPreviousFree(const BLOCK* b) { return (b->size & kPreviousFreeBit) != 0; }
static inline void SetPreviousFree(BLOCK* b) { b->size |= kPreviousFreeBit; }
static inline void SetPreviousUsed(BLOCK* b) { b->size &= ~kPreviousFreeBit; }
static inline BLOCK* FromPointer(const void* p)
{
    return reinterpret_cast<BLOCK*>(const_cast<char*>(static_cast<const char*>(p)) - kBlockStartOffset);
}
static inline void* ToPointer(const BLOCK* b) { return const_cast<char*>(reinterpret_cast<const char*>(b)) + kBlockStartOffset; }
static inline BLOCK* OffsetToBlock(const void* p, size_t offset)
{
    return reinterpret_cast<BLOCK*>(const_cast<char*>(static_cast<const char*>(p)) + offset);
}
// The next block's header starts in the last word of this block's user area.
static inline BLOCK* NextBlock(const BLOCK* b) { return OffsetToBlock(ToPointer(b), SizeOf(b) - kBlockOverhead); }
static inline BLOCK* LinkNext(BLOCK* b)
{
    BLOCK* next = NextBlock(b);
    next->prevPhysical = b;
    return next;
}
static inline void MarkAsFree(BLOCK* b)
{
    BLOCK* next = LinkNext(b);
    SetPreviousFree(next);
    SetFree(b);
}
static inline void MarkAsUsed(BLOCK* b)
{
    SetPreviousUsed(NextBlock(b));
    SetUsed(b);
}
static inline bool CanSplit(const BLOCK* b, size_t size) { return SizeOf(b) >= sizeof(BLOCK) + size; }

// Cuts b to size and returns the free remainder after it.
TLSF_HOT static BLOCK* Split(BLOCK* b, size_t size)
{
    BLOCK* remaining = OffsetToBlock(ToPointer(b), size - kBlockOverhead);
    size_t remainSize = SizeOf(b) - (size + kBlockOverhead);
    remaining->size = remainSize;
    SetSize(b, size);
    MarkAsFree(remaining);
    return remaining;
}

static BLOCK* Absorb(BLOCK* previous, BLOCK* b)
{
    previous->size += SizeOf(b) + kBlockOverhead;
    LinkNext(previous);
    return previous;
}

// Rounded so that the first block's user data is 16-aligned in 16-aligned memory.
size_t TlsfHeap::ControlSize() { return AlignUp(sizeof(TlsfHeap), 16); }
size_t TlsfHeap::MinimumPoolSize() { return ControlSize() + kPoolOverhead + kBlockSizeMin; }

TlsfHeap* TlsfHeap::Create(void* memory, size_t bytes)
{
    if (memory == nullptr || bytes < MinimumPoolSize())
    {
        LOW_LEVEL_CONSOLE("tlsf_create: Pool size must be at least %d bytes.\n", int(MinimumPoolSize()));
        return nullptr;
    }
    TlsfHeap* heap = new (memory) TlsfHeap();
    heap->m_NullBlock.nextFree = &heap->m_NullBlock;
    heap->m_NullBlock.prevFree = &heap->m_NullBlock;
    heap->m_NullBlock.size = 0;
    heap->m_NullBlock.prevPhysical = nullptr;
    heap->m_FirstLevelBitmap = 0;
    *heap->QuickListsOf() = QuickLists{};
    for (int i = 0; i < kFirstLevelCount; ++i)
    {
        heap->m_SecondLevelBitmap[i] = 0;
        for (int j = 0; j < kSecondLevelCount; ++j)
            heap->m_Blocks[i][j] = &heap->m_NullBlock;
    }

    size_t poolSize = AlignDown(bytes - ControlSize() - kPoolOverhead, kAlignSize);
    if (poolSize >= kBlockSizeMax)
        poolSize = kBlockSizeMax - kAlignSize;
    Block* block = heap->FirstBlock();
    block->prevPhysical = nullptr;
    block->size = poolSize;
    SetFree(block);
    SetPreviousUsed(block);
    heap->Insert(block);

    // A zero-sized used sentinel ends the chain, so merges never run past the pool.
    Block* sentinel = LinkNext(block);
    sentinel->size = 0;
    SetUsed(sentinel);
    SetPreviousFree(sentinel);
    return heap;
}

TlsfHeap::Block* TlsfHeap::FirstBlock() const
{
    return OffsetToBlock(this, ControlSize());
}

// The null block's own links and the bitmaps are written only when a list starts or stops being
// empty: threads that take turns on one heap then find those lines still in their caches.
TLSF_HOT void TlsfHeap::InsertFreeBlock(Block* block, int fl, int sl)
{
    Block* current = m_Blocks[fl][sl];
    block->nextFree = current;
    block->prevFree = &m_NullBlock;
    m_Blocks[fl][sl] = block;
    if (current != &m_NullBlock)
    {
        current->prevFree = block;
        return;
    }
    m_FirstLevelBitmap |= 1u << fl;
    m_SecondLevelBitmap[fl] |= 1u << sl;
}

TLSF_HOT void TlsfHeap::RemoveFreeBlock(Block* block, int fl, int sl)
{
    Block* previous = block->prevFree;
    Block* next = block->nextFree;
    if (next != &m_NullBlock)
        next->prevFree = previous;
    if (previous != &m_NullBlock)
    {
        previous->nextFree = next;
        return;
    }
    // block heads its list.
    m_Blocks[fl][sl] = next;
    if (next == &m_NullBlock)
    {
        m_SecondLevelBitmap[fl] &= ~(1u << sl);
        if (m_SecondLevelBitmap[fl] == 0)
            m_FirstLevelBitmap &= ~(1u << fl);
    }
}

TLSF_HOT void TlsfHeap::Insert(Block* block)
{
    int fl, sl;
    MappingInsert(SizeOf(block), fl, sl);
    InsertFreeBlock(block, fl, sl);
}

TLSF_HOT void TlsfHeap::Remove(Block* block)
{
    int fl, sl;
    MappingInsert(SizeOf(block), fl, sl);
    RemoveFreeBlock(block, fl, sl);
}

TLSF_HOT TlsfHeap::Block* TlsfHeap::SearchSuitableBlock(int& fl, int& sl)
{
    uint32_t slMap = m_SecondLevelBitmap[fl] & (~0u << sl);
    if (slMap == 0)
    {
        if (fl + 1 >= kFirstLevelCount)
            return nullptr;
        uint32_t flMap = m_FirstLevelBitmap & (~0u << (fl + 1));
        if (flMap == 0)
            return nullptr;
        fl = FindFirstSet(flMap);
        slMap = m_SecondLevelBitmap[fl];
    }
    sl = FindFirstSet(slMap);
    return m_Blocks[fl][sl];
}

TLSF_HOT TlsfHeap::Block* TlsfHeap::LocateFree(size_t size)
{
    if (size == 0)
        return nullptr;
    int fl = 0, sl = 0;
    MappingSearch(size, fl, sl);
    if (fl >= kFirstLevelCount)
        return nullptr;
    // A list is empty exactly when its bitmap bit is clear, so a block at the head of the list
    // found first is the one the bitmaps would give: threads that take turns on one heap then
    // skip the bitmaps' line, which every list that runs empty or fills again rewrites.
    Block* block = m_Blocks[fl][sl];
    if (block != &m_NullBlock)
    {
        RemoveFreeBlock(block, fl, sl);
        return block;
    }
    block = SearchSuitableBlock(fl, sl);
    if (block == nullptr || block == &m_NullBlock)
        return nullptr;
    RemoveFreeBlock(block, fl, sl);
    return block;
}

TLSF_HOT TlsfHeap::Block* TlsfHeap::MergePrevious(Block* block)
{
    if (IsPreviousFree(block))
    {
        Block* previous = block->prevPhysical;
        Remove(previous);
        block = Absorb(previous, block);
    }
    return block;
}

TLSF_HOT TlsfHeap::Block* TlsfHeap::MergeNext(Block* block)
{
    Block* next = NextBlock(block);
    if (IsFree(next))
    {
        Remove(next);
        block = Absorb(block, next);
    }
    return block;
}

TLSF_HOT void TlsfHeap::TrimFree(Block* block, size_t size)
{
    if (CanSplit(block, size))
    {
        Block* remaining = Split(block, size);
        LinkNext(block);
        SetPreviousFree(remaining);
        Insert(remaining);
    }
}

void TlsfHeap::TrimUsed(Block* block, size_t size)
{
    if (CanSplit(block, size))
    {
        Block* remaining = Split(block, size);
        SetPreviousUsed(remaining);
        remaining = MergeNext(remaining);
        Insert(remaining);
    }
}

// Splits off a leading free block of size bytes (header included) and returns the rest.
TlsfHeap::Block* TlsfHeap::TrimFreeLeading(Block* block, size_t size)
{
    Block* remaining = block;
    if (CanSplit(block, size))
    {
        remaining = Split(block, size - kBlockOverhead);
        SetPreviousFree(remaining);
        LinkNext(block);
        Insert(block);
    }
    return remaining;
}

TLSF_HOT void* TlsfHeap::PrepareUsed(Block* block, size_t size)
{
    if (block == nullptr)
        return nullptr;
    TrimFree(block, size);
    MarkAsUsed(block);
    return ToPointer(block);
}

// The block size for a request of the given alignment. For alignments above the granule, the
// size keeps the next block's user data 16-aligned too, so that blocks carved one after another
// (and their freed remainders) need no alignment gap.
TLSF_HOT static size_t BlockSizeForRequest(size_t size, size_t alignment)
{
    size_t adjust = AdjustRequestSize(size, kAlignSize);
    if (adjust == 0 || alignment <= kAlignSize)
        return adjust;
    return AdjustRequestSize(AlignUp(adjust + kBlockOverhead, 16) - kBlockOverhead, kAlignSize);
}

// Distance from p to the first aligned address that leaves room for a whole free block in front.
TLSF_HOT static size_t AlignmentGap(const void* p, size_t alignment)
{
    const char* c = static_cast<const char*>(p);
    const char* aligned = AlignPointer(c, alignment);
    size_t gap = size_t(aligned - c);
    if (gap != 0 && gap < sizeof(BLOCK))
    {
        size_t gapRemain = sizeof(BLOCK) - gap;
        size_t offset = gapRemain > alignment ? gapRemain : alignment;
        aligned = AlignPointer(aligned + offset, alignment);
        gap = size_t(aligned - c);
    }
    return gap;
}

void* TlsfHeap::AllocateAligned(size_t alignment, size_t size)
{
    if (alignment == 0 || (alignment & (alignment - 1)) != 0 || alignment > kBlockSizeMax)
        return nullptr;
    const size_t adjust = BlockSizeForRequest(size, alignment);
    if (adjust == 0)
        return nullptr;
    // Kept blocks are 16-aligned and exactly of their list's size.
    if (alignment <= kQuickAlignment)
    {
        if (void* p = TakeKept(adjust))
            return p;
    }
    void* p = AllocateFromLists(alignment, adjust);
    if (p == nullptr && QuickListsOf()->kept != 0)
    {
        FlushQuickLists();
        p = AllocateFromLists(alignment, adjust);
    }
    return p;
}

void* TlsfHeap::AllocateFromLists(size_t alignment, size_t adjust)
{
    Block* block = LocateFree(adjust);
    if (alignment <= kAlignSize || block == nullptr)
        return PrepareUsed(block, adjust);

    // Most free blocks are already aligned: take the best-fitting one when it is, or when it has
    // room for the gap as well.
    size_t gap = AlignmentGap(ToPointer(block), alignment);
    if (gap == 0)
        return PrepareUsed(block, adjust);
    if (SizeOf(block) >= gap + adjust && CanSplit(block, gap))
        return PrepareUsed(TrimFreeLeading(block, gap), adjust);
    Insert(block);

    // Otherwise search a block large enough for any gap.
    const size_t searchSize = AdjustRequestSize(adjust + alignment + sizeof(Block), alignment);
    block = LocateFree(searchSize);
    if (block == nullptr)
        return nullptr;
    gap = AlignmentGap(ToPointer(block), alignment);
    if (gap != 0)
        block = TrimFreeLeading(block, gap);
    return PrepareUsed(block, adjust);
}

// The list of a quick size, -1 for any other size.
TLSF_HOT static int QuickIndex(size_t blockSize)
{
    const size_t offset = blockSize - TlsfHeap::kQuickSizeFirst;
    return (offset & 15) == 0 && offset < size_t(TlsfHeap::kQuickSizeCount) * 16 ? int(offset >> 4) : -1;
}

// A kept block's first word holds the next one's offset, in the form of the list heads.
TLSF_HOT static uint32_t ReadLink(const void* p)
{
    uint32_t link;
    memcpy(&link, p, sizeof(link));
    return link;
}

// List heads and links count granules from the heap's start.
TLSF_HOT static BLOCK* KeptBlock(const TlsfHeap* heap, uint32_t link)
{
    return OffsetToBlock(heap, size_t(link) * kAlignSize);
}

TLSF_HOT void* TlsfHeap::TakeKept(size_t blockSize)
{
    const int index = QuickIndex(blockSize);
    if (index < 0)
        return nullptr;
    QuickLists& quick = *QuickListsOf();
    const uint32_t head = quick.heads[index];
    if (head == 0)
        return nullptr;
    void* p = ToPointer(KeptBlock(this, head));
    quick.heads[index] = ReadLink(p);
    --quick.counts[index];
    --quick.kept;
    return p;
}

void TlsfHeap::FreeForReuse(void* p)
{
    if (p == nullptr)
        return;
    const int index = QuickIndex(SizeOf(FromPointer(p)));
    QuickLists& quick = *QuickListsOf();
    if (index < 0 || (reinterpret_cast<uintptr_t>(p) & (kQuickAlignment - 1)) != 0 || quick.counts[index] >= kQuickListBound)
    {
        Free(p);
        return;
    }
    const uint32_t link = quick.heads[index];
    memcpy(p, &link, sizeof(link));
    const size_t offset = size_t(reinterpret_cast<const char*>(FromPointer(p)) - reinterpret_cast<const char*>(this));
    quick.heads[index] = uint32_t(offset / kAlignSize);
    ++quick.counts[index];
    ++quick.kept;
}

void TlsfHeap::FlushQuickLists()
{
    QuickLists& quick = *QuickListsOf();
    for (int index = 0; index < kQuickSizeCount; ++index)
    {
        uint32_t head = quick.heads[index];
        while (head != 0)
        {
            void* p = ToPointer(KeptBlock(this, head));
            head = ReadLink(p);
            Free(p);
        }
    }
    quick = QuickLists{};
}

void TlsfHeap::Free(void* p)
{
    if (p == nullptr)
        return;
    Block* block = FromPointer(p);
    MarkAsFree(block);
    block = MergePrevious(block);
    block = MergeNext(block);
    Insert(block);
}

void* TlsfHeap::ReallocateAligned(void* p, size_t alignment, size_t size)
{
    if (p == nullptr)
        return AllocateAligned(alignment, size);
    if (size == 0)
    {
        Free(p);
        return nullptr;
    }
    if (alignment == 0 || (alignment & (alignment - 1)) != 0)
        return nullptr;
    const size_t adjust = BlockSizeForRequest(size, alignment);
    if (adjust == 0)
        return nullptr;

    Block* block = FromPointer(p);
    Block* next = NextBlock(block);
    // A kept neighbour is free to the caller: merged back, it can be grown into.
    if (adjust > SizeOf(block) && !IsFree(next) && QuickListsOf()->kept != 0 && QuickIndex(SizeOf(next)) >= 0)
        FlushQuickLists();
    const size_t current = SizeOf(block);
    const size_t combined = current + SizeOf(next) + kBlockOverhead;
    const bool isAligned = (reinterpret_cast<uintptr_t>(p) & (alignment - 1)) == 0;
    if (isAligned && (adjust <= current || (IsFree(next) && adjust <= combined)))
    {
        if (adjust > current)
        {
            MergeNext(block);
            MarkAsUsed(block);
        }
        TrimUsed(block, adjust);
        return p;
    }

    void* moved = AllocateAligned(alignment, size);
    if (moved != nullptr)
    {
        memcpy(moved, p, current < size ? current : size);
        Free(p);
    }
    return moved;
}

int TlsfHeap::CheckConsistency() const
{
    int errors = 0;
    for (int i = 0; i < kFirstLevelCount; ++i)
    {
        for (int j = 0; j < kSecondLevelCount; ++j)
        {
            const bool flMap = (m_FirstLevelBitmap & (1u << i)) != 0;
            const uint32_t slList = m_SecondLevelBitmap[i];
            const bool slMap = (slList & (1u << j)) != 0;
            const Block* block = m_Blocks[i][j];
            if (!flMap && slList != 0)
                ++errors;
            if (!slMap)
            {
                if (block != &m_NullBlock)
                    ++errors;
                continue;
            }
            if (slList == 0 || block == &m_NullBlock)
                ++errors;
            // A block freed twice links to itself: a second pointer at half speed catches the
            // loop, so a corrupted list is reported rather than walked for ever.
            const Block* trailing = block;
            for (uint64_t step = 0; block != &m_NullBlock; block = block->nextFree, ++step)
            {
                if (step != 0 && (step & 1) == 0)
                    trailing = trailing->nextFree;
                // Free blocks are always merged with free neighbours.
                if ((step != 0 && block == trailing) || !IsFree(block) || IsPreviousFree(block) || IsFree(NextBlock(block)) ||
                    !IsPreviousFree(NextBlock(block)) || SizeOf(block) < kBlockSizeMin)
                {
                    ++errors;
                    break;
                }
                int fl, sl;
                MappingInsert(SizeOf(block), fl, sl);
                if (fl != i || sl != j)
                    ++errors;
            }
        }
    }

    // Kept blocks stay used in the chain, each of its list's size; the counts add up.
    const QuickLists& quick = *QuickListsOf();
    uint32_t kept = 0;
    for (int index = 0; index < kQuickSizeCount; ++index)
    {
        uint32_t length = 0;
        for (uint32_t link = quick.heads[index]; link != 0 && length <= quick.counts[index]; ++length)
        {
            const Block* block = KeptBlock(this, link);
            if (block < FirstBlock() || IsFree(block) || SizeOf(block) != kQuickSizeFirst + size_t(index) * 16 ||
                IsPreviousFree(NextBlock(block)))
            {
                ++errors;
                break;
            }
            link = ReadLink(ToPointer(block));
        }
        if (length != quick.counts[index])
            ++errors;
        kept += quick.counts[index];
    }
    if (kept != quick.kept)
        ++errors;

    bool previousFree = false;
    const Block* block = FirstBlock();
    for (; !IsLast(block); block = NextBlock(block))
    {
        if (IsPreviousFree(block) != previousFree)
            ++errors;
        if (previousFree && IsFree(block))
            ++errors;
        previousFree = IsFree(block);
    }
    if (IsPreviousFree(block) != previousFree)
        ++errors;
    return errors;
}

void TlsfHeap::PrintBlock(void* p, size_t size, bool used, void*)
{
    LOW_LEVEL_CONSOLE("\t%p %s size: %x (%p)\n", p, used ? "used" : "free", unsigned(size), static_cast<void*>(FromPointer(p)));
}

void TlsfHeap::WalkPool(Walker walker, void* user) const
{
    if (walker == nullptr)
        walker = &PrintBlock;
    // Kept blocks are reported as the free blocks they are to the heap's users.
    const Block* kept[kQuickSizeCount * kQuickListBound];
    size_t keptCount = 0;
    const QuickLists& quick = *QuickListsOf();
    for (int index = 0; index < kQuickSizeCount; ++index)
    {
        uint32_t link = quick.heads[index];
        for (uint32_t i = 0; link != 0 && i < quick.counts[index] && i < kQuickListBound; ++i)
        {
            kept[keptCount] = KeptBlock(this, link);
            link = ReadLink(ToPointer(kept[keptCount++]));
        }
    }
    std::sort(kept, kept + keptCount);
    for (const Block* block = FirstBlock(); !IsLast(block); block = NextBlock(block))
    {
        const bool used = !IsFree(block) && !std::binary_search(kept, kept + keptCount, block);
        walker(ToPointer(block), SizeOf(block), used, user);
    }
}

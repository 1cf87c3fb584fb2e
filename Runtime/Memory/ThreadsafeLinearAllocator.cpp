/*
 * Hands out memory by advancing an offset inside a few large blocks and frees it by counting: a
 * block is reused as a whole, after its last allocation is gone. Allocate and Deallocate work on
 * each block's atomic state word and take m_Mutex only to change which block is current. Requests
 * that no block takes go to the allocator of kOverflowLabel. A header before each pointer tells
 * Deallocate where the memory came from and whether it is still live. Each FrameMaintenance call
 * counts as one frame and finds old allocations through per-frame counters.
 */
#include "Runtime/Memory/ThreadsafeLinearAllocator.h"
#include "Runtime/Threads/FailureReport.h"
#include "Runtime/Memory/LabelAllocatorLookup.h"
#include "Runtime/Memory/MemoryMacros.h"
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <new>

namespace
{
// The 16 bytes before every returned pointer.
struct LinearHeader
{
    // The size asked for, without header or padding.
    uint64_t size;
    // Bits 0-7: block index; bit 8: overflow allocation; bits 9-31: distance from the start of the
    // raw memory to the returned pointer.
    uint32_t location;
    // Bits 0-27: the live or freed tag; bits 28-31: the frame slot the allocation was made in.
    uint32_t tagAndFrame;
};
static_assert(sizeof(LinearHeader) == 16, "header fills the 16 bytes before the block");

// Both tags fit in the low 28 bits, so writing one leaves room for the frame slot above it.
const uint32_t kLiveTag = 0x0D06F00D;
const uint32_t kFreedTag = 0x0DCDCDCD;
const uint32_t kTagMask = 0x0FFFFFFF;
const uint32_t kOverflowBit = 0x100;
const uint32_t kBlockIndexMask = 0xFF;
const int kDistanceShift = 9;
// The distance field has 23 bits; larger alignments cannot be recorded.
const size_t kMaxAlignment = size_t(1) << 22;

// A block's state holds the used bytes in its low half and the live count in its high half. Two
// allocations consuming 1031 bytes each give a count of 2 and 2062 used bytes.
const uint64_t kOneLive = uint64_t(1) << 32;
inline uint32_t UsedBytes(uint64_t state) { return uint32_t(state); }
inline uint32_t LiveCount(uint64_t state) { return uint32_t(state >> 32); }

inline LinearHeader* LinearHeaderOf(const void* p)
{
    return reinterpret_cast<LinearHeader*>(const_cast<char*>(static_cast<const char*>(p)) - sizeof(LinearHeader));
}
}

ThreadsafeLinearAllocator::ThreadsafeLinearAllocator(int32_t blockSize, int32_t maxBlocks, const char* name,
                                                     LinearAllocationLifetime lifetime)
    : BaseAllocator(name)
    , m_Blocks(nullptr)
    , m_BlockSize(blockSize < 0 ? 0 : blockSize)
    , m_MaxBlocks(maxBlocks < 1 ? 1 : (maxBlocks > kMaxBlocks ? kMaxBlocks : maxBlocks))
    , m_Lifetime(lifetime)
{
    for (std::atomic<int32_t>& counter : m_FrameAllocations)
        counter.store(0);
    // The array has room for every permitted block from the start and does not move, so other
    // threads can index it without the mutex while blocks are added.
    m_Blocks = static_cast<Block*>(calloc(size_t(m_MaxBlocks), sizeof(Block)));
    if (m_Blocks == nullptr)
    {
        m_MaxBlocks = 0; // every request overflows
        return;
    }
    for (int32_t i = 0; i < m_MaxBlocks; ++i)
        new (&m_Blocks[i]) Block{nullptr, {0}};
    Mutex::AutoLock lock(m_Mutex);
    // Without a first block every allocation tries again and reports the failure there.
    (void)SwitchToFreshBlock(-1);
}

ThreadsafeLinearAllocator::~ThreadsafeLinearAllocator()
{
    for (int32_t i = 0; i < m_BlockCount.load(); ++i)
        free(m_Blocks[i].memory);
    free(m_Blocks);
}

// Makes another block current: first an existing empty one, then a new one while the limit allows.
// The caller must hold m_Mutex. The block given as current is left out of the search; -1 leaves
// out none.
bool ThreadsafeLinearAllocator::SwitchToFreshBlock(int32_t current)
{
    int32_t count = m_BlockCount.load();
    for (int32_t i = 0; i < count; ++i)
    {
        if (i != current && TryRecycle(i))
        {
            m_CurrentBlock.store(i, std::memory_order_release);
            return true;
        }
    }
    if (count >= m_MaxBlocks || m_BlockSize == 0)
        return false;
    char* memory = static_cast<char*>(memalign(16, size_t(m_BlockSize)));
    if (memory == nullptr)
        return false;
    m_Blocks[count].memory = memory;
    m_Blocks[count].state.store(0);
    m_TotalReservedBytes.fetch_add(size_t(m_BlockSize));
    // Memory and state are written before the count and index are published with release order, so
    // a thread that reads either with acquire order sees a finished block.
    m_BlockCount.store(count + 1, std::memory_order_release);
    m_CurrentBlock.store(count, std::memory_order_release);
    return true;
}

// Resets an empty block's used bytes. Fails when an allocation is being placed in it right now.
bool ThreadsafeLinearAllocator::TryRecycle(int32_t index)
{
    uint64_t state = m_Blocks[index].state.load(std::memory_order_acquire);
    return LiveCount(state) == 0 && m_Blocks[index].state.compare_exchange_strong(state, 0, std::memory_order_acq_rel);
}

// Reserves space in the current block without a lock, switches blocks when it is full, and
// otherwise overflows. The alignment must be a power of two and is raised to at least 16. Returns
// null for an alignment above kMaxAlignment, a size whose padded total would wrap, or a failed
// overflow allocation.
void* ThreadsafeLinearAllocator::Allocate(size_t size, size_t alignment)
{
    if (alignment < 16)
        alignment = 16;
    if (alignment > kMaxAlignment || size > SIZE_MAX - alignment - 15)
        return nullptr;

    char* start = nullptr;
    uint32_t location = kOverflowBit;
    // The header and any alignment always fit inside the reserved range.
    if (size < size_t(m_BlockSize))
    {
        // The 16 header bytes and at most alignment - 1 bytes of padding make alignment + 15.
        // Asking for 1000 bytes at 16 consumes 1031.
        uint64_t consumed = uint64_t(size) + alignment + 15;
        while (consumed < uint64_t(m_BlockSize))
        {
            int32_t index = m_CurrentBlock.load(std::memory_order_acquire);
            if (index < 0)
                break;
            Block& block = m_Blocks[index];
            uint64_t state = block.state.load(std::memory_order_acquire);
            // One compare-exchange counts the allocation and reserves its bytes together, and never
            // moves the used bytes past the block's end.
            while (UsedBytes(state) + consumed <= uint64_t(m_BlockSize))
            {
                if (block.state.compare_exchange_weak(state, state + kOneLive + consumed, std::memory_order_acq_rel))
                {
                    start = block.memory + UsedBytes(state);
                    location = uint32_t(index);
                    break;
                }
            }
            if (start != nullptr)
                break;

            // Another thread may have switched blocks while this one waited; the new current block
            // is then tried before switching again.
            Mutex::AutoLock lock(m_Mutex);
            if (m_CurrentBlock.load() != index || SwitchToFreshBlock(index))
                continue;
            // With no block to switch to, -1 sends this and later requests straight to overflow
            // until a free makes a block current again.
            int32_t expected = index;
            if (m_CurrentBlock.compare_exchange_strong(expected, -1))
                break;
        }
    }

    if (start == nullptr)
    {
        // Counted before the memory exists and uncounted only after it is freed, because Contains
        // skips the overflow lookup while the count is zero.
        m_OverflowCount.fetch_add(1);
        start = static_cast<char*>(AllocateMemory(size + alignment + 15, 16, kOverflowLabel, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
        if (start == nullptr)
        {
            m_OverflowCount.fetch_sub(1);
            return nullptr;
        }
        location = kOverflowBit;
    }

    // Leaves room for the header, then rounds up. In a 16-aligned block with 1031 bytes used, the
    // result lies at offset 1056 and the stored distance is 25.
    char* result = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(start) + sizeof(LinearHeader) + alignment - 1) & ~uintptr_t(alignment - 1));
    uint32_t frame = uint32_t(m_CurrentFrame.load(std::memory_order_relaxed));
    LinearHeader* header = LinearHeaderOf(result);
    header->size = size;
    header->location = location | (uint32_t(result - start) << kDistanceShift);
    // Written last and with release order, so a thread that reads the live tag with acquire order
    // also sees size and location.
    __atomic_store_n(&header->tagAndFrame, kLiveTag | (frame << 28), __ATOMIC_RELEASE);
    m_FrameAllocations[frame].fetch_add(1, std::memory_order_relaxed);
    return result;
}

void ThreadsafeLinearAllocator::Deallocate(void* p)
{
    if (p == nullptr)
        return;
    LinearHeader* header = LinearHeaderOf(p);
    // Flipping the tag with a compare-exchange lets exactly one of two racing frees through.
    uint32_t word = __atomic_load_n(&header->tagAndFrame, __ATOMIC_ACQUIRE);
    do
    {
        if ((word & kTagMask) != kLiveTag)
        {
            LOW_LEVEL_ERROR("Invalid memory pointer was detected in ThreadsafeLinearAllocator::Deallocate!");
            return;
        }
    } while (!__atomic_compare_exchange_n(&header->tagAndFrame, &word, (word & ~kTagMask) | kFreedTag, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE));
    // The slot comes from the header, since the current frame may have moved on since the
    // allocation was made.
    m_FrameAllocations[word >> 28].fetch_sub(1, std::memory_order_relaxed);

    // The block's live count still includes this allocation, so the block cannot be recycled
    // before the header is read.
    uint32_t location = header->location;
    if ((location & kOverflowBit) != 0)
    {
        FreeMemory(static_cast<char*>(p) - (location >> kDistanceShift), kOverflowLabel);
        m_OverflowCount.fetch_sub(1);
        return;
    }

    int32_t index = int32_t(location & kBlockIndexMask);
    // Only the live count goes down; the used bytes stay until the block is reset.
    uint64_t before = m_Blocks[index].state.fetch_sub(kOneLive, std::memory_order_acq_rel);
    // The last allocation of a block left while no block is current: start over in this one.
    if (LiveCount(before) == 1 && m_CurrentBlock.load(std::memory_order_acquire) == -1)
    {
        Mutex::AutoLock lock(m_Mutex);
        // Checked again under the mutex, as another thread may meanwhile have made a block current
        // or allocated in this one.
        if (m_CurrentBlock.load() == -1 && TryRecycle(index))
            m_CurrentBlock.store(index, std::memory_order_release);
    }
}

// Keeps p when its recorded size and its alignment suffice, and then the header keeps the larger
// size. Otherwise the contents move to a new allocation and p is freed. If that allocation fails,
// null is returned and p stays live.
void* ThreadsafeLinearAllocator::Reallocate(void* p, size_t size, size_t alignment)
{
    if (p == nullptr)
        return Allocate(size, alignment);
    size_t oldSize = LinearHeaderOf(p)->size;
    if (oldSize >= size && reinterpret_cast<uintptr_t>(p) % (alignment < 16 ? 16 : alignment) == 0)
        return p;
    void* result = Allocate(size, alignment);
    if (result == nullptr)
        return nullptr;
    memcpy(result, p, oldSize < size ? oldSize : size);
    Deallocate(p);
    return result;
}

// Tests address ranges only, so a freed pointer inside a block still counts as contained.
bool ThreadsafeLinearAllocator::Contains(const void* p) const
{
    const char* address = static_cast<const char*>(p);
    int32_t count = m_BlockCount.load(std::memory_order_acquire);
    for (int32_t i = 0; i < count; ++i)
    {
        if (address >= m_Blocks[i].memory && address < m_Blocks[i].memory + m_BlockSize)
            return true;
    }
    if (m_OverflowCount.load() == 0)
        return false;
    BaseAllocator* overflow = LookupLabelAllocator(kOverflowLabel);
    return overflow != nullptr && overflow->Contains(p);
}

size_t ThreadsafeLinearAllocator::GetPtrSize(const void* p) const
{
    return size_t(LinearHeaderOf(p)->size);
}

// Sums consumed bytes, including those of freed allocations in blocks that still have a live one.
// Blocks without live allocations add nothing, and overflow is not included.
size_t ThreadsafeLinearAllocator::GetAllocatedMemorySize() const
{
    size_t total = 0;
    int32_t count = m_BlockCount.load(std::memory_order_acquire);
    for (int32_t i = 0; i < count; ++i)
    {
        uint64_t state = m_Blocks[i].state.load(std::memory_order_relaxed);
        if (LiveCount(state) != 0)
            total += UsedBytes(state);
    }
    return total;
}

size_t ThreadsafeLinearAllocator::GetReservedMemorySize() const
{
    return size_t(m_BlockSize) * size_t(m_BlockCount.load(std::memory_order_relaxed));
}

void ThreadsafeLinearAllocator::FrameMaintenance(bool cleanup)
{
    // The counters form a ring. The slot about to be used again holds the count of allocations
    // made one full round earlier and not yet freed.
    int32_t next = (m_CurrentFrame.load() + 1) % kFrameSlots;
    if (m_FrameAllocations[next].exchange(0) > 0 && m_Lifetime == LinearAllocationLifetime::kFrames)
        LOW_LEVEL_WARNING("Internal: JobTempAlloc has allocations that are more than 4 frames old - this is not allowed and likely a leak");
    m_CurrentFrame.store(next);
    if (!cleanup)
        return;
    int32_t count = m_BlockCount.load();
    for (int32_t i = 0; i < count; ++i)
    {
        // Gives one warning for each block with live allocations, however many it holds.
        if (LiveCount(m_Blocks[i].state.load()) != 0)
            LOW_LEVEL_WARNING("Internal: There are remaining Allocations on the JobTempAlloc. This is a leak, and will impact performance");
    }
}

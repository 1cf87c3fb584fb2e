#include "Runtime/Memory/DebugGuardAllocator.h"
#include "Runtime/Threads/FailureReport.h"
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

namespace
{
// The 16 bytes before every returned pointer.
struct DebugHeader
{
    uint64_t size;
    uint16_t distance; // from the mapping start to the returned pointer
    uint16_t overhead; // mapping size minus requested size, low 16 bits
    uint32_t tag;
};
static_assert(sizeof(DebugHeader) == 16, "header fills the 16 bytes before the block");

const uint32_t kDebugTag = 0x0D09F00D;
const int kMaxMappingAttempts = 33;
// Caps the gap growth between attempts, so that a run of refusals cannot throw the hint out of
// the address space.
const int kMaxGapShift = 20;

DebugHeader* HeaderOf(const void* p)
{
    return reinterpret_cast<DebugHeader*>(const_cast<char*>(static_cast<const char*>(p)) - sizeof(DebugHeader));
}
}

// Open-addressing set of live block addresses (linear probing, deletion by backward shift),
// kept in memory from the system allocator. Used under the allocator's mutex.
class DebugGuardAllocator::LiveBlockSet
{
public:
    ~LiveBlockSet() { free(m_Slots); }

    bool Contains(uintptr_t key) const
    {
        if (m_Capacity == 0)
            return false;
        for (size_t i = Home(key);; i = (i + 1) & (m_Capacity - 1))
        {
            if (m_Slots[i] == key)
                return true;
            if (m_Slots[i] == 0)
                return false;
        }
    }

    bool Insert(uintptr_t key)
    {
        if ((m_Count + 1) * 2 > m_Capacity && !Grow())
            return false;
        size_t i = Home(key);
        while (m_Slots[i] != 0)
            i = (i + 1) & (m_Capacity - 1);
        m_Slots[i] = key;
        ++m_Count;
        return true;
    }

    bool Remove(uintptr_t key)
    {
        if (m_Capacity == 0)
            return false;
        size_t mask = m_Capacity - 1;
        size_t i = Home(key);
        while (m_Slots[i] != key)
        {
            if (m_Slots[i] == 0)
                return false;
            i = (i + 1) & mask;
        }
        // Shift later members of the probe run back so that no lookup stops early at the hole.
        size_t hole = i;
        for (size_t j = (hole + 1) & mask; m_Slots[j] != 0; j = (j + 1) & mask)
        {
            size_t home = Home(m_Slots[j]);
            if (((j - home) & mask) >= ((j - hole) & mask))
            {
                m_Slots[hole] = m_Slots[j];
                hole = j;
            }
        }
        m_Slots[hole] = 0;
        --m_Count;
        return true;
    }

private:
    size_t Home(uintptr_t key) const { return size_t((key >> 4) * 0x9E3779B97F4A7C15ull >> 20) & (m_Capacity - 1); }

    bool Grow()
    {
        size_t capacity = m_Capacity == 0 ? 1024 : m_Capacity * 2;
        uintptr_t* slots = static_cast<uintptr_t*>(calloc(capacity, sizeof(uintptr_t)));
        if (slots == nullptr)
            return false;
        uintptr_t* old = m_Slots;
        size_t oldCapacity = m_Capacity;
        m_Slots = slots;
        m_Capacity = capacity;
        m_Count = 0;
        for (size_t i = 0; i < oldCapacity; ++i)
        {
            if (old[i] != 0)
                Insert(old[i]);
        }
        free(old);
        return true;
    }

    uintptr_t* m_Slots = nullptr;
    size_t m_Capacity = 0;
    size_t m_Count = 0;
};

DebugGuardAllocator::DebugGuardAllocator(const char* name)
    : BaseAllocator(name)
    , m_GuardSize(size_t(getpagesize()))
    , m_PageSize(size_t(getpagesize()))
    , m_ProtectionMode(kGuardInaccessible)
    , m_LiveBlocks(nullptr)
{
    // The set is constructed in system memory for the same reason its slots live there.
    void* setMemory = malloc(sizeof(LiveBlockSet));
    if (setMemory != nullptr)
        m_LiveBlocks = new (setMemory) LiveBlockSet();

    // Learn where the system places mappings and start just past that page.
    void* probe = mmap(nullptr, m_PageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (probe != MAP_FAILED)
    {
        munmap(probe, m_PageSize);
        m_AddressHint.store(reinterpret_cast<uintptr_t>(probe) + m_PageSize);
    }
}

DebugGuardAllocator::~DebugGuardAllocator()
{
    if (m_LiveBlocks != nullptr)
    {
        m_LiveBlocks->~LiveBlockSet();
        free(m_LiveBlocks);
    }
}

void DebugGuardAllocator::SetProtectionMode(int32_t mode)
{
    m_ProtectionMode = mode < kGuardAccessible || mode > kGuardInaccessible ? kGuardInaccessible : mode;
}

void* DebugGuardAllocator::MapNearHint(size_t length)
{
    for (int attempt = 0; attempt < kMaxMappingAttempts; ++attempt)
    {
        size_t gap = m_PageSize << (attempt < kMaxGapShift ? attempt : kMaxGapShift);
        uintptr_t hint = m_AddressHint.fetch_add(length + gap);
        void* mapping = mmap(reinterpret_cast<void*>(hint), length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapping == MAP_FAILED)
            continue;
        // Placed elsewhere (below the hint): those addresses may have been used before.
        if (reinterpret_cast<uintptr_t>(mapping) + m_PageSize >= hint)
            return mapping;
        munmap(mapping, length);
    }
    return nullptr;
}

void* DebugGuardAllocator::Allocate(size_t size, size_t alignment)
{
    if (alignment < 16)
        alignment = 16;
    if (size > SIZE_MAX / 2 || alignment > SIZE_MAX / 4 || m_LiveBlocks == nullptr)
        return nullptr;
    size_t length = (size + 2 * m_PageSize + alignment + 15) / m_PageSize * m_PageSize;
    // The header records the overhead (and the smaller distance to the mapping start) in 16 bits,
    // which limits the alignment to a few pages.
    if (length - size > 0xFFFF)
        return nullptr;
    char* mapping = static_cast<char*>(MapNearHint(length));
    if (mapping == nullptr)
        return nullptr;

    char* guard = mapping + length - m_GuardSize;
    if (m_ProtectionMode == kGuardReadOnly)
        mprotect(guard, m_GuardSize, PROT_READ);
    else if (m_ProtectionMode == kGuardInaccessible)
    {
        mprotect(guard, m_GuardSize, PROT_NONE);
        madvise(guard, m_GuardSize, MADV_DONTNEED);
    }

    char* result = reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(guard - size) & ~uintptr_t(alignment - 1));
    DebugHeader* header = HeaderOf(result);
    header->size = size;
    header->distance = uint16_t(result - mapping);
    header->overhead = uint16_t(length - size);
    header->tag = kDebugTag;

    Mutex::AutoLock lock(m_Mutex);
    if (!m_LiveBlocks->Insert(reinterpret_cast<uintptr_t>(result)))
    {
        munmap(mapping, length);
        return nullptr;
    }
    RegisterAllocation(size, header->overhead);
    m_TotalReservedBytes.fetch_add(size + header->overhead);
    return result;
}

void DebugGuardAllocator::Deallocate(void* p)
{
    if (p == nullptr)
        return;
    DebugHeader* header = HeaderOf(p);
    bool live;
    {
        Mutex::AutoLock lock(m_Mutex);
        live = m_LiveBlocks != nullptr && m_LiveBlocks->Remove(reinterpret_cast<uintptr_t>(p));
        if (live)
        {
            RegisterDeallocation(header->size, header->overhead);
            m_TotalReservedBytes.fetch_sub(header->size + header->overhead);
        }
    }
    // Logged outside the lock: the log allocates, possibly through this allocator.
    if (!live)
    {
        LOW_LEVEL_ERROR("%s: %p is not a live block of this allocator", m_Name, p);
        return;
    }
    munmap(static_cast<char*>(p) - header->distance, header->size + header->overhead);
}

void* DebugGuardAllocator::Reallocate(void* p, size_t size, size_t alignment)
{
    if (p == nullptr)
        return Allocate(size, alignment);
    if (!Contains(p))
    {
        LOW_LEVEL_ERROR("%s: %p is not a live block of this allocator", m_Name, p);
        return nullptr;
    }
    void* result = Allocate(size, alignment);
    if (result == nullptr)
        return nullptr;
    size_t oldSize = HeaderOf(p)->size;
    memcpy(result, p, oldSize < size ? oldSize : size);
    Deallocate(p);
    return result;
}

bool DebugGuardAllocator::Contains(const void* p) const
{
    if (p == nullptr || m_LiveBlocks == nullptr)
        return false;
    Mutex::AutoLock lock(m_Mutex);
    return m_LiveBlocks->Contains(reinterpret_cast<uintptr_t>(p)) && HeaderOf(p)->tag == kDebugTag;
}

size_t DebugGuardAllocator::GetPtrSize(const void* p) const
{
    return Contains(p) ? size_t(HeaderOf(p)->size) : 0;
}

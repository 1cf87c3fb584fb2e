#include "Runtime/Objects/InstanceIdMap.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/Internal/IntegerHash.h"
#include <cstring>

InstanceIdMap::Table* InstanceIdMap::CreateTable(size_t capacity)
{
    const size_t slotBytes = sizeof(Table) + (capacity - 1) * sizeof(Slot);
    const size_t bytes = slotBytes + LiveWordCount(capacity) * sizeof(uint64_t);
    Table* t = static_cast<Table*>(TOVAN_MALLOC(kMemSTL, bytes));
    memset(static_cast<void*>(t), 0, bytes);
    t->capacity = capacity;
    t->live = reinterpret_cast<uint64_t*>(reinterpret_cast<char*>(t) + slotBytes);
    return t;
}

InstanceIdMap::InstanceIdMap(size_t initialBuckets) : m_Generation(0), m_Retired(nullptr), m_Live(0), m_Used(0)
{
    for (ReaderStripe& stripe : m_Readers)
    {
        stripe.count[0].store(0);
        stripe.count[1].store(0);
    }
    size_t capacity = 16;
    while (capacity < initialBuckets)
        capacity *= 2;
    m_Table.store(CreateTable(capacity), std::memory_order_release);
}

InstanceIdMap::~InstanceIdMap()
{
    FreeRetiredBefore(UINT64_MAX);
    TOVAN_FREE(kMemSTL, m_Table.load());
}

size_t InstanceIdMap::Hash(InstanceID id)
{
    return HashInteger32(uint32_t(id));
}

namespace
{
std::atomic<uint32_t> s_NextReaderStripe{0};
constinit thread_local int32_t t_ReaderStripe = -1;
}

// Threads take the stripes in turn; two threads share one only past kReaderStripes threads.
InstanceIdMap::ReaderStripe* InstanceIdMap::StripeOfThread(ReaderStripe* stripes)
{
    if (t_ReaderStripe < 0)
        t_ReaderStripe = int32_t(s_NextReaderStripe.fetch_add(1, std::memory_order_relaxed) % kReaderStripes);
    return stripes + t_ReaderStripe;
}

// Registers a lookup in the open generation. The count is raised before the generation is read
// again: when the frame point opened a new generation meanwhile, the lookup registers there
// instead, so the frame point's check of the old count can never miss it. Sequentially
// consistent on both sides (here and in ReleaseRetiredTables), which this handshake needs; it
// holds for each stripe on its own, and the frame point checks every stripe.
std::atomic<int64_t>& InstanceIdMap::EnterLookup() const
{
    ReaderStripe& stripe = *StripeOfThread(m_Readers);
    for (;;)
    {
        uint64_t generation = m_Generation.load(std::memory_order_seq_cst);
        std::atomic<int64_t>& count = stripe.count[generation & 1];
        count.fetch_add(1, std::memory_order_seq_cst);
        if (m_Generation.load(std::memory_order_seq_cst) == generation)
            return count;
        count.fetch_sub(1, std::memory_order_release);
    }
}

// Release: the table reads above happen before a frame point that sees the count drop frees it.
void InstanceIdMap::LeaveLookup(std::atomic<int64_t>& readerCount)
{
    readerCount.fetch_sub(1, std::memory_order_release);
}

bool InstanceIdMap::HasReadersInSlot(int slot) const
{
    for (const ReaderStripe& stripe : m_Readers)
        if (stripe.count[slot].load(std::memory_order_seq_cst) != 0)
            return true;
    return false;
}

template<class Probe>
Object* InstanceIdMap::FindInTable(const Table* t, InstanceID id, Probe probe) const
{
    size_t mask = t->capacity - 1;
    for (size_t i = Hash(id) & mask, probes = 0; probes < t->capacity; i = (i + 1) & mask, ++probes)
    {
        probe();
        InstanceID key = t->slots[i].key.load(std::memory_order_acquire);
        if (key == id)
            return t->slots[i].value.load(std::memory_order_relaxed);
        if (key == kEmptyKey)
            return nullptr;
    }
    return nullptr;
}

template<class Probe>
Object* InstanceIdMap::FindGuarded(InstanceID id, Probe probe) const
{
    if (id == kEmptyKey || id == kErasedKey)
        return nullptr;
    std::atomic<int64_t>& readers = EnterLookup();
    Object* found = FindInTable(m_Table.load(std::memory_order_acquire), id, probe);
    LeaveLookup(readers);
    return found;
}

Object* InstanceIdMap::Find(InstanceID id) const
{
    return FindGuarded(id, [] {});
}

void InstanceIdMap::FindMany(const InstanceID* ids, size_t count, Object** found) const
{
    // Far enough ahead that several ids' first slots are on their way while one is compared.
    const size_t kAhead = 32;
    std::atomic<int64_t>& readers = EnterLookup();
    const Table* t = m_Table.load(std::memory_order_acquire);
    const size_t mask = t->capacity - 1;
    for (size_t i = 0; i < count; ++i)
    {
        if (i + kAhead < count)
            __builtin_prefetch(&t->slots[Hash(ids[i + kAhead]) & mask]);
        const InstanceID id = ids[i];
        found[i] = id == kEmptyKey || id == kErasedKey ? nullptr : FindInTable(t, id, [] {});
    }
    LeaveLookup(readers);
}

Object* InstanceIdMap::FindWithProbe(InstanceID id, LookupProbe probe, void* user) const
{
    return FindGuarded(id, [probe, user] { probe(user); });
}

void InstanceIdMap::InsertIntoTable(Table* t, InstanceID id, Object* object)
{
    size_t mask = t->capacity - 1;
    for (size_t i = Hash(id) & mask;; i = (i + 1) & mask)
    {
        if (t->slots[i].key.load(std::memory_order_relaxed) == kEmptyKey)
        {
            t->slots[i].value.store(object, std::memory_order_relaxed);
            t->slots[i].key.store(id, std::memory_order_release);
            t->live[i / 64] |= uint64_t(1) << (i % 64);
            return;
        }
    }
}

void InstanceIdMap::Rehash(size_t capacity)
{
    Table* old = m_Table.load(std::memory_order_relaxed);
    Table* t = CreateTable(capacity);
    for (size_t i = 0; i < old->capacity; ++i)
    {
        InstanceID key = old->slots[i].key.load(std::memory_order_relaxed);
        if (key != kEmptyKey && key != kErasedKey)
            InsertIntoTable(t, key, old->slots[i].value.load(std::memory_order_relaxed));
    }
    m_Table.store(t, std::memory_order_seq_cst);
    // Lookups of the open generation (or an older one) may still be reading the old table; every
    // lookup that loads the table from now on finds the new one.
    old->retiredGeneration = m_Generation.load(std::memory_order_relaxed);
    old->retiredNext = m_Retired;
    m_Retired = old;
    m_Used = m_Live;
}

bool InstanceIdMap::Insert(InstanceID id, Object* object)
{
    if (Find(id) != nullptr)
        return false;
    Table* t = m_Table.load(std::memory_order_relaxed);
    // Erased slots are never reused, so a lookup can never see a slot change keys under it;
    // they are dropped when the table is rebuilt.
    if ((m_Used + 1) * 4 > t->capacity * 3)
    {
        size_t capacity = t->capacity;
        if ((m_Live + 1) * 2 > capacity)
            capacity *= 2;
        Rehash(capacity);
        t = m_Table.load(std::memory_order_relaxed);
    }
    InsertIntoTable(t, id, object);
    ++m_Live;
    ++m_Used;
    return true;
}

bool InstanceIdMap::Erase(InstanceID id, const Object* object)
{
    Table* t = m_Table.load(std::memory_order_relaxed);
    size_t mask = t->capacity - 1;
    for (size_t i = Hash(id) & mask, probes = 0; probes < t->capacity; i = (i + 1) & mask, ++probes)
    {
        InstanceID key = t->slots[i].key.load(std::memory_order_relaxed);
        if (key == id)
        {
            if (t->slots[i].value.load(std::memory_order_relaxed) != object)
                return false;
            t->slots[i].key.store(kErasedKey, std::memory_order_release);
            t->live[i / 64] &= ~(uint64_t(1) << (i % 64));
            --m_Live;
            return true;
        }
        if (key == kEmptyKey)
            return false;
    }
    return false;
}

void InstanceIdMap::ReleaseRetiredTables()
{
    // Generation g is open; lookups of g - 1 count in the other slot. Until they have all left,
    // nothing more can be freed and the generation stays open (the next frame point tries again).
    uint64_t generation = m_Generation.load(std::memory_order_seq_cst);
    int previousSlot = int((generation + 1) & 1);
    if (HasReadersInSlot(previousSlot))
        return;
    // Every lookup of g - 1 and earlier has finished, so a table retired before g is unreachable.
    // Acquire through the loads above: their reads happen before the free.
    FreeRetiredBefore(generation);
    // Lookups now register in the emptied slot; tables retired during g wait for g's readers.
    m_Generation.store(generation + 1, std::memory_order_seq_cst);
}

void InstanceIdMap::FreeRetiredBefore(uint64_t generation)
{
    Table** link = &m_Retired;
    while (*link != nullptr)
    {
        Table* table = *link;
        if (table->retiredGeneration < generation)
        {
            *link = table->retiredNext;
            TOVAN_FREE(kMemSTL, table);
        }
        else
            link = &table->retiredNext;
    }
}

size_t InstanceIdMap::GetRetiredTableCount() const
{
    size_t count = 0;
    for (const Table* table = m_Retired; table != nullptr; table = table->retiredNext)
        ++count;
    return count;
}

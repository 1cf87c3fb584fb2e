// An open-addressed table read under a sequence lock. Render threads look ids up on every bound
// texture while the device's thread registers ids only when textures come and go, so a reader
// makes no atomic write at all: it notes the sequence word, probes, and probes again when a writer
// moved the word meanwhile. Every slot is an atomic word so that a probe overlapping a write reads
// stale values, never torn memory, and tables a resize leaves are kept (one per size) until
// Cleanup, so a probe that started on one never reads freed memory. Writers take turns on the
// sequence word itself: an odd word means a write is under way.
//
// The table grows and shrinks exactly as the dense hash table it replaces did, as the bucket
// counts are part of the interface: quadratic probing over a power-of-two table of at least 32
// slots, growth when live and deleted slots would pass half the table, a shrink (on the first
// insertion after a removal) while fewer than a fifth of the slots are live.
#include "Runtime/GfxDevice/Interface/TextureIdMap.h"
#include <atomic>
#include <new>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/Internal/IntegerHash.h"
#include "Runtime/Threads/AtomicOps.h"

namespace
{
// Texture ids are sequential, so they are spread over the slots.
uint32_t HashId(int32_t key)
{
    return HashInteger32(uint32_t(key));
}

const int32_t kEmptyKey = -1;
const int32_t kDeletedKey = -2;
const uint32_t kSmallestTableBuckets = 4;
const uint32_t kStartingBuckets = 32;
const float kEnlargeFactor = 0.5f;
const float kShrinkFactor = 0.2f;
const int kTableSizes = 32;

struct Slot
{
    std::atomic<int32_t> key;
    std::atomic<void*> record;
};

// A table's size never changes after it is made, so a reader holding a stale table pointer still
// reads a mask that fits its slots.
struct alignas(16) Table
{
    uint32_t mask;
};

// The slots follow the table's header in the same block.
Slot* SlotsOf(Table* table)
{
    return reinterpret_cast<Slot*>(table + 1);
}

const Slot* SlotsOf(const Table* table)
{
    return reinterpret_cast<const Slot*>(table + 1);
}

struct Entry
{
    int32_t key;
    void* record;
};

std::atomic<uint32_t> s_Sequence{0};
std::atomic<Table*> s_Table{nullptr};
// Written only inside a write, read by readers under the sequence word.
std::atomic<uint32_t> s_LiveCount{0};
// Writer-only state, touched only while the sequence word is odd.
uint32_t s_DeletedCount = 0;
bool s_ConsiderShrink = false;
Table* s_TablesBySize[kTableSizes] = {};

bool IsReservedKey(int32_t id)
{
    return id == kEmptyKey || id == kDeletedKey;
}

// Each relaxed access below is ordered by the fences of the sequence protocol.
class WriteSection
{
public:
    WriteSection()
    {
        uint32_t current = s_Sequence.load(std::memory_order_relaxed);
        for (;;)
        {
            if ((current & 1) != 0)
            {
                AtomicPause();
                current = s_Sequence.load(std::memory_order_relaxed);
            }
            else if (s_Sequence.compare_exchange_weak(current, current + 1, std::memory_order_acquire, std::memory_order_relaxed))
                break;
        }
        m_Begun = current + 1;
        // The odd word becomes visible before any slot written after it.
        std::atomic_thread_fence(std::memory_order_release);
    }
    ~WriteSection() { s_Sequence.store(m_Begun + 1, std::memory_order_release); }
    WriteSection(const WriteSection&) = delete;
    WriteSection& operator=(const WriteSection&) = delete;

private:
    uint32_t m_Begun;
};

// Runs read (which must only load atomics) until no write overlapped it.
template<class Read>
auto ReadConsistently(Read read)
{
    for (;;)
    {
        const uint32_t begun = s_Sequence.load(std::memory_order_acquire);
        if ((begun & 1) != 0)
        {
            AtomicPause();
            continue;
        }
        auto result = read(s_Table.load(std::memory_order_acquire));
        std::atomic_thread_fence(std::memory_order_acquire);
        if (s_Sequence.load(std::memory_order_relaxed) == begun)
            return result;
    }
}

uint32_t BucketsOf(const Table* table)
{
    return table->mask + 1;
}

uint32_t EnlargeThreshold(uint32_t buckets)
{
    return uint32_t(float(buckets) * kEnlargeFactor);
}

uint32_t ShrinkThreshold(uint32_t buckets)
{
    return uint32_t(float(buckets) * kShrinkFactor);
}

// The smallest power-of-two size of at least minimumWanted buckets in which count entries stay
// below the growth threshold.
uint32_t MinimumBuckets(uint32_t count, uint32_t minimumWanted)
{
    uint32_t buckets = kSmallestTableBuckets;
    while (buckets < minimumWanted || count >= uint32_t(float(buckets) * kEnlargeFactor))
        buckets *= 2;
    return buckets;
}

int SizeIndex(uint32_t buckets)
{
    return __builtin_ctz(buckets);
}

// The kept table of that size, emptied, or a new one.
Table* EmptyTableOfSize(uint32_t buckets)
{
    Table*& kept = s_TablesBySize[SizeIndex(buckets)];
    if (kept == nullptr)
    {
        kept = static_cast<Table*>(TOVAN_MALLOC_ALIGNED(kMemGfxDevice, sizeof(Table) + sizeof(Slot) * buckets, alignof(Table)));
        kept->mask = buckets - 1;
        Slot* slots = SlotsOf(kept);
        for (uint32_t i = 0; i < buckets; ++i)
        {
            new (&slots[i].key) std::atomic<int32_t>(kEmptyKey);
            new (&slots[i].record) std::atomic<void*>(nullptr);
        }
        return kept;
    }
    Slot* slots = SlotsOf(kept);
    for (uint32_t i = 0; i < buckets; ++i)
        slots[i].key.store(kEmptyKey, std::memory_order_relaxed);
    return kept;
}

struct Position
{
    int64_t found;   // the slot holding the key, or -1
    uint32_t insert; // where an absent key goes: the first deleted slot passed, else the empty one
};

// Only for the writer: the table is consistent, and at most half of it is in use, so an empty
// slot ends every probe.
Position FindPosition(const Table* table, int32_t key)
{
    uint32_t bucket = HashId(key) & table->mask;
    int64_t insert = -1;
    for (uint32_t probes = 1;; ++probes)
    {
        const int32_t stored = SlotsOf(table)[bucket].key.load(std::memory_order_relaxed);
        if (stored == kEmptyKey)
            return {-1, uint32_t(insert >= 0 ? insert : bucket)};
        if (stored == kDeletedKey)
        {
            if (insert < 0)
                insert = bucket;
        }
        else if (stored == key)
            return {int64_t(bucket), 0};
        bucket = (bucket + probes) & table->mask;
    }
}

void StoreAt(Table* table, uint32_t bucket, int32_t key, void* record)
{
    SlotsOf(table)[bucket].record.store(record, std::memory_order_relaxed);
    SlotsOf(table)[bucket].key.store(key, std::memory_order_relaxed);
}

// Moves every live entry into a table of the given size, leaving no deleted slots.
void Rebuild(uint32_t buckets)
{
    Table* old = s_Table.load(std::memory_order_relaxed);
    const uint32_t live = s_LiveCount.load(std::memory_order_relaxed);
    Entry* entries = live != 0 ? static_cast<Entry*>(TOVAN_MALLOC(kMemGfxDevice, sizeof(Entry) * live)) : nullptr;
    uint32_t gathered = 0;
    for (uint32_t i = 0; i < BucketsOf(old) && gathered < live; ++i)
    {
        const int32_t key = SlotsOf(old)[i].key.load(std::memory_order_relaxed);
        if (!IsReservedKey(key))
            entries[gathered++] = {key, SlotsOf(old)[i].record.load(std::memory_order_relaxed)};
    }
    Table* table = EmptyTableOfSize(MinimumBuckets(live, buckets));
    for (uint32_t i = 0; i < gathered; ++i)
        StoreAt(table, FindPosition(table, entries[i].key).insert, entries[i].key, entries[i].record);
    if (entries != nullptr)
        TOVAN_FREE(kMemGfxDevice, entries);
    s_DeletedCount = 0;
    s_Table.store(table, std::memory_order_release);
}

// Shrinks a table that removals left mostly empty, on the first insertion after them; answers
// whether it did.
bool MaybeShrink()
{
    bool shrunk = false;
    const Table* table = s_Table.load(std::memory_order_relaxed);
    const uint32_t live = s_LiveCount.load(std::memory_order_relaxed);
    const uint32_t buckets = BucketsOf(table);
    if (ShrinkThreshold(buckets) > 0 && live < ShrinkThreshold(buckets) && buckets > kStartingBuckets)
    {
        uint32_t size = buckets / 2;
        while (size > kStartingBuckets && float(live) < float(size) * kShrinkFactor)
            size /= 2;
        Rebuild(size);
        shrunk = true;
    }
    s_ConsiderShrink = false;
    return shrunk;
}

// Makes room for one more entry before an insertion: answers whether the table was rebuilt.
bool ResizeForOneMore()
{
    const bool rebuilt = s_ConsiderShrink && MaybeShrink();
    const uint32_t live = s_LiveCount.load(std::memory_order_relaxed);
    const uint32_t used = live + s_DeletedCount;
    const uint32_t buckets = BucketsOf(s_Table.load(std::memory_order_relaxed));
    if (used + 1 <= EnlargeThreshold(buckets))
        return rebuilt;
    // Deleted slots count when deciding to rebuild (they lengthen probes) but not when sizing the
    // new table, which leaves them behind.
    const uint32_t needed = MinimumBuckets(used + 1, 0);
    if (needed <= buckets)
        return rebuilt;
    uint32_t resizeTo = MinimumBuckets(live + 1, buckets);
    if (resizeTo < needed && live + 1 >= uint32_t(float(resizeTo * 2) * kShrinkFactor))
        resizeTo *= 2;
    Rebuild(resizeTo);
    return true;
}

// Inserts an absent key, or (replace) overwrites a present one; answers the record the key holds.
// Room for an absent key is made here unless the caller made it already.
void* Insert(int32_t key, void* record, bool replace, bool roomMade)
{
    Table* table = s_Table.load(std::memory_order_relaxed);
    Position position = FindPosition(table, key);
    Slot* slots = SlotsOf(table);
    if (position.found >= 0)
    {
        if (replace)
            slots[position.found].record.store(record, std::memory_order_relaxed);
        return slots[position.found].record.load(std::memory_order_relaxed);
    }
    if (!roomMade && ResizeForOneMore())
    {
        table = s_Table.load(std::memory_order_relaxed);
        position = FindPosition(table, key);
    }
    if (SlotsOf(table)[position.insert].key.load(std::memory_order_relaxed) == kDeletedKey)
        --s_DeletedCount;
    StoreAt(table, position.insert, key, record);
    s_LiveCount.store(s_LiveCount.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    return record;
}

// Removes a present key; answers the record it held, null when absent.
void* Erase(int32_t key)
{
    Table* table = s_Table.load(std::memory_order_relaxed);
    const Position position = FindPosition(table, key);
    if (position.found < 0)
        return nullptr;
    Slot& slot = SlotsOf(table)[position.found];
    void* record = slot.record.load(std::memory_order_relaxed);
    slot.key.store(kDeletedKey, std::memory_order_relaxed);
    ++s_DeletedCount;
    s_LiveCount.store(s_LiveCount.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
    s_ConsiderShrink = true;
    return record;
}
}

void TextureIdMap::Initialize()
{
    WriteSection write;
    if (s_Table.load(std::memory_order_relaxed) != nullptr)
        return;
    s_LiveCount.store(0, std::memory_order_relaxed);
    s_DeletedCount = 0;
    s_ConsiderShrink = false;
    s_Table.store(EmptyTableOfSize(kStartingBuckets), std::memory_order_release);
}

// Called once the device that reads the map is gone: no reader may still be probing.
void TextureIdMap::Cleanup()
{
    WriteSection write;
    s_Table.store(nullptr, std::memory_order_relaxed);
    s_LiveCount.store(0, std::memory_order_relaxed);
    for (Table*& table : s_TablesBySize)
    {
        if (table != nullptr)
            TOVAN_FREE(kMemGfxDevice, table);
        table = nullptr;
    }
}

bool TextureIdMap::Exists()
{
    return s_Table.load(std::memory_order_acquire) != nullptr;
}

void TextureIdMap::Update(int32_t textureId, void* record)
{
    if (IsReservedKey(textureId))
    {
        ErrorStringFormat("Texture id %d cannot be registered", textureId);
        return;
    }
    WriteSection write;
    if (s_Table.load(std::memory_order_relaxed) != nullptr)
        Insert(textureId, record, true, false);
}

void TextureIdMap::Remove(int32_t textureId)
{
    if (IsReservedKey(textureId))
        return;
    WriteSection write;
    if (s_Table.load(std::memory_order_relaxed) != nullptr)
        Erase(textureId);
}

void* TextureIdMap::InsertIfAbsent(int32_t textureId, void* record)
{
    if (IsReservedKey(textureId))
        return nullptr;
    WriteSection write;
    if (s_Table.load(std::memory_order_relaxed) == nullptr)
        return nullptr;
    // A present id may still rebuild the table first, as an insertion always makes room first.
    ResizeForOneMore();
    return Insert(textureId, record, false, true);
}

void* TextureIdMap::Take(int32_t textureId)
{
    if (IsReservedKey(textureId))
        return nullptr;
    WriteSection write;
    if (s_Table.load(std::memory_order_relaxed) == nullptr)
        return nullptr;
    return Erase(textureId);
}

void* TextureIdMap::Query(int32_t textureId)
{
    if (IsReservedKey(textureId))
        return nullptr;
    return ReadConsistently([textureId](const Table* table) -> void* {
        if (table == nullptr)
            return nullptr;
        // A write may be rearranging the slots under this probe, so it is bounded by the table's
        // size rather than trusted to meet an empty slot; the sequence check discards its answer.
        const Slot* slots = SlotsOf(table);
        uint32_t bucket = HashId(textureId) & table->mask;
        for (uint32_t probes = 1; probes <= table->mask + 1; ++probes)
        {
            const int32_t stored = slots[bucket].key.load(std::memory_order_relaxed);
            if (stored == textureId)
                return slots[bucket].record.load(std::memory_order_relaxed);
            if (stored == kEmptyKey)
                return nullptr;
            bucket = (bucket + probes) & table->mask;
        }
        return nullptr;
    });
}

uint32_t TextureIdMap::BucketCount()
{
    return ReadConsistently([](const Table* table) { return table != nullptr ? BucketsOf(table) : 0u; });
}

uint32_t TextureIdMap::Count()
{
    return ReadConsistently([](const Table* table) { return table != nullptr ? s_LiveCount.load(std::memory_order_relaxed) : 0u; });
}

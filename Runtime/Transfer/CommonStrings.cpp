/*
 * Answers whether a text is one of the constant table's texts and returns the table's own pointer
 * for it. Two indexes cover the same table: slots computed at compile time, and a bucketed pool
 * that the registered callbacks create and destroy. FindCommonString searches the pool when it is
 * given one and the slots otherwise. Both indexes use the same FNV-1a hash, and both refer into
 * the table instead of copying texts.
 */
#include "Runtime/Transfer/CommonStrings.h"
#include "Runtime/Core/Hash/FNV1a.h"
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include <cstring>

static CommonStringPool* s_CommonStringPool = nullptr;

namespace
{
// The table's offsets by hash, open addressing, built at compile time: a lookup made before the
// pool exists (tools, tests, early start-up) costs a hash and a compare, not a scan of the whole
// table. Describing a record's layout looks up two texts per field.
constexpr uint32_t kOffsetSlotCount = 256;
constexpr uint16_t kEmptySlot = 0xFFFFu;
// The 105 texts fill under half of the 256 slots, so a probe meets an empty slot and ends. Offsets
// below 1094 fit 16 bits and cannot be mistaken for the empty mark.
static_assert(kCommonStringCount * 2 <= kOffsetSlotCount && kCommonStringsTableSize < kEmptySlot, "the slots stay sparse");

struct OffsetSlots
{
    uint16_t offsets[kOffsetSlotCount];
};

// Must give the same value as CommonStringHash: texts are placed by this one and looked up by the
// other. The cast keeps bytes above 127 from being sign-extended.
constexpr uint32_t ConstantHash(const char* text)
{
    uint32_t hash = kFNV1aOffsetBasis32;
    for (; *text != 0; ++text)
        hash = (hash ^ uint32_t(static_cast<unsigned char>(*text))) * kFNV1aPrime32;
    return hash;
}

constexpr OffsetSlots BuildOffsetSlots()
{
    OffsetSlots slots{};
    for (uint16_t& offset : slots.offsets)
        offset = kEmptySlot;
    uint32_t offset = 0;
    while (offset < kCommonStringsTableSize)
    {
        const char* text = TypeTreeCommonStrings + offset;
        uint32_t slot = ConstantHash(text) % kOffsetSlotCount;
        while (slots.offsets[slot] != kEmptySlot)
            slot = (slot + 1) % kOffsetSlotCount;
        slots.offsets[slot] = uint16_t(offset);
        // On the final empty text at offset 1093 this loop does not move; the step past the NUL
        // then gives 1094 and ends the walk.
        while (TypeTreeCommonStrings[offset] != 0)
            ++offset;
        ++offset;
    }
    return slots;
}

constexpr OffsetSlots kOffsetSlots = BuildOffsetSlots();

// The first table entry equal to the text, as CommonStringOffset answers: texts are placed in
// table order, so a probe meets an earlier equal text first.
const char* FindInOffsetSlots(const char* text)
{
    for (uint32_t slot = CommonStringHash(text) % kOffsetSlotCount; kOffsetSlots.offsets[slot] != kEmptySlot; slot = (slot + 1) % kOffsetSlotCount)
    {
        const char* candidate = TypeTreeCommonStrings + kOffsetSlots.offsets[slot];
        if (strcmp(candidate, text) == 0)
            return candidate;
    }
    return nullptr;
}
}

uint32_t CommonStringHash(const char* text)
{
    return HashFNV1a32(text);
}

void CreateCommonStringPool()
{
    if (s_CommonStringPool != nullptr)
        return;
    CommonStringPool* pool = TOVAN_NEW(CommonStringPool, kMemString)();
    pool->label = kMemString;
    for (dynamic_array<CommonStringEntry>& bucket : pool->buckets)
        bucket.set_memory_label(pool->label);
    const char* end = TypeTreeCommonStrings + kCommonStringsTableSize;
    for (const char* text = TypeTreeCommonStrings; text < end; text += strlen(text) + 1)
    {
        uint32_t hash = CommonStringHash(text);
        pool->buckets[hash % CommonStringPool::kBucketCount].push_back(CommonStringEntry{text, hash});
    }
    for (dynamic_array<CommonStringEntry>& bucket : pool->buckets)
        bucket.shrink_to_fit();
    s_CommonStringPool = pool;
}

// Pointers already handed out stay valid, as they point into the table. The null makes later
// lookups fall back to the slots.
void DestroyCommonStringPool()
{
    TOVAN_DELETE(s_CommonStringPool, kMemString);
    s_CommonStringPool = nullptr;
}

CommonStringPool* GetCommonStringPool()
{
    return s_CommonStringPool;
}

const char* FindCommonString(const CommonStringPool* pool, const char* text)
{
    if (text == nullptr || IsCommonString(text))
        return text;
    if (pool == nullptr)
        return FindInOffsetSlots(text);
    uint32_t hash = CommonStringHash(text);
    const dynamic_array<CommonStringEntry>& bucket = pool->buckets[hash % CommonStringPool::kBucketCount];
    // Different hashes share a bucket, as 45 and 65 both land in bucket 5 of 20; comparing the
    // stored hash first skips strcmp for those.
    for (const CommonStringEntry& entry : bucket)
        if (entry.hash == hash && strcmp(entry.text, text) == 0)
            return entry.text;
    return nullptr;
}

static void CreateCommonStringPoolCallback(void*) { CreateCommonStringPool(); }
static void DestroyCommonStringPoolCallback(void*) { DestroyCommonStringPool(); }
static RegisterRuntimeInitializeAndCleanup s_CommonStringPoolRegistration(CreateCommonStringPoolCallback, DestroyCommonStringPoolCallback, 0);

/*
 * Keeps an atlas's per-sprite render data in a hash table and answers lookups by sprite key or by
 * name. Insertion refuses empty and duplicate keys, grows the table through Rebuild when it would
 * pass half full, and leaves the choice of bucket to Place. Lookup walks the same hash and probe
 * path as Place, so the two must change together. Transfer carries the atlas's fields and, after a
 * read, reports the empty keys that insertion counted. A found record is a pointer into the bucket
 * array, valid until a rebuild or clear.
 */
#include "Runtime/Sprites/SpriteAtlas.h"

#include <cstring>
#include "Runtime/Core/Hash/SpookyHash.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(SpriteAtlas, {.persistentTypeID = 687078895})
IMPLEMENT_TRANSFERS(SpriteAtlas)

namespace
{
// Has to be a power of two: buckets are chosen with a mask of size - 1, and growth only doubles.
const size_t kMinBuckets = 32;
}

// ---- Render-data map ---------------------------------------------------------------------------------

SpriteRenderDataMap::SpriteRenderDataMap() : m_Buckets(kMemDynamicArray)
{
    clear();
}

// The count of dropped empty keys is left alone, so drops are still reported by the next
// TakeDroppedEmptyKeys.
void SpriteRenderDataMap::clear()
{
    m_Buckets.clear_dealloc();
    m_Buckets.resize_initialized(kMinBuckets, Entry());
    m_Count = 0;
}

uint32_t SpriteRenderDataMap::Hash(const SpriteRenderDataKey& key)
{
    // Packing both parts into one buffer makes the hash cover exactly these 24 bytes, without any
    // padding the pair might have.
    uint8_t bytes[24];
    std::memcpy(bytes, key.first.data, 16);
    std::memcpy(bytes + 16, &key.second, 8);
    uint64_t h1 = 0, h2 = 0;
    SpookyHash::Hash128(bytes, sizeof(bytes), &h1, &h2);
    return uint32_t(h1) ^ uint32_t(h1 >> 32) ^ uint32_t(h2) ^ uint32_t(h2 >> 32);
}

void SpriteRenderDataMap::Place(Entry&& entry)
{
    const size_t mask = m_Buckets.size() - 1;
    size_t at = Hash(entry.first) & mask;
    // With 32 buckets and a start at 30 the probe visits 30, 31, 1, 4. The growing step reaches
    // every bucket of a power-of-two table, and the half-full limit ensures that a free one
    // exists. Duplicates are not checked here.
    for (size_t step = 1; !IsEmptyKey(m_Buckets[at].first); ++step)
        at = (at + step) & mask;
    m_Buckets[at] = static_cast<Entry&&>(entry);
}

void SpriteRenderDataMap::Rebuild(size_t buckets)
{
    dynamic_array<Entry> old(static_cast<dynamic_array<Entry>&&>(m_Buckets));
    m_Buckets = dynamic_array<Entry>(kMemDynamicArray);
    m_Buckets.resize_initialized(buckets, Entry());
    for (Entry& entry : old)
        if (!IsEmptyKey(entry.first))
            Place(static_cast<Entry&&>(entry));
}

bool SpriteRenderDataMap::insert(Entry&& entry)
{
    if (IsEmptyKey(entry.first))
    {
        ++m_DroppedEmptyKeys;
        return false;
    }
    // Tested before the growth check, so a duplicate never causes a rebuild.
    if (find(entry.first) != nullptr)
        return false;
    // 32 buckets take 16 entries; the 17th gives 17 > 16, and the loop settles on 64.
    if (m_Count + 1 > m_Buckets.size() / 2)
    {
        size_t buckets = kMinBuckets;
        while (buckets / 2 < m_Count + 1)
            buckets *= 2;
        Rebuild(buckets);
    }
    Place(static_cast<Entry&&>(entry));
    ++m_Count;
    return true;
}

const SpriteAtlasData* SpriteRenderDataMap::find(const SpriteRenderDataKey& key) const
{
    if (m_Count == 0 || IsEmptyKey(key))
        return nullptr;
    const size_t mask = m_Buckets.size() - 1;
    size_t at = Hash(key) & mask;
    // An empty bucket proves the key absent, because Place would have used it and no entry is
    // erased singly.
    for (size_t step = 1; !IsEmptyKey(m_Buckets[at].first); ++step)
    {
        if (m_Buckets[at].first == key)
            return &m_Buckets[at].second;
        at = (at + step) & mask;
    }
    return nullptr;
}

int32_t SpriteRenderDataMap::TakeDroppedEmptyKeys()
{
    const int32_t dropped = m_DroppedEmptyKeys;
    m_DroppedEmptyKeys = 0;
    return dropped;
}

// ---- Atlas -----------------------------------------------------------------------------------------

SpriteAtlas::SpriteAtlas(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_PackedSprites(kMemDynamicArray), m_PackedSpriteNamesToIndex(kMemDynamicArray)
{
}

SpriteAtlas::~SpriteAtlas() = default;

template<class TransferFunction>
void SpriteAtlas::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // A reader that goes by position depends on this order and alignment.
    TRANSFER_WITH_FLAGS(m_PackedSprites, kAlignBytesFlag);
    TRANSFER_WITH_FLAGS(m_PackedSpriteNamesToIndex, kAlignBytesFlag);
    transfer.Align();
    TRANSFER(m_RenderDataMap);
    TRANSFER_WITH_FLAGS(m_Tag, kAlignBytesFlag);
    TRANSFER_WITH_FLAGS(m_IsVariant, kAlignBytesFlag);
    if constexpr (TransferFunction::kIsReading)
    {
        // An all-zero key marks an empty bucket and cannot be stored.
        if (const int32_t dropped = m_RenderDataMap.TakeDroppedEmptyKeys())
            WarningStringFormat("Sprite atlas '%s' drops %d render data entries stored under an empty key.", GetName(), dropped);
    }
}

const SpriteAtlasData* SpriteAtlas::FindSpriteRenderData(const Sprite& sprite) const
{
    return m_RenderDataMap.find(sprite.GetRenderDataKey());
}

void SpriteAtlas::FindPackedSpritesByName(dynamic_array<InstanceID>& out, const core::string& name, bool firstOnly) const
{
    // The names come parallel to the sprites from the tools; a longer name list has no sprites
    // behind its extra names.
    const size_t count = std::min(m_PackedSpriteNamesToIndex.size(), m_PackedSprites.size());
    for (size_t i = 0; i < count; ++i)
    {
        const core::string& entry = m_PackedSpriteNamesToIndex[i];
        // Comparing sizes first keeps memcmp inside both buffers.
        if (entry.size() != name.size() || std::memcmp(entry.data(), name.data(), name.size()) != 0)
            continue;
        out.push_back(m_PackedSprites[i].GetInstanceID());
        if (firstOnly)
            return;
    }
}

#pragma once
// An asset made by the authoring tools that packs sprites into shared textures: for every packed
// sprite the render data it draws with from the atlas (texture, rectangle, offsets, uv transform),
// under the sprite's render-data key; the packed sprites with their names; a tag and a variant
// flag. Nothing is packed here: atlases are loaded, answer lookups and are handed to the atlas
// manager when a script registers them. Main thread.
#include <cstdint>
#include <utility>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Sprites/Sprite.h"

class Texture2D;

// What a sprite copies into its own render data when it draws from an atlas.
struct SpriteAtlasData
{
    PPtr<Texture2D> texture;
    PPtr<Texture2D> alphaTexture;
    Rectf textureRect = Rectf(0, 0, 0, 0);
    Vector2f textureRectOffset = Vector2f(0, 0);
    Vector2f atlasRectOffset = Vector2f(0, 0);
    Vector4f uvTransform = Vector4f(0, 0, 0, 0);
    float downscaleMultiplier = 0.0f;
    uint32_t settingsRaw = 0;

    DECLARE_SERIALIZE(SpriteAtlasData)
};

template<class TransferFunction>
void SpriteAtlasData::Transfer(TransferFunction& transfer)
{
    TRANSFER(texture);
    TRANSFER(alphaTexture);
    TRANSFER(textureRect);
    TRANSFER(textureRectOffset);
    TRANSFER(atlasRectOffset);
    TRANSFER(uvTransform);
    TRANSFER(downscaleMultiplier);
    TRANSFER(settingsRaw);
}

// Open addressing from render-data key to record: a power-of-two bucket count of at least 32,
// probing by 1, 2, 3, ... buckets, kept at most half full. The all-zero key marks an empty
// bucket, so a record under it cannot be stored: insert drops it and counts the drop. Nothing is
// ever erased. Iteration runs in bucket order over the live entries.
class SpriteRenderDataMap
{
public:
    typedef SpriteRenderDataKey key_type;
    typedef SpriteAtlasData mapped_type;
    typedef std::pair<SpriteRenderDataKey, SpriteAtlasData> Entry;

    SpriteRenderDataMap();

    size_t size() const { return m_Count; }
    bool empty() const { return m_Count == 0; }
    size_t bucket_count() const { return m_Buckets.size(); }
    // Back to 32 empty buckets.
    void clear();
    // False, keeping the first record, for a key already present; false for the all-zero key.
    bool insert(Entry&& entry);
    const SpriteAtlasData* find(const SpriteRenderDataKey& key) const;
    // All-zero keys dropped since the last call.
    int32_t TakeDroppedEmptyKeys();

    template<class E>
    class Iterator
    {
    public:
        Iterator(E* at, E* end) : m_At(at), m_End(end) { Skip(); }
        E& operator*() const { return *m_At; }
        E* operator->() const { return m_At; }
        Iterator& operator++()
        {
            ++m_At;
            Skip();
            return *this;
        }
        bool operator!=(const Iterator& other) const { return m_At != other.m_At; }
        bool operator==(const Iterator& other) const { return m_At == other.m_At; }

    private:
        void Skip()
        {
            while (m_At != m_End && IsEmptyKey(m_At->first))
                ++m_At;
        }
        E* m_At;
        E* m_End;
    };
    Iterator<Entry> begin() { return Iterator<Entry>(m_Buckets.begin(), m_Buckets.end()); }
    Iterator<Entry> end() { return Iterator<Entry>(m_Buckets.end(), m_Buckets.end()); }
    Iterator<const Entry> begin() const { return Iterator<const Entry>(m_Buckets.begin(), m_Buckets.end()); }
    Iterator<const Entry> end() const { return Iterator<const Entry>(m_Buckets.end(), m_Buckets.end()); }

    static bool IsEmptyKey(const SpriteRenderDataKey& key) { return !key.first.IsValid() && key.second == 0; }
    // SpookyHash V2 over the key's 24 bytes (GUID words, then the id), its four words XOR-ed.
    static uint32_t Hash(const SpriteRenderDataKey& key);

private:
    void Rebuild(size_t buckets);
    void Place(Entry&& entry);

    dynamic_array<Entry> m_Buckets;
    size_t m_Count = 0;
    int32_t m_DroppedEmptyKeys = 0;
};

class SpriteAtlas : public NamedObject
{
    DECLARE_OBJECT_CLASS(SpriteAtlas, NamedObject)
public:
    SpriteAtlas(MemLabelIdentifier label, ObjectCreationMode mode);
    ~SpriteAtlas() override;

    // The record under the sprite's render-data key, or null.
    const SpriteAtlasData* FindSpriteRenderData(const Sprite& sprite) const;
    dynamic_array<PPtr<Sprite>>& GetPackedSprites() { return m_PackedSprites; }
    const dynamic_array<PPtr<Sprite>>& GetPackedSprites() const { return m_PackedSprites; }
    // Appends the ids of the packed sprites whose name is exactly `name` (case-sensitive), in
    // atlas order; the first only with firstOnly.
    void FindPackedSpritesByName(dynamic_array<InstanceID>& out, const core::string& name, bool firstOnly) const;
    const core::string& GetTag() const { return m_Tag; }
    bool IsVariant() const { return m_IsVariant; }

    // For tools and tests building atlases in memory.
    SpriteRenderDataMap& GetRenderDataMap() { return m_RenderDataMap; }
    dynamic_array<core::string>& GetPackedSpriteNames() { return m_PackedSpriteNamesToIndex; }
    void SetTag(const core::string& tag) { m_Tag = tag; }
    void SetIsVariant(bool variant) { m_IsVariant = variant; }

private:
    SpriteRenderDataMap m_RenderDataMap;
    dynamic_array<PPtr<Sprite>> m_PackedSprites;
    dynamic_array<core::string> m_PackedSpriteNamesToIndex;
    core::string m_Tag;
    bool m_IsVariant = false;
};

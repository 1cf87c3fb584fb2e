#pragma once
// A camera's shadow maps kept for reuse within one camera render: an ordered map from a light's
// instance id to the record the shadow code filled for it. The map and every entry live under
// the "Shadow" memory label. The cache is used only by the thread rendering its camera.
#include <cstdint>
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Transfer/InstanceID.h"

class RenderTexture;

// What the shadow code stores per light. Only the texture means anything to the cache; the rest
// is written and read by the shadow and lighting passes and copied here by value.
struct CachedShadowRecord
{
    // A temporary render texture of the pool; none for a light whose map was not rendered.
    RenderTexture* shadowMap;
    Matrix4x4f worldToShadow[4];
    Vector4f splitSpheres[4];
    Vector4f splitSquaredRadii;
    uint32_t textureID;
    int32_t cascadeCount;
};
static_assert(sizeof(CachedShadowRecord) == 352, "shadow records are copied by value as one block");

enum class ShadowCacheInsertResult : uint8_t
{
    kStored,
    // The light already had a record; the new one was not stored and its texture is the
    // caller's to give back.
    kNotStored,
};

class ShadowCache
{
public:
    static ShadowCache* Create();
    // Frees the entries and the cache; shadow textures are not given back here.
    static void Destroy(ShadowCache* cache);

    // Gives every stored shadow texture back to the temporary pool, then forgets every entry.
    void Clear();
    // The stored record of the light, or null.
    const CachedShadowRecord* Find(InstanceID light) const;
    // Stores a copy under the light's id unless the id already has a record, which stays.
    [[nodiscard]] ShadowCacheInsertResult Insert(const CachedShadowRecord& record, InstanceID light);
    uint32_t GetCount() const;

    // Use Create and Destroy.
    ShadowCache();
    ~ShadowCache();
    ShadowCache(const ShadowCache&) = delete;
    ShadowCache& operator=(const ShadowCache&) = delete;

private:
    struct Entries;
    Entries* m_Entries;
};


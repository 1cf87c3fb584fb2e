#pragma once
// A renderer (type 10) that draws its sprite's shape into the stencil buffer instead of colour:
// a back node raises the stencil where the sprite's texels pass the alpha cutoff and a front node
// lowers it again, so renderers that sort between the two and ask for it (a sprite renderer's
// mask interaction) show only inside, or only outside, the union of the masks. Without a custom
// range the two nodes sort at the ends of the key range (0 and 0xFFFFFFFF) and enclose
// everything; with one they sort at (back layer, back order) and (front layer, front order).
//
// The mask has two sorting entries (back 0, front 1), each a key and a group word, so sorting
// groups order it as a renderer with two entries. Main thread, except the transform-change job.
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Sprites/Sprite.h"

struct AABB;
struct TransformAccess;

class SpriteMask : public Renderer, public SpriteUser
{
    DECLARE_OBJECT_CLASS(SpriteMask, Renderer)
public:
    static const int32_t kBackEntry = 0;
    static const int32_t kFrontEntry = 1;

    SpriteMask(MemLabelIdentifier label, ObjectCreationMode mode);
    ~SpriteMask() override;
    static SpriteMask* FromBase(BaseRenderer* renderer);
    static void InitializeClass();
    static void CleanupClass();

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void SmartReset() override;
    void UpdateSortingKey() override;

    // ---- Sorting entries -------------------------------------------------------------------------
    int32_t GetSortingEntryCount() const override { return 2; }
    uint64_t GetSortingEntryData(int32_t entry) const override { return m_SortingEntries[EntryIndex(entry)]; }
    void SetSortingEntryGroupIndex(uint32_t index, int32_t entry) override;
    void SetSortingEntryGroupOrder(uint32_t order, int32_t entry) override;

    // ---- SpriteUser ----------------------------------------------------------------------------------
    void ClearCachedSprite() override { m_CachedSprite = nullptr; }
    void OnSpriteChanged() override;
    void RefreshSpriteReference(bool updateBounds) override;

    // ---- Properties ----------------------------------------------------------------------------------
    void SetSprite(InstanceID sprite);
    InstanceID GetSpriteInstanceID() const { return m_Sprite.GetInstanceID(); }
    Sprite* GetCachedSprite() const { return m_CachedSprite; }
    float GetAlphaCutoff() const { return m_MaskAlphaCutoff; }
    // Kept within [0, 1]; a change of 1e-6 or less is ignored.
    void SetAlphaCutoff(float cutoff);
    bool GetIsCustomRangeActive() const { return m_IsCustomRangeActive; }
    void SetIsCustomRangeActive(bool active);
    // Unique ids; an id no sorting layer has logs an error naming it and the end (1 front, 0 back).
    void SetFrontSortingLayerID(int32_t id) { SetSortingLayerID(id, kFrontEntry); }
    void SetBackSortingLayerID(int32_t id) { SetSortingLayerID(id, kBackEntry); }
    int32_t GetFrontSortingLayerID() const;
    int32_t GetBackSortingLayerID() const;
    int16_t GetFrontSortingLayer() const { return m_FrontSortingLayer; }
    int16_t GetBackSortingLayer() const { return m_BackSortingLayer; }
    int16_t GetFrontSortingOrder() const { return m_FrontSortingOrder; }
    int16_t GetBackSortingOrder() const { return m_BackSortingOrder; }
    // The low 16 bits are stored.
    void SetFrontSortingOrder(int32_t order);
    void SetBackSortingOrder(int32_t order);

    // Zero without a live sprite.
    AABB GetSpriteBounds() const;
    // "_MainTex" and "_Cutoff" on the renderer's own sheet; nothing without a live sprite.
    void UpdateCustomProperties();

    static void UpdateTransformsJob(void* jobData, uint32_t batchIndex, const TransformAccess* transforms, const uint64_t* changedMasks,
                                    uint32_t count);

private:
    static size_t EntryIndex(int32_t entry) { return entry == kFrontEntry ? 1 : 0; }
    void SetSortingLayerID(int32_t id, int32_t node);
    // The back end never sorts above the front end.
    void ClampSortingRange();

    Sprite* m_CachedSprite = nullptr;
    SpriteUserNode m_SpriteUserNode;
    PPtr<Sprite> m_Sprite;
    float m_MaskAlphaCutoff = 0.2f;
    bool m_IsCustomRangeActive = false;
    int16_t m_FrontSortingOrder = 0;
    int16_t m_FrontSortingLayer = 0;
    int16_t m_BackSortingOrder = 0;
    int16_t m_BackSortingLayer = 0;
    uint64_t m_SortingEntries[2];
};

// The class-wide mask material's instance id (0 before graphics start and after clean-up).
InstanceID GetSpriteMaskMaterial();
void SetSpriteMaskMaterial(InstanceID material);

#pragma once
// The component that gives a game object several levels of detail. It lists up to eight levels,
// each with the renderers that draw it and the screen-relative height from which it is used. It
// draws nothing itself: while active and enabled it registers with the global LOD group manager,
// which turns its reference point and size into world distances, and binds its renderers by
// writing its manager index and each renderer's level bits into their scene nodes. A renderer
// belongs to at most one group; the first group that binds it keeps it.
#include "Runtime/Graphics/LOD/LODGroupManager.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Transfer/SerializeMacros.h"

class Renderer;
struct AABB;

struct LODRenderer
{
    PPtr<Renderer> renderer;
    DECLARE_SERIALIZE(LODRenderer)
};

struct LOD
{
    float screenRelativeHeight = 0.0f;
    float fadeTransitionWidth = 0.0f;
    dynamic_array<LODRenderer> renderers{kMemDynamicArray};
    DECLARE_SERIALIZE(LOD)
};

template<class TransferFunction>
void LODRenderer::Transfer(TransferFunction& transfer)
{
    TRANSFER(renderer);
}

template<class TransferFunction>
void LOD::Transfer(TransferFunction& transfer)
{
    TRANSFER(screenRelativeHeight);
    TRANSFER(fadeTransitionWidth);
    TRANSFER_WITH_FLAGS(renderers, kAlignBytesFlag);
}

// A level as data of the first stored version kept it, with the fade mode per level.
struct LODStruct50
{
    float screenRelativeHeight = 0.0f;
    int32_t fadeMode = 0;
    float fadeTransitionWidth = 0.0f;
    dynamic_array<LODRenderer> renderers{kMemDynamicArray};
    DECLARE_SERIALIZE(LODStruct50)
};

template<class TransferFunction>
void LODStruct50::Transfer(TransferFunction& transfer)
{
    TRANSFER(screenRelativeHeight);
    TRANSFER(fadeMode);
    TRANSFER(fadeTransitionWidth);
    TRANSFER_WITH_FLAGS(renderers, kAlignBytesFlag);
}

class LODGroup : public Component
{
    DECLARE_OBJECT_CLASS(LODGroup, Component)
public:
    LODGroup(MemLabelIdentifier label, ObjectCreationMode mode);
    ~LODGroup() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void SmartReset() override;
    void Deactivate(DeactivateOperation operation) override;
    bool HasEnabledState() const override { return true; }
    bool GetEnabled() const override { return m_Enabled; }
    void SetEnabled(bool enabled) override;

    // At most eight levels are ever used, whatever the stored list holds.
    uint32_t GetLODCount() const;
    const LOD& GetLOD(uint32_t index) const { return m_LODs[index]; }
    // Takes at most the first eight levels.
    void SetLODs(const LOD* levels, uint32_t count);
    // The checks of script levels: more than eight are cut to eight (with a warning), heights and
    // widths are clamped to 0..1, and heights that do not decrease refuse the list (with an error).
    static bool CheckLODs(dynamic_array<LOD>& levels);
    // The number of script levels used: at most eight, with the warning of CheckLODs above that.
    static uint32_t ClampLODCount(int64_t count);
    // The checked form scripts use: CheckLODs, then SetLODs and RecalculateBounds. False when refused.
    bool SetLODsChecked(const LOD* levels, uint32_t count);

    float GetSize() const { return m_Size; }
    void SetSize(float size);
    const Vector3f& GetLocalReferencePoint() const { return m_LocalReferencePoint; }
    void SetLocalReferencePoint(const Vector3f& point);
    int32_t GetFadeMode() const { return m_FadeMode; }
    void SetFadeMode(int32_t mode);
    bool GetAnimateCrossFading() const { return m_AnimateCrossFading; }
    void SetAnimateCrossFading(bool animate);

    void RecalculateBounds();
    bool HasBoundsChanged();
    // Widens min and max by the bounds of every level's renderers, in the group's local space.
    void CalculateLocalBounds(Vector3f& min, Vector3f& max) const;
    // Every camera shows the level; a negative index ends forcing.
    void ForceLOD(int32_t index);

    Vector3f GetWorldReferencePoint() const;
    float GetWorldSpaceScale() const;
    float GetWorldSpaceSize() const { return GetWorldSpaceScale() * m_Size; }

    // ---- For renderers and the manager -----------------------------------------------------------
    uint32_t GetLODGroupIndex() const { return m_LODGroupIndex; }
    void SetLODGroupIndex(uint32_t index);
    void GetLODGroupIndexAndMask(const Renderer& renderer, uint32_t& index, uint8_t& mask) const;
    void RemoveFromCachedRenderers(Renderer& renderer);
    const dynamic_array<Renderer*>& GetCachedRenderers() const { return m_CachedRenderers; }

private:
    void AddToManager();
    void RemoveFromManager();
    void RegisterCachedRenderers();
    void ClearCachedRenderers();
    void SyncLODGroupManager();
    // The manager's record from the current fields, without re-binding the renderers.
    void RefreshManagerRecord();
    bool IsActiveInHierarchy() const;
    template<class TransferFunction> void ConvertOldLODs(TransferFunction& transfer);

    Vector3f m_LocalReferencePoint;
    float m_Size;
    int32_t m_FadeMode;
    bool m_AnimateCrossFading;
    dynamic_array<LOD> m_LODs;
    uint32_t m_LODGroupIndex;
    bool m_Enabled;
    dynamic_array<Renderer*> m_CachedRenderers;
};

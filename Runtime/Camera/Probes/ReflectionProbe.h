#pragma once
// A reflection probe: captures the surroundings of its position into a cube texture that renderers
// inside its box reflect. Its texture is baked offline, given by the game (custom) or rendered at
// run time (realtime, see ReflectionProbes). While active and enabled it is registered with the
// reflection probes manager, which turns it into a slot of the renderer-facing probe data.
//
// Main thread only.
#include <cstdint>
#include "Runtime/Graphics/BitField.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/PPtr.h"

class RenderTexture;
class Texture;
struct ProbeRenderTargets;

enum ReflectionProbeType : int32_t
{
    kReflectionProbeTypeCube = 0,
    // Rendered into one 2D texture; takes no slot, so renderers never sample it.
    kReflectionProbeTypePlanar = 1,
};

enum ReflectionProbeMode : int32_t
{
    kReflectionProbeModeBaked = 0,
    kReflectionProbeModeRealtime = 1,
    kReflectionProbeModeCustom = 2,
};

enum ReflectionProbeRefreshMode : int32_t
{
    kReflectionProbeRefreshOnAwake = 0,
    kReflectionProbeRefreshEveryFrame = 1,
    // Any other value too: only when a script asks.
    kReflectionProbeRefreshViaScripting = 2,
};

enum ReflectionProbeTimeSlicing : int32_t
{
    // Any value other than 1 and 2 too.
    kReflectionProbeAllFacesAtOnce = 0,
    kReflectionProbeIndividualFaces = 1,
    kReflectionProbeNoTimeSlicing = 2,
};

// Scripts pass the importance as an int; its low 16 bits are the importance (so 40000 is negative).
int16_t ReflectionProbeImportanceFromScript(int32_t value);

class ReflectionProbe : public Behaviour
{
    DECLARE_OBJECT_CLASS(ReflectionProbe, Behaviour)
public:
    ReflectionProbe(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ReflectionProbe() override;

    void Reset() override;
    // Clamps the settings to what the probe code can use; an unknown mode is reported once and
    // becomes the nearest known one.
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;

    // ---- settings ------------------------------------------------------------------------------
    int32_t GetProbeType() const { return m_Type; }
    int32_t GetMode() const { return m_Mode; }
    int32_t GetRefreshMode() const { return m_RefreshMode; }
    int32_t GetTimeSlicingMode() const { return m_TimeSlicingMode; }
    int32_t GetResolution() const { return m_Resolution; }
    const Vector3f& GetBoxSize() const { return m_BoxSize; }
    const Vector3f& GetBoxOffset() const { return m_BoxOffset; }
    float GetNearClip() const { return m_NearClip; }
    float GetFarClip() const { return m_FarClip; }
    float GetShadowDistance() const { return m_ShadowDistance; }
    uint32_t GetClearFlags() const { return m_ClearFlags; }
    const ColorRGBAf& GetBackgroundColor() const { return m_BackGroundColor; }
    uint32_t GetCullingMask() const { return m_CullingMask.m_Bits; }
    float GetIntensity() const { return m_IntensityMultiplier; }
    float GetBlendDistance() const { return m_BlendDistance; }
    bool GetHDR() const { return m_HDR; }
    bool GetBoxProjection() const { return m_BoxProjection; }
    bool GetRenderDynamicObjects() const { return m_RenderDynamicObjects; }
    bool GetUseOcclusionCulling() const { return m_UseOcclusionCulling; }
    int16_t GetImportance() const { return m_Importance; }
    InstanceID GetBakedTextureID() const { return m_BakedTexture.GetInstanceID(); }
    InstanceID GetCustomBakedTextureID() const { return m_CustomBakedTexture.GetInstanceID(); }
    bool IsCubeProbe() const { return m_Type == kReflectionProbeTypeCube; }
    bool IsRealtime() const { return m_Mode == kReflectionProbeModeRealtime; }

    // Plain stores; they take effect at the next rebuild of the probe data or rendering.
    void SetProbeType(int32_t type) { m_Type = type; }
    void SetBoxSize(const Vector3f& size) { m_BoxSize = size; }
    void SetBoxOffset(const Vector3f& offset) { m_BoxOffset = offset; }
    void SetNearClip(float distance) { m_NearClip = distance; }
    void SetFarClip(float distance) { m_FarClip = distance; }
    void SetShadowDistance(float distance) { m_ShadowDistance = distance; }
    void SetClearFlags(uint32_t flags) { m_ClearFlags = flags; }
    void SetBackgroundColor(const ColorRGBAf& color) { m_BackGroundColor = color; }
    void SetCullingMask(uint32_t mask) { m_CullingMask.m_Bits = mask; }
    void SetIntensity(float intensity) { m_IntensityMultiplier = intensity; }
    void SetBlendDistance(float distance) { m_BlendDistance = distance; }
    void SetHDR(bool hdr) { m_HDR = hdr; }
    void SetBoxProjection(bool on) { m_BoxProjection = on; }
    void SetRenderDynamicObjects(bool on) { m_RenderDynamicObjects = on; }

    // A negative importance is reported (at every call) and stored as 0.
    void SetImportance(int16_t importance);
    void SetResolution(int32_t resolution);
    void SetTimeSlicingMode(int32_t mode);
    // The mode is clamped to the three known ones.
    void SetMode(int32_t mode);
    void SetRefreshMode(int32_t mode);
    // Rewrites the probe's slot at once when it has one.
    void SetBakedTexture(InstanceID texture);
    void SetCustomBakedTexture(InstanceID texture);

    // ---- what renderers get ----------------------------------------------------------------------
    // The texture the probe supplies now: realtime probes their script target, else their finished
    // realtime texture, else the baked one; custom and baked probes their own. 0 for none.
    InstanceID GetTexture() const;
    // Centre = position + box offset, extent = |box size / 2|.
    AABB GetWorldBounds() const;
    Vector3f GetBoxExtents() const;
    // The decode values of GetTexture's texture for the probe's intensity.
    Vector4f GetTextureHDRDecodeValues() const;

    // ---- realtime rendering state (ReflectionProbes drives it) -----------------------------------
    bool IsFinishedRendering(int32_t renderID) const { return m_LastFinishedFrame >= renderID; }
    bool IsRefreshPending() const { return m_RefreshPending; }
    void SetRefreshPending(bool pending) { m_RefreshPending = pending; }
    int32_t GetRenderID() const { return m_RenderID; }
    void SetRenderID(int32_t id) { m_RenderID = id; }
    int64_t GetDataSlot() const { return m_DataSlot; }
    void SetDataSlot(int64_t slot) { m_DataSlot = slot; }
    bool NeedsUpdate() const { return m_NeedsUpdate; }
    void SetNeedsUpdate(bool needs) { m_NeedsUpdate = needs; }
    InstanceID GetTargetTexture() const { return m_TargetTexture; }
    void SetTargetTexture(InstanceID texture) { m_TargetTexture = texture; }
    // The target texture when it resolves to a render texture, else null.
    RenderTexture* ResolveTargetTexture() const;
    // Null while the probe has none.
    RenderTexture* GetRealtimeTexture() const;
    bool IsRealtimeTextureReady() const { return m_RealtimeTextureReady; }
    ProbeRenderTargets* GetRenderData() const { return m_RenderData; }
    void SetRenderData(ProbeRenderTargets* data) { m_RenderData = data; }
    int32_t GetLastFinishedFrame() const { return m_LastFinishedFrame; }

    // A new render texture for this probe's captures or its finished cube: the device's HDR or LDR
    // format, cube or 2D by type, sized by the target or the resolution within 16 .. 2048 (a
    // warning names the probe when clamped).
    RenderTexture* CreateProbeTexture(bool mipmaps) const;
    // Copies the finished capture into the target texture or the probe's own realtime texture and
    // records the finishing frame.
    void FinishRealtimeTexture(ProbeRenderTargets& data, int32_t frame);
    void DestroyRealtimeTexture();

    // The settings changed: needs update, and a probe refreshed every frame renders again at once.
    void SettingsChanged();

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    bool ShouldRenderEveryFrame() const { return IsRealtime() && m_RefreshMode == kReflectionProbeRefreshEveryFrame; }
    void ScheduleImmediateRender();
    void ReportUnknownModeOnce(int32_t mode) const;

    // Stored, in this order.
    int32_t m_Type;
    int32_t m_Mode;
    int32_t m_RefreshMode;
    int32_t m_TimeSlicingMode;
    int32_t m_Resolution;
    int32_t m_UpdateFrequency;
    Vector3f m_BoxSize;
    Vector3f m_BoxOffset;
    float m_NearClip;
    float m_FarClip;
    float m_ShadowDistance;
    uint32_t m_ClearFlags;
    ColorRGBAf m_BackGroundColor;
    BitField m_CullingMask;
    float m_IntensityMultiplier;
    float m_BlendDistance;
    bool m_HDR;
    bool m_BoxProjection;
    bool m_RenderDynamicObjects;
    bool m_UseOcclusionCulling;
    int16_t m_Importance;
    PPtr<Texture> m_CustomBakedTexture;
    PPtr<Texture> m_BakedTexture;

    // Run time.
    bool m_RefreshPending = false;
    int32_t m_LastFinishedFrame = -9999;
    int32_t m_RenderID = -1;
    int64_t m_DataSlot = -1;
    bool m_NeedsUpdate = true;
    // By instance id, like the pool's textures: it may be destroyed by the final clean-up first.
    InstanceID m_RealtimeTexture = kInstanceIDNone;
    bool m_RealtimeTextureReady = false;
    ProbeRenderTargets* m_RenderData = nullptr;
    InstanceID m_TargetTexture = kInstanceIDNone;
    // An unknown mode is reported once per probe, not at every rebuild of the probe data.
    mutable bool m_ReportedUnknownMode = false;
};

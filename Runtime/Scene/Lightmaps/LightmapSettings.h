#pragma once
// A scene's baked lighting: its lightmaps, the lightmaps mode, its light probe set, its
// global-illumination settings and the realtime-GI scene mapping. Each loaded scene has its own;
// the active scene's sits in manager-context slot 26. The lightmaps of every loaded scene live in
// the current manager's one array, with a range per scene, so that renderers can name them by a
// plain 16-bit index.
//
// Textures and probe sets belong to layers above; they are reached through the services below,
// which their owner installs at start. Without them no reference resolves.
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Scene/Lightmaps/EnlightenSceneMapping.h"
#include "Runtime/Scene/Lightmaps/GISettings.h"
#include "Runtime/Scene/Lightmaps/SharedLightmapData.h"

struct LightmapData
{
    InstanceID m_Lightmap = kInstanceIDNone;
    InstanceID m_DirLightmap = kInstanceIDNone;
    InstanceID m_ShadowMask = kInstanceIDNone;
    DECLARE_SERIALIZE(LightmapData)
};

struct LightmapSettingsServices
{
    // Whether the reference resolves to a texture (loading it when needed); `gpuId` gets its GPU
    // texture id, or the built-in black texture's when it does not resolve.
    bool (*resolveTexture)(InstanceID texture, uint32_t& gpuId) = nullptr;
    // Whether the reference resolves to a texture; its usage mode and colour space when it does.
    bool (*textureDecodeInputs)(InstanceID texture, int32_t& usageMode, int32_t& colorSpace) = nullptr;
    // The light probe set the reference resolves to; null for anything that is not a probe set.
    Object* (*resolveLightProbes)(InstanceID set) = nullptr;
    int32_t (*lightProbeCount)(Object& set) = nullptr;
    int32_t (*lightProbeTetrahedronCount)(Object& set) = nullptr;
};
LightmapSettingsServices& GetLightmapSettingsServices();

// The most lightmaps one manager holds: 0xFFFE and 0xFFFF are special renderer indices.
const int32_t kMaxLightmapCount = 0xFFFD;

class LightmapSettings : public LevelGameManager
{
    DECLARE_OBJECT_CLASS(LightmapSettings, LevelGameManager)
public:
    LightmapSettings(MemLabelIdentifier label, ObjectCreationMode mode);
    ~LightmapSettings() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    // Back to shadowmasks and default GI settings; lightmaps, mode, probes and mapping stay.
    void Reset() override;

    const dynamic_array<LightmapData>& GetLightmaps() const { return m_Lightmaps; }
    const SceneIndexRangeList& GetLightmapSceneRanges() const { return m_LightmapRanges; }
    // Replaces the lightmaps; they then belong to no scene range.
    void SetLightmaps(const LightmapData* lightmaps, size_t count);
    // Appends a scene's lightmaps with their range; refuses (with an error, changing nothing) when
    // the total would pass kMaxLightmapCount. Answers whether they were appended.
    bool AppendLightmaps(int32_t sceneHandle, const LightmapData* lightmaps, int32_t count);
    // Cuts out the scene's lightmaps; answers the remap word for renderer indices.
    uint64_t RemoveSceneLightmaps(int32_t sceneHandle);
    void ClearLightmaps();
    // A scene loaded alone owns every lightmap: they become its one range (none when empty).
    void AttributeLightmapsToScene(int32_t sceneHandle) { ResetRangeList(sceneHandle, int32_t(m_Lightmaps.size()), m_LightmapRanges); }

    int32_t GetLightmapsMode() const { return m_RenderData != nullptr ? m_RenderData->m_LightmapsMode : kDirectionalLightmapsMode; }
    // Refuses values other than 0 and 1.
    bool SetLightmapsMode(int32_t mode);

    void SetLightProbes(InstanceID set) { m_LightProbes = set; }
    InstanceID GetLightProbesInstanceID() const { return m_LightProbes; }
    // The resolved probe set, or null (also for a reference to an object of another class).
    Object* GetLightProbes() const;
    bool HasLightProbes() const;
    bool HasLightProbeTetrahedra() const;

    GISettings& GetGISettings() { return m_GISettings; }
    const GISettings& GetGISettings() const { return m_GISettings; }
    EnlightenSceneMapping& GetEnlightenSceneMapping() { return m_EnlightenSceneMapping; }
    bool GetUseShadowmask() const { return m_UseShadowmask; }
    void SetUseShadowmask(bool use) { m_UseShadowmask = use; }

    // The snapshot with one more reference; the caller releases it.
    SharedLightmapData& AcquireRenderData();
    void ReleaseRenderData();
    // Rebuilds the snapshot's texture ids; answers whether any lightmap has a shadowmask.
    bool UpdateRenderData();
    // What the last rebuild answered.
    bool HasShadowMask() const { return m_RenderData != nullptr && m_RenderData->m_HasShadowMask; }
    void SetRealtimeLightmapTextureIDs(const LightmapTextureIDs* ids, size_t count);
    // The decode vector of the baked lightmaps: the first lightmap's texture's, or that of an
    // 8-bit texture in gamma space when there is none.
    void GetLightmapDecodeValues(Vector4f& out) const;
    // (range, gamma, 0, 0) of realtime GI's lightmaps: range 1 in its high-range output format,
    // else 5; gamma 1 in a linear project, else 1/2.2.
    static void GetRealtimeLightmapDecodeValues(Vector4f& out);

    // Copies the lightmaps, their ranges and the mapping of another manager (the active scene's
    // change); mode, GI settings and shadowmask use stay this manager's own.
    void InheritLightmapState(const LightmapSettings& from);

private:
    // Makes the snapshot one that only this manager holds, creating it when missing.
    SharedLightmapData& UnshareRenderData();
    // A mapping read from data whose indices point outside its arrays is emptied.
    void ValidateMappingAfterRead();

    SharedLightmapData* m_RenderData;
    InstanceID m_LightProbes = kInstanceIDNone;
    dynamic_array<LightmapData> m_Lightmaps;
    SceneIndexRangeList m_LightmapRanges;
    GISettings m_GISettings;
    EnlightenSceneMapping m_EnlightenSceneMapping;
    bool m_UseShadowmask = true;
};

// The manager in manager-context slot 26; the IfExists form answers null when it is empty.
LightmapSettings& GetLightmapSettings();
LightmapSettings* GetLightmapSettingsIfExists();

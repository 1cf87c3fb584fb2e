#pragma once
// The detail objects of one terrain for one camera. The terrain keeps one per camera that renders
// it and calls Render each frame it draws details for that camera. The renderer caches one patch
// mesh per (patch, render mode), built on first request, decides which are visible (within the
// detail distance and the frustum) and hands each visible one to the camera's renderer scene as a
// per-frame mesh renderer, with one material per render mode and one property sheet per mode that
// makes grass wave and billboards face the camera. Main thread only.
//
// Entries live from the first Render that asks for them until their patch turns dirty, all details
// are reloaded, the renderer goes, or (collecting patches) a Render that does not ask for them,
// after which it frees them once it has drawn.
#include <cstdint>
#include <functional>
#include <map>
#include "Modules/Terrain/Details/DetailPatchRenderPool.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Math/Vector4f.h"

class Camera;
class DetailDatabase;
class Material;
class Mesh;

struct DetailPatchRender
{
    // Owned; null when the pair holds nothing.
    Mesh* mesh = nullptr;
    bool visible = false;
    bool empty = false;
    bool built = false;
    int32_t lastUsedFrame = 0;
    int32_t px = 0;
    int32_t py = 0;
};

const int32_t kDetailRenderModeCount = 3;

class DetailRenderer
{
public:
    typedef std::map<int32_t, DetailPatchRender, std::less<int32_t>, DetailPatchRenderAllocator<std::pair<const int32_t, DetailPatchRender>>>
        PatchRenderMap;

    // Finds the three detail shaders (falling back to "Diffuse", with one error when any is
    // missing) and makes their materials.
    DetailRenderer(int32_t terrainDataID, const Vector3f& position);
    ~DetailRenderer();
    DetailRenderer(const DetailRenderer&) = delete;
    DetailRenderer& operator=(const DetailRenderer&) = delete;

    void Render(Camera& camera, int32_t layer, bool collectDetailPatches, float detailObjectDistance, float detailObjectDensity);
    DetailPatchRender& GetPatchRender(DetailDatabase& database, int32_t px, int32_t py, int32_t renderMode, float density);
    // Frees the entries of the patches the database marks dirty.
    void ReloadDirtyDetails();
    void ReloadAllDetails();

    // What the terrain writes after making the renderer; 0xFFFF means no lightmap.
    void SetLightmapIndices(uint16_t baked, uint16_t realtime)
    {
        m_LightmapIndex = baked;
        m_RealtimeLightmapIndex = realtime;
    }
    void SetLightmapScaleOffsets(const Vector4f& baked, const Vector4f& realtime)
    {
        m_LightmapScaleOffset = baked;
        m_RealtimeLightmapScaleOffset = realtime;
    }

    const PatchRenderMap& GetPatchRenders(int32_t renderMode) const { return m_PatchRenders[renderMode]; }
    Material* GetMaterial(int32_t renderMode) const { return m_Materials[renderMode]; }
    int32_t GetRenderFrame() const { return m_RenderFrame; }
    float GetWaveTime() const { return m_WaveTime; }

private:
    DetailDatabase* ResolveDatabase() const;
    void EraseEntry(PatchRenderMap& map, PatchRenderMap::iterator entry);
    void UpdateVisibility(DetailPatchRender& entry, const Vector3f& cameraPosition, float distanceSqr, const struct Plane* planes) const;

    Material* m_Materials[kDetailRenderModeCount];
    int32_t m_TerrainData;
    Vector3f m_TerrainSize;
    uint16_t m_LightmapIndex;
    uint16_t m_RealtimeLightmapIndex;
    Vector4f m_LightmapScaleOffset;
    Vector4f m_RealtimeLightmapScaleOffset;
    PatchRenderMap m_PatchRenders[kDetailRenderModeCount];
    Vector3f m_Position;
    int32_t m_RenderFrame;
    float m_WaveTime;
};

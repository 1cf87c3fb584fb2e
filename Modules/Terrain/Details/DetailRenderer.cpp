/*
 * Turns a camera position and detail distance into a window of terrain patches, gets a cached mesh
 * for each non-empty patch and render mode in it, and submits the visible ones as intermediate
 * renderers. Render drives this in a fixed order: prototypes and atlas are refreshed, entries are
 * fetched and tested for visibility, drawing follows, and stale entries are freed last. The frame
 * counter ties these steps together, since GetPatchRender stamps it on an entry and the final
 * sweep compares against it. Entries own their meshes, and the erasing paths go through
 * EraseEntry, which destroys the mesh first.
 */
#include "Modules/Terrain/Details/DetailRenderer.h"
#include <algorithm>
#include <cmath>
#include "Modules/Terrain/Data/TerrainData.h"
#include "Modules/Terrain/Data/TerrainEngineShaders.h"
#include "Modules/Terrain/Rendering/RendererPropertyNames.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/Component/RenderingHelpers.h"
#include "Runtime/Camera/MeshRendering/MeshIntermediateRenderer.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Geometry/AABBUtility.h"
#include "Runtime/Geometry/PlaneCulling.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Settings/TimeManager.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/ScriptMapper.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
// Indexed by render mode, so the order must match the mode constants. Render also relies on the
// billboard shader being entry 0: it starts at mode 1 when that shader is unsupported.
const char* const kDetailShaderNames[kDetailRenderModeCount] = {
    "Hidden/TerrainEngine/Details/BillboardWavingDoublePass",
    "Hidden/TerrainEngine/Details/Vertexlit",
    "Hidden/TerrainEngine/Details/WavingDoublePass",
};
const float kDetailCutoff = 0.375f;

// The initializers look the names up when the struct is constructed, so the drawing code passes
// resolved names instead of strings.
struct DetailShaderProperties
{
    FastPropertyName cutoff = FastPropertyName::FromName("_Cutoff");
    FastPropertyName mainTex = FastPropertyName::FromName("_MainTex");
    FastPropertyName maxDistanceSqr = FastPropertyName::FromName("_maxDistanceSqr");
    FastPropertyName cameraPosition = FastPropertyName::FromName("_CameraPosition");
    FastPropertyName waveAndDistance = FastPropertyName::FromName("_WaveAndDistance");
    FastPropertyName wavingTint = FastPropertyName::FromName("_WavingTint");
    FastPropertyName cameraRight = FastPropertyName::FromName("_CameraRight");
    FastPropertyName cameraUp = FastPropertyName::FromName("_CameraUp");
};

const DetailShaderProperties& Properties()
{
    return GetRendererPropertyNames<DetailShaderProperties>();
}

// The patch window around the camera: first and last column and row, inclusive.
struct PatchWindow
{
    int32_t firstX, lastX, firstZ, lastZ;
};

// Clamps while still in double, because converting an out-of-range double to int32_t is undefined.
// Infinities land on the first or last patch; NaN must be ruled out by the caller, and count must
// be at least 1 or the upper bound falls below the lower.
int32_t ClampToPatches(double value, int32_t count)
{
    return int32_t(std::clamp(value, 0.0, double(count - 1)));
}

// False when the camera, the distance or the terrain size gives no window to draw: a terrain of no
// extent, or values that are not finite, would otherwise divide by zero or convert out of range.
bool ComputeWindow(const Vector3f& rel, float distance, const Vector3f& size, int32_t count, PatchWindow& out)
{
    // Written as !(x > 0) so that NaN is rejected along with zero and negative sizes.
    if (!(size.x > 0.0f) || !(size.z > 0.0f) || !std::isfinite(size.x) || !std::isfinite(size.z))
        return false;
    // The centre is the patch border nearest the camera, and the extra patch in the radius makes
    // up for that rounding. With 16 patches over 1000 units, a camera at 500 and a distance of 80,
    // cx is 8 and rx is ceil(1.28) + 1 = 3, giving patches 5 to 11.
    const double cx = std::floor(double(rel.x) * count / size.x + 0.5), cz = std::floor(double(rel.z) * count / size.z + 0.5);
    const double rx = std::ceil(double(count) * distance / size.x) + 1.0, rz = std::ceil(double(count) * distance / size.z) + 1.0;
    // An infinite radius is let through on purpose of the clamp: it widens the window to the whole
    // terrain. The centre has to be finite, since infinity minus infinity would be NaN.
    if (!std::isfinite(cx) || !std::isfinite(cz) || std::isnan(rx) || std::isnan(rz))
        return false;
    out = {ClampToPatches(cx - rx, count), ClampToPatches(cx + rx, count), ClampToPatches(cz - rz, count), ClampToPatches(cz + rz, count)};
    return true;
}

// The w of 0 marks the column as a direction, so the matrix's translation plays no part.
Vector4f Axis(const Matrix4x4f& matrix, int column)
{
    return Vector4f(matrix.Get(0, column), matrix.Get(1, column), matrix.Get(2, column), 0.0f);
}
} // namespace

// The terrain size stays zero until Render reads it from the heightmap. GetPatchRender builds
// meshes with that size, so a Render has to come before any direct call to it.
DetailRenderer::DetailRenderer(int32_t terrainDataID, const Vector3f& position)
    : m_Materials{},
      m_TerrainData(terrainDataID),
      m_TerrainSize(0.0f, 0.0f, 0.0f),
      m_LightmapIndex(0xFFFF),
      m_RealtimeLightmapIndex(0xFFFF),
      m_LightmapScaleOffset(1.0f, 1.0f, 0.0f, 0.0f),
      m_RealtimeLightmapScaleOffset(1.0f, 1.0f, 0.0f, 0.0f),
      m_Position(position),
      m_RenderFrame(0),
      m_WaveTime(0.0f)
{
    bool missing = false;
    for (int32_t mode = 0; mode < kDetailRenderModeCount; ++mode)
    {
        Shader* shader = FindTerrainEngineShader(kDetailShaderNames[mode]);
        if (shader == nullptr)
        {
            shader = FindTerrainEngineShader("Diffuse");
            missing = true;
        }
        // A null material is tolerated from here on: the code that uses m_Materials checks for it,
        // and drawing then passes material id 0.
        m_Materials[mode] = Material::CreateMaterial(shader, kTerrainEngineObjectHideFlags);
        if (m_Materials[mode] != nullptr)
            m_Materials[mode]->SetFloat(Properties().cutoff, kDetailCutoff);
    }
    if (missing)
        ErrorString(kMissingTerrainEngineShaders);
}

DetailRenderer::~DetailRenderer()
{
    for (Material*& material : m_Materials)
    {
        if (material != nullptr)
            DestroySingleObject(material);
        material = nullptr;
    }
    // Reloading only erases and rebuilds nothing, so it serves as teardown. It needs no database,
    // and therefore works after the terrain data has gone.
    ReloadAllDetails();
}

// Resolved from the instance id at each call instead of keeping a pointer, so callers must handle
// null. The type check is what makes the downcast valid.
DetailDatabase* DetailRenderer::ResolveDatabase() const
{
    Object* object = DereferenceInstanceID(m_TerrainData);
    return object != nullptr && object->IsDerivedFrom(TerrainData::GetTypeStatic()) ? &static_cast<TerrainData*>(object)->GetDetailDatabase() : nullptr;
}

void DetailRenderer::EraseEntry(PatchRenderMap& map, PatchRenderMap::iterator entry)
{
    // The map node holds a bare pointer, so erasing it first would lose the mesh. The iterator
    // passed in is invalid afterwards.
    if (entry->second.mesh != nullptr)
        DestroySingleObject(entry->second.mesh);
    map.erase(entry);
}

DetailPatchRender& DetailRenderer::GetPatchRender(DetailDatabase& database, int32_t px, int32_t py, int32_t renderMode, float density)
{
    // Indexing creates an unbuilt entry on first request. The key is unique within a mode while px
    // is below the patch count: with 16 patches per side, px 3 and py 2 give 35. The returned
    // reference stays valid until that entry is erased, as std::map does not move its nodes.
    DetailPatchRender& entry = m_PatchRenders[renderMode][px + py * database.GetPatchCount()];
    if (!entry.built)
    {
        // Size and density count only on the call that builds; a cached entry keeps its mesh
        // whatever density is passed later, until it is erased.
        entry.mesh = database.BuildPatchMesh(px, py, m_TerrainSize, renderMode, density);
        // A null result is remembered as empty, so a patch without details in this mode is not
        // built again on every frame.
        entry.empty = entry.mesh == nullptr;
        entry.built = true;
        entry.px = px;
        entry.py = py;
    }
    entry.lastUsedFrame = m_RenderFrame;
    return entry;
}

void DetailRenderer::ReloadDirtyDetails()
{
    DetailDatabase* database = ResolveDatabase();
    if (database == nullptr)
        return;
    for (PatchRenderMap& map : m_PatchRenders)
        for (PatchRenderMap::iterator it = map.begin(); it != map.end();)
        {
            // The successor is taken first because erasing invalidates the current iterator.
            PatchRenderMap::iterator next = std::next(it);
            if (database->IsPatchDirty(it->second.px, it->second.py))
                EraseEntry(map, it);
            it = next;
        }
}

void DetailRenderer::ReloadAllDetails()
{
    for (PatchRenderMap& map : m_PatchRenders)
        while (!map.empty())
            EraseEntry(map, map.begin());
}

// Works on the mesh bounds, which are relative to the terrain's origin. The camera offset rel is
// in the same space, so the distance test uses the bounds as they are, while the frustum planes
// are in world space and need the centre moved by m_Position. Distance is measured to the nearest
// point of the box, so a patch partly in range still counts.
void DetailRenderer::UpdateVisibility(DetailPatchRender& entry, const Vector3f& rel, float distanceSqr, const Plane* planes) const
{
    if (entry.empty || entry.mesh == nullptr)
    {
        entry.visible = false;
        return;
    }
    const AABB& bounds = entry.mesh->GetBounds();
    entry.visible = SqrDistancePointAABB(rel, bounds) <= distanceSqr && IntersectAABBFrustum(AABB(bounds.m_Center + m_Position, bounds.m_Extent), planes);
}

void DetailRenderer::Render(Camera& camera, int32_t layer, bool collectDetailPatches, float detailObjectDistance, float detailObjectDensity)
{
    // Limits density to 0 to 1; NaN fails the comparison and becomes 0.
    const float density = detailObjectDensity >= 0.0f ? std::min(detailObjectDensity, 1.0f) : 0.0f;
    Object* object = DereferenceInstanceID(m_TerrainData);
    if (object == nullptr || !object->IsDerivedFrom(TerrainData::GetTypeStatic()))
        return;
    TerrainData& data = *static_cast<TerrainData*>(object);
    DetailDatabase& database = data.GetDetailDatabase();
    // Wave time advances once per Render and only while the world plays. A strength of 0.5 and a
    // frame of 0.02 seconds add 0.0005.
    if (IsWorldPlaying())
        if (TimeManager* time = GetTimeManagerPtr())
            m_WaveTime += database.m_WavingGrassStrength * time->GetDeltaTime() * 0.05f;
    // Must precede the GetPatchRender calls, which stamp entries with this number; the sweep at
    // the end frees those with a lower one.
    ++m_RenderFrame;
    m_TerrainSize = data.GetHeightmap().GetSize();
    const int32_t count = database.GetPatchCount();
    if (count == 0)
        return;
    const Vector3f rel = camera.GetPosition() - m_Position;
    const float distance = detailObjectDistance;
    PatchWindow window;
    if (!ComputeWindow(rel, distance, m_TerrainSize, count, window))
        return;
    // Comes before the atlas is read and before patches are built, because a refresh can replace
    // the atlas texture and rewrites the prototypes' UVs to match it.
    database.RefreshPrototypesIfDirty();
    for (Material* material : m_Materials)
        if (material != nullptr && material->HasProperty(Properties().mainTex))
            material->SetTexture(Properties().mainTex, database.GetAtlasTexture());

    Plane planes[6];
    ExtractProjectionPlanes(camera.GetWorldToClipMatrix(), planes);
    Shader* billboardShader = m_Materials[kDetailGrassBillboard] != nullptr ? m_Materials[kDetailGrassBillboard]->GetShader() : nullptr;
    const int32_t firstMode = billboardShader != nullptr && billboardShader->IsSupported() ? 0 : 1;
    const float distanceSqr = distance * distance;
    // Without collecting, the loop covers the whole terrain, so meshes are also built for distant
    // patches and kept; with 16 patches per side that is up to 256 per mode.
    const int32_t firstZ = collectDetailPatches ? window.firstZ : 0, lastZ = collectDetailPatches ? window.lastZ : count - 1;
    const int32_t firstX = collectDetailPatches ? window.firstX : 0, lastX = collectDetailPatches ? window.lastX : count - 1;
    for (int32_t pz = firstZ; pz <= lastZ; ++pz)
        for (int32_t px = firstX; px <= lastX; ++px)
        {
            if (database.IsPatchEmpty(px, pz))
                continue;
            const bool outside = px > window.lastX || pz > window.lastZ;
            for (int32_t mode = firstMode; mode < kDetailRenderModeCount; ++mode)
            {
                DetailPatchRender& entry = GetPatchRender(database, px, pz, mode, density);
                if (outside)
                    entry.visible = false;
                else
                    UpdateVisibility(entry, rel, distanceSqr, planes);
            }
        }

    Matrix4x4f cameraToWorld;
    camera.GetCameraToWorldMatrix(cameraToWorld);
    const Vector4f right = Axis(cameraToWorld, 0), up = Axis(cameraToWorld, 1);
    Matrix4x4f objectToWorld;
    // Translation only: terrain rotation and scale have no effect on details.
    objectToWorld.SetTranslate(m_Position);
    const uint64_t sceneMask = camera.GetGameObject().GetSceneCullingMask();
    ShaderPropertySheet sheet(kMemTempAlloc);
    for (int32_t mode = 0; mode < kDetailRenderModeCount; ++mode)
    {
        const DetailShaderProperties& names = Properties();
        // One sheet is reused for all modes, so it is emptied before the six properties below are
        // set again. Modes differ in the wave vector, whose z is 0 for vertex-lit details.
        sheet.Clear(true);
        sheet.Reserve(6);
        sheet.SetFloat(names.maxDistanceSqr, distanceSqr, 0);
        const Vector4f cameraPosition(rel.x, rel.y, rel.z, 1.0f / distanceSqr);
        sheet.SetVector(names.cameraPosition, &cameraPosition, 0);
        const Vector4f wave(m_WaveTime, 0.4f * database.m_WavingGrassSpeed, mode == kDetailVertexLit ? 0.0f : 6.0f * database.m_WavingGrassAmount, distanceSqr);
        sheet.SetVector(names.waveAndDistance, &wave, 0);
        const ColorRGBAf& tint = database.m_WavingGrassTint;
        const Vector4f tintVector(tint.r, tint.g, tint.b, tint.a);
        sheet.SetVector(names.wavingTint, &tintVector, kShaderPropFlagGamma);
        sheet.SetVector(names.cameraRight, &right, 0);
        sheet.SetVector(names.cameraUp, &up, 0);
        // Hashed after the last property is set, so that the hash covers the whole sheet.
        sheet.ComputeHash();
        const int32_t materialID = m_Materials[mode] != nullptr ? m_Materials[mode]->GetInstanceID() : 0;
        for (auto& [key, entry] : m_PatchRenders[mode])
        {
            if (!entry.visible || entry.mesh == nullptr)
                continue;
            MeshIntermediateRenderer* renderer =
                MeshIntermediateRenderer::Create(objectToWorld, entry.mesh, materialID, layer, 0, true, 0, sceneMask, camera.GetInstanceID());
            if (renderer == nullptr)
                continue;
            renderer->SetPropertyBlock(sheet);
            // The 16-bit marker 0xFFFF has to become -1 here; a plain widening would pass 65535 as
            // an index.
            renderer->SetLightmapIndex(m_LightmapIndex == 0xFFFF ? -1 : int32_t(m_LightmapIndex), kBakedLightmap);
            renderer->SetLightmapScaleOffset(m_LightmapScaleOffset, kBakedLightmap);
            renderer->SetLightmapIndex(m_RealtimeLightmapIndex == 0xFFFF ? -1 : int32_t(m_RealtimeLightmapIndex), kRealtimeLightmap);
            renderer->SetLightmapScaleOffset(m_RealtimeLightmapScaleOffset, kRealtimeLightmap);
        }
    }

    if (!collectDetailPatches)
        return;
    // After drawing: an entry that left the window is drawn once more, with its last visibility,
    // before it goes.
    for (PatchRenderMap& map : m_PatchRenders)
        for (PatchRenderMap::iterator it = map.begin(); it != map.end();)
        {
            PatchRenderMap::iterator next = std::next(it);
            // Entries not requested in this Render still carry an older number. That includes
            // patches that have become empty, since the loop above skips them before
            // GetPatchRender. The early returns skip this sweep, leaving the cache as it was.
            if (it->second.lastUsedFrame < m_RenderFrame)
                EraseEntry(map, it);
            it = next;
        }
}

#pragma once
// The detail objects of a terrain data asset (grass, flowers, rocks): a square grid of patches,
// each holding for every detail layer used there a square map of density bytes (how many
// instances of that layer stand in each detail cell), and the list of detail prototypes the layer
// indices name. Editing reaches it through the terrain data's script calls; the renderers read the
// patches and rebuild those marked dirty. Main thread only.
//
// Detail cell (x, y) lies in patch (x / samples, y / samples), patch (px, py) being element
// px + py × patch count. Limits: kMinDetailPatchSamples .. kMaxDetailPatchSamples cells a patch
// side and at most kMaxDetailResolution cells a map side, so that no size is allocated from an
// unbounded request.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Utilities/SerializeDeclarations.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Objects/PPtr.h"

class GameObject;
class Mesh;
class TerrainData;
class Texture2D;
class TreeDatabase;

enum DetailRenderMode : int32_t
{
    kDetailGrassBillboard = 0,
    kDetailVertexLit = 1,
    kDetailGrass = 2,
};

const int32_t kMaxDetailResolution = 4048;
const int32_t kMinDetailPatchSamples = 8;
const int32_t kMaxDetailPatchSamples = 128;

struct Rectf;

struct DetailPatch
{
    AABB bounds;
    // Set by SetLayer when a density byte changes; not stored.
    bool dirty = false;
    dynamic_array<uint8_t> layerIndices = dynamic_array<uint8_t>(kMemTerrain);
    // One block of samples² bytes per layer index, in layerIndices' order.
    dynamic_array<uint8_t> numberOfObjects = dynamic_array<uint8_t>(kMemTerrain);

    DECLARE_SERIALIZE_NO_PPTR(DetailPatch)
};

struct DetailPrototype
{
    PPtr<GameObject> prototype;
    PPtr<Texture2D> prototypeTexture;
    float minWidth = 1.0f;
    float maxWidth = 2.0f;
    float minHeight = 1.0f;
    float maxHeight = 2.0f;
    float noiseSpread = 10.0f;
    float bendFactor = 1.0f;
    ColorRGBAf healthyColor = ColorRGBAf(67.0f / 255.0f, 249.0f / 255.0f, 42.0f / 255.0f, 1.0f);
    ColorRGBAf dryColor = ColorRGBAf(205.0f / 255.0f, 188.0f / 255.0f, 26.0f / 255.0f, 1.0f);
    float lightmapFactor = 1.0f;
    int32_t renderMode = kDetailGrass;
    int32_t usePrototypeMesh = 0;
    // The prototype's geometry, made when the prototypes are refreshed; not stored.
    dynamic_array<Vector3f> vertices = dynamic_array<Vector3f>(kMemTerrain);
    dynamic_array<Vector3f> normals = dynamic_array<Vector3f>(kMemTerrain);
    dynamic_array<Vector2f> uvs = dynamic_array<Vector2f>(kMemTerrain);
    dynamic_array<ColorRGBA32> colors = dynamic_array<ColorRGBA32>(kMemTerrain);
    dynamic_array<uint16_t> triangles = dynamic_array<uint16_t>(kMemTerrain);

    DECLARE_SERIALIZE(DetailPrototype)
};

class DetailDatabase
{
public:
    DetailDatabase(TerrainData* owner, TreeDatabase* trees);
    ~DetailDatabase();
    DetailDatabase(const DetailDatabase&) = delete;
    DetailDatabase& operator=(const DetailDatabase&) = delete;

    // Discards every patch and makes count² empty ones. False, with an error and nothing
    // changed, outside the limits above.
    bool SetDetailResolution(int32_t patchCount, int32_t patchSamples);
    int32_t GetResolution() const { return m_PatchCount * m_PatchSamples; }
    int32_t GetResolutionPerPatch() const { return m_PatchSamples; }
    int32_t GetPatchCount() const { return m_PatchCount; }

    // The grass's wind: stored as given, read by the detail renderer each frame.
    float GetWavingGrassStrength() const { return m_WavingGrassStrength; }
    void SetWavingGrassStrength(float value) { m_WavingGrassStrength = value; }
    float GetWavingGrassAmount() const { return m_WavingGrassAmount; }
    void SetWavingGrassAmount(float value) { m_WavingGrassAmount = value; }
    float GetWavingGrassSpeed() const { return m_WavingGrassSpeed; }
    void SetWavingGrassSpeed(float value) { m_WavingGrassSpeed = value; }
    const ColorRGBAf& GetWavingGrassTint() const { return m_WavingGrassTint; }
    void SetWavingGrassTint(const ColorRGBAf& value) { m_WavingGrassTint = value; }

    // The distinct layers of the patches the rectangle touches, ascending; out may be null.
    int32_t GetSupportedLayers(int32_t xBase, int32_t yBase, int32_t width, int32_t height, int32_t* out) const;
    // Row-major width × height ints; cells of patches without the layer are left as they were.
    // False, with an error, for a negative size or a buffer shorter than width × height.
    bool GetLayer(int32_t xBase, int32_t yBase, int32_t width, int32_t height, int32_t layer, int32_t* out, size_t outCount) const;
    bool SetLayer(int32_t xBase, int32_t yBase, int32_t width, int32_t height, int32_t layer, const int32_t* values, size_t valueCount);
    int32_t AddLayerIndex(int32_t layer, DetailPatch& patch);
    void RemoveLayerIndex(int32_t blockIndex, DetailPatch& patch);
    // The consistency check after a read: the patch grid and each patch's byte count against the
    // resolution (bad data dropped with one error), then layer indices that name no prototype.
    void CheckConsistency();
    void RemoveInvalidLayers();
    void ResetDirtyDetails();
    bool IsPatchEmpty(int32_t px, int32_t py) const;
    bool IsPatchDirty(int32_t px, int32_t py) const;

    void SetDetailPrototypes(const dynamic_array<DetailPrototype>& prototypes);
    const dynamic_array<DetailPrototype>& GetDetailPrototypes() const { return m_DetailPrototypes; }
    void RemoveDetailPrototype(int32_t index);
    bool IsPrototypesDirty() const { return m_IsPrototypesDirty; }
    void DestroyAtlas();

    // Prototype geometry and the texture atlas (Details/DetailPrototypeRefresh.cpp). The
    // refresh turns every prototype into plain geometry and packs their textures into the atlas;
    // the preload runs on the loading thread and leaves the main thread's refresh only the
    // rectangles to apply.
    void RefreshPrototypes();
    void RefreshPrototypesIfDirty();
    void RefreshPrototypeGeometry(Texture2D** outTextures);
    void ApplyAtlasRects(const Rectf* rects);
    void SetupPreloadTextureAtlas();
    bool IsAtlasPending() const;
    Texture2D* GetAtlasTexture() const { return m_AtlasTexture; }
    // The source textures a stored atlas was built from; read from data.
    dynamic_array<PPtr<Texture2D>>& GetPreloadTextureAtlasData() { return m_PreloadTextureAtlasData; }

    // Patch meshes (Details/DetailPatchMesh.cpp): every instance of the patch's layers of one
    // render mode in one mesh of at most kMaxDetailPatchVertices vertices. Null when the pair
    // holds nothing; the caller owns the mesh.
    Mesh* BuildPatchMesh(int32_t px, int32_t py, const Vector3f& terrainSize, int32_t renderMode, float density);
    void ComputePatchCounts(const DetailPatch& patch, int32_t renderMode, int32_t& vertexCount, int32_t& indexCount, float density);
    void FillPatchMesh(Mesh* mesh, int32_t px, int32_t py, const Vector3f& terrainSize, int32_t renderMode, float density, int32_t vertexCount,
                       int32_t indexCount);
    TerrainData* GetTerrainData() const { return m_TerrainData; }

    const dynamic_array<DetailPatch>& GetPatches() const { return m_Patches; }
    TreeDatabase& GetTreeDatabase() const { return *m_TreeDatabase; }

    ColorRGBAf m_WavingGrassTint = ColorRGBAf(0.7f, 0.6f, 0.5f, 0.0f);
    float m_WavingGrassStrength = 0.5f;
    float m_WavingGrassAmount = 0.5f;
    float m_WavingGrassSpeed = 0.5f;

    DECLARE_SERIALIZE(DetailDatabase)

private:
    struct RectangleWalk;
    int32_t OwnerInstanceID() const;
    void Notify(uint32_t flags);

    bool m_IsPrototypesDirty;
    dynamic_array<DetailPatch> m_Patches;
    dynamic_array<DetailPrototype> m_DetailPrototypes;
    TerrainData* m_TerrainData;
    TreeDatabase* m_TreeDatabase;
    int32_t m_PatchCount;
    int32_t m_PatchSamples;
    dynamic_array<Vector3f> m_RandomRotations;
    Texture2D* m_AtlasTexture;
    // The atlas's instance id once registered (0 before): engine clean-up may delete the
    // registered atlas before its terrain data, so it is destroyed through its id.
    InstanceID m_AtlasTextureID;
    RandomState m_Random;
    dynamic_array<PPtr<Texture2D>> m_PreloadTextureAtlasData;
    // Computed on the loading thread, applied (and freed) by the main thread's next refresh.
    Rectf* m_PreloadAtlasRects;
};

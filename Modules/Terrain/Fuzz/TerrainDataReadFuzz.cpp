// libFuzzer target: a terrain data asset read from arbitrary object bytes, through the type-tree
// reader against the class's own tree or the streamed reader, in either byte order, and awakened
// as a load does or not (the first byte picks: bit 0 the tree, bit 1 the other byte order, bit 3
// the awakening). Whatever the bytes, the read stays inside them, and after the consistency check
// the heightmap, its patch pyramid, the detail patches and the trees can be walked without
// reading outside their arrays; an awakened asset builds its base maps from the stored layers.
// Worlds whose stored grids are wider than 257 cells are left out (see below).
#include "Modules/Terrain/Data/TerrainData.h"
#include "Runtime/Graphics/PerCameraRendererScenes.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/Fuzz/ObjectReadFuzzSupport.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"

using fuzzsupport::FuzzInput;

namespace
{
const int64_t kLargestFuzzedSide = 257;
// The heightmap's side is (16 << levels) + 1; stored levels out of range give the default grid.
const int32_t kLargestFuzzedLevels = 4;

const TypeTree& TerrainDataTree()
{
    static TypeTree* s_Tree = nullptr;
    if (s_Tree == nullptr)
    {
        // The renderer classes linked beside the terrain register with the update manager.
        CreateRendererScene();
        CreateRendererUpdateManager();
        CreatePerCameraRendererScenes();
        testclasses::EnsureObjectModel();
        // The detail prototypes' atlas texture reads the capabilities.
        if (GetGraphicsCapsPtr() == nullptr)
            CreateGraphicsCapsInstance();
        s_Tree = fuzzsupport::NewOwnTypeTree<TerrainData>();
    }
    return *s_Tree;
}

void WriteSeeds(const char* folder)
{
    TerrainDataTree();
    TerrainData* empty = NewObject<TerrainData>();
    fuzzsupport::WriteObjectSeeds(folder, "empty", *empty);
    DestroySingleObject(empty);

    TerrainData* filled = NewObject<TerrainData>();
    Heightmap& heightmap = filled->GetHeightmap();
    heightmap.SetResolution(33);
    const float heights[4] = {0.1f, 0.9f, 0.4f, 0.6f};
    FUZZ_CHECK(heightmap.SetHeights(5, 6, 2, 2, heights, 4, false));
    dynamic_array<TreePrototype> prototypes(2, kMemTempAlloc);
    filled->GetTreeDatabase().GetPrototypesForWrite() = prototypes;
    TreeInstance tree;
    tree.position = Vector3f(0.25f, 0.0f, 0.75f);
    tree.index = 1;
    FUZZ_CHECK(filled->GetTreeDatabase().AddTree(tree));
    FUZZ_CHECK(filled->GetDetailDatabase().SetDetailResolution(2, 8));
    dynamic_array<DetailPrototype> details(2, kMemTempAlloc);
    filled->GetDetailDatabase().SetDetailPrototypes(details);
    const int32_t densities[4] = {1, 0, 5, 9};
    FUZZ_CHECK(filled->GetDetailDatabase().SetLayer(7, 7, 2, 2, 1, densities, 4));
    fuzzsupport::WriteObjectSeeds(folder, "filled", *filled);
    DestroySingleObject(filled);
}

// Everything a renderer or a script would read of the data after it was checked.
void Walk(TerrainData& data)
{
    Heightmap& heightmap = data.GetHeightmap();
    float sink = heightmap.GetInterpolatedHeight(0.5f, 0.5f) + heightmap.GetSteepness(0.3f, 0.7f);
    for (int32_t level = 0; level <= heightmap.GetLevels(); ++level)
    {
        const int32_t side = 1 << (heightmap.GetLevels() - level);
        sink += heightmap.GetPatchBounds(side - 1, side - 1, level).m_Extent.y + heightmap.GetPatchError(0, side - 1, level);
    }
    dynamic_array<int32_t> changed(kMemTempAlloc);
    heightmap.ApplyDeferredPatchUpdates(changed);
    DetailDatabase& details = data.GetDetailDatabase();
    if (details.GetPatchCount() > 0)
    {
        int32_t layers[256];
        const int32_t side = details.GetResolution();
        (void)details.GetSupportedLayers(0, 0, side, side, details.GetDetailPrototypes().size() <= 256 ? layers : nullptr);
        int32_t cell = 0;
        (void)details.GetLayer(side - 1, side - 1, 1, 1, 0, &cell, 1);
    }
    for (const TreeInstance& tree : data.GetTreeDatabase().GetInstances())
        sink += tree.position.x + float(tree.index);
    (void)sink;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::WriteSeedsIfAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TerrainDataTree();
    FuzzInput input(data, size);
    TerrainData* terrain = NewObject<TerrainData>();
    const uint8_t choice = fuzzsupport::ReadObjectByChoice(*terrain, TerrainDataTree(), input);
    // Small worlds only: the consistency check lays out the grids the stored sizes declare (up to
    // millions of cells within the limits), which would spend an exploration's time on a few
    // inputs.
    const DetailDatabase& details = terrain->GetDetailDatabase();
    const int64_t detailCells = int64_t(details.GetPatchCount()) * int64_t(details.GetResolutionPerPatch());
    const Heightmap& heightmap = terrain->GetHeightmap();
    const SplatDatabase& splats = terrain->GetSplatDatabase();
    const bool large = detailCells > kLargestFuzzedSide || details.GetPatchCount() > kLargestFuzzedSide / kMinDetailPatchSamples ||
                       (heightmap.GetLevels() > kLargestFuzzedLevels && heightmap.GetLevels() <= kMaxHeightmapLevels) ||
                       splats.GetAlphamapResolution() > kLargestFuzzedSide || splats.GetBaseMapResolution() > kLargestFuzzedSide;
    if (large)
    {
        DestroySingleObject(terrain);
        return 0;
    }
    terrain->CheckConsistency();
    if ((choice & 8) != 0)
        terrain->AwakeFromLoad(kDefaultAwakeFromLoad);
    Walk(*terrain);
    DestroySingleObject(terrain);
    return 0;
}

/*
 * Describes small test scenes as flat rectangular patches and probe sets, and bakes them into
 * global illumination files. BakeScene drives the work: each patch is split into clusters and
 * texel factors by BuildPatch, turned into a precomputed system and written, then each probe set
 * is linked to the clusters of the scene's systems. After that it can fill a scene mapping and
 * settings to match. Names tie the parts together, since the ids in the files and in the mapping
 * are hashes of the same patch, probe set and scene names.
 */
#include "tools/gibake/GIBake.h"
#include <algorithm>
#include <cmath>
#include "External/GIKit/EnlightenPrecompute.h"
#include "External/GIKit/GeoTextures.h"
#include "Runtime/Core/Hash/SpookyHash.h"
#include "Runtime/GI/Enlighten/GIChartMap.h"
#include "Runtime/GI/Enlighten/GIDataWriter.h"
#include "Runtime/GI/Enlighten/RadiosityData.h"
#include "Runtime/Scene/Lightmaps/EnlightenSceneMapping.h"
#include "Runtime/Scene/Lightmaps/GISettings.h"
#include "Runtime/Scene/Lightmaps/LightmapSettings.h"
#include "Runtime/Core/Paths/PathNameUtility.h"

namespace gibake
{
namespace
{
Geo::GeoGuid GuidOf(const Hash128& hash) { return {hash.GetWord64(0), hash.GetWord64(1)}; }

// The origin is one corner of the patch, and the two edges span it from there with their full
// lengths. The lists are copied whole, so none may be longer than the array it fills. Cluster and
// texel counts keep the defaults of PatchSystem.
PatchSystem Patch(const char* name, std::initializer_list<float> origin, std::initializer_list<float> u, std::initializer_list<float> v,
                  std::initializer_list<float> normal, const char* material = "Wall")
{
    PatchSystem patch;
    patch.name = name;
    std::copy(origin.begin(), origin.end(), patch.origin);
    std::copy(u.begin(), u.end(), patch.edgeU);
    std::copy(v.begin(), v.end(), patch.edgeV);
    std::copy(normal.begin(), normal.end(), patch.normal);
    patch.material = material;
    return patch;
}

ProbeSetDescription CornerProbes(const char* name, float low, float high)
{
    ProbeSetDescription probes;
    probes.name = name;
    // The bits of i choose the corner: bit 0 sets x, bit 1 y and bit 2 z. Corner 1 is (high, low,
    // low) and corner 6 is (low, high, high). kBoxProbeCells relies on this numbering.
    for (int i = 0; i < 8; ++i)
        for (int axis = 0; axis < 3; ++axis)
            probes.positions.push_back(((i >> axis) & 1) != 0 ? high : low);
    return probes;
}

// The clusters, form factors and images of one patch.
struct BuiltPatch
{
    std::vector<Enlighten::ClusterRecord> clusters;
    std::vector<uint32_t> clusterTexels;
    std::vector<Enlighten::TexelFactor> texelFactors;
    std::vector<Enlighten::BounceFactor> bounceFactors;
    int32_t width = 0;
    int32_t height = 0;
};

// The result depends on the patch alone, so BakeProbeSet can call this again and get the same
// cluster indices that BakePatch wrote. Clusters are stored row by row, cluster (x, y) at index y
// * nx + x, and the factors below refer to them by that index.
BuiltPatch BuildPatch(const PatchSystem& patch)
{
    BuiltPatch built;
    const uint32_t nx = patch.clustersX, ny = patch.clustersY, t = patch.texelsPerCluster;
    built.width = static_cast<int32_t>(nx * t);
    built.height = static_cast<int32_t>(ny * t);
    for (uint32_t y = 0; y < ny; ++y)
        for (uint32_t x = 0; x < nx; ++x)
        {
            Enlighten::ClusterRecord cluster;
            for (int k = 0; k < 3; ++k)
            {
                // The half steps put each cluster at the centre of its cell. The emissive panel
                // starts at x = 1.5, is 1 wide and has 2 clusters, which gives 1.5 + 0.5 / 2 =
                // 1.75 and 1.5 + 1.5 / 2 = 2.25.
                cluster.position[k] = patch.origin[k] + patch.edgeU[k] * (x + 0.5f) / nx + patch.edgeV[k] * (y + 0.5f) / ny;
                cluster.normal[k] = patch.normal[k];
            }
            built.clusters.push_back(cluster);
            // The level-1 albedo texel under the cluster's first output texel.
            built.clusterTexels.push_back((y * t / 2) * static_cast<uint32_t>(built.width / 2) + x * t / 2);
        }
    // Every output texel gathers its own cluster in full and its four neighbours a little.
    for (uint32_t ty = 0; ty < ny * t; ++ty)
        for (uint32_t tx = 0; tx < nx * t; ++tx)
        {
            uint32_t texel = ty * nx * t + tx, cx = tx / t, cy = ty / t;
            // With four neighbours the weights add up to 0.8 + 4 * 0.05 = 1. Neighbours outside
            // the patch are left out without rescaling, so a texel in a corner cluster of a larger
            // patch sums to 0.9.
            built.texelFactors.push_back({texel, cy * nx + cx, 0.8f});
            const int offsets[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
            for (const auto& o : offsets)
            {
                // The sums are signed so that a step left of column 0 gives -1 and fails the range
                // test instead of wrapping to a huge index.
                int32_t nxi = static_cast<int32_t>(cx) + o[0], nyi = static_cast<int32_t>(cy) + o[1];
                if (nxi >= 0 && nyi >= 0 && nxi < static_cast<int32_t>(nx) && nyi < static_cast<int32_t>(ny))
                    built.texelFactors.push_back({texel, static_cast<uint32_t>(nyi) * nx + static_cast<uint32_t>(nxi), 0.05f});
            }
        }
    // Bounces link clusters that follow each other in index order, in both directions. The 2 x 2
    // panel gets the pairs 0-1, 1-2 and 2-3, thus six records; pair 1-2 joins the end of one row
    // to the start of the next.
    for (uint32_t c = 0; c + 1 < nx * ny; ++c)
    {
        built.bounceFactors.push_back({c, c + 1, 0.1f});
        built.bounceFactors.push_back({c + 1, c, 0.1f});
    }
    return built;
}

bool BakePatch(const PatchSystem& patch, const core::string& folder)
{
    BuiltPatch built = BuildPatch(patch);
    Geo::GeoGuid material = GuidOf(HashOfName(patch.material));
    Enlighten::SystemDescription description;
    description.guid = GuidOf(HashOfName(patch.name));
    description.outputWidth = built.width;
    description.outputHeight = built.height;
    // The description only points into `built` and `material`, so both must stay alive and
    // unchanged until BuildPrecomputedSystem has returned.
    description.clusters = built.clusters.data();
    description.clusterCount = static_cast<uint32_t>(built.clusters.size());
    description.clusterTexels = built.clusterTexels.data();
    description.texelFactors = built.texelFactors.data();
    description.texelFactorCount = static_cast<uint32_t>(built.texelFactors.size());
    description.bounceFactors = built.bounceFactors.data();
    description.bounceFactorCount = static_cast<uint32_t>(built.bounceFactors.size());
    description.materials = &material;
    description.materialCount = 1;
    description.gathersOtherSystems = patch.gathersOtherSystems;
    Enlighten::PrecomputedSystem system;
    if (!Enlighten::BuildPrecomputedSystem(description, system))
        return false;
    Geo::GeoRGBXTexture texture;
    bool ok = texture.Resize(built.width, built.height);
    for (int32_t i = 0; ok && i < built.width * built.height; ++i)
        texture.GetPixels()[i] = 0xff808080u;
    // One chart per patch: every texel of the albedo image (half the output size) in chart 0.
    GIChartMap* chart = CreateGIChartMap(built.width / 2, built.height / 2);
    for (int32_t i = 0; chart != nullptr && i < (built.width / 2) * (built.height / 2); ++i)
        chart->values[i] = 0;
    GISystemFiles files;
    files.inputWorkspace = system.inputWorkspace;
    files.visibilityData = system.visibilityData;
    files.systemCore = system.systemCore;
    files.materialData = system.materialData;
    files.rgbxTexture = &texture;
    files.chartMap = chart;
    // The file set borrows the system's buffers, the texture and the chart map, so they are
    // released only after the write. The hash passed here is the one BakeScene stores as the
    // system's radiositySystemHash.
    ok = ok && chart != nullptr && WriteGISystemFiles(folder, RadiosityHashOf(patch), files);
    DestroyGIChartMap(chart);
    Enlighten::FreePrecomputedSystem(system);
    return ok;
}

// Each probe sees the nearest cluster of every system, weighted by inverse squared distance.
bool BakeProbeSet(const ProbeSetDescription& probes, const std::vector<PatchSystem>& systems, const core::string& folder)
{
    std::vector<Enlighten::ProbeRecord> records;
    std::vector<ProbeSetPosition> positions;
    const uint32_t count = static_cast<uint32_t>(probes.positions.size() / 3);
    for (uint32_t p = 0; p < count; ++p)
    {
        const float* at = &probes.positions[p * 3];
        positions.push_back({at[0], at[1], at[2], 1.0f});
        for (const PatchSystem& patch : systems)
        {
            // One record is made per probe and system, so the box's 8 probes and 6 patches give
            // 48. Each patch needs at least one cluster, because the nearest one is read after the
            // search.
            BuiltPatch built = BuildPatch(patch);
            uint32_t nearest = 0;
            float best = INFINITY;
            for (uint32_t c = 0; c < built.clusters.size(); ++c)
            {
                const float* q = built.clusters[c].position;
                float d2 = (q[0] - at[0]) * (q[0] - at[0]) + (q[1] - at[1]) * (q[1] - at[1]) + (q[2] - at[2]) * (q[2] - at[2]);
                if (d2 < best)
                {
                    best = d2;
                    nearest = c;
                }
            }
            const float* q = built.clusters[nearest].position;
            float d = sqrtf(best);
            // A probe lying exactly on a cluster has no direction to it; it keeps this upward one,
            // and the division by zero is avoided.
            float direction[3] = {0, 1, 0};
            if (d > 0.0f)
                for (int k = 0; k < 3; ++k)
                    direction[k] = (q[k] - at[k]) / d;
            // The added 1 keeps the weight finite and at most 1. For the box probe at (0.5, 0.5,
            // 0.5) the panel's nearest cluster is (1.75, 3.9, 1.75): the squared distance is
            // 14.685 and the weight about 0.064.
            records.push_back({GuidOf(HashOfName(patch.name)), p, nearest, 1.0f / (1.0f + best), {direction[0], direction[1], direction[2]}});
        }
    }
    Hash128 hash = HashOfName(probes.name);
    Enlighten::RadProbeSetCore* core = Enlighten::BuildProbeSetCore(GuidOf(hash), static_cast<int32_t>(count), records.data(), static_cast<uint32_t>(records.size()));
    bool ok = core != nullptr && WriteGIProbeSetFiles(folder, hash, core, positions.data(), count);
    Enlighten::FreeRadProbeSetCore(core);
    return ok;
}
}  // namespace

Hash128 HashOfName(const std::string& name)
{
    Hash128 hash;
    SpookyHashAppend(hash, name.data(), name.size());
    return hash;
}

Hash128 RadiosityHashOf(const PatchSystem& system)
{
    // The suffix keeps this hash distinct from the one of the plain name, which identifies the
    // system itself.
    return HashOfName(system.name + ".radiosity");
}

// Five tetrahedra that fill the cube of BoxProbes, as indices of its corners. The first is the
// central one; each of the others joins one remaining corner (0, 3, 5 or 6) to the three corners
// next to it.
const int kBoxProbeCells[kBoxProbeCellCount][4] = {{1, 2, 4, 7}, {0, 1, 2, 4}, {3, 1, 2, 7}, {5, 1, 4, 7}, {6, 2, 4, 7}};

const ProbeSetDescription& BoxProbes()
{
    static const ProbeSetDescription probes = CornerProbes("GIBox/Probes", 0.5f, 3.5f);
    return probes;
}

SceneDescription BoxWithEmissivePanel()
{
    SceneDescription scene;
    scene.name = "GIBox";
    scene.systems = {
        Patch("GIBox/Floor", {0, 0, 0}, {4, 0, 0}, {0, 0, 4}, {0, 1, 0}),
        Patch("GIBox/Ceiling", {0, 4, 0}, {4, 0, 0}, {0, 0, 4}, {0, -1, 0}),
        Patch("GIBox/Back", {0, 0, 4}, {4, 0, 0}, {0, 4, 0}, {0, 0, -1}),
        Patch("GIBox/Left", {0, 0, 0}, {0, 0, 4}, {0, 4, 0}, {1, 0, 0}),
        Patch("GIBox/Right", {4, 0, 0}, {0, 0, 4}, {0, 4, 0}, {-1, 0, 0}),
        Patch("GIBox/EmissivePanel", {1.5f, 3.9f, 1.5f}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}, "EmissivePanel"),
    };
    // The panel must stay last in the list, since back() is how it gets its own cluster counts.
    scene.systems.back().clustersX = 2;
    scene.systems.back().clustersY = 2;
    // The walls are lit by the panel and by each other.
    for (PatchSystem& patch : scene.systems)
        patch.gathersOtherSystems = true;
    scene.probeSets = {BoxProbes()};
    return scene;
}

SceneDescription TerrainChunks()
{
    SceneDescription scene;
    scene.name = "GITerrain";
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
        {
            std::string name = "GITerrain/Chunk_" + std::to_string(x) + "_" + std::to_string(y);
            scene.systems.push_back(Patch(name.c_str(), {x * 8.0f, 0, y * 8.0f}, {8, 0, 0}, {0, 0, 8}, {0, 1, 0}, "Terrain"));
        }
    scene.terrainChunksX = 2;
    scene.terrainChunksY = 2;
    return scene;
}

SceneDescription TwoSystemsOneProbeSet()
{
    SceneDescription scene;
    scene.name = "GIPair";
    scene.systems = {
        Patch("GIPair/Floor", {0, 0, 0}, {2, 0, 0}, {0, 0, 2}, {0, 1, 0}),
        Patch("GIPair/Wall", {0, 0, 2}, {2, 0, 0}, {0, 2, 0}, {0, 0, -1}),
    };
    scene.probeSets = {CornerProbes("GIPair/Probes", 0.25f, 1.75f)};
    return scene;
}

bool BakeScene(const SceneDescription& scene, const core::string& giFolder, EnlightenSceneMapping* mapping, GISettings* settings)
{
    bool ok = true;
    // The bake call stands before `ok` in the expression, so a failure does not stop the remaining
    // patches and probe sets from being baked. The mapping and settings below are filled in either
    // case.
    for (const PatchSystem& patch : scene.systems)
        ok = BakePatch(patch, giFolder) && ok;
    for (const ProbeSetDescription& probes : scene.probeSets)
        ok = BakeProbeSet(probes, scene.systems, giFolder) && ok;
    if (mapping != nullptr)
    {
        mapping->Clear();
        // One atlas holds every system, side by side in a row.
        int32_t offsetX = 0, atlasSize = 0;
        // The atlas must be as large as the biggest side of any system and as wide as the whole
        // row. Systems 16, 16 and 8 texels wide and at most 16 high get offsets 0, 16 and 32, and
        // the size becomes max(16, 40) = 40.
        for (const PatchSystem& patch : scene.systems)
            atlasSize = std::max<int32_t>(atlasSize, static_cast<int32_t>(std::max(patch.clustersX, patch.clustersY) * patch.texelsPerCluster));
        for (const PatchSystem& patch : scene.systems)
        {
            EnlightenSystemInformation system;
            system.atlasIndex = 0;
            system.atlasOffsetX = offsetX;
            system.atlasOffsetY = 0;
            // Both hashes must be derived just as in BakePatch, which uses the first for the
            // system's guid and the second for its files.
            system.inputSystemHash = HashOfName(patch.name);
            system.radiositySystemHash = RadiosityHashOf(patch);
            mapping->GetSystems().push_back(system);
            offsetX += static_cast<int32_t>(patch.clustersX * patch.texelsPerCluster);
        }
        EnlightenSystemAtlasInformation atlas;
        atlas.atlasSize = std::max(atlasSize, offsetX);
        atlas.atlasHash = HashOfName(scene.name + ".atlas0");
        atlas.firstSystemId = 0;
        mapping->GetSystemAtlases().push_back(atlas);
        if (scene.terrainChunksX > 0)
            mapping->GetTerrainChunks().push_back({0, scene.terrainChunksX, scene.terrainChunksY});
        for (const ProbeSetDescription& probes : scene.probeSets)
            mapping->GetProbesets().push_back(HashOfName(probes.name));
    }
    if (settings != nullptr)
    {
        settings->InitializeDefaults();
        // Set after the defaults, so that they cannot overwrite it.
        settings->m_EnableRealtimeLightmaps = true;
    }
    return ok;
}

bool BakeBoxIntoLevel(const std::string& dataFolder, const std::string& scenePath, LightmapSettings& settings)
{
    std::string stem = GetLastPathComponent(core::string(scenePath.c_str())).c_str();
    // Only the last extension is cut: "Scenes/Room.v2.scene" gives "Room.v2", and the files go to
    // "GI/Room.v2" in the data folder. Without a dot, find_last_of returns npos and the whole name
    // is kept.
    stem = stem.substr(0, stem.find_last_of('.'));
    const std::string folder = dataFolder + "/GI/" + stem;
    return BakeScene(BoxWithEmissivePanel(), core::string(folder.c_str()), &settings.GetEnlightenSceneMapping(), &settings.GetGISettings());
}
}  // namespace gibake

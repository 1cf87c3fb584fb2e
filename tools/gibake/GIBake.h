#pragma once
// Writes a scene's realtime GI data: the 8 file kinds of each system and probe set, named by
// hashes made from the objects' names, and the scene mapping and GI settings that go with them.
// The scenes are described in code; the data-folder builder and the GI tests use them.
#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Hash/Hash128.h"

class EnlightenSceneMapping;
class LightmapSettings;
struct GISettings;

namespace gibake
{
// A flat patch of clusters: origin, two edge vectors and its normal; one cluster per cell of a
// clustersX x clustersY grid, each covering texelsPerCluster x texelsPerCluster output texels.
struct PatchSystem
{
    std::string name;
    float origin[3];
    float edgeU[3];
    float edgeV[3];
    float normal[3];
    uint32_t clustersX = 4;
    uint32_t clustersY = 4;
    uint32_t texelsPerCluster = 2;
    std::string material = "Default";
    // Its clusters take light from the other systems' clusters too.
    bool gathersOtherSystems = false;
};

struct ProbeSetDescription
{
    std::string name;
    std::vector<float> positions;  // x, y, z per probe
};

struct SceneDescription
{
    std::string name;
    std::vector<PatchSystem> systems;
    std::vector<ProbeSetDescription> probeSets;
    int32_t terrainChunksX = 0;  // above 0: the systems are a terrain's chunks, row by row
    int32_t terrainChunksY = 0;
};

// SpookyHash of the name's bytes, started from zero.
Hash128 HashOfName(const std::string& name);
// The key of a system's precomputed data (its files' names).
Hash128 RadiosityHashOf(const PatchSystem& system);

// A box of five walls (floor, ceiling, back, left, right: one system each) with an emissive
// panel below the ceiling, and a probe set of 8 probes at the box's inner corners.
SceneDescription BoxWithEmissivePanel();
// A terrain of 2 x 2 chunks, one system per chunk.
SceneDescription TerrainChunks();
// Two systems and one probe set of 8 probes.
SceneDescription TwoSystemsOneProbeSet();

// Writes every file under giFolder and, when given, fills the mapping (systems, one atlas,
// terrain chunks, probe sets) and turns realtime lightmaps on in the settings. False, with an
// error logged, when a file cannot be written.
bool BakeScene(const SceneDescription& scene, const core::string& giFolder, EnlightenSceneMapping* mapping, GISettings* settings);
// The box's 8 probes (corner order: bit 0 x, bit 1 y, bit 2 z) and the 5 tetrahedra that fill
// the cube they span: the central one and one at each of four corners.
const int kBoxProbeCellCount = 5;
extern const int kBoxProbeCells[kBoxProbeCellCount][4];
const ProbeSetDescription& BoxProbes();

// For the data-folder builder: bakes the box scene into "GI/<scene path's file name without
// extension>" of the data folder (relative GI paths resolve against it; a built scene's path is
// its level file's name) and fills the level's lightmap
// settings with the scene mapping and realtime lightmaps on.
bool BakeBoxIntoLevel(const std::string& dataFolder, const std::string& scenePath, LightmapSettings& settings);
}  // namespace gibake

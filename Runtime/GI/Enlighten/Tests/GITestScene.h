/*
 * Fills small in-memory descriptions, lets the kit's precompute builders turn them into its binary
 * blocks and writes those under a hash. The hash's two words also become the GUID inside the data,
 * which is how a probe set refers to a system. Both writers return false on a failed build or
 * write and free the kit's blocks once the files are written.
 */
#pragma once
// Writes small GI systems and probe sets into a folder through the engine's writer, for the
// reader and data-store tests.
#include <vector>
#include "External/GIKit/EnlightenPrecompute.h"
#include "External/GIKit/GeoTextures.h"
#include "Runtime/GI/Enlighten/GIChartMap.h"
#include "Runtime/GI/Enlighten/GIDataWriter.h"
#include "Runtime/GI/Enlighten/RadiosityData.h"

namespace gitest
{
inline Hash128 HashOf(uint64_t first, uint64_t second)
{
    Hash128 hash;
    hash.SetWord64(0, first);
    hash.SetWord64(1, second);
    return hash;
}

// A system of one row of clusters over an output of width x height texels.
inline bool WriteSystem(const core::string& folder, const Hash128& hash, int32_t width, int32_t height, uint32_t clusters = 2)
{
    // All clusters sit at the origin and face up, so a uniform sky lights them equally.
    std::vector<Enlighten::ClusterRecord> records(clusters, Enlighten::ClusterRecord{{0, 0, 0}, {0, 1, 0}});
    std::vector<Enlighten::TexelFactor> factors;
    // Cluster c feeds texel c with weight 1, up to the smaller of the two counts. Four clusters
    // over 4 x 4 texels light only the first row.
    for (uint32_t c = 0; c < clusters && c < static_cast<uint32_t>(width * height); ++c)
        factors.push_back({c, c, 1.0f});
    // A renderer whose emission should reach this system needs this pair as its instance hash.
    Geo::GeoGuid material = {42, 42};
    Enlighten::SystemDescription description;
    description.guid = {hash.GetWord64(0), hash.GetWord64(1)};
    description.outputWidth = width;
    description.outputHeight = height;
    description.clusters = records.data();
    description.clusterCount = clusters;
    description.texelFactors = factors.data();
    description.texelFactorCount = static_cast<uint32_t>(factors.size());
    description.materials = &material;
    description.materialCount = 1;
    Enlighten::PrecomputedSystem system;
    if (!Enlighten::BuildPrecomputedSystem(description, system))
        return false;
    Geo::GeoRGBXTexture texture;
    bool ok = texture.Resize(width, height);
    // The chart has half the output's size each way, 2 x 2 for a 4 x 4 output, and its values
    // alternate between 0 and 1.
    GIChartMap* chart = CreateGIChartMap(width / 2, height / 2);
    for (int32_t i = 0; chart != nullptr && i < (width / 2) * (height / 2); ++i)
        chart->values[i] = i % 2;
    // The structure only points at the texture and the chart, so both must live until the write
    // has returned.
    GISystemFiles files;
    files.inputWorkspace = system.inputWorkspace;
    files.visibilityData = system.visibilityData;
    files.systemCore = system.systemCore;
    files.materialData = system.materialData;
    files.rgbxTexture = &texture;
    files.chartMap = chart;
    ok = ok && chart != nullptr && WriteGISystemFiles(folder, hash, files);
    DestroyGIChartMap(chart);
    Enlighten::FreePrecomputedSystem(system);
    return ok;
}

inline bool WriteProbeSet(const core::string& folder, const Hash128& hash, uint32_t probes)
{
    std::vector<Enlighten::ProbeRecord> records;
    // Each probe gets one record with weight 1 that names the GUID {1, 1}, so a test needs a
    // system with that hash for the probes to receive light.
    for (uint32_t p = 0; p < probes; ++p)
        records.push_back({{1, 1}, p, 0, 1.0f, {0, 1, 0}});
    Enlighten::RadProbeSetCore* core = Enlighten::BuildProbeSetCore({hash.GetWord64(0), hash.GetWord64(1)}, static_cast<int32_t>(probes), records.data(),
                                                                    static_cast<uint32_t>(records.size()));
    std::vector<ProbeSetPosition> positions;
    for (uint32_t p = 0; p < probes; ++p)
        positions.push_back({static_cast<float>(p), 0, 0, 1});
    bool ok = core != nullptr && WriteGIProbeSetFiles(folder, hash, core, positions.data(), probes);
    Enlighten::FreeRadProbeSetCore(core);
    return ok;
}
}  // namespace gitest

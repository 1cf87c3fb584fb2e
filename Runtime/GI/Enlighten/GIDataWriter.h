#pragma once
// Writes the GI data files of a system or probe set into a GI folder, in the forms the readers
// of the data store take: the tool that builds a game's data writes them, and tests.
#include <cstdint>
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Hash/Hash128.h"

namespace Enlighten
{
struct InputWorkspace;
struct RadSystemCore;
struct ClusterAlbedoWorkspaceMaterialData;
struct RadProbeSetCore;
}
namespace Geo
{
class GeoRGBXTexture;
}
struct GIChartMap;
struct ProbeSetPosition;

// Any member may be null: its file is then not written.
struct GISystemFiles
{
    const Enlighten::InputWorkspace* inputWorkspace = nullptr;
    const void* visibilityData = nullptr;
    const Enlighten::RadSystemCore* systemCore = nullptr;
    const Enlighten::ClusterAlbedoWorkspaceMaterialData* materialData = nullptr;
    const Geo::GeoRGBXTexture* rgbxTexture = nullptr;
    const GIChartMap* chartMap = nullptr;
};

// The relative path of each kind ("iws.sse", "vis", "rsc.sse", "caw", "rgb", "ecm", "rpc.sse",
// "pos") under folder, creating the hash's sub-folder. False, with an error logged, when a
// file cannot be written.
bool WriteGISystemFiles(const core::string& folder, const Hash128& hash, const GISystemFiles& files);
bool WriteGIProbeSetFiles(const core::string& folder, const Hash128& hash, const Enlighten::RadProbeSetCore* core,
                          const ProbeSetPosition* positions, uint32_t positionCount);

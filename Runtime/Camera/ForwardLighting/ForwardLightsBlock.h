#pragma once
// The lights one renderer is drawn with by the forward path: its main light, the lights drawn per
// pixel in the add passes, at most four lights evaluated per vertex in the base pass, and the
// spherical harmonics that carry the ambient or probe lighting plus every light that got neither
// treatment; with fades that blend the light at each boundary between treatments, and a probe
// occlusion value per light.
//
// Blocks of all renderers of a camera render are appended to one byte buffer; each is a header,
// the light references (pixel lights, then vertex lights), then one occlusion value per reference,
// padded so that the next header is aligned. Take pointers into the buffer only after all blocks
// are built: appending may move it.
//
// Threads: one call builds one block; calls for one buffer run one after another. The active
// lights, the settings and the probe data are only read.
#include <cstddef>
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"

struct ActiveLight;
struct ActiveLights;
struct AABB;
struct LightProbeContext;
struct RenderNode;
struct SharedLightData;
struct Vector3f;

// One entry of a renderer's light list, sorted by decreasing importance.
struct ForwardLightEntry
{
    uint32_t lightIndex;
    float importance;
};

// Bits of ForwardLightsSettings::flags.
enum ForwardLightsFlags : uint8_t
{
    // Lights that get no per-pixel treatment are dropped instead of going to vertex lights or SH.
    kForwardLightsLightmapped = 1 << 0,
    kForwardLightsVertexLitLayout = 1 << 1,
    // SH and occlusion come from the light probes.
    kForwardLightsLightProbes = 1 << 2,
    // The shader has no add pass.
    kForwardLightsNoPixelLights = 1 << 3,
    // The base pass takes only the main light.
    kForwardLightsOnlyDirectional = 1 << 4,
};

struct ForwardLightsSettings
{
    uint8_t flags = 0;
    int32_t pixelLightBudget = 0;
    // Its ambient probe is the scene's; probe lighting reads the rest.
    const LightProbeContext* probes = nullptr;
};

struct ForwardLightsBlock
{
    SphericalHarmonicsL2 sh;
    const ActiveLight* mainLight;
    float mainLightOcclusion;
    int32_t pixelLightCount;
    int32_t vertexLightCount;
    float lastPixelLightFade;
    float lastVertexLightFade;

    int32_t GetLightCount() const { return pixelLightCount + vertexLightCount; }
    const ActiveLight* const* GetLights() const { return reinterpret_cast<const ActiveLight* const*>(this + 1); }
    const ActiveLight* const* GetPixelLights() const { return GetLights(); }
    const ActiveLight* const* GetVertexLights() const { return GetLights() + pixelLightCount; }
    const float* GetOcclusion() const { return reinterpret_cast<const float*>(GetLights() + GetLightCount()); }
    // The bytes of a block with this many references, padding included.
    static size_t GetSize(int32_t lightCount);
};
static_assert(sizeof(ForwardLightsBlock) % alignof(const ActiveLight*) == 0, "references follow the header");

// Appends one block for the renderer and answers its offset in the buffer. `filterExcluded` drops
// lights flagged as excluded (except for the vertex-lit layout); `fadeTerm` is the probe-occlusion
// fade of the renderer (1 with a lightmap).
size_t BuildForwardLightsBlock(dynamic_array<uint8_t>& buffer, const ForwardLightEntry* entries, int32_t entryCount, const ActiveLights& lights,
                               const RenderNode& node, bool filterExcluded, float fadeTerm, const ForwardLightsSettings& settings);

// Adds one light to the SH of bounds with that centre and extents, attenuated over the bounds.
void AddLightToSphericalHarmonics(const Vector3f& centre, const Vector3f& extents, const SharedLightData& light, SphericalHarmonicsL2& sh, float weight);

// The main light's and the first lightCount references' probe occlusion. `occlusion` receives
// lightCount values.
void ComputeLightOcclusionValues(ForwardLightsBlock& block, const ActiveLight* const* lights, int32_t lightCount, float* occlusion,
                                 const RenderNode& node, const ForwardLightsSettings& settings, float fadeTerm);

// Whether the light gathering asked the forward lists to leave the light out when filtering.
bool IsExcludedFromForwardLists(const ActiveLight& light);
// The has-cookie flag of the record.
bool ActiveLightHasCookie(const ActiveLight& light);

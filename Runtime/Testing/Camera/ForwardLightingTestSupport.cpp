/*
 * Builds the inputs that forward lighting code reads, without a scene or a camera. A light
 * description becomes shared light data with matrices and derived values, and LightList wraps it
 * in an active-light record and counts it by type. BuildLightLists then takes those counts, runs
 * the list jobs over a queue of nodes such as MakeNode returns, and waits for them. The records
 * themselves must already be in the shared data, because only the counts are copied there.
 */
#include "Runtime/Testing/Camera/ForwardLightingTestSupport.h"
#include <cmath>
#include <cstring>
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Culling/PerObjectLightLists.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/Matrix4x4f.h"

namespace fwdtest
{
namespace
{
// A basis whose z axis is the direction.
void SetLightMatrices(SharedLightData& light, const Vector3f& position, const Vector3f& direction)
{
    // The helper must not be parallel to the direction, or the cross product vanishes and cannot
    // be normalised. A light shining straight down, (0, -1, 0), therefore takes the x axis as
    // helper and gets x = (0, 0, -1) and y = (1, 0, 0).
    const Vector3f helper = std::fabs(direction.y) < 0.9f ? Vector3f(0, 1, 0) : Vector3f(1, 0, 0);
    const Vector3f x = Normalize(Cross(helper, direction));
    // Needs no normalising as long as the direction has unit length, since x is a unit vector
    // perpendicular to it.
    const Vector3f y = Cross(direction, x);
    light.m_LocalToWorld.SetPositionAndBasis(position, x, y, direction);
    Matrix4x4f inverse;
    (void)light.m_LocalToWorld.InvertAffine(inverse);
    light.m_WorldToLocal = inverse;
}
}

SharedLightData* MakeLight(const LightDesc& desc)
{
    SharedLightData* light = SharedLightData::Create(kMemRenderer);
    light->m_Type = desc.type;
    light->m_Range = desc.range;
    light->m_SpotAngle = desc.spotAngle;
    light->m_RenderMode = desc.renderMode;
    light->m_HasCookie = desc.cookie ? 1 : 0;
    light->m_Color = ColorRGBAf(desc.colour, desc.colour, desc.colour, 1.0f);
    SetLightMatrices(*light, desc.position, desc.direction);
    // Runs last so that the derived values come from the fields and matrices set above.
    light->ComputeDerived();
    return light;
}

LightList::LightList() : lights(kMemRenderer) {}

LightList::~LightList()
{
    lights.Release();
}

uint32_t LightList::Add(const LightDesc& desc)
{
    ActiveLight record = ActiveLight();
    record.light = MakeLight(desc);
    record.probeOcclusionLightIndex = -1;
    record.cullingMask = 0xFFFFFFFFu;
    record.lightDataFlag = desc.cookie ? 1 : 0;
    record.renderMode = desc.renderMode;
    record.lightType = desc.type;
    record.fade = 1.0f;
    record.listSelector = kActiveLightVisible;
    record.worldPosition = desc.position;
    record.range = desc.range;
    record.boundingSphere = Vector4f(desc.position.x, desc.position.y, desc.position.z, desc.range);
    // A directional light reaches everywhere, so its box is infinite. Other types, spots included,
    // get a cube of half-size range: at (1, 2, 3) with range 10 it spans x from -9 to 11.
    record.boundingBox = desc.type == kLightDirectional ? AABB(Vector3f(0, 0, 0), Vector3f(INFINITY, INFINITY, INFINITY))
                                                        : AABB(desc.position, Vector3f(desc.range, desc.range, desc.range));
    lights.lights.push_back(record);
    // The per-object light lists read the records as the cull groups them; tests add them in that order.
    if (desc.type == kLightDirectional)
        ++lights.numDirLights;
    else if (desc.type == kLightSpot)
        ++lights.numSpotLights;
    else
        ++lights.numPointLights;
    return uint32_t(lights.lights.size() - 1);
}

void BuildLightLists(CullResultsSharedData& shared, const ActiveLights& counts, int32_t renderingPath)
{
    // Copies counts only; the caller fills shared.lights.lights in the matching order.
    shared.lights.numDirLights = counts.numDirLights;
    shared.lights.numSpotLights = counts.numSpotLights;
    shared.lights.numPointLights = counts.numPointLights;
    shared.lights.numOffScreenSpotLights = counts.numOffScreenSpotLights;
    shared.lights.numOffScreenPointLights = counts.numOffScreenPointLights;
    LightListInput input;
    input.nodes = &shared.nodeQueue;
    input.lights = &shared.lights;
    input.renderingPath = renderingPath;
    ScheduleLightListJobs(input, shared.perObjectLightEntries, shared.perObjectLightOffsets, shared.perObjectLightFence);
    // The jobs work on data inside the shared block, so the wait lets the caller read or change it
    // on return. An empty fence has nothing to wait for.
    if (!shared.perObjectLightFence.IsEmpty())
        SyncJobFence(shared.perObjectLightFence);
}

RenderNode MakeNode(const Vector3f& centre, const Vector3f& extents)
{
    RenderNode node;
    // Zeroing gives layer 0 and null pointers; the indices below need explicit values because zero
    // would be a valid index.
    std::memset(static_cast<void*>(&node), 0, sizeof(node));
    node.rendererData.worldBounds = AABB(centre, extents);
    node.rendererData.lightmapIndex = kNoLightmap;
    node.rendererData.realtimeLightmapIndex = kNoLightmap;
    node.lightProbeCoordinates.tetrahedronIndex = -1;
    return node;
}

void ResetBuiltins(BuiltinShaderParamValues& builtins)
{
    // Init runs over zeroed memory, so a value it leaves alone is zero and not left from an
    // earlier test.
    std::memset(static_cast<void*>(&builtins), 0, sizeof(builtins));
    builtins.Init();
}

Vector4f BuiltinVector(const BuiltinShaderParamValues& builtins, int32_t index)
{
    // The index is not range-checked.
    const float* v = builtins.vectors[index];
    return Vector4f(v[0], v[1], v[2], v[3]);
}
}

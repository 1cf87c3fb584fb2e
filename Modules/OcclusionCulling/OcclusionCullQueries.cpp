// What a camera's cull asks of the occlusion back end: a camera that culls with occlusion takes
// the renderer scene's bound data, makes its query result over its static visible list, runs the
// query in one or six jobs and tests its dynamic renderers against what the query saw. While the
// back end is not published (before the engine's initialisation, after its clean-up) the base
// interface answers and cameras cull by their planes alone.
#include "Modules/OcclusionCulling/OcclusionCullingBackEnd.h"
#include <cstring>
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/SceneCullingJobs.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
const MemLabelIdentifier kVisibilityLabel = kMemTempJobAlloc;

// One query of a camera's cull: the first is the cull's own and writes into its static visible
// list; the further slices of a sliced query own their index buffers.
struct OcclusionVisibility
{
    OcclusionQueryResult* result;
    PVSDatabase* database;
    const PortalStateBits* portalStates;
    bool ownsIndexBuffer;
};

const PortalStateBits* CurrentPortalStates()
{
    const RendererScene* scene = GetRendererScenePtr();
    return scene != nullptr ? scene->GetPortalStates() : nullptr;
}

OcclusionVisibility* CreateVisibility(OcclusionCullingInterface* occlusion, void* occlusionData, int32_t* indexBuffer)
{
    if (occlusionData == nullptr)
        return nullptr;
    PVSDatabase* database = static_cast<PVSDatabase*>(occlusionData);
    OcclusionVisibility* visibility = TOVAN_NEW(OcclusionVisibility, kVisibilityLabel)();
    visibility->result = occlusion->CreateQueryResult(database, indexBuffer, kVisibilityLabel);
    visibility->database = database;
    visibility->portalStates = CurrentPortalStates();
    visibility->ownsIndexBuffer = indexBuffer == nullptr;
    return visibility;
}

} // namespace

// ---- The cull's stages ----------------------------------------------------------------------------
// A query takes the portal bits when it is made, on the main thread, before the jobs that query
// through them start.
void* OcclusionCullingBackEnd::CreateCullVisibility(void* occlusionData, VisibleIndexList& list)
{
    return CreateVisibility(this, occlusionData, list.indices);
}

void OcclusionCullingBackEnd::ReleaseQuery(void* handle)
{
    OcclusionVisibility* visibility = static_cast<OcclusionVisibility*>(handle);
    if (visibility == nullptr)
        return;
    DestroyQueryResult(visibility->result, visibility->ownsIndexBuffer, kVisibilityLabel);
    TOVAN_DELETE(visibility, kVisibilityLabel);
}

// ---- The query jobs -------------------------------------------------------------------------------
void* OcclusionCullingBackEnd::CreateQueryContext(void* occlusionData)
{
    return CreateVisibility(this, occlusionData, nullptr);
}

uint8_t OcclusionCullingBackEnd::RunQuerySlice(void* queryContext, const SceneCullingJobContext& context, int32_t slice, int32_t sliceCount)
{
    OcclusionVisibility* visibility = static_cast<OcclusionVisibility*>(queryContext);
    if (visibility == nullptr)
        return 1;
    const CullingParameters& culling = context.parameters.culling;
    OcclusionQueryParameters parameters;
    parameters.planes = culling.cullingPlanes;
    parameters.planeCount = culling.cullingPlaneCount;
    std::memcpy(parameters.cullingMatrix, culling.cullingMatrix.m_Data, sizeof(parameters.cullingMatrix));
    parameters.cameraPosition[0] = culling.position.x;
    parameters.cameraPosition[1] = culling.position.y;
    parameters.cameraPosition[2] = culling.position.z;
    parameters.database = visibility->database;
    parameters.portalStates = visibility->portalStates;
    // True: the data cannot serve this camera, which then culls by its planes this frame.
    return QueryPortalVisibility(visibility->result, parameters, parameters.queryFlags, slice, sliceCount) ? 1 : 0;
}

void OcclusionCullingBackEnd::MergeQueryContexts(void* const* contexts, int32_t count)
{
    if (count <= 0 || contexts[0] == nullptr)
        return;
    OcclusionQueryResult* results[kOcclusionSliceJobs];
    int32_t used = 0;
    for (int32_t i = 0; i < count && i < kOcclusionSliceJobs; ++i)
        if (contexts[i] != nullptr)
            results[used++] = static_cast<OcclusionVisibility*>(contexts[i])->result;
    OcclusionVisibility& first = *static_cast<OcclusionVisibility*>(contexts[0]);
    OcclusionCullingOutput output;
    output.staticVisible = *first.result->objects;
    output.useOcclusion = true;
    output.result = first.result;
    CombineQueryResults(output, first.database, results, used);
}

void OcclusionCullingBackEnd::TestNodes(void* queryContext, const AABB* bounds, CullingIndexList& list)
{
    OcclusionVisibility* visibility = static_cast<OcclusionVisibility*>(queryContext);
    if (visibility == nullptr)
        return;
    CullBoundsIndices(bounds, GetOcclusionBuffer(visibility->result), list.indices, list.count);
}

int32_t OcclusionCullingBackEnd::GetVisibleStaticNodes(void* queryContext, int32_t* out, int32_t capacity)
{
    const OcclusionVisibility* visibility = static_cast<const OcclusionVisibility*>(queryContext);
    if (visibility == nullptr)
        return 0;
    const OcclusionIndexList& objects = *visibility->result->objects;
    int32_t count = objects.size < objects.capacity ? objects.size : objects.capacity;
    count = count < capacity ? count : capacity;
    if (count > 0 && out != objects.indices)
        std::memmove(out, objects.indices, size_t(count) * sizeof(int32_t));
    return count < 0 ? 0 : count;
}

OcclusionQueryResult* OcclusionCullingBackEnd::GetQueryResult(void* queryContext)
{
    const OcclusionVisibility* visibility = static_cast<const OcclusionVisibility*>(queryContext);
    return visibility != nullptr ? visibility->result : nullptr;
}

/*
 * Turns a light's queued render nodes into caster parts and draw items, then runs the matrix fit
 * that matches the light type. The light's parameters are copied into the record first, because
 * gathering picks its bounds by light type and the fits read the copied position, range and
 * forward axis. Gathering fills the parts, items and caster bounds, which the directional fit then
 * reads. All steps share one ShadowMapJob and run either directly or as a job on its fence.
 */
#include "Runtime/Camera/RenderLoops/Shadows/ShadowCasterCollection.h"
#include <algorithm>
#include <limits>
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderLoops/ReplacementSubShader.h"
#include "Runtime/Camera/RenderLoops/Shadows/ShadowLightMatrices.h"
#include "Runtime/Camera/ShadowMapJob.h"
#include "Runtime/Geometry/MinMaxAABB.h"
#include "Runtime/Geometry/PlaneCulling.h"
#include "Runtime/Camera/Light/SharedLightData.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/SharedMaterialData.h"

namespace
{
// Starts inverted, with min at +infinity and max at -infinity, so the first box replaces both ends
// without a special case. The initializer of max reads min, so min must stay declared first.
struct CasterBounds
{
    Vector3f min = Vector3f(std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity());
    Vector3f max = -min;

    void Grow(const AABB& box)
    {
        const Vector3f lo = box.m_Center - box.m_Extent;
        const Vector3f hi = box.m_Center + box.m_Extent;
        for (int i = 0; i < 3; ++i)
        {
            min[i] = std::min(min[i], lo[i]);
            max[i] = std::max(max[i], hi[i]);
        }
    }
};

// True while nothing has been grown into the bounds; one corner still holding its starting
// infinities on all three axes is enough.
bool IsEmptyBounds(const Vector3f& min, const Vector3f& max)
{
    const float infinity = std::numeric_limits<float>::infinity();
    return (min.x == infinity && min.y == infinity && min.z == infinity) || (max.x == -infinity && max.y == -infinity && max.z == -infinity);
}

// Strips the scale from a matrix axis. A zero column comes back unchanged, since dividing by its
// length would give NaN.
Vector3f NormalizedColumn(const Matrix4x4f& m, int column)
{
    const Vector3f axis(m.Get(0, column), m.Get(1, column), m.Get(2, column));
    const float length = Magnitude(axis);
    return length > 0.0f ? axis / length : axis;
}

void CopyLightParameters(ShadowMapJob& job)
{
    const SharedLightData& light = *job.light;
    job.lightType = light.m_Type;
    job.lightRange = light.m_Type == kLightArea ? light.m_AreaRange : light.m_Range;
    job.lightShadowType = light.m_Shadows.m_Type;
    job.lightBias = light.m_Shadows.m_Bias;
    job.lightNormalBias = light.m_Shadows.m_NormalBias;
    job.lightPosition = Vector3f(light.m_LocalToWorld.Get(0, 3), light.m_LocalToWorld.Get(1, 3), light.m_LocalToWorld.Get(2, 3));
    job.lightForward = NormalizedColumn(light.m_LocalToWorld, 2);
}

// Adds at most one item per material slot, in slot order. It may add none, which GatherCasters
// detects by comparing the item count before and after.
void AppendCasterItems(ShadowMapJob& job, const RenderNode& node)
{
    for (int32_t slot = 0; slot < node.materialCount; ++slot)
    {
        SharedMaterialData* material = node.materials != nullptr ? node.materials[slot].sharedMaterialData : nullptr;
        if (material == nullptr || material->m_BuiltForShader == nullptr)
            continue;
        // The index refers to the sub-shaders of the shader chosen below, so the item must store
        // the two together.
        const int32_t subShader = GetReplacementSubShaderIndex(material->m_BuiltForShader, job.replacementShader, job.replacementTag, *material);
        if (subShader < 0)
            continue;
        Shader* shader = job.replacementShader != nullptr ? job.replacementShader : material->m_BuiltForShader;
        int32_t passIndex = 0;
        // Only the existence of a caster pass matters here; the pass index is dropped.
        if (shader->GetShadowCasterPass(subShader, &passIndex) == nullptr)
            continue;
        job.casterItems.push_back(ShadowCasterItem{CasterSubMeshIndex(node, slot), subShader, shader, material});
    }
}

void GatherCasters(ShadowMapJob& job)
{
    CasterBounds inView;
    CasterBounds other;
    const bool directional = job.lightType == kLightDirectional;
    const uint32_t nodeCount = job.nodeQueue.GetNodeCount();
    job.casterParts.reserve(nodeCount);
    for (uint32_t j = 0; j < nodeCount; ++j)
    {
        // A node's items are contiguous, so its part needs only a half-open range: 3 items added
        // at count 5 give firstItem 5 and endItem 8.
        const uint64_t first = job.casterItems.size();
        const RenderNode& node = job.nodeQueue.GetNode(j);
        AppendCasterItems(job, node);
        if (job.casterItems.size() == first)
            continue;
        const AABB& bounds = node.rendererData.worldBounds;
        // The part points at the node's own bounds, so the queue must keep its nodes in place
        // while parts are in use. Mask 1 is what point and spot lights keep; directional parts go
        // through ComputeCasterCascadeMasks later.
        job.casterParts.push_back(ShadowCasterPart{&bounds, int32_t(j), 1u, first, job.casterItems.size()});
        // A directional light's cascades are fitted around the casters the camera sees when
        // there are any; casters outside the view only cast into it.
        if (directional && IntersectAABBFrustum(bounds, job.cullingInput.cameraCullPlanes))
            inView.Grow(bounds);
        else
            other.Grow(bounds);
    }
    // Other light types put all their casters in other, so they take this path too, like a
    // directional light with no caster in view. With no casters at all the bounds stay inverted.
    if (IsEmptyBounds(inView.min, inView.max))
        inView = other;
    job.casterMin = inView.min;
    job.casterMax = inView.max;
}

void ClearWorldToShadow(ShadowMapJob& job)
{
    for (Matrix4x4f& matrix : job.worldToShadow)
    {
        matrix.SetZero();
        // Under reversed depth a point outside every cascade must land on the far side, where
        // it receives no shadow.
        if (job.reversedDepth != 0)
            matrix.Get(2, 3) = 1.0f;
    }
}

void CollectShadowCastersJob(void* userData)
{
    CollectShadowCasters(*static_cast<ShadowMapJob*>(userData));
}
}

// A batch that starts at sub-mesh 4 and has 2 sub-meshes maps slots 0, 1 and 2 to 4, 5 and 5. With
// a count of 0 the slot is not clamped, only offset.
int32_t CasterSubMeshIndex(const RenderNode& node, int32_t slot)
{
    const StaticBatchInfo& batch = node.rendererData.staticBatchInfo;
    if (batch.subMeshCount != 0)
        slot = std::min(slot, int32_t(batch.subMeshCount) - 1);
    return slot + int32_t(batch.firstSubMesh);
}

void ResetShadowCascade(ShadowCascadeInfo& cascade)
{
    cascade.enabled = false;
    cascade.lightMatrix.SetIdentity();
    cascade.view.SetIdentity();
    cascade.projection.SetIdentity();
    cascade.viewProjection.SetIdentity();
    cascade.shadowMatrix.SetIdentity();
    cascade.sphereCenter = Vector3f();
    cascade.sphereRadius = -1e9f;
    cascade.texelSize[0] = cascade.texelSize[1] = 0.0f;
    cascade.nearDistance = cascade.farDistance = 0.0f;
    cascade.lightNear = cascade.lightFar = 0.0f;
}

void CollectShadowCasters(ShadowMapJob& job)
{
    CopyLightParameters(job);
    const float lightNearPlane = job.light->m_Shadows.m_NearPlane;
    GatherCasters(job);
    // Clearing comes before the early return, so a light without casters still leaves defined
    // matrices in the record.
    ClearWorldToShadow(job);
    if (job.casterParts.empty())
        return;
    if (job.lightType == kLightDirectional)
        ComputeDirectionalShadowMatrices(job);
    else if (job.lightType == kLightSpot)
        ComputeSpotShadowMatrices(job, lightNearPlane);
    else
        ComputeCubeShadowMatrices(job, lightNearPlane);
}

void ScheduleShadowCasterCollection(ShadowMapJob& job, CullResults& cull)
{
    job.replacementShader = cull.camera.replacementShader;
    job.replacementTag = cull.camera.replacementTag;
    // The job receives the record's address, so the record must not move before the fence
    // completes.
    ScheduleJob(job.collectionFence, &CollectShadowCastersJob, &job);
}

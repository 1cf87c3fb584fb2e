/*
 * Turns one list of forward render objects into sorted draw records and hands them on for drawing.
 * PrepareForwardDrawList makes a job with its own copy of the objects; Prepare then works out each
 * object's lights, gathers the bounds of shadow receivers per light and appends a record for each
 * pass that applies. Shadow preparation needs that finished data, the sort follows as a job or in
 * place, and the drawing gets the sort's fence. The job is reference counted and itself holds the
 * loop, so both outlive a sort still running on a worker.
 */
#include "Runtime/Camera/RenderLoops/ForwardPrepareJob.h"
#include "Runtime/Camera/RenderLoops/Shadows/ForwardShadows.h"
#include <algorithm>
#include <limits>
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/ForwardLighting/ForwardLightData.h"
#include "Runtime/Camera/ForwardLighting/ForwardRenderJobs.h"
#include "Runtime/Camera/ForwardLighting/LightmapBindings.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/RenderNodeLighting.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/ShadowCullingInput.h"
#include "Runtime/Camera/ShadowMapSetup.h"
#include "Runtime/Geometry/BoundsOverlap.h"
#include "Runtime/Geometry/PlaneCulling.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/Shader.h"

namespace
{
// Lightmap indices from here on mean "no lightmap".
const uint16_t kFirstUnlitLightmapIndex = 0xFFFE;
const int32_t kMaxCountedPasses = 2;
const int32_t kShadowmaskModeDistance = 1;
// The last of the shadow cull planes bounds the shadow distance.
const int32_t kShadowDistancePlane = 5;

struct ForwardSortJobData
{
    ForwardPrepareJob* job;
    bool depthFirst;
};

ForwardSortInput SortInputOf(ForwardSortJobData& data)
{
    ForwardPrepareJob& job = *data.job;
    return ForwardSortInput{job.GetObjects().data(), &job.GetLoop().GetSharedData().nodeQueue, data.depthFirst};
}

// Comes last in a sort: the release may destroy the job and with it the records just sorted, so
// nothing may touch either afterwards.
void FinishSortJob(ForwardSortJobData* data)
{
    ForwardPrepareJob::Release(data->job);
    TOVAN_DELETE(data, kMemTempJobAlloc);
}

void SortForwardOpaqueJob(void* userData)
{
    ForwardSortJobData* data = static_cast<ForwardSortJobData*>(userData);
    dynamic_array<ForwardDrawRecord>& records = data->job->GetDrawRecords();
    SortForwardOpaque(SortInputOf(*data), records.data(), uint32_t(records.size()));
    FinishSortJob(data);
}

void SortForwardTransparentJob(void* userData)
{
    ForwardSortJobData* data = static_cast<ForwardSortJobData*>(userData);
    dynamic_array<ForwardDrawRecord>& records = data->job->GetDrawRecords();
    SortForwardTransparent(SortInputOf(*data), records.data(), uint32_t(records.size()));
    FinishSortJob(data);
}

// Within the shadow distance: inside the shadow culling sphere when there is one, else in front
// of the far shadow plane.
bool IsBoundsInShadowRange(const ShadowCullingInput& input, const AABB& bounds)
{
    if (input.cullingSphereValid == 0)
        return IntersectAABBPlaneList(bounds, &input.shadowCullPlanes[kShadowDistancePlane], 1);
    // A centre inside the sphere settles it without the full test below, which catches boxes whose
    // centre is outside but which reach in.
    if (SqrMagnitude(bounds.m_Center - input.cullingSphereCenter) < input.cullingSphereRadiusSquared)
        return true;
    return IntersectAABBSphere(bounds, Sphere(input.cullingSphereCenter, input.cullingSphereRadius));
}

void GrowBounds(Vector3f& min, Vector3f& max, const AABB& bounds)
{
    const Vector3f lo = bounds.m_Center - bounds.m_Extent;
    const Vector3f hi = bounds.m_Center + bounds.m_Extent;
    min = Vector3f(std::min(min.x, lo.x), std::min(min.y, lo.y), std::min(min.z, lo.z));
    max = Vector3f(std::max(max.x, hi.x), std::max(max.y, hi.y), std::max(max.z, hi.z));
}

// Min starts at +infinity and max at -infinity, so the first box replaces both: centre 3 and
// extent 1 on an axis give 2 and 4. Until then min lies above max, which marks a light without
// receivers.
ForwardShadowedLight EmptyShadowedLight(int32_t lightIndex)
{
    const float inf = std::numeric_limits<float>::infinity();
    return ForwardShadowedLight{lightIndex, Vector3f(inf, inf, inf), Vector3f(-inf, -inf, -inf), nullptr, nullptr};
}

void ScheduleSort(ForwardPrepareJob& job, bool opaque, bool depthFirst, JobFence& fence)
{
    // The sort may still run after PrepareForwardDrawList has dropped its reference, so it gets
    // one of its own before it is scheduled.
    job.Retain();
    ForwardSortJobData* data = TOVAN_NEW(ForwardSortJobData, kMemTempJobAlloc)(ForwardSortJobData{&job, depthFirst});
    JobFunc sort = opaque ? &SortForwardOpaqueJob : &SortForwardTransparentJob;
    // Fewer than two records leave nothing to sort: the job would only release its data, which
    // is cheaper here than waking a worker for it (the deferred paths' lists are often empty).
    if (JobSystemExists() && job.GetDrawRecords().size() >= 2)
        ScheduleJob(fence, sort, data);
    else
        sort(data);
}
}

ForwardPrepareJob::ForwardPrepareJob(ForwardRenderLoop& loop, const dynamic_array<ForwardRenderObject>& objects)
    : m_Loop(&loop)
    , m_Objects(kMemTempJobAlloc)
    , m_ObjectLights(kMemTempJobAlloc)
    , m_AdditionalLights(kMemTempJobAlloc)
    , m_Records(kMemTempJobAlloc)
    , m_MainLight(EmptyShadowedLight(kForwardNoLight))
    , m_OtherLights(kMemTempJobAlloc)
{
    loop.Retain();
    // A copy of its own, because PrepareObject writes the chosen sub-shader index into it and the
    // sort is given a pointer to it, perhaps after the caller's list has gone.
    m_Objects.assign(objects.begin(), objects.end());
    // Objects the light step skips draw unlit and without shadows.
    m_ObjectLights.resize_initialized(objects.size(), ForwardObjectLights{kForwardNoLight, 0, 0, 1.0f, false});
    m_Records.reserve(objects.size());
    // The cull captured the probe state once for every list of the render.
    m_LightProbeContext = loop.GetSharedData().lightProbeContext;
}

ForwardPrepareJob::~ForwardPrepareJob()
{
    ForwardRenderLoop::Release(m_Loop);
}

void ForwardPrepareJob::Release(ForwardPrepareJob*& job)
{
    if (job == nullptr)
        return;
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    // The acquire-release order makes the other holders' writes visible before the delete.
    if (job->m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        TOVAN_DELETE(job, kMemTempJobAlloc);
    job = nullptr;
}

const ActiveLight* ForwardPrepareJob::GetLight(int32_t index) const
{
    const dynamic_array<ActiveLight>& lights = m_Loop->GetSharedData().lights.lights;
    return index >= 0 && size_t(index) < lights.size() ? &lights[size_t(index)] : nullptr;
}

// The first light to arrive becomes the main one for the whole list, and each light has one entry
// whose bounds grow. Calls for lights 2, 5 and 2 leave light 2 as main with two boxes and light 5
// among the others with one. The index must be that of a real light, which
// AddShadowedLightReceiver checks.
void ForwardPrepareJob::AddReceiver(int32_t lightIndex, const AABB& bounds)
{
    if (m_MainLight.lightIndex == kForwardNoLight)
        m_MainLight.lightIndex = lightIndex;
    if (lightIndex == m_MainLight.lightIndex)
    {
        GrowBounds(m_MainLight.receiverMin, m_MainLight.receiverMax, bounds);
        return;
    }
    for (ForwardShadowedLight& other : m_OtherLights)
    {
        if (other.lightIndex == lightIndex)
        {
            GrowBounds(other.receiverMin, other.receiverMax, bounds);
            return;
        }
    }
    m_OtherLights.push_back(EmptyShadowedLight(lightIndex));
    GrowBounds(m_OtherLights.back().receiverMin, m_OtherLights.back().receiverMax, bounds);
}

void ForwardPrepareJob::AddShadowedLightReceiver(int32_t lightIndex, const AABB& bounds)
{
    const ActiveLight* light = GetLight(lightIndex);
    if (light != nullptr && light->castsShadows)
        AddReceiver(lightIndex, bounds);
}

// Falls from 1 to 0 with the distance of the object's centre from the camera; without fading, or
// for an object without a lightmap, it stays 1. With a scale of 0.1 and an offset of -4, a
// distance of 40 gives 1, 45 gives 0.5, and 50 or more gives 0.
float ForwardPrepareJob::ShadowFadeOf(const AABB& bounds, bool lightmapped) const
{
    if (!m_FadeShadows || !lightmapped)
        return 1.0f;
    const float distance = Magnitude(bounds.m_Center - m_Loop->GetCameraSetup().position);
    return 1.0f - std::clamp(distance * m_FadeScale + m_FadeOffset, 0.0f, 1.0f);
}

void ForwardPrepareJob::Prepare(CullResults& results, bool collectReceivers, bool collectLocalReceivers)
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    const bool lightCulling = results.needsLighting;
    m_PixelLightCount = lightCulling && quality != nullptr ? quality->GetCurrent().pixelLightCount : 0;
    m_ShadowProjection = quality != nullptr ? quality->GetCurrent().shadowProjection : 0;
    m_SoftVegetation = quality != nullptr && quality->GetCurrent().softVegetation;
    const ShadowCullingInput* shadowInput = m_Loop->GetShadowCullingInput();
    const bool hasShadowInput = shadowInput != nullptr;
    // PrepareObject dereferences the shadow input when it collects receivers, so a missing input
    // has to turn collecting off here. The local flag below builds on this narrowed value and must
    // follow it.
    collectReceivers = collectReceivers && lightCulling && hasShadowInput;
    collectLocalReceivers = collectLocalReceivers && collectReceivers;

    m_FadeShadows = hasShadowInput && quality != nullptr && quality->GetCurrent().shadowmaskMode == kShadowmaskModeDistance &&
                    CurrentLightmapsUseShadowMask();
    // Sets the scale and offset ShadowFadeOf uses, so it has to run before the object loop.
    if (m_FadeShadows)
    {
        const ShadowCullingInput& input = *shadowInput;
        Vector4f sphere;
        float shadowDistance = 0.0f, radius = 0.0f;
        input.GetShadowSphere(sphere, shadowDistance, radius);
        Vector4f fade;
        GetShadowFadeParameters(input.cameraFar, fade, 1.0f, shadowDistance, radius);
        m_FadeScale = fade.z;
        m_FadeOffset = fade.w;
    }
    for (uint32_t i = 0; i < m_Objects.size(); ++i)
        PrepareObject(i, lightCulling, collectReceivers, collectLocalReceivers);
}

// Settles the object's lights and receiver bounds before looking at its shader, so an object that
// returns early below has both but adds no draw records.
void ForwardPrepareJob::PrepareObject(uint32_t objectIndex, bool lightCulling, bool collectReceivers, bool collectLocalReceivers)
{
    ForwardRenderObject& object = m_Objects[objectIndex];
    const RenderNode& node = m_Loop->GetSharedData().nodeQueue.GetNode(uint32_t(object.nodeIndex));
    const AABB& bounds = node.rendererData.worldBounds;
    const bool lightmapped = node.rendererData.lightmapIndex < kFirstUnlitLightmapIndex;
    const bool usesProbes = RenderNodeUsesProbeLighting(node, (m_LightProbeContext.flags & kLightProbeContextHasTetrahedra) != 0,
                                                        (m_LightProbeContext.flags & kLightProbeContextHasProbes) != 0);

    ForwardObjectLights& lights = m_ObjectLights[objectIndex];
    // The object's additional lights form one run that starts at the present end of the shared
    // list, so objects must be prepared one after another.
    lights = ForwardObjectLights{kForwardNoLight, uint32_t(m_AdditionalLights.size()), 0, ShadowFadeOf(bounds, lightmapped), false};
    FillForwardLightData(*this, ForwardLightRequest{objectIndex, uint32_t(object.nodeIndex), lightmapped, usesProbes, m_PixelLightCount, lights.shadowFade});

    const bool receives = collectReceivers && (node.rendererData.flags & kReceiveShadowsBit) != 0 &&
                          IsBoundsInShadowRange(*m_Loop->GetShadowCullingInput(), bounds);
    lights.receivesShadows = receives;
    if (receives)
        AddShadowedLightReceiver(lights.mainLight, bounds);

    const ParsedShader* parsed = object.shader != nullptr ? object.shader->GetParsedForm() : nullptr;
    if (parsed == nullptr)
        return;
    // The object's own choice comes first, then the shader's active sub-shader. Without lighting
    // both are overruled by the vertex-lit one, which also serves when neither exists; it can be
    // missing too, hence the range check.
    int32_t subShaderIndex = object.subShaderIndex >= 0 ? object.subShaderIndex : parsed->GetActiveSubShaderIndex();
    if (subShaderIndex < 0 || !lightCulling)
        subShaderIndex = parsed->GetPathSubShaderIndex(lightmapped ? kRenderPathVertexLitLightmapped : kRenderPathVertexLit);
    if (subShaderIndex < 0 || subShaderIndex >= parsed->GetSubShaderCount())
        return;
    // Stored back so that AppendDrawRecords hands the pass test an object with its index resolved.
    object.subShaderIndex = int16_t(subShaderIndex);
    const SubShader& subShader = parsed->GetSubShader(subShaderIndex);

    if (receives && collectLocalReceivers && subShader.m_HasForwardAddPass)
    {
        for (uint32_t i = 0; i < lights.additionalCount; ++i)
        {
            const int32_t light = m_AdditionalLights[lights.firstAdditional + i];
            // The main light already got this box above, so adding it again would change nothing.
            if (light != lights.mainLight)
                AddShadowedLightReceiver(light, bounds);
        }
    }
    AppendDrawRecords(objectIndex, subShader, lightmapped ? uint32_t(kForwardLightmapped) : 0u);
}

void ForwardPrepareJob::AppendDrawRecords(uint32_t objectIndex, const SubShader& subShader, uint32_t objectFlags)
{
    const ForwardRenderObject& object = m_Objects[objectIndex];
    // Shared by the counting loop and the recording loop, so both agree on which passes apply.
    auto applies = [&](ShaderPass& pass, int32_t index) {
        if ((pass.GetFlags() & kShaderPassFlagSoftVegetation) != 0 && !m_SoftVegetation)
            return false;
        return ForwardPassApplies(object, objectFlags, pass, index);
    };
    // Counted ahead because the very first record already has to say whether more follow. If
    // passes 0, 2 and 3 apply, the count stops at 2, all three records get the several-passes flag
    // and only pass 0 gets the first-pass one.
    int32_t applying = 0;
    for (int32_t p = 0; p < subShader.GetPassCount() && applying < kMaxCountedPasses; ++p)
        applying += applies(*subShader.GetPass(p), p) ? 1 : 0;

    bool first = true;
    for (int32_t p = 0; p < subShader.GetPassCount(); ++p)
    {
        ShaderPass* pass = subShader.GetPass(p);
        if (!applies(*pass, p))
            continue;
        uint32_t flags = (uint32_t(p) & kForwardPassIndexMask) | ((uint32_t(pass->GetLightMode()) << kForwardLightModeShift) & kForwardLightModeMask) |
                         objectFlags;
        flags |= first ? uint32_t(kForwardFirstPass) : 0u;
        flags |= applying >= kMaxCountedPasses ? uint32_t(kForwardSeveralPasses) : 0u;
        if (pass->GetKind() == kShaderPassGrab)
        {
            // Noted on the record and on the job, so the need can be seen without going through
            // the records.
            flags |= kForwardNeedsScreenCopy;
            m_Flags |= kForwardPrepareNeedsScreenCopy;
        }
        m_Records.push_back(ForwardDrawRecord{pass, int32_t(objectIndex), flags});
        first = false;
    }
}

void PrepareForwardDrawList(ForwardRenderLoop& loop, const dynamic_array<ForwardRenderObject>& objects, CullResults& results,
                            const ForwardDrawOptions& options)
{
    const BuildSettings* build = GetBuildSettingsPtr();
    // Only opaque lists collect receivers; a list that is not opaque still gets its lights and
    // records.
    const bool collectReceivers = options.opaque && AreShadowsEnabled(true);
    const bool collectLocalReceivers = collectReceivers && build != nullptr && build->hasLocalLightShadows;

    ForwardPrepareJob* job = TOVAN_NEW(ForwardPrepareJob, kMemTempJobAlloc)(loop, objects);
    job->Prepare(results, collectReceivers, collectLocalReceivers);
    // Shadow maps are drawn before any object of the list.
    PrepareForwardShadows(*job, results);

    JobFence sortFence;
    ScheduleSort(*job, options.opaque, loop.IsDepthFirst(), sortFence);
    // The drawing waits for the sort, which reads shaders that may go once the frame ends.
    DrawForwardList(*job, sortFence, options);
    // Drops this function's reference; a sort that has not finished still holds its own.
    ForwardPrepareJob::Release(job);
}

#include "Runtime/Camera/Lighting/LightCulling.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Camera/Lighting/LightManager.h"
#include "Runtime/Camera/ShadowCullingInput.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Geometry/FrustumCorners.h"
#include "Runtime/Geometry/MinMaxAABB.h"
#include "Runtime/Geometry/PolygonClipping.h"
#include "Runtime/Graphics/Light/Light.h"
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/BatchedAllocation.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/GameObject.h"

static_assert(std::is_same_v<dynamic_array<ActiveLight>, dynamic_array<ActiveLight, 16>>, "the additional-light callbacks name this array type");

namespace
{
const MemLabelIdentifier kLightCullingLabel = kMemTempJobAlloc;

struct LightCullingJobData
{
    LightCullingContext* context;
    Plane planes[kMaxCullingPlanes];
    int32_t planeCount;
    JobRange ranges[kMaxJobRanges];
    int32_t rangeCount;
    int32_t visibleCounts[kMaxJobRanges];
    int32_t nearMissCounts[kMaxJobRanges];
};

Vector3f LightPosition(const SharedLightData& data)
{
    const Matrix4x4f& m = data.m_LocalToWorld;
    return Vector3f(m.Get(0, 3), m.Get(1, 3), m.Get(2, 3));
}

// The least depth by which the centre lies behind one of the planes it is behind; 0 in front of all.
float SmallestDistanceBehind(const Plane* planes, int32_t planeCount, const Vector3f& centre)
{
    float smallest = 0.0f;
    bool behind = false;
    for (int32_t p = 0; p < planeCount; ++p)
    {
        const float distance = planes[p].GetDistanceToPoint(centre);
        if (distance < 0.0f && (!behind || -distance < smallest))
        {
            smallest = -distance;
            behind = true;
        }
    }
    return smallest;
}

void LightCullingJob(void* userData, uint32_t rangeIndex)
{
    LightCullingJobData& job = *static_cast<LightCullingJobData*>(userData);
    LightCullingContext& context = *job.context;
    const JobRange& range = job.ranges[rangeIndex];
    const int32_t start = int32_t(range.start);
    int32_t visible = 0, nearMiss = 0;
    for (int32_t i = start; i < start + int32_t(range.count); ++i)
    {
        context.eyeMasks[i] = 0;
        const Vector4f& sphere = context.spheres[i];
        const float r = sphere.w;
        const float d = SmallestDistanceBehind(job.planes, job.planeCount, Vector3f(sphere.x, sphere.y, sphere.z));
        if (r > d)
        {
            context.visible[start + visible++] = i;
            ComputeLightScreenRect(*context.input, context.lights[i]->GetLightData(), &context.screenRects[2 * i], context.eyeMasks[i]);
        }
        else if (d < 2.0f * r)
        {
            context.nearMiss[start + nearMiss] = i;
            context.fades[start + nearMiss] = 1.0f - (d - r) / r;
            ++nearMiss;
        }
    }
    job.visibleCounts[rangeIndex] = visible;
    job.nearMissCounts[rangeIndex] = nearMiss;
}

void CombineLightCullingJob(void* userData)
{
    LightCullingJobData* job = static_cast<LightCullingJobData*>(userData);
    LightCullingContext& context = *job->context;
    int32_t visible = 0, nearMiss = 0;
    for (int32_t r = 0; r < job->rangeCount; ++r)
    {
        const int32_t start = int32_t(job->ranges[r].start);
        memmove(context.visible + visible, context.visible + start, sizeof(int32_t) * size_t(job->visibleCounts[r]));
        memmove(context.nearMiss + nearMiss, context.nearMiss + start, sizeof(int32_t) * size_t(job->nearMissCounts[r]));
        memmove(context.fades + nearMiss, context.fades + start, sizeof(float) * size_t(job->nearMissCounts[r]));
        visible += job->visibleCounts[r];
        nearMiss += job->nearMissCounts[r];
    }
    context.visibleCount = visible;
    context.nearMissCount = nearMiss;
    TOVAN_DELETE(job, kLightCullingLabel);
}

// The corners of a light's volume: a point light's cube (8) or a spot light's pyramid (apex and
// far square, 5); 0 for other types.
int32_t BuildLightCorners(const SharedLightData& light, Vector3f corners[8])
{
    if (light.m_Type == kLightPoint)
    {
        const Vector3f c = LightPosition(light);
        const float h = light.m_Range;
        MinMaxAABB(c - Vector3f(h, h, h), c + Vector3f(h, h, h)).GetCorners(corners);
        return 8;
    }
    if (light.m_Type == kLightSpot)
    {
        ComputeSpotPyramidPoints(light.m_LocalToWorld, corners, light.m_Range, light.m_SpotCotangent);
        return 5;
    }
    return 0;
}

// The faces of the volume as polygons over its corners: six quads of the cube, or the pyramid's
// far square and four triangles.
uint8_t BuildLightFaces(const Vector3f* corners, int32_t cornerCount, Vector3f vertices[24], uint8_t counts[6])
{
    static const uint8_t kCubeFaces[24] = {0, 1, 2, 3, 7, 6, 5, 4, 0, 4, 5, 1, 1, 5, 6, 2, 2, 6, 7, 3, 3, 7, 4, 0};
    static const uint8_t kPyramidFaces[16] = {1, 2, 3, 4, 0, 2, 1, 0, 3, 2, 0, 4, 3, 0, 1, 4};
    const bool cube = cornerCount == 8;
    const uint8_t* faces = cube ? kCubeFaces : kPyramidFaces;
    const int32_t vertexCount = cube ? 24 : 16;
    for (int32_t v = 0; v < vertexCount; ++v)
        vertices[v] = corners[faces[v]];
    const uint8_t faceCount = cube ? 6 : 5;
    for (uint8_t f = 0; f < faceCount; ++f)
        counts[f] = cube || f == 0 ? 4 : 3;
    return faceCount;
}

// x and y of the projection of p, or (0, 0) where w is too close to 0 to divide by.
void ProjectXY(const Matrix4x4f& m, const Vector3f& p, float& x, float& y)
{
    const float w = m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 2) * p.z + m.Get(3, 3);
    if (!(std::fabs(w) > 1e-7f))
    {
        x = y = 0.0f;
        return;
    }
    const Vector3f q = m.MultiplyPoint3(p) * (1.0f / w);
    x = q.x;
    y = q.y;
}

// When no corner lies behind the near plane, clipping changes nothing: the box of the projected
// corners is the box of the projected faces.
MinMaxAABB ProjectUnclippedCorners(const Vector3f* corners, int32_t cornerCount, const Matrix4x4f& worldToClip)
{
    float minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (int32_t k = 0; k < cornerCount; ++k)
    {
        float x, y;
        ProjectXY(worldToClip, corners[k], x, y);
        minX = x < minX ? x : minX;
        minY = y < minY ? y : minY;
        maxX = x > maxX ? x : maxX;
        maxY = y > maxY ? y : maxY;
    }
    return MinMaxAABB(Vector3f(std::max(minX, -1.0f), std::max(minY, -1.0f), 0.0f), Vector3f(std::min(maxX, 1.0f), std::min(maxY, 1.0f), 0.0f));
}
}

bool IsLightRelevantForMask(const SharedLightData& light, uint32_t cullingMask)
{
    if (light.GetLightmapBakeType() == 2)
        return false;
    if ((cullingMask & light.m_CullingMask) == 0)
        return false;
    if (light.m_Intensity < 0.001f)
        return false;
    return light.HasInfluence();
}

LightCullingContext* CreateLightCullingContext(CullResults& cullResults, const CullingParameters& parameters, const ShadowCullingInput& input)
{
    LightManager* manager = GetLightManager();
    const int32_t capacity = manager != nullptr ? int32_t(manager->GetLightCount()) : 0;
    LightCullingContext* context = TOVAN_NEW(LightCullingContext, kLightCullingLabel)();
    context->additionalLights.set_memory_label(kLightCullingLabel);
    context->cullParameters = &parameters;
    context->cullResults = &cullResults;
    context->input = &input;
    context->capacity = capacity;

    // One block for every per-light array; freed through its first array.
    BatchedAllocation<9> batch;
    const size_t n = size_t(std::max(capacity, 1));
    batch.Add(&context->lights, -1, sizeof(Light*), n, alignof(Light*));
    batch.Add(&context->spheres, -1, sizeof(Vector4f), n, 16);
    batch.Add(&context->shadowBytes, -1, 1, n, 1);
    batch.Add(&context->visible, -1, sizeof(int32_t), n, 4);
    batch.Add(&context->nearMiss, -1, sizeof(int32_t), n, 4);
    batch.Add(&context->fades, -1, sizeof(float), n, 4);
    batch.Add(&context->screenRects, -1, sizeof(Rectf), 2 * n, 16);
    batch.Add(&context->eyeMasks, -1, sizeof(int32_t), n, 4);
    if (batch.Commit(kLightCullingLabel) == nullptr)
    {
        ErrorString("Light culling could not allocate its per-light arrays");
        context->capacity = 0;
    }
    return context;
}

void DestroyLightCullingContext(LightCullingContext* context)
{
    if (context == nullptr)
        return;
    // The callbacks' records hold a reference each; the block took its own when it copied them.
    for (ActiveLight& record : context->additionalLights)
    {
        if (record.light != nullptr)
            record.light->Release();
    }
    if (context->lights != nullptr)
        TOVAN_FREE(kLightCullingLabel, context->lights);
    TOVAN_DELETE(context, kLightCullingLabel);
}

void GatherLightsForCulling(dynamic_array<Light*>& directional, LightCullingContext& context)
{
    context.lightCount = 0;
    LightManager* manager = GetLightManager();
    if (manager == nullptr)
        return;
    const uint64_t sceneMask = context.cullParameters->sceneMask;
    const uint32_t cullingMask = context.input->cullingMask;
    // One batch brings every listed light up to date: what each light's own check would run.
    manager->ApplyTransformChanges();
    for (Light* light = manager->GetFirstLight(); light != nullptr; light = manager->GetNextLight(*light))
    {
        GameObject* go = light->GetGameObjectPtr();
        if (go == nullptr || (go->GetSceneCullingMask() & sceneMask) == 0)
            continue;
        const SharedLightData& data = light->GetLightData();
        if (!IsLightRelevantForMask(data, cullingMask))
            continue;
        switch (data.m_Type)
        {
            case kLightDirectional:
                directional.push_back(light);
                break;
            case kLightSpot:
            case kLightPoint:
            {
                if (context.lightCount >= context.capacity)
                    break;
                const int32_t i = context.lightCount++;
                const Vector3f centre = LightPosition(data);
                const float radius = data.m_Type == kLightSpot ? data.m_Range * data.m_SpotInverseCosine : data.m_Range;
                context.lights[i] = light;
                context.spheres[i] = Vector4f(centre.x, centre.y, centre.z, radius);
                context.shadowBytes[i] = data.m_Shadows.m_Type != 0 && data.m_Shadows.m_Strength >= 1.0f ? 1 : 0;
                break;
            }
            default:
                ErrorStringObject("Unsupported light type", light->GetInstanceID());
                break;
        }
    }
}

void SetupLightCullingView(const ShadowCullingInput& input, LightCullingContext& context)
{
    context.viewPlane = Plane(input.viewDir, -Dot(input.viewDir, input.cameraPosition));
    context.cameraFar = input.cameraFar;
    context.shadowsPossible = input.shadowDistance > input.cameraNear;
    context.cullingMask = input.cullingMask;
}

void InvokeAdditionalLightCallbacks(LightCullingContext& context, CullResults& cullResults)
{
    auto& callbacks = GetGlobalCallbacks().cullCustomObjects;
    int32_t spots = 0, points = 0;
    callbacks.Invoke(context, cullResults, context.additionalLights, spots, int32_t(kLightSpot));
    callbacks.Invoke(context, cullResults, context.additionalLights, points, int32_t(kLightPoint));
    context.additionalSpotCount = spots;
    context.additionalPointCount = points;
}

void ScheduleLightCullingJobs(JobFence& fence, const JobFence& dependsOn, LightCullingContext& context)
{
    context.visibleCount = 0;
    context.nearMissCount = 0;
    if (context.lightCount == 0)
        return;
    LightCullingJobData* job = TOVAN_NEW(LightCullingJobData, kLightCullingLabel)();
    job->context = &context;
    const CullingParameters& parameters = *context.cullParameters;
    job->planeCount = std::clamp(parameters.cullingPlaneCount, 0, kMaxCullingPlanes);
    std::copy(parameters.cullingPlanes, parameters.cullingPlanes + job->planeCount, job->planes);
    job->rangeCount = SplitIntoJobRanges(job->ranges, context.lightCount, kMinLightsPerCullingJob);
    ScheduleJobForEachAfterFence(fence, &LightCullingJob, job, uint32_t(job->rangeCount), dependsOn, &CombineLightCullingJob);
}

void ComputeLightScreenRect(const ShadowCullingInput& input, const SharedLightData& light, Rectf rects[2], int32_t& eyeMask)
{
    eyeMask = 0;
    rects[0] = rects[1] = Rectf();
    Vector3f corners[8];
    const int32_t cornerCount = BuildLightCorners(light, corners);
    if (cornerCount == 0)
        return;

    // Just beyond the near plane, so that the clipped volume never projects through w = 0.
    const Vector3f& n = input.viewDir;
    float w = -Dot(input.cameraPosition + n * input.projectionNear, n);
    const float reach = light.m_Type == kLightArea ? light.m_AreaSize.y : light.m_Range;
    w -= 1e-4f * (std::fabs(w) + reach);
    const Plane nearPlane(n, w);
    bool crossesNearPlane = false;
    for (int32_t k = 0; k < cornerCount; ++k)
        crossesNearPlane |= nearPlane.GetDistanceToPoint(corners[k]) < 0.0f;
    Vector3f vertices[24];
    uint8_t counts[6];
    const uint8_t faceCount = crossesNearPlane ? BuildLightFaces(corners, cornerCount, vertices, counts) : 0;

    const int32_t eyes = input.stereo ? 2 : 1;
    for (int32_t e = 0; e < eyes; ++e)
    {
        const Matrix4x4f& worldToClip = input.stereo ? input.stereoWorldToClip[e] : input.worldToClip;
        MinMaxAABB box(Vector3f(INFINITY, INFINITY, INFINITY), Vector3f(-INFINITY, -INFINITY, -INFINITY));
        if (crossesNearPlane)
            ComputeProjectedPolygonsRect(vertices, counts, faceCount, nearPlane, worldToClip, box);
        else
            box = ProjectUnclippedCorners(corners, cornerCount, worldToClip);
        if (box.m_Min.x < box.m_Max.x && box.m_Min.y < box.m_Max.y)
        {
            rects[e] = Rectf((1.0f + box.m_Min.x) * 0.5f, (1.0f + box.m_Min.y) * 0.5f, (box.m_Max.x - box.m_Min.x) * 0.5f,
                             (box.m_Max.y - box.m_Min.y) * 0.5f);
            eyeMask |= 1 << e;
        }
    }
}

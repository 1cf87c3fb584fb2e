/*
 * Builds the ActiveLight records of a cull's light block. AddDirectionalLights writes the
 * directional section from a plain list of lights, while the spot and point sections come from the
 * culling results in a LightCullingContext, read by a job that waits for the culling fence. The
 * block is one flat array divided by its counters, so records must be appended section by section
 * and the counters must match what was appended. Records point at shared light data and take a
 * reference on it when built. The job destroys the context at its end, so the scheduling code must
 * not use it afterwards.
 */
#include "Runtime/Camera/Lighting/VisibleLights.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Camera/ActiveLights.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Lighting/LightCulling.h"
#include "Runtime/Camera/Lighting/LightCullingSetup.h"
#include "Runtime/Camera/Lighting/LightManager.h"
#include "Runtime/Camera/ShadowCullingInput.h"
#include "Runtime/Geometry/BoundsOverlap.h"
#include "Runtime/Geometry/FrustumCorners.h"
#include "Runtime/Camera/Light/Light.h"
#include "Runtime/Jobs/JobSystem.h"

namespace
{

// Hidden objects that are not saved.
const uint32_t kHiddenUnsavedFlags = 61;
// Looked for in the baking output's lightmappingMask; a single light with this bit is enough to
// raise the block's directional or local flag.
const uint32_t kLightmappedBit = 1u << 3;
const int32_t kRenderModeNotImportant = 2;

// The world position is the translation column of the matrix.
Vector3f PositionOf(const SharedLightData& data)
{
    const Matrix4x4f& m = data.m_LocalToWorld;
    return Vector3f(m.Get(0, 3), m.Get(1, 3), m.Get(2, 3));
}

// Fields every record copies from its light the same way.
void FillCommonFields(const SharedLightData& data, ActiveLight& out)
{
    out.probeOcclusionLightIndex = data.m_BakingOutput.probeOcclusionLightIndex;
    out.occlusionMaskChannel = data.m_BakingOutput.occlusionMaskChannel;
    out.lightmappingMask = uint32_t(data.m_BakingOutput.lightmappingMask);
    out.shadowCasterIndex = -1;
    out.lightmapBakeType = data.GetLightmapBakeType();
    out.cullingMask = data.m_CullingMask;
    out.lightDataFlag = data.m_HasCookie;
    out.renderMode = data.m_RenderMode;
    out.lightType = data.m_Type;
    out.luminance = GetLightLuminance(data);
}

// A texture ID of 0 ends the copy early, leaving the other cookie fields as they were, so out has
// to be a freshly initialised record or an earlier light's cookie would show through. The texel
// size vector holds the size of one texel in x and y and the texture's size in z and w.
void CopyCookie(const LightCookieData& cookie, ActiveLight& out)
{
    out.cookieTextureID = cookie.textureID;
    if (cookie.textureID == 0)
        return;
    out.cookieDimension = cookie.dimension;
    out.cookieVRUsage = cookie.vrUsage;
    out.cookieTexelSize = Vector4f(cookie.texelWidth, cookie.texelHeight, cookie.width, cookie.height);
    out.cookieDecodeValues = cookie.decodeValues;
}

// Without a valid culling sphere: the box against the last shadow cull plane; with one: the
// box centre inside the sphere, or the box meeting it.
bool IsBoundsInShadowRange(const ShadowCullingInput& input, const AABB& bounds)
{
    if (!input.cullingSphereValid)
    {
        const Plane& plane = input.shadowCullPlanes[5];
        const Vector3f& n = plane.normal;
        const float radius = std::fabs(n.x) * bounds.m_Extent.x + std::fabs(n.y) * bounds.m_Extent.y + std::fabs(n.z) * bounds.m_Extent.z;
        return radius + plane.GetDistanceToPoint(bounds.m_Center) >= 0.0f;
    }
    // Squared lengths spare a square root, and a centre inside the sphere settles the question
    // before the costlier box test is needed.
    const Vector3f offset = bounds.m_Center - input.cullingSphereCenter;
    if (Dot(offset, offset) <= input.cullingSphereRadiusSquared)
        return true;
    return IntersectAABBSphereInclusive(bounds, Sphere(input.cullingSphereCenter, input.cullingSphereRadius));
}

// Takes the reference and sets record.light first, because BuildLocalActiveLight reads everything
// else through that pointer. i indexes the context's lights, spheres and rectangles alike.
void AppendLocalRecord(LightCullingContext& context, const ShadowCullingInput& input, int32_t i, bool onScreen, float fade, ActiveLights& block)
{
    SharedLightData& data = context.lights[i]->GetLightData();
    data.AddRef();
    ActiveLight record = ActiveLight();
    record.light = &data;
    // BuildLocalActiveLight reads the first rectangle even for an off-screen light, so near misses
    // get these default ones. On-screen lights own two neighbouring entries in screenRects, one
    // per eye: light 3 uses entries 6 and 7.
    const Rectf noRects[2];
    BuildLocalActiveLight(context, input, context.spheres[i], onScreen ? &context.screenRects[2 * i] : noRects, onScreen && input.stereo != 0,
                          onScreen, fade, record);
    block.lights.push_back(record);
}

// Appends the additional records of one type, each with a reference of its own.
uint32_t AppendAdditionalRecords(const LightCullingContext& context, int32_t first, int32_t count, ActiveLights& block)
{
    for (int32_t k = first; k < first + count && k < int32_t(context.additionalLights.size()); ++k)
    {
        const ActiveLight& record = context.additionalLights[k];
        // The copied record shares its light pointer with the context's array, hence the extra
        // reference. A record without a light is still appended.
        if (record.light != nullptr)
            record.light->AddRef();
        block.lights.push_back(record);
    }
    return uint32_t(count);
}

// Allocated by ScheduleVisibleLightsJob and deleted by the job itself.
struct VisibleLightsJobData
{
    LightCullingContext* context;
    bool localShadows;
};

void VisibleLightsJob(void* userData)
{
    VisibleLightsJobData* job = static_cast<VisibleLightsJobData*>(userData);
    // Kept in a local because the job data is deleted before the context is destroyed.
    LightCullingContext* context = job->context;
    CullResults& results = *context->cullResults;
    BuildVisibleLights(*context, results.activeLights);
    // Has to follow BuildVisibleLights, which puts the local records into the results.
    if (job->localShadows && context->localLightShadows)
        ScheduleLocalLightShadowCasters(results);
    TOVAN_DELETE(job, kMemTempJobAlloc);
    DestroyLightCullingContext(context);
}
}

// The weights add up to 1, so a white light scores exactly its intensity: white at intensity 2
// gives 2, pure green at intensity 2 gives 1.18.
float GetLightLuminance(const SharedLightData& light)
{
    const ColorRGBAf& c = light.m_Color;
    return (0.3f * c.r + 0.59f * c.g + 0.11f * c.b) * light.m_Intensity;
}

Light* PickMainLight(const Light* const* lights, size_t count)
{
    const Light* best = nullptr;
    float bestScore = 0.0f;
    for (size_t i = 0; i < count; ++i)
    {
        const SharedLightData& data = lights[i]->GetLightData();
        if (data.m_RenderMode == kRenderModeNotImportant)
            continue;
        // Shadows outweigh a good deal of brightness: a shadowed light of luminance 0.1 scores 1.6
        // and beats an unshadowed one of 1.5.
        const float score = GetLightLuminance(data) * (data.m_Shadows.m_Type != 0 ? 16.0f : 1.0f);
        // The first qualifying light is taken whatever its score, so a black light can still be
        // the main light. The strict comparison keeps the earlier light on a tie.
        if (best == nullptr || score > bestScore)
        {
            best = lights[i];
            bestScore = score;
        }
    }
    return const_cast<Light*>(best);
}

void BuildDirectionalActiveLight(Light& light, ActiveLight& out)
{
    // Done before the shared data is read, so the record is built from the current transform.
    UpdateLightTransformIfChanged(light);
    SharedLightData& data = light.GetLightData();
    data.AddRef();
    // Callers may pass the same record again for the next light; the reset clears what the last
    // one left, which CopyCookie depends on.
    out = ActiveLight();
    out.light = &data;
    FillCommonFields(data, out);
    // Set without looking at the shadow type; whether some directional light has shadows is told
    // by the block's hasDirShadowLights.
    out.castsShadows = true;
    out.isOnScreen = true;
    // A directional light reaches everywhere, so its box is unbounded and its rectangle covers the
    // whole view for both eyes.
    out.boundingBox = AABB(Vector3f(0, 0, 0), Vector3f(INFINITY, INFINITY, INFINITY));
    out.screenRect[0] = out.screenRect[1] = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    // Computed afresh: the directional cookie is not part of the light's cached cookie data.
    LightCookieData cookie;
    data.ComputeCookieData(cookie);
    CopyCookie(cookie, out);
    out.listSelector = kActiveLightVisible;
    out.fade = 1.0f;
}

// Derives depth range, bounds and shadow casting from the light's bounding sphere and the view
// plane. Besides out.light, the caller must hand in an otherwise fresh record, and rects needs a
// second entry only in stereo.
void BuildLocalActiveLight(const LightCullingContext& context, const ShadowCullingInput& input, const Vector4f& sphere, const Rectf* rects,
                           bool stereo, bool onScreen, float fade, ActiveLight& out)
{
    const SharedLightData& data = *out.light;
    FillCommonFields(data, out);
    out.isOnScreen = onScreen;
    out.isStereo = stereo;
    out.screenRect[0] = rects[0];
    out.screenRect[1] = stereo ? rects[1] : Rectf();
    out.fade = fade;
    out.boundingSphere = sphere;
    out.listSelector = onScreen ? kActiveLightVisible : kActiveLightNearMiss;
    out.worldPosition = PositionOf(data);
    out.range = data.m_Type == kLightArea ? data.m_AreaSize.y : data.m_Range;
    CopyCookie(data.m_CookieData, out);

    const Plane& view = context.viewPlane;
    const Vector3f centre(sphere.x, sphere.y, sphere.z);
    const float d = view.GetDistanceToPoint(centre);
    const float r = sphere.w;
    // Both limits are moved inward by 0.1 percent, so a light that just touches a clip plane
    // counts as crossing it: near 0.3 becomes 0.3003 and far 1000 becomes 999.
    const float nearLimit = 1.001f * input.cameraNear;
    const float farLimit = 0.999f * input.cameraFar;
    float nearest;
    if (data.m_Type != kLightSpot)
    {
        out.boundingBox = AABB(centre, Vector3f(r, r, r));
        // The radius is widened for the plane tests only. With d = 10 and r = 5 the light counts
        // as reaching down to 3.65, although its sphere starts at 5, which is the value kept in
        // nearest.
        out.intersectsNear = nearLimit >= d - 1.27f * r;
        out.intersectsFar = farLimit <= d + 1.27f * r;
        nearest = d - r;
    }
    else
    {
        // A spot light fills only part of its sphere, so its depth range and box come from the
        // five pyramid points, which fit more closely.
        Vector3f points[5];
        ComputeSpotPyramidPoints(data.m_LocalToWorld, points, data.m_Range, data.m_SpotCotangent);
        float lowest = INFINITY, highest = -INFINITY;
        // Seeded with a real point; starting from the origin would stretch the box towards it.
        MinMaxAABB box(points[0], points[0]);
        for (const Vector3f& p : points)
        {
            const float depth = view.GetDistanceToPoint(p);
            lowest = std::min(lowest, depth);
            highest = std::max(highest, depth);
            box.Encapsulate(p);
        }
        out.intersectsNear = nearLimit >= lowest;
        out.intersectsFar = farLimit <= highest;
        // The larger of the two starts is the tighter one: a sphere starting at 2 and a pyramid
        // starting at 4 give 4.
        nearest = std::max(d - r, lowest);
        // The sphere may have passed culling while the pyramid lies wholly beyond the far
        // distance. Such a light loses its rectangles and its shadows but keeps its place in the
        // visible section, so the counters still fit.
        if (nearest > context.cameraFar)
        {
            out.isOnScreen = false;
            out.screenRect[0] = out.screenRect[1] = Rectf();
        }
        out.boundingBox = AABB((box.m_Min + box.m_Max) * 0.5f, (box.m_Max - box.m_Min) * 0.5f);
    }

    // Reads out.isOnScreen rather than the parameter, so a spot light rejected just above is ruled
    // out as well. Near misses do not cast for the same reason.
    bool casts = nearest < input.shadowDistance && context.shadowsPossible && out.isOnScreen;
    if (casts && input.cullingSphereValid)
    {
        // Sphere against sphere comes first, as the cheap rejection. Touching counts: radii 3 and
        // 4 give a reach of 7, and centres exactly 7 apart pass with 49 <= 49.
        const Vector3f between = centre - input.cullingSphereCenter;
        const float reach = r + input.cullingSphereRadius;
        casts = Dot(between, between) <= reach * reach && IsBoundsInShadowRange(input, out.boundingBox);
    }
    out.castsShadows = casts;
}

void AddDirectionalLights(const dynamic_array<Light*>& directional, ActiveLights& block)
{
    block.hasDirShadowLights = false;
    block.hasDirLightmappedBit = false;
    Light* main = PickMainLight(directional.data(), directional.size());
    block.hasMainLight = main != nullptr;
    ActiveLight record;
    if (main != nullptr)
    {
        BuildDirectionalActiveLight(*main, record);
        block.lights.push_back(record);
    }
    // The main light is visited again without a second record, so that its shadow and lightmap
    // bits still reach the block's flags.
    for (Light* light : directional)
    {
        if (light != main)
        {
            BuildDirectionalActiveLight(*light, record);
            block.lights.push_back(record);
        }
        const SharedLightData& data = light->GetLightData();
        if (data.m_Shadows.m_Type != 0)
            block.hasDirShadowLights = true;
        if ((uint32_t(data.m_BakingOutput.lightmappingMask) & kLightmappedBit) != 0)
            block.hasDirLightmappedBit = true;
    }
    // Takes the size of the whole array, so the block must hold no records when this function
    // starts.
    block.numDirLights = uint32_t(block.lights.size());
}

void BuildVisibleLights(LightCullingContext& context, ActiveLights& block)
{
    const ShadowCullingInput& input = *context.input;
    const int32_t visibleCount = context.visibleCount;
    const int32_t types[2] = {kLightSpot, kLightPoint};
    uint32_t visibleOfType[2] = {0, 0};
    // One pass per type keeps each type's records together: visible lights spot, point, spot come
    // out as spot, spot, point. Lights of other types match neither pass and get no record.
    for (int t = 0; t < 2; ++t)
    {
        for (int32_t k = 0; k < visibleCount; ++k)
        {
            const int32_t i = context.visible[k];
            const SharedLightData& data = context.lights[i]->GetLightData();
            if (data.m_Type != types[t])
                continue;
            // No eye sees the light, so it joins the near misses. nearMiss and fades are parallel
            // arrays and need room for these extra entries. The near-miss loops run after both
            // passes so that they find them.
            if (context.eyeMasks[i] == 0)
            {
                context.nearMiss[context.nearMissCount] = i;
                context.fades[context.nearMissCount] = 1.0f;
                ++context.nearMissCount;
                continue;
            }
            AppendLocalRecord(context, input, i, true, 1.0f, block);
            ++visibleOfType[t];
            if ((uint32_t(data.m_BakingOutput.lightmappingMask) & kLightmappedBit) != 0)
                block.hasLocalLightmappedBit = true;
        }
        // The additional records are stored spots first: with 2 spots and 3 points, the first pass
        // takes entries 0 and 1 and the second takes 2 to 4.
        const int32_t first = t == 0 ? 0 : context.additionalSpotCount;
        const int32_t count = t == 0 ? context.additionalSpotCount : context.additionalPointCount;
        visibleOfType[t] += AppendAdditionalRecords(context, first, count, block);
    }
    block.numSpotLights = visibleOfType[0];
    block.numPointLights = visibleOfType[1];

    uint32_t nearMissOfType[2] = {0, 0};
    for (int t = 0; t < 2; ++t)
    {
        for (int32_t k = 0; k < context.nearMissCount; ++k)
        {
            const int32_t i = context.nearMiss[k];
            if (context.lights[i]->GetLightData().m_Type != types[t])
                continue;
            // fades is indexed by the position k in the near-miss list, not by the light index i.
            AppendLocalRecord(context, input, i, false, context.fades[k], block);
            ++nearMissOfType[t];
        }
    }
    block.numOffScreenSpotLights = nearMissOfType[0];
    block.numOffScreenPointLights = nearMissOfType[1];
}

void ScheduleVisibleLightsJob(JobFence& fence, const JobFence& dependsOn, LightCullingContext* context, bool localShadowSwitch)
{
    // The data must outlive this call, so it cannot live on the stack. From here on the job owns
    // both it and the context.
    VisibleLightsJobData* job = TOVAN_NEW(VisibleLightsJobData, kMemTempJobAlloc)();
    job->context = context;
    job->localShadows = localShadowSwitch;
    ScheduleJobAfterFence(fence, &VisibleLightsJob, job, dependsOn);
}

Light* FindBrightestDirectionalLight(bool realtimeOnly)
{
    LightManager* manager = GetLightManager();
    if (manager == nullptr)
        return nullptr;
    dynamic_array<Light*> candidates(kMemTempAlloc);
    for (Light* light = manager->GetFirstLight(); light != nullptr; light = manager->GetNextLight(*light))
    {
        // All the bits have to be set; an object with only some of them stays a candidate.
        if ((light->GetHideFlags() & kHiddenUnsavedFlags) == kHiddenUnsavedFlags)
            continue;
        if (realtimeOnly)
        {
            UpdateLightTransformIfChanged(*light);
            if (!IsLightRelevantForMask(light->GetLightData(), 0xFFFFFFFFu))
                continue;
        }
        if (light->GetLightData().m_Type == kLightDirectional)
            candidates.push_back(light);
    }
    // With no candidates the count is 0 and the result is null.
    return PickMainLight(candidates.data(), candidates.size());
}

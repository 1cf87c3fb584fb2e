/*
 * Gives lighting tests a new light manager per test and runs the light culling steps against a
 * fixed camera view. CullingView supplies matching planes, matrices and distances, and a test may
 * change them before it calls Cull. Cull replaces the previous results, gathers the lights,
 * schedules the jobs and waits, so the returned block is ready to read. That block belongs to the
 * fixture and is valid until the next Cull or TearDown.
 */
#include "Runtime/Testing/Camera/LightingTestSupport.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"

namespace lightingtest
{
void LightingTest::SetUp()
{
    LightTest::SetUp();
    // A fresh manager for each test.
    LightManager::CleanupClass();
    LightManager::InitializeClass();
}

void LightingTest::TearDown()
{
    // Lights still listed are unlinked by the manager; their tables go with their records.
    LightManager::CleanupClass();
    LightTest::TearDown();
}

void LightingTest::UseInverseSquaredGIRuntime()
{
    UseGIRuntime();
    // UseGIRuntime must run first, because it is the table held by the fakes that is released and
    // replaced here.
    lighttest::Fakes().giDefault->Release();
    lighttest::Fakes().giDefault = SharedFalloffTable::Create(kInverseSquaredFalloff);
}

Light* LightingTest::NewLightOfType(int32_t type, const Vector3f& position)
{
    Light* light = NewLight(false);
    light->GetGameObject().QueryComponent<Transform>()->SetPosition(position);
    light->SetType(type);
    // Activation waits until position and type are set, so the light does not become active with
    // default values.
    light->GetGameObject().Activate();
    return light;
}
}

#include <cmath>
#include "Runtime/Camera/Lighting/LightCulling.h"
#include "Runtime/Camera/Lighting/VisibleLights.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/MatrixUtility.h"
#include "Runtime/Threads/ThreadId.h"

namespace lightingtest
{
CullingView::CullingView() : parameters(), input()
{
    // With a 90 degree field of view the side planes lie at 45 degrees, so both normal components
    // are 1 / sqrt(2). Normals point inwards: (0, 0, 10) is 9.7 from the near plane and 90 from
    // the far one, while (11, 0, 10) falls outside the second plane.
    const float s = 1.0f / std::sqrt(2.0f);
    const Plane planes[6] = {Plane(s, 0, s, 0), Plane(-s, 0, s, 0), Plane(0, s, s, 0), Plane(0, -s, s, 0), Plane(0, 0, 1, -0.3f), Plane(0, 0, -1, 100.0f)};
    std::copy(planes, planes + 6, parameters.cullingPlanes);
    parameters.cullingPlaneCount = 6;
    parameters.cullingMask = 0xFFFFFFFFu;
    parameters.sceneMask = ~uint64_t(0);

    input.worldToClip = WorldToClip();
    // Both eyes use the same matrix, so the view is effectively mono.
    input.stereoWorldToClip[0] = input.stereoWorldToClip[1] = input.worldToClip;
    input.cullingMask = 0xFFFFFFFFu;
    input.cameraPosition = Vector3f(0, 0, 0);
    input.viewDir = Vector3f(0, 0, 1);
    std::copy(planes, planes + 6, input.shadowCullPlanes);
    std::copy(planes, planes + 6, input.cameraCullPlanes);
    input.cullingSphereRadius = 1e15f;
    // Must stay the square of the radius above.
    input.cullingSphereRadiusSquared = 1e30f;
    input.shadowDistance = 50.0f;
    // Near, far, field of view and aspect repeat the values in the planes and in WorldToClip;
    // change them together.
    input.projectionNear = input.cameraNear = 0.3f;
    input.projectionFar = input.cameraFar = 100.0f;
    input.fieldOfView = 90.0f;
    input.aspect = 1.0f;
}

Matrix4x4f CullingView::WorldToClip(float offsetX)
{
    // The view space looks along -z.
    Matrix4x4f projection, flip, move, view, result;
    projection.SetPerspective(90.0f, 1.0f, 0.3f, 100.0f);
    flip.SetScale(Vector3f(1, 1, -1));
    // With offsetX = 2 the world point (2, 0, 10) moves to (0, 0, 10) and then flips to (0, 0,
    // -10), straight ahead. Only the matrix is shifted; the planes and camera position of a
    // CullingView stay at the origin.
    move.SetTranslate(Vector3f(-offsetX, 0, 0));
    MultiplyMatrices4x4(flip, move, view);
    MultiplyMatrices4x4(projection, view, result);
    return result;
}

void LightCullingTest::SetUp()
{
    LightingTest::SetUp();
    SetMainThreadId();
    CreateJobSystem(2);
    // Cull and TearDown both destroy the current results, so one must exist from the start.
    cull = CreateCullResults();
}

void LightCullingTest::TearDown()
{
    // Results go before the job system, and the light manager after both.
    DestroyCullResults(cull);
    StopJobSystem();
    DestroyJobSystem();
    LightingTest::TearDown();
}

void LightCullingTest::RestartJobSystem(int32_t workers)
{
    // Cull waits for its jobs, so the system can be restarted between culls; the current results
    // are kept.
    StopJobSystem();
    DestroyJobSystem();
    CreateJobSystem(workers);
}

ActiveLights& LightCullingTest::Cull(bool localShadows)
{
    // A fresh block per cull.
    DestroyCullResults(cull);
    cull = CreateCullResults();
    cull->cullingParameters = view.parameters;
    ActiveLights& block = cull->activeLights;
    // With no lights and no custom cull callbacks there is nothing to schedule, so only the two
    // flags are cleared.
    if (GetLightManager()->GetLightCount() == 0 && !GetGlobalCallbacks().cullCustomObjects.HasCallbacks())
    {
        block.hasMainLight = false;
        block.hasDirShadowLights = false;
        return block;
    }
    LightCullingContext* context = CreateLightCullingContext(*cull, cull->cullingParameters, view.input);
    context->localLightShadows = localShadows;
    dynamic_array<Light*> directional(kMemTempAlloc);
    GatherLightsForCulling(directional, *context);
    // The gathering fills the directional list and sets the context's count of the other lights;
    // the total sizes the block and the index map.
    const size_t total = directional.size() + size_t(context->lightCount);
    block.lights.reserve(total);
    cull->lightIndexMap.resize_uninitialized(total);
    // Starts as the identity mapping.
    for (size_t i = 0; i < total; ++i)
        cull->lightIndexMap[i] = int32_t(i);
    AddDirectionalLights(directional, block);
    SetupLightCullingView(view.input, *context);
    InvokeAdditionalLightCallbacks(*context, *cull);
    JobFence culled, built;
    ScheduleLightCullingJobs(culled, JobFence(), *context);
    ScheduleVisibleLightsJob(built, culled, context, localShadows);
    // The visible-lights job depends on the culling fence, so waiting for it covers both stages.
    SyncJobFence(built);
    return block;
}

const ActiveLight* FindRecord(const ActiveLights& block, const Light* light)
{
    for (const ActiveLight& record : block.lights)
    {
        // Records refer to the shared light data and not to the Light, so the match is by that
        // data's address. Two lights with equal settings stay distinct.
        if (record.light == &light->GetLightData())
            return &record;
    }
    return nullptr;
}
}

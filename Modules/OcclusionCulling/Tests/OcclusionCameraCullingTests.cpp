// A camera's cull through the occlusion wiring, on the baked two rooms and a door: the camera in
// room A looks at the door, the cube in room B is static, a second box in B is dynamic. What the
// query saw also decides the cull's culling-group spheres, visible lights and sun shadow casters.
#include <gtest/gtest.h>
#include <algorithm>
#include <vector>
#include "Modules/OcclusionCulling/OcclusionCullingBackEnd.h"
#include "Modules/OcclusionCulling/OcclusionCullingData.h"
#include "Modules/OcclusionCulling/OcclusionCullingSettings.h"
#include "Modules/OcclusionCulling/OcclusionPortal.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/CulledRendererDispatch.h"
#include "Runtime/Camera/Culling/CullingGroup.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Scene/Scene.h"
#include "Runtime/Scene/SceneManager.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Testing/Graphics/CameraTestSupport.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Graphics/LightTestSupport.h"
#include "Runtime/Testing/Occlusion/BakedSceneData.h"
#include "Runtime/Threads/ThreadId.h"

namespace
{
using rendertest::TestBoxRenderer;

// Culls one test camera against a baked two-room scene and checks which renderers, spheres, lights
// and shadow casters survive. SetUp publishes the back end, marks the scene's occlusion data as
// changed and leaves the binding to the first cull. The tests then change one thing at a time, the
// portal, the camera's position or its occlusion switch, and cull again. Culled and CullAndWait
// both store in usedOcclusion whether the query served that cull, which separates an occlusion
// result from a plain frustum result.
class OcclusionCameraCullingTest : public lighttest::LightTest
{
protected:
    void SetUp() override
    {
        LightTest::SetUp();
        SetMainThreadId();
        // workers is read here, so a derived fixture has to set it in its constructor; a later
        // change has no effect.
        CreateJobSystem(int32_t(workers));
        InstallCulledRendererDispatch();
        SetOcclusionCullingInterface(&backEnd);
        CreateSceneManager();

        cube = AddBox("Cube", Vector3f(5, 1, 0), Vector3f(1, 1, 1));
        box = AddBox("DynamicBox", Vector3f(7, 1, 2), Vector3f(0.5f, 0.5f, 0.5f));
        GameObject* door = CreateGameObjectWithHideFlags("Door", true, 0, "OcclusionPortal", nullptr);
        objects.push_back(door);
        portal = door->QueryComponent<OcclusionPortal>();

        const pvstest::BakedSceneData baked = pvstest::MakeActiveSceneData(pvstest::TwoRoomsAndADoor(), 1, 1);
        data = baked.data;
        settings = baked.settings;
        // A failure here leaves SetUp early and GoogleTest skips the test body, but TearDown still
        // runs.
        ASSERT_NE(settings, nullptr);
        // Only the cube is listed, which makes it the one static node; the box is left out and so
        // stays dynamic.
        settings->m_StaticRenderers = {PPtr<Renderer>(cube)};
        settings->m_Portals = {PPtr<OcclusionPortal>(portal)};
        // This only marks the data as changed. Nothing is bound until a camera culls.
        GetRendererScene().FlagOcclusionDataChanged();

        // In room A, looking along +x at the door.
        camera = NewCamera();
        camera->SetFov(60.0f);
        camera->SetAspect(1.0f);
        camera->SetFar(100.0f);
        Transform* transform = camera->GetGameObject().QueryTransform();
        // The quaternion is a turn of 90 degrees about y (sin 45 = cos 45 = 0.7071), which takes
        // the forward axis +z to +x.
        transform->SetPositionAndRotation(Vector3f(-5, 1.5f, 0), Quaternionf(0, 0.70710678f, 0, 0.70710678f));
    }
    void TearDown() override
    {
        // Each group is deleted with the label it was allocated with, kMemCulling.
        for (CullingGroup* group : groups)
            TOVAN_DELETE(group, kMemCulling);
        CullingGroupList::Release();
        if (quality != nullptr)
        {
            // The slot is emptied before the object is destroyed, so the context never holds a
            // dangling pointer.
            SetManagerInContext(kQualitySettingsSlot, nullptr);
            DestroySingleObject(quality);
        }
        for (Renderer* r : extraBoxes)
            rendertest::DestroyRendererObject(r);
        SceneManager& manager = GetSceneManager();
        for (size_t i = 0; i < manager.GetSceneCount(); ++i)
            manager.GetSceneAt(i)->DestroySettingsObjects();
        for (Renderer* r : {static_cast<Renderer*>(cube), static_cast<Renderer*>(box)})
            rendertest::DestroyRendererObject(r);
        GetRendererScene().UnbindOcclusionData();
        GetRendererScene().Clear();
        DestroySceneManager();
        // Empties every manager slot from the occlusion settings to the end of the table, so the
        // next test starts without pointers left by this one.
        for (int32_t slot = kOcclusionCullingSettingsSlot; slot < kManagerCount; ++slot)
            SetManagerInContext(slot, nullptr);
        DestroySingleObject(data);
        // The interface points at the backEnd member, which dies with the fixture, so the global
        // pointer has to be dropped first.
        SetOcclusionCullingInterface(nullptr);
        StopJobSystem();
        DestroyJobSystem();
        LightTest::TearDown();
    }

    // The box is placed by its local bounds and not by its transform, so center is a world
    // position only while the game object stays at the origin.
    TestBoxRenderer* AddBox(const char* name, const Vector3f& center, const Vector3f& extent)
    {
        TestBoxRenderer* r = rendertest::NewRendererObject<TestBoxRenderer>(name);
        r->SetLocalBounds(AABB(center, extent));
        r->GetGameObject().Activate();
        return r;
    }

    // The renderers the camera's cull keeps, static and dynamic.
    std::vector<Renderer*> Culled()
    {
        CullResults* results = CreateCullResults();
        CullCamera(*camera, *results, 0);
        std::vector<Renderer*> kept;
        RendererScene& scene = GetRendererScene();
        // The visible lists hold indices, not renderers. Static indices refer to GetNodes and
        // dynamic ones to GetDynamicNodes, so the two lists must not be resolved against the same
        // array.
        const VisibleIndexList& statics = results->sceneCulling.visible[kCullSourceStatic];
        for (int32_t i = 0; i < statics.size; ++i)
            kept.push_back(static_cast<Renderer*>(scene.GetNodes()[statics.indices[i]].renderer));
        const VisibleIndexList& dynamics = results->sceneCulling.visible[kCullSourceDynamic];
        for (int32_t i = 0; i < dynamics.size; ++i)
            kept.push_back(static_cast<Renderer*>(scene.GetDynamicNodes()[dynamics.indices[i]].renderer));
        // Read before the results are destroyed. The collected pointers outlive them, since the
        // renderers belong to the scene.
        usedOcclusion = results->useOcclusionCulling;
        DestroyCullResults(results);
        return kept;
    }

    // A cull of the camera, waited for; the caller destroys it.
    CullResults* CullAndWait()
    {
        CullResults* results = CreateCullResults();
        CullCamera(*camera, *results, 0);
        // Culling-group states, visible lights and shadow casters are read only after this wait.
        // Culled needs just the scene lists and does without it.
        results->SyncFences();
        usedOcclusion = results->useOcclusionCulling;
        return results;
    }

    // Position, type and range are set first and the object is activated last, so the light does
    // not become active half configured.
    Light* NewPointLight(const Vector3f& position, float range)
    {
        Light* light = NewLight(false);
        light->GetGameObject().QueryTransform()->SetPosition(position);
        light->SetType(kLightPoint);
        light->SetRange(range);
        light->GetGameObject().Activate();
        return light;
    }

    uint32_t workers = 2;
    // Owned by the fixture: a test pushes its group here and TearDown deletes it, even when an
    // ASSERT ends the test early.
    std::vector<CullingGroup*> groups;
    std::vector<Renderer*> extraBoxes;
    // Stays null except in the sun test, which needs quality settings with shadows on; TearDown
    // checks for that.
    QualitySettings* quality = nullptr;
    OcclusionCullingBackEnd backEnd;
    OcclusionCullingData* data = nullptr;
    OcclusionCullingSettings* settings = nullptr;
    TestBoxRenderer* cube = nullptr;
    TestBoxRenderer* box = nullptr;
    OcclusionPortal* portal = nullptr;
    Camera* camera = nullptr;
    // Overwritten by each cull, so it has to be checked before the next one runs.
    bool usedOcclusion = false;
};

bool Has(const std::vector<Renderer*>& list, Renderer* r) { return std::find(list.begin(), list.end(), r) != list.end(); }
} // namespace

TEST_F(OcclusionCameraCullingTest, TheDoorDecidesWhatTheCameraSeesInTheOtherRoom)
{
    std::vector<Renderer*> open = Culled();
    ASSERT_TRUE(usedOcclusion);
    ASSERT_EQ(GetRendererScene().GetStaticNodeCount(), 1u) << "the first cull bound the data";
    EXPECT_TRUE(Has(open, cube));
    EXPECT_TRUE(Has(open, box));

    // The portal's state is picked up by the next cull; the occlusion data is not flagged or bound
    // again.
    portal->SetOpen(false);
    std::vector<Renderer*> closed = Culled();
    EXPECT_TRUE(usedOcclusion);
    EXPECT_FALSE(Has(closed, cube)) << "the static cube is behind the closed door";
    EXPECT_FALSE(Has(closed, box)) << "the dynamic box follows the same rule";

    // Without occlusion the planes alone keep both.
    camera->SetOcclusionCulling(false);
    std::vector<Renderer*> planes = Culled();
    EXPECT_FALSE(usedOcclusion);
    EXPECT_TRUE(Has(planes, cube));
    EXPECT_TRUE(Has(planes, box));
    // Switched back on so that the false usedOcclusion below can come only from the camera's
    // position.
    camera->SetOcclusionCulling(true);

    // A camera outside every cell cannot be served: it culls by its planes.
    camera->GetGameObject().QueryTransform()->SetPosition(Vector3f(-30, 1.5f, 0));
    std::vector<Renderer*> outside = Culled();
    EXPECT_FALSE(usedOcclusion);
    // The cube's centre is 35 units ahead, within the far distance of 100, and 0.5 below the view
    // axis, so the frustum still contains it.
    EXPECT_TRUE(Has(outside, cube));
}

// The portal stays set to closed throughout. The cube returns only because the door's game object
// is deactivated, so a door blocks only while it is both closed and active.
TEST_F(OcclusionCameraCullingTest, InactiveDoorsNeverBlockTheView)
{
    portal->SetOpen(false);
    EXPECT_FALSE(Has(Culled(), cube));
    portal->GetGameObject().Deactivate(kNormalDeactivate);
    EXPECT_TRUE(Has(Culled(), cube));
}

TEST_F(OcclusionCameraCullingTest, CullingGroupSpheresAreVisibleOnlyWhereTheQuerySeesThem)
{
    struct Case
    {
        const char* where;
        CullingGroupSphere sphere;
        bool visibleWhileOpen;
        bool visibleWhileClosed;
    };
    // The third sphere is 10 units ahead of the camera and 4 to the side. A square 60 degree view
    // is 10 * tan 30 = 5.8 wide to each side there, so the planes accept the sphere and only the
    // occlusion query can reject it.
    const Case cases[] = {
        {"room B, seen through the door", {5, 1, 0, 0.5f}, true, false},
        {"room A, in front of the camera", {-2, 1.5f, 0, 0.5f}, true, true},
        {"room B, in the frustum but beside the door", {5, 1, 4, 0.5f}, false, false},
    };
    std::vector<CullingGroupSphere> spheres;
    for (const Case& c : cases)
        spheres.push_back(c.sphere);
    CullingGroup* group = TOVAN_NEW(CullingGroup, kMemCulling)(nullptr);
    groups.push_back(group);
    group->SetTargetCamera(camera->GetInstanceID());
    group->SetBoundingSpheres(spheres.data(), uint32_t(spheres.size()), nullptr);

    for (bool open : {true, false})
    {
        portal->SetOpen(open);
        // The results are thrown away at once because the outcome is kept in the group's own
        // state.
        DestroyCullResults(CullAndWait());
        ASSERT_TRUE(usedOcclusion);
        for (uint32_t i = 0; i < spheres.size(); ++i)
        {
            // The state can carry other bits, so only the visible bit is compared.
            const bool visible = (group->GetState(i) & kCullingGroupVisibleBit) != 0;
            EXPECT_EQ(visible, open ? cases[i].visibleWhileOpen : cases[i].visibleWhileClosed)
                << cases[i].where << (open ? ", door open" : ", door closed");
        }
    }

    // Without occlusion the planes alone decide: every sphere lies in the frustum.
    camera->SetOcclusionCulling(false);
    DestroyCullResults(CullAndWait());
    for (uint32_t i = 0; i < spheres.size(); ++i)
        EXPECT_NE(group->GetState(i) & kCullingGroupVisibleBit, 0) << cases[i].where;
}

TEST_F(OcclusionCameraCullingTest, LightsWhoseVolumeIsHiddenAreLeftOutOfTheVisibleLights)
{
    Light* behindDoor = NewPointLight(Vector3f(5, 1.5f, 0), 1.0f);
    Light* inRoomA = NewPointLight(Vector3f(-2, 1.5f, 0), 1.0f);
    // Culls once and reports through its two arguments whether each light is among the visible
    // ones.
    auto visibleLights = [&](bool& behind, bool& here) {
        CullResults* results = CullAndWait();
        // Both flags are cleared on each call; otherwise a true from the open door would survive
        // into the closed case.
        behind = here = false;
        for (const ActiveLight& record : results->activeLights.lights)
        {
            // Records refer to a light's data and not to the Light, so the addresses of the data
            // are compared.
            behind |= record.light == &behindDoor->GetLightData();
            here |= record.light == &inRoomA->GetLightData();
        }
        DestroyCullResults(results);
    };
    bool behind = false, here = false;
    visibleLights(behind, here);
    ASSERT_TRUE(usedOcclusion);
    EXPECT_TRUE(behind) << "its volume is seen through the open door";
    EXPECT_TRUE(here);

    portal->SetOpen(false);
    visibleLights(behind, here);
    ASSERT_TRUE(usedOcclusion);
    EXPECT_FALSE(behind) << "its whole volume is behind the closed door";
    EXPECT_TRUE(here);

    camera->SetOcclusionCulling(false);
    visibleLights(behind, here);
    EXPECT_TRUE(behind) << "the planes alone keep it";
}

TEST_F(OcclusionCameraCullingTest, SunCastersWhoseShadowsFallOnNothingSeenAreDropped)
{
    quality = NewObject<QualitySettings>();
    quality->Reset();
    quality->SetShadows(2);
    SetManagerInContext(kQualitySettingsSlot, quality);
    // Room A's floor receives; a box above it casts onto it. The sun shines straight down.
    TestBoxRenderer* floor = AddBox("FloorA", Vector3f(-5, -0.05f, 0), Vector3f(4.9f, 0.05f, 4.9f));
    // The shadow lands 3 units ahead of the camera and 1.5 below it. The view reaches 3 * tan 30 =
    // 1.73 down at that distance, so the shadowed patch of floor is in sight.
    TestBoxRenderer* pillar = AddBox("PillarA", Vector3f(-2, 2.5f, 0.5f), Vector3f(0.3f, 0.3f, 0.3f));
    // Handing both boxes to the fixture lets TearDown destroy them if an ASSERT returns early.
    extraBoxes = {floor, pillar};
    Light* sun = NewLight(false);
    sun->SetType(kLightDirectional);
    sun->SetShadows(1);
    // A turn of 90 degrees about x takes the forward axis +z to -y, straight down.
    sun->GetGameObject().QueryTransform()->SetRotation(Quaternionf(0.70710678f, 0, 0, 0.70710678f));
    sun->GetGameObject().Activate();

    // Culls once and gathers the casters kept for the sun, static and dynamic.
    auto casters = [&]() {
        std::vector<Renderer*> kept;
        CullResults* results = CullAndWait();
        for (const ActiveLight& record : results->activeLights.lights)
        {
            // A negative index means the light has no caster list. It has to be skipped before the
            // cast to size_t below, which would turn -1 into a huge index.
            if (record.light != &sun->GetLightData() || record.shadowCasterIndex < 0)
                continue;
            const LightShadowCasters& entry = results->shadowCasters[size_t(record.shadowCasterIndex)];
            RendererScene& scene = GetRendererScene();
            // A reference into the results, so both lists are read before DestroyCullResults.
            const CullingOutput& lists = entry.casters;
            for (int32_t i = 0; i < lists.visible[kCullSourceStatic].size; ++i)
                kept.push_back(static_cast<Renderer*>(scene.GetNodes()[lists.visible[kCullSourceStatic].indices[i]].renderer));
            for (int32_t i = 0; i < lists.visible[kCullSourceDynamic].size; ++i)
                kept.push_back(static_cast<Renderer*>(scene.GetDynamicNodes()[lists.visible[kCullSourceDynamic].indices[i]].renderer));
        }
        DestroyCullResults(results);
        return kept;
    };
    const std::vector<Renderer*> open = casters();
    ASSERT_TRUE(usedOcclusion);
    EXPECT_TRUE(Has(open, cube)) << "the camera sees it through the door";
    EXPECT_TRUE(Has(open, pillar));

    portal->SetOpen(false);
    const std::vector<Renderer*> closed = casters();
    ASSERT_TRUE(usedOcclusion);
    EXPECT_FALSE(Has(closed, cube)) << "its shadow falls only in room B, which the camera does not see";
    EXPECT_FALSE(Has(closed, box));
    EXPECT_TRUE(Has(closed, pillar)) << "its shadow falls on the floor the camera sees";
    EXPECT_TRUE(Has(closed, floor));

    camera->SetOcclusionCulling(false);
    EXPECT_TRUE(Has(casters(), cube)) << "the caster planes alone keep it";
}

namespace
{
// Enough workers for the query to run in six slices that are merged afterwards.
class OcclusionCameraSlicedCullingTest : public OcclusionCameraCullingTest
{
protected:
    // Set in the constructor because SetUp, which creates the job system, runs after construction.
    OcclusionCameraSlicedCullingTest() { workers = 4; }
};
} // namespace

// Repeats the open and closed expectations of the two-worker fixture, so a merge that lost a
// visible object or added a hidden one would show up here.
TEST_F(OcclusionCameraSlicedCullingTest, SixSlicesKeepWhatOneKeeps)
{
    EXPECT_TRUE(Has(Culled(), cube));
    ASSERT_TRUE(usedOcclusion);
    portal->SetOpen(false);
    const std::vector<Renderer*> closed = Culled();
    EXPECT_FALSE(Has(closed, cube));
    EXPECT_FALSE(Has(closed, box));
}

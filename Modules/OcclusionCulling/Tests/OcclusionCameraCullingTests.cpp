// A camera's cull through the occlusion wiring, on the baked two rooms and a door: the camera in
// room A looks at the door, the cube in room B is static, a second box in B is dynamic.
#include <gtest/gtest.h>
#include <algorithm>
#include <vector>
#include "Modules/OcclusionCulling/OcclusionCullingBackEnd.h"
#include "Modules/OcclusionCulling/OcclusionCullingData.h"
#include "Modules/OcclusionCulling/OcclusionCullingSettings.h"
#include "Modules/OcclusionCulling/OcclusionPortal.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/CulledRendererDispatch.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Scene/Scene.h"
#include "Runtime/Scene/SceneManager.h"
#include "Runtime/Testing/Graphics/CameraTestSupport.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Occlusion/BakedSceneData.h"
#include "Runtime/Threads/ThreadId.h"

namespace
{
using rendertest::TestBoxRenderer;

class OcclusionCameraCullingTest : public cameratest::CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        SetMainThreadId();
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
        ASSERT_NE(settings, nullptr);
        settings->m_StaticRenderers = {PPtr<Renderer>(cube)};
        settings->m_Portals = {PPtr<OcclusionPortal>(portal)};
        GetRendererScene().FlagOcclusionDataChanged();

        // In room A, looking along +x at the door.
        camera = NewCamera();
        camera->SetFov(60.0f);
        camera->SetAspect(1.0f);
        camera->SetFar(100.0f);
        Transform* transform = camera->GetGameObject().QueryTransform();
        transform->SetPositionAndRotation(Vector3f(-5, 1.5f, 0), Quaternionf(0, 0.70710678f, 0, 0.70710678f));
    }
    void TearDown() override
    {
        SceneManager& manager = GetSceneManager();
        for (size_t i = 0; i < manager.GetSceneCount(); ++i)
            manager.GetSceneAt(i)->DestroySettingsObjects();
        for (Renderer* r : {static_cast<Renderer*>(cube), static_cast<Renderer*>(box)})
            rendertest::DestroyRendererObject(r);
        GetRendererScene().UnbindOcclusionData();
        GetRendererScene().Clear();
        DestroySceneManager();
        for (int32_t slot = kOcclusionCullingSettingsSlot; slot < kManagerCount; ++slot)
            SetManagerInContext(slot, nullptr);
        DestroySingleObject(data);
        SetOcclusionCullingInterface(nullptr);
        StopJobSystem();
        DestroyJobSystem();
        CameraTest::TearDown();
    }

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
        const VisibleIndexList& statics = results->sceneCulling.visible[kCullSourceStatic];
        for (int32_t i = 0; i < statics.size; ++i)
            kept.push_back(static_cast<Renderer*>(scene.GetNodes()[statics.indices[i]].renderer));
        const VisibleIndexList& dynamics = results->sceneCulling.visible[kCullSourceDynamic];
        for (int32_t i = 0; i < dynamics.size; ++i)
            kept.push_back(static_cast<Renderer*>(scene.GetDynamicNodes()[dynamics.indices[i]].renderer));
        usedOcclusion = results->useOcclusionCulling;
        DestroyCullResults(results);
        return kept;
    }

    uint32_t workers = 2;
    OcclusionCullingBackEnd backEnd;
    OcclusionCullingData* data = nullptr;
    OcclusionCullingSettings* settings = nullptr;
    TestBoxRenderer* cube = nullptr;
    TestBoxRenderer* box = nullptr;
    OcclusionPortal* portal = nullptr;
    Camera* camera = nullptr;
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
    camera->SetOcclusionCulling(true);

    // A camera outside every cell cannot be served: it culls by its planes.
    camera->GetGameObject().QueryTransform()->SetPosition(Vector3f(-30, 1.5f, 0));
    std::vector<Renderer*> outside = Culled();
    EXPECT_FALSE(usedOcclusion);
    EXPECT_TRUE(Has(outside, cube));
}

TEST_F(OcclusionCameraCullingTest, InactiveDoorsNeverBlockTheView)
{
    portal->SetOpen(false);
    EXPECT_FALSE(Has(Culled(), cube));
    portal->GetGameObject().Deactivate(kNormalDeactivate);
    EXPECT_TRUE(Has(Culled(), cube));
}

namespace
{
// Enough workers for the query to run in six slices that are merged afterwards.
class OcclusionCameraSlicedCullingTest : public OcclusionCameraCullingTest
{
protected:
    OcclusionCameraSlicedCullingTest() { workers = 4; }
};
} // namespace

TEST_F(OcclusionCameraSlicedCullingTest, SixSlicesKeepWhatOneKeeps)
{
    EXPECT_TRUE(Has(Culled(), cube));
    ASSERT_TRUE(usedOcclusion);
    portal->SetOpen(false);
    const std::vector<Renderer*> closed = Culled();
    EXPECT_FALSE(Has(closed, cube));
    EXPECT_FALSE(Has(closed, box));
}

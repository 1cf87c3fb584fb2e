// Lens-flare occlusion through the physics module's raycast interface: box colliders between the
// camera and a source hide it unless their layer is in the source's ignore layers, a directional
// source is hidden by a collider along its ray, and automatic transform sync is paused during the
// rays and restored after.
#include "Modules/Physics/Tests/PhysicsWorldFixture.h"

#include <algorithm>
#include "Modules/Physics/PhysicsManager.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/HalosAndFlares/FlareManager.h"
#include "Runtime/Camera/HalosAndFlares/LensFlare.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Settings/ScreenManager.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace physicstests
{
namespace
{
class SquareScreen : public ScreenManager
{
public:
    int GetWidth() const override { return 400; }
    int GetHeight() const override { return 400; }
};
ScreenManager* CreateSquareScreen() { return new SquareScreen(); }
void DestroySquareScreen(ScreenManager* screen) { delete screen; }

class FlareOcclusion : public PhysicsWorld
{
protected:
    void SetUp() override
    {
        PhysicsWorld::SetUp();
        CreateGraphicsCapsInstance();
        SetScreenManagerFactory({&CreateSquareScreen, &DestroySquareScreen});
        ASSERT_TRUE(CreateScreenManager());
        RenderManager::Create();
        FlareManager::Destroy();
        GameObject& cameraObject = Make("Camera", Vector3f(0, 0, 0), {Camera::GetTypeStatic(), FlareLayer::GetTypeStatic()});
        camera = Get<Camera>(cameraObject);
        GetRenderManager().SetCurrentCameraOnly(camera);
    }
    void TearDown() override
    {
        GetRenderManager().SetCurrentCameraOnly(nullptr);
        PhysicsWorld::TearDown();
        FlareManager::Destroy();
        ReleaseScreenManager();
        SetScreenManagerFactory({});
    }
    LensFlare& Source(const Vector3f& at)
    {
        return *Get<LensFlare>(Make("Source", at, {LensFlare::GetTypeStatic()}));
    }
    GameObject& Wall(const Vector3f& at, int32_t layer)
    {
        GameObject& wall = Make("Wall", at, {BoxCollider::GetTypeStatic()});
        wall.SetLayer(layer);
        Get<BoxCollider>(wall)->SetSize(Vector3f(4, 4, 0.5f));
        return wall;
    }
    void Discard(GameObject& go)
    {
        created.erase(std::find(created.begin(), created.end(), &go));
        DestroyObjectChecked(&go);
    }
    float Fade(const LensFlare& source) { return FlareManager::Get().GetFade(camera->GetInstanceID(), source.GetHandle()); }

    Camera* camera = nullptr;
};
} // namespace

TEST_F(FlareOcclusion, CollidersHideSourcesUnlessTheirLayerIsIgnored)
{
    struct Case
    {
        int32_t wallLayer;
        bool directional;
        float expectedFade;
    } cases[] = {
        {-1, false, 0.3f},
        {0, false, 0.0f},
        {1, false, 0.3f},
        {0, true, 0.0f},
        {-1, true, 0.3f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "wall layer " << c.wallLayer << (c.directional ? ", directional" : ""));
        GameObject* wall = c.wallLayer >= 0 ? &Wall(Vector3f(0, 0, 10), c.wallLayer) : nullptr;
        // A point source beyond the wall; a directional one shines along -z, so it lies along +z.
        LensFlare& source = Source(Vector3f(0, 0, 20));
        source.SetDirectional(c.directional);
        if (c.directional)
            TransformOf(source.GetGameObject()).SetRotation(Quaternionf(0, 1, 0, 0));
        GetPhysicsManagerPtr()->SetAutoSyncTransforms(true);
        FlareManager::Get().UpdateVisibility(0.1f);
        EXPECT_NEAR(Fade(source), c.expectedFade, 1e-5f);
        EXPECT_TRUE(GetPhysicsManagerPtr()->GetAutoSyncTransforms()) << "restored after the rays";
        Discard(source.GetGameObject());
        if (wall != nullptr)
            Discard(*wall);
    }
}
} // namespace physicstests

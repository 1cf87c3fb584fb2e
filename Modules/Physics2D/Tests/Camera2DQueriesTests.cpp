// The camera's 2D ray and lens-flare occlusion through the 2D module's interface, against real
// 2D colliders.
#include "Modules/Physics2D/Tests/Physics2DWorldFixture.h"

#include <algorithm>
#include <limits>
#include "Modules/Physics2D/BoxCollider2D.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/Component/CameraBindings.h"
#include "Runtime/Camera/HalosAndFlares/FlareManager.h"
#include "Runtime/Camera/HalosAndFlares/LensFlare.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Settings/ScreenManager.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace physics2dtests
{
namespace
{
const float kInf = std::numeric_limits<float>::infinity();

// Gives the camera a fixed 400 by 400 screen, independent of any real display. The two functions
// below create and delete it as a matching pair.
class SquareScreen : public ScreenManager
{
public:
    int GetWidth() const override { return 400; }
    int GetHeight() const override { return 400; }
};
ScreenManager* CreateSquareScreen() { return new SquareScreen(); }
void DestroySquareScreen(ScreenManager* screen) { delete screen; }

class Camera2DQueries : public Physics2DWorld
{
protected:
    void SetUp() override
    {
        Physics2DWorld::SetUp();
        // The occlusion rays then run on workers, as in the player.
        if (!JobSystemExists())
            CreateJobSystem(2);
        CreateGraphicsCapsInstance();
        // The factory has to be registered before the screen manager is created from it.
        SetScreenManagerFactory({&CreateSquareScreen, &DestroySquareScreen});
        ASSERT_TRUE(CreateScreenManager());
        RenderManager::Create();
        // Drops a flare manager left by an earlier test, so no old fade values carry over.
        FlareManager::Destroy();
        camera = Get<Camera>(Make("Camera", Vector3f(0, 0, 0), {Camera::GetTypeStatic(), FlareLayer::GetTypeStatic()}));
        GetRenderManager().SetCurrentCameraOnly(camera);
    }
    void TearDown() override
    {
        // Cleared before the base teardown, so the render manager does not keep a pointer to a
        // camera that is going away.
        GetRenderManager().SetCurrentCameraOnly(nullptr);
        Physics2DWorld::TearDown();
        FlareManager::Destroy();
        ReleaseScreenManager();
        // Reset only after the release, because the registered pair holds the function that
        // deletes the screen.
        SetScreenManagerFactory({});
    }
    float Fade(const LensFlare& source) { return FlareManager::Get().GetFade(camera->GetInstanceID(), source.GetHandle()); }
    Camera* camera = nullptr;
};
} // namespace

TEST_F(Camera2DQueries, CameraRayReturnsTheBodysGameObjectOnTheEventMasksLayers)
{
    GameObject& body = Make("Body", Vector3f(0, 0, 0), {Rigidbody2D::GetTypeStatic()});
    Get<Rigidbody2D>(body)->SetBodyType(kRigidbodyStatic);
    // The collider is on the child and the rigidbody on the parent, so the expected hit below is
    // the parent.
    GameObject& child = Make("Child", Vector3f(0.2f, 0, 0), {BoxCollider2D::GetTypeStatic()}, &TransformOf(body));
    child.SetLayer(5);
    const Vector3f origin(0.0f, 0.0f, 10.0f), down(0.0f, 0.0f, -1.0f);
    EXPECT_EQ(RaycastFromCamera2D(*manager, ~0u, ~0u, origin, down, kInf), &body);
    // Clears only bit 5, the child's layer, so the mask follows the collider's object and not the
    // body's.
    EXPECT_EQ(RaycastFromCamera2D(*manager, ~0u, ~(1u << 5), origin, down, kInf), nullptr);
    // From z = 10 this ray runs away from the box at z = 0, so even infinite length finds nothing.
    EXPECT_EQ(RaycastFromCamera2D(*manager, ~0u, ~0u, origin, Vector3f(0.0f, 0.0f, 1.0f), kInf), nullptr);
}

TEST_F(Camera2DQueries, AFlareBehindA2DBoxFadesOutAndBackInOnceTheBoxMovesAway)
{
    LensFlare& source = *Get<LensFlare>(Make("Source", Vector3f(0, 0, 20), {LensFlare::GetTypeStatic()}));
    GameObject& wall = Make("Wall", Vector3f(0, 0, 10), {BoxCollider2D::GetTypeStatic()});
    // The wall stands at z = 10, halfway between the camera at 0 and the flare at 20, and covers
    // the straight line between them.
    Get<BoxCollider2D>(wall)->SetSize(Vector2f(4.0f, 4.0f));
    FlareManager::Get().UpdateVisibility(0.1f);
    EXPECT_EQ(Fade(source), 0.0f);

    // The box now spans x from 8 to 12, clear of the line at x = 0.
    TransformOf(wall).SetPosition(Vector3f(10.0f, 0.0f, 10.0f));
    // Brings the moved transform into the 2D world before the next update casts its occlusion
    // rays.
    manager->SyncTransforms();
    // Fading in adds 0.3 per step of 0.1, so three steps reach 0.9 and the fourth is capped at 1.
    for (int i = 0; i < 4; ++i)
        FlareManager::Get().UpdateVisibility(0.1f);
    EXPECT_NEAR(Fade(source), 1.0f, 1e-5f);

    // Back in the way: it fades out at half the speed it fades in.
    TransformOf(wall).SetPosition(Vector3f(0.0f, 0.0f, 10.0f));
    manager->SyncTransforms();
    FlareManager::Get().UpdateVisibility(0.1f);
    // One step out takes off 0.15, half of the 0.3 gained by a step in: 1 - 0.15 = 0.85.
    EXPECT_NEAR(Fade(source), 0.85f, 1e-5f);
    TransformOf(wall).SetPosition(Vector3f(10.0f, 0.0f, 10.0f));
    manager->SyncTransforms();
    FlareManager::Get().UpdateVisibility(0.1f);
    // A single step is enough here, since 0.85 + 0.3 exceeds the cap of 1.
    EXPECT_NEAR(Fade(source), 1.0f, 1e-5f);
}
} // namespace physics2dtests

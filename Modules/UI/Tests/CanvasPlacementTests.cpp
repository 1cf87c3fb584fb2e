// Screen-space placement: overlay canvases cover their display, camera canvases their camera's
// view at the plane distance.
#include "Modules/UI/Tests/UITestScene.h"

#include <cmath>
#include "Modules/UI/CanvasPlacement.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Settings/ScreenManager.h"

namespace uitests
{
namespace
{
int s_PlacementScreenWidth = 1920;
int s_PlacementScreenHeight = 1080;

class PlacementScreen : public ScreenManager
{
public:
    int GetWidth() const override { return s_PlacementScreenWidth; }
    int GetHeight() const override { return s_PlacementScreenHeight; }
};

ScreenManager* CreatePlacementScreen() { return new PlacementScreen(); }
void DestroyPlacementScreen(ScreenManager* screen) { delete screen; }
int TwoDisplays() { return 2; }
bool SecondDisplaySize(int display, int* width, int* height)
{
    *width = display == 1 ? 640 : 0;
    *height = display == 1 ? 480 : 0;
    return display == 1;
}

class CanvasPlacement : public UIScene
{
protected:
    void SetUp() override
    {
        UIScene::SetUp();
        SetScreenManagerFactory({&CreatePlacementScreen, &DestroyPlacementScreen});
        ASSERT_TRUE(CreateScreenManager());
        SetScreenDisplayTable({&TwoDisplays, &SecondDisplaySize});
    }
    void TearDown() override
    {
        UIScene::TearDown();
        SetScreenDisplayTable({});
        ReleaseScreenManager();
        SetScreenManagerFactory({});
        s_PlacementScreenWidth = 1920;
        s_PlacementScreenHeight = 1080;
    }
    static RectTransform& RectOf(Canvas& canvas) { return *canvas.GetGameObject().QueryComponent<RectTransform>(); }
    Camera& MakeCamera(const Vector3f& position)
    {
        GameObject& go = MakeObject("Camera");
        go.QueryTransform()->SetPosition(position);
        return Add<Camera>(go);
    }
};

TEST_F(CanvasPlacement, AnOverlayCanvasCoversItsDisplayInScaledUnits)
{
    Canvas& canvas = MakeCanvas("Overlay");
    canvas.SetRenderMode(kRenderModeOverlay);
    canvas.SetScaleFactor(2.0f);
    RectTransform& rt = RectOf(canvas);
    EXPECT_EQ(rt.GetSizeDelta().x, 960.0f);
    EXPECT_EQ(rt.GetSizeDelta().y, 540.0f);
    const Vector3f position = rt.GetPosition();
    EXPECT_EQ(position.x, 960.0f);
    EXPECT_EQ(position.y, 540.0f);
    EXPECT_EQ(position.z, 0.0f);
    EXPECT_TRUE(rt.GetRotation() == Quaternionf::Identity());
    const Vector3f scale = rt.GetLocalScale();
    EXPECT_EQ(scale.x, 2.0f);
    EXPECT_EQ(scale.y, 2.0f);
    EXPECT_EQ(scale.z, 2.0f);
    EXPECT_EQ(rt.GetAnchorMin().x, 0.0f);
    EXPECT_EQ(rt.GetPivot().x, 0.5f);
}

TEST_F(CanvasPlacement, AnOverlayCanvasKeepsATinyZAndLosesALargeOne)
{
    Canvas& canvas = MakeCanvas("Overlay");
    canvas.SetRenderMode(kRenderModeOverlay);
    RectTransform& rt = RectOf(canvas);
    rt.SetPosition(Vector3f(960.0f, 540.0f, 0.00005f));
    canvas.DriveRectTransform(false);
    EXPECT_EQ(rt.GetPosition().z, 0.00005f);
    rt.SetPosition(Vector3f(960.0f, 540.0f, 0.5f));
    canvas.DriveRectTransform(false);
    EXPECT_EQ(rt.GetPosition().z, 0.0f);
}

TEST_F(CanvasPlacement, DisplaysTheTableDoesNotKnowTakeTheScreenSize)
{
    EXPECT_EQ(GetDisplaySize(1).x, 640.0f);
    EXPECT_EQ(GetDisplaySize(3).x, 1920.0f);
    EXPECT_EQ(GetDisplaySize(-1).y, 1080.0f);
    Canvas& canvas = MakeCanvas("Overlay");
    canvas.SetRenderMode(kRenderModeOverlay);
    canvas.SetTargetDisplay(3);
    canvas.DriveRectTransform(false);
    EXPECT_EQ(RectOf(canvas).GetSizeDelta().x, 1920.0f);
    canvas.SetTargetDisplay(1);
    canvas.DriveRectTransform(false);
    EXPECT_EQ(RectOf(canvas).GetSizeDelta().x, 640.0f);
}

TEST_F(CanvasPlacement, ACameraCanvasIsScaledToItsCamerasViewAtThePlaneDistance)
{
    s_PlacementScreenWidth = 1200;
    s_PlacementScreenHeight = 1000;
    ASSERT_TRUE(CreateScreenManager());
    struct Case
    {
        bool orthographic;
        float planeDistance;
        double unitsPerPixel;
    };
    const Case cases[] = {
        {false, 100.0f, 2.0 * 100.0 * std::tan(M_PI / 6.0) / 1000.0},
        {true, 100.0f, 2.0 * 5.0 / 1000.0},
    };
    for (const Case& c : cases)
    {
        Camera& camera = MakeCamera(Vector3f(1, 2, 3));
        camera.SetFov(60.0f);
        camera.SetOrthographic(c.orthographic);
        camera.SetOrthographicSize(5.0f);
        Canvas& canvas = MakeCanvas("CameraCanvas");
        canvas.SetRenderMode(kRenderModeCamera);
        canvas.SetWorldCamera(camera.GetInstanceID());
        canvas.SetPlaneDistance(c.planeDistance);
        canvas.SetScaleFactor(1.5f);
        canvas.DriveRectTransform(true);
        RectTransform& rt = RectOf(canvas);
        EXPECT_NEAR(rt.GetLocalScale().x, c.unitsPerPixel * 1.5, 1e-5) << c.orthographic;
        EXPECT_NEAR(rt.GetSizeDelta().y, 1000.0f / 1.5f, 1e-3f);
        // In front of the camera at the plane distance.
        EXPECT_NEAR(rt.GetPosition().z, 3.0f + c.planeDistance, 1e-3f);
        EXPECT_NEAR(rt.GetPosition().x, 1.0f, 1e-4f);
    }
}

TEST_F(CanvasPlacement, ACanvasHoldingItsOwnCameraIsNotMoved)
{
    Canvas& canvas = MakeCanvas("Holder");
    RectOf(canvas).SetPosition(Vector3f(5, 6, 7));
    GameObject& cameraObject = MakeObject("Camera", &canvas.GetGameObject());
    Camera& camera = Add<Camera>(cameraObject);
    canvas.SetWorldCamera(camera.GetInstanceID());
    canvas.SetRenderMode(kRenderModeCamera);
    ASSERT_EQ(canvas.GetRenderMode(), kRenderModeCamera);
    const Vector3f before = RectOf(canvas).GetPosition();
    uint32_t changes = 0;
    canvas.AlignWithCamera(changes);
    EXPECT_EQ(changes, 0u);
    EXPECT_EQ(RectOf(canvas).GetPosition().z, before.z);
    EXPECT_EQ(RectOf(canvas).GetPosition().z, 7.0f);
}
} // namespace
} // namespace uitests

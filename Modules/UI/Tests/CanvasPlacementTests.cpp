// Screen-space placement (overlay canvases cover their display, camera canvases their camera's
// view at the plane distance), pixel snapping and the screen-point test.
#include "Modules/UI/Tests/UITestScene.h"

#include <cmath>
#include "Modules/UI/CanvasPixelSnapping.h"
#include "Modules/UI/CanvasPlacement.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Settings/ScreenManager.h"

namespace uitests
{
namespace
{
// The screen size the tests run on, as plain variables because PlacementScreen reads them at each
// call: a test resizes the screen by assigning them, whichever PlacementScreen object is in use.
// TearDown puts 1920 x 1080 back, so a resize does not reach the next test.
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
// Knows display 1 alone, at 640 x 480. For another index it zeroes both outputs and returns false,
// and the callers are then expected to fall back to the screen size, as the test with displays 3
// and -1 checks.
bool SecondDisplaySize(int display, int* width, int* height)
{
    *width = display == 1 ? 640 : 0;
    *height = display == 1 ? 480 : 0;
    return display == 1;
}

class CanvasPlacement : public UIScene
{
protected:
    // The factory has to be installed before CreateScreenManager, which builds the PlacementScreen
    // through it. A failed ASSERT_TRUE returns from SetUp, so the display table is then not
    // installed.
    void SetUp() override
    {
        UIScene::SetUp();
        SetScreenManagerFactory({&CreatePlacementScreen, &DestroyPlacementScreen});
        ASSERT_TRUE(CreateScreenManager());
        SetScreenDisplayTable({&TwoDisplays, &SecondDisplaySize});
    }
    // The base scene is torn down while the screen and the display table are still in place. The
    // manager is released before the factory is emptied, because the factory holds the function
    // that deletes it.
    void TearDown() override
    {
        UIScene::TearDown();
        SetScreenDisplayTable({});
        ReleaseScreenManager();
        SetScreenManagerFactory({});
        s_PlacementScreenWidth = 1920;
        s_PlacementScreenHeight = 1080;
    }
    // Dereferences the query's result unchecked, so the canvas's object must already have a
    // RectTransform.
    static RectTransform& RectOf(Canvas& canvas) { return *canvas.GetGameObject().QueryComponent<RectTransform>(); }
    Camera& MakeCamera(const Vector3f& position)
    {
        GameObject& go = MakeObject("Camera");
        go.QueryTransform()->SetPosition(position);
        return Add<Camera>(go);
    }
};

// Expects the setters to place the rect by themselves, as DriveRectTransform is not called here.
// At scale factor 2 the size is 1920 / 2 by 1080 / 2 = 960 x 540 units, and the local scale of 2
// brings it back to the full screen. With the pivot at 0.5 the position is the screen's centre,
// again (960, 540).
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

// x and y are already at the screen's centre, so z is the one coordinate that can change. Driving
// the rect leaves 0.00005 exactly as it was and resets 0.5 to 0, so the tolerance lies somewhere
// between the two.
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

// Displays 3 and -1 lie outside the table and take the screen's 1920 x 1080, while display 1 takes
// its own 640 width. The canvas follows the same lookup when it is driven after its target display
// changes.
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
        // World height of the camera's view at the plane distance, divided by the 1000 pixels of
        // screen height. Perspective with a 60 degree field of view: 2 * 100 * tan(30 degrees) /
        // 1000 = about 0.1155. Orthographic with half height 5: 10 / 1000 = 0.01, whatever the
        // plane distance.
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
        // The scale factor multiplies the size of a pixel, giving about 0.1732 in perspective and
        // 0.015 in orthographic, and divides the size delta: 1000 / 1.5 = 666.67 units high. The
        // product of the two still spans the camera's view.
        EXPECT_NEAR(rt.GetLocalScale().x, c.unitsPerPixel * 1.5, 1e-5) << c.orthographic;
        EXPECT_NEAR(rt.GetSizeDelta().y, 1000.0f / 1.5f, 1e-3f);
        // In front of the camera at the plane distance.
        EXPECT_NEAR(rt.GetPosition().z, 3.0f + c.planeDistance, 1e-3f);
        EXPECT_NEAR(rt.GetPosition().x, 1.0f, 1e-4f);
    }
}

// The camera is a child of the canvas, so moving the canvas in front of it would carry the camera
// along and the two could not settle. AlignWithCamera must therefore leave the position alone and
// report no change bits.
TEST_F(CanvasPlacement, ACanvasHoldingItsOwnCameraIsNotMoved)
{
    Canvas& canvas = MakeCanvas("Holder");
    RectOf(canvas).SetPosition(Vector3f(5, 6, 7));
    GameObject& cameraObject = MakeObject("Camera", &canvas.GetGameObject());
    Camera& camera = Add<Camera>(cameraObject);
    canvas.SetWorldCamera(camera.GetInstanceID());
    canvas.SetRenderMode(kRenderModeCamera);
    // Without this check the test could pass for the wrong reason, with the canvas in a mode that
    // is not aligned to a camera at all.
    ASSERT_EQ(canvas.GetRenderMode(), kRenderModeCamera);
    const Vector3f before = RectOf(canvas).GetPosition();
    uint32_t changes = 0;
    canvas.AlignWithCamera(changes);
    EXPECT_EQ(changes, 0u);
    EXPECT_EQ(RectOf(canvas).GetPosition().z, before.z);
    // The comparison with the earlier position covers AlignWithCamera alone; the literal 7 also
    // covers the switch to camera mode before it.
    EXPECT_EQ(RectOf(canvas).GetPosition().z, 7.0f);
}
} // namespace
} // namespace uitests

namespace uitests
{
namespace
{
class CanvasPixels : public CanvasPlacement
{
protected:
    // An overlay canvas of the 1920 x 1080 screen and a child element of 100 x 50 at its centre.
    RectTransform& MakeElement(Canvas& canvas)
    {
        canvas.SetRenderMode(kRenderModeOverlay);
        GameObject& element = MakeObject("Element", &canvas.GetGameObject());
        RectTransform& rt = *element.QueryComponent<RectTransform>();
        rt.SetSizeDelta(Vector2f(100.0f, 50.0f));
        return rt;
    }
};

// At scale factor 2 a pixel is half a unit, so a point is doubled, rounded and halved: 10.3 gives
// 20.6, 21, 10.5; 10.2 gives 20.4, 20, 10.0; -0.3 gives -0.6, -1, -0.5. The element sits at (960,
// 540), a whole pixel, so its own position adds no offset.
TEST_F(CanvasPixels, PointsSnapToHalfUnitsAtScaleFactorTwo)
{
    Canvas& canvas = MakeCanvas("Canvas");
    RectTransform& element = MakeElement(canvas);
    canvas.SetScaleFactor(2.0f);
    canvas.SetPixelPerfect(true);
    struct Case
    {
        float x, snapped;
    };
    for (const Case& c : {Case{10.3f, 10.5f}, Case{10.2f, 10.0f}, Case{-0.3f, -0.5f}})
        EXPECT_NEAR(PixelAdjustPoint(Vector2f(c.x, 0.0f), &element, &canvas).x, c.snapped, 1e-4f) << c.x;
    // The rect's left and right edges, -50 and 50 units, are 100 pixels either side of the centre
    // and already on whole pixels, so snapping must not change them.
    const Rectf snapped = PixelAdjustRect(&element, &canvas);
    EXPECT_NEAR(snapped.x, -50.0f, 1e-4f);
    EXPECT_NEAR(snapped.width, 100.0f, 1e-4f);

    // Unchanged when the canvas is not pixel perfect, and on a world canvas.
    canvas.SetPixelPerfect(false);
    // Compared exactly rather than with a tolerance, because the point has to come back untouched,
    // not rounded and converted back.
    EXPECT_EQ(PixelAdjustPoint(Vector2f(10.3f, 0.0f), &element, &canvas).x, 10.3f);
    canvas.SetPixelPerfect(true);
    canvas.SetRenderMode(kRenderModeWorld);
    EXPECT_EQ(PixelAdjustPoint(Vector2f(10.3f, 0.0f), &element, &canvas).x, 10.3f);
    // A null rect transform is a permitted argument and yields a rect of zero width.
    EXPECT_EQ(PixelAdjustRect(nullptr, &canvas).width, 0.0f);
}

// The bounds are inclusive at both ends: 960 - 50 = 910 and the corner (1010, 565) count as
// inside, while 909 and 566 are out by a pixel. No camera is passed, so the points are compared
// with the overlay's screen coordinates. A null rect contains no point.
TEST_F(CanvasPixels, AScreenPointOnTheEdgeIsInsideAndOnePixelOutIsNot)
{
    Canvas& canvas = MakeCanvas("Canvas");
    RectTransform& element = MakeElement(canvas);
    // The element spans x 910..1010 and y 515..565 on the screen.
    struct Case
    {
        Vector2f point;
        bool inside;
    };
    const Case cases[] = {
        {Vector2f(960, 540), true}, {Vector2f(910, 540), true}, {Vector2f(1010, 565), true},
        {Vector2f(909, 540), false}, {Vector2f(960, 566), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RectangleContainsScreenPoint(c.point, &element, nullptr), c.inside) << c.point.x << ", " << c.point.y;
    EXPECT_FALSE(RectangleContainsScreenPoint(Vector2f(960, 540), nullptr, nullptr));
}

TEST_F(CanvasPixels, ACameraLookingAlongTheRectsPlaneMissesIt)
{
    GameObject& quadObject = MakeObject("Quad");
    RectTransform& rt = *quadObject.QueryComponent<RectTransform>();
    rt.SetSizeDelta(Vector2f(10.0f, 10.0f));
    rt.SetPosition(Vector3f(0, 0, 10));
    Camera& camera = MakeCamera(Vector3f(0, 0, 0));
    // The middle pixel looks straight down z from the origin and meets the rect's centre at (0, 0,
    // 10), well within its 10 x 10 units. The first check thus proves the setup before the rect is
    // turned.
    const Vector2f centre(s_PlacementScreenWidth * 0.5f, s_PlacementScreenHeight * 0.5f);
    EXPECT_TRUE(RectangleContainsScreenPoint(centre, &rt, &camera));
    // Turned a quarter about y, the rect's plane holds the camera's view direction.
    rt.SetRotation(Quaternionf(0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f)));
    EXPECT_FALSE(RectangleContainsScreenPoint(centre, &rt, &camera));
}

// The nearest point is clamped to the segment. From (0, 1, 0) to the segment starting at x = 1 it
// is the start, one across and one up, hence the square root of 2; from (3, 1, 0) it is the end,
// at the same distance. A segment of zero length counts as a point: (0, 3, 4) is 5 away, where a
// division by the squared length would give NaN.
TEST_F(CanvasPixels, PointToSegmentDistance)
{
    EXPECT_FLOAT_EQ(PointToSegmentDistance(Vector3f(0, 1, 0), Vector3f(0, 0, 0), Vector3f(2, 0, 0)), 1.0f);
    EXPECT_FLOAT_EQ(PointToSegmentDistance(Vector3f(0, 1, 0), Vector3f(1, 0, 0), Vector3f(2, 0, 0)), std::sqrt(2.0f));
    EXPECT_FLOAT_EQ(PointToSegmentDistance(Vector3f(3, 1, 0), Vector3f(1, 0, 0), Vector3f(2, 0, 0)), std::sqrt(2.0f));
    EXPECT_FLOAT_EQ(PointToSegmentDistance(Vector3f(0, 3, 4), Vector3f(0, 0, 0), Vector3f(0, 0, 0)), 5.0f);
}
} // namespace
} // namespace uitests

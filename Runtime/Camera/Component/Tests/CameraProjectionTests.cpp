// The camera's geometry: pixel rectangles, aspect, projection near and far, the skybox
// projection, rendering-path fallbacks, rays, frustum corners and the rendering helpers.
#include <cmath>
#include <cstring>
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Camera/Component/RenderManagerCameras.h"
#include "Runtime/Camera/Component/RenderingHelpers.h"
#include "Runtime/Testing/Graphics/CameraTestSupport.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Math/MatrixUtility.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Shaders/GraphicsCaps.h"

using cameratest::CameraTest;
using cameratest::Near;

namespace
{
// Compares integers exactly, so a rectangle one pixel out fails.
bool SamePixels(const RectInt& r, int x, int y, int w, int h)
{
    return r.x == x && r.y == y && r.width == w && r.height == h;
}
}

TEST_F(CameraTest, ViewportIsClippedToTheScreen)
{
    Camera* camera = NewCamera();
    // The rectangle spans -400 to 400 on the 800 pixel wide screen, and the part left of 0 is cut
    // off. Aspect and pixel width then come from the remaining 400 x 600 pixels, not from the
    // requested 800.
    camera->SetNormalizedViewportRect(Rectf(-0.5f, 0, 1, 1));
    EXPECT_EQ(camera->GetScreenViewportRect(), Rectf(0, 0, 400, 600));
    EXPECT_FLOAT_EQ(camera->GetAspect(), 400.0f / 600.0f);
    EXPECT_EQ(camera->GetPixelWidth(), 400);
}

TEST_F(CameraTest, TargetTextureGivesTheTargetSizeAndAspect)
{
    Camera* camera = NewCamera();
    RenderTexture* texture = NewObject<RenderTexture>();
    texture->SetWidth(512);
    texture->SetHeight(256);
    camera->SetTargetTexture(texture);
    // The right half of a 512 x 256 target is 256 x 256 pixels starting at x = 256, which gives an
    // aspect of 1. Had the 800 x 600 screen still been used, the aspect would be 400 / 600.
    camera->SetNormalizedViewportRect(Rectf(0.5f, 0, 0.5f, 1));
    EXPECT_EQ(camera->GetScreenViewportRect(), Rectf(256, 0, 256, 256));
    EXPECT_FLOAT_EQ(camera->GetAspect(), 1.0f);
    // Listed off-screen while it has the texture, on-screen again without it.
    EXPECT_EQ(RenderManagerGetCameraCount(kOffscreenCameras), 1u);
    EXPECT_EQ(RenderManagerGetCameraCount(kOnscreenCameras), 0u);
    // The texture is detached before it is destroyed below, so the camera is not left pointing at
    // a dead object. The viewport is still half as wide as its target, so the aspect returns to
    // 400 / 600 on the screen.
    camera->SetTargetTexture(nullptr);
    EXPECT_EQ(RenderManagerGetCameraCount(kOffscreenCameras), 0u);
    EXPECT_EQ(RenderManagerGetCameraCount(kOnscreenCameras), 1u);
    EXPECT_FLOAT_EQ(camera->GetAspect(), 400.0f / 600.0f);
    DestroySingleObject(texture);
}

TEST_F(CameraTest, ExplicitAspectSurvivesViewportChangesUntilReset)
{
    Camera* camera = NewCamera();
    camera->SetAspect(2.5f);
    // Half the screen width would give 400 / 600 if the aspect were still worked out from the
    // viewport. An explicit aspect must ignore the change.
    camera->SetNormalizedViewportRect(Rectf(0, 0, 0.5f, 1));
    EXPECT_FLOAT_EQ(camera->GetAspect(), 2.5f);
    // Resetting does not bring back the aspect from before SetAspect. It is worked out from the
    // viewport as it is now, 400 x 600 pixels.
    camera->ResetAspect();
    EXPECT_FLOAT_EQ(camera->GetAspect(), 400.0f / 600.0f);
    // With a height of 0 there is no width to height ratio, so the implicit aspect must fall back
    // to 1 instead of dividing by zero.
    SetScreenSize(800, 0);
    camera->UpdateImplicitAspect();
    EXPECT_FLOAT_EQ(camera->GetAspect(), 1.0f);
}

TEST_F(CameraTest, PixelRectBecomesTheNormalizedRect)
{
    Camera* camera = NewCamera();
    // Each component is divided by the screen size on its axis: 200 / 800 and 150 / 600 give 0.25,
    // 400 / 800 and 300 / 600 give 0.5.
    camera->SetPixelRect(Rectf(200, 150, 400, 300));
    EXPECT_EQ(camera->GetNormalizedViewportRect(), Rectf(0.25f, 0.25f, 0.5f, 0.5f));
    // One zero dimension is enough to make the whole normalized rectangle zero. The y and height
    // values are dropped too, although the height of 600 could still divide them.
    SetScreenSize(0, 600);
    camera->SetPixelRect(Rectf(200, 150, 400, 300));
    EXPECT_EQ(camera->GetNormalizedViewportRect(), Rectf(0, 0, 0, 0));
}

TEST_F(CameraTest, ExplicitProjectionGivesItsOwnFarPlaneWhenSymmetric)
{
    Camera* camera = NewCamera();
    // The camera's own far distance differs from the 500 in both matrices below, so the result
    // shows which of the two sources was used.
    camera->SetFar(123.0f);
    Matrix4x4f symmetric;
    symmetric.SetPerspective(50.0f, 1.5f, 0.5f, 500.0f);
    camera->SetProjectionMatrix(symmetric);
    // The far distance is recovered from matrix entries, and the z scale there is about -1.002.
    // One float step in that entry moves the far plane by roughly 0.03, hence a much wider
    // tolerance than for the near plane.
    EXPECT_NEAR(camera->GetProjectionFar(), 500.0f, 0.05f);
    EXPECT_NEAR(camera->GetProjectionNear(), 0.5f, 1e-4f);
    Matrix4x4f offCentre;
    // Left is -0.2 and right is 0.4, so the frustum is not centred on the view axis. The matrix
    // also has its far plane at 500, but for such a projection the camera answers its own 123.
    offCentre.SetFrustum(-0.2f, 0.4f, -0.3f, 0.3f, 0.5f, 500.0f);
    camera->SetProjectionMatrix(offCentre);
    EXPECT_FLOAT_EQ(camera->GetProjectionFar(), 123.0f);
    camera->ResetProjectionMatrix();
    EXPECT_FLOAT_EQ(camera->GetProjectionFar(), 123.0f);
}

TEST_F(CameraTest, ObliqueProjectionKeepsTheImplicitSkyboxAndLeavesDeferred)
{
    // Path 3 is only kept while this capability is on. It is set first so that the later drops to
    // path 1 have other causes, until the test turns it off itself.
    GetGraphicsCaps().supportsDeferredShadingPath = true;
    Camera* camera = NewCamera();
    camera->SetRenderingPath(3);
    EXPECT_EQ(camera->CalculateRenderingPath(), 3);
    Matrix4x4f oblique;
    oblique.SetPerspective(60.0f, 1.0f, 0.3f, 1000.0f);
    // Row 2 produces clip space z, and an ordinary perspective matrix has 0 in this column. A
    // nonzero value makes depth depend on x, which tilts the near plane and makes the projection
    // oblique.
    oblique.Get(2, 0) = 0.1f;
    camera->SetProjectionMatrix(oblique);
    EXPECT_TRUE(camera->IsSkyboxProjectionImplicit());
    EXPECT_EQ(camera->CalculateRenderingPath(), 1);
    camera->ResetProjectionMatrix();
    // The explicit matrix is gone by now, so the orthographic mode alone must cause the fallback
    // from 3 to 1. It is switched off again before the capability is cleared, which keeps the
    // causes apart.
    camera->SetOrthographic(true);
    EXPECT_EQ(camera->CalculateRenderingPath(), 1);
    camera->SetOrthographic(false);
    GetGraphicsCaps().supportsDeferredShadingPath = false;
    EXPECT_EQ(camera->CalculateRenderingPath(), 1);
    // Path -1 defers the choice to the graphics settings. None are registered yet, so the answer
    // is 1; once they are, the active tier's 0 is returned.
    camera->SetRenderingPath(-1);
    EXPECT_EQ(camera->CalculateRenderingPath(), 1) << "forward before the graphics settings are loaded";
    GraphicsSettings* settings = NewObject<GraphicsSettings>();
    SetManagerInContext(kGraphicsSettingsSlot, settings);
    settings->GetActiveTierSettings().renderingPath = 0;
    EXPECT_EQ(camera->CalculateRenderingPath(), 0) << "the active tier's path";
    // The slot is emptied before the object is destroyed, so that later lookups cannot reach a
    // destroyed settings object.
    SetManagerInContext(kGraphicsSettingsSlot, nullptr);
    DestroySingleObject(settings);
}

TEST_F(CameraTest, OrthographicRaysAreParallelAndStartOnTheNearPlane)
{
    Camera* camera = NewCamera();
    camera->GetGameObject().QueryTransform()->SetPosition(Vector3f(1, 2, 3));
    camera->SetOrthographic(true);
    const Vector3f forward(0, 0, 1);
    // Centre, corner and near-edge pixels must all give the same direction. Only the origin may
    // differ, and its z stays at the camera's 3 plus the near distance of 0.3.
    for (const Vector2f& p : {Vector2f(0, 0), Vector2f(400, 300), Vector2f(799, 10)})
    {
        CameraRay ray = camera->ScreenPointToRay(p.x, p.y);
        EXPECT_TRUE(Near(ray.direction, forward)) << p.x;
        EXPECT_NEAR(ray.origin.z, 3.0f + 0.3f, 1e-3f) << p.x;
    }
    // Pixel (400, 300) is the middle of the 800 x 600 screen, so this ray starts on the camera's
    // axis and keeps its x and y.
    CameraRay centre = camera->ScreenPointToRay(400, 300);
    EXPECT_TRUE(Near(centre.origin, Vector3f(1, 2, 3.3f), 1e-3f));
}

TEST_F(CameraTest, PerspectiveRoundTripsBetweenWorldAndScreen)
{
    Camera* camera = NewCamera();
    camera->GetGameObject().QueryTransform()->SetPosition(Vector3f(0, 1, -10));
    const Vector3f world(2, 3, 5);
    // The z of a screen point is the distance along the view axis in world units, here 5 - (-10) =
    // 15. ScreenToWorldPoint needs that same depth to find its way back to the world point.
    const Vector3f screen = camera->WorldToScreenPoint(world);
    EXPECT_NEAR(screen.z, 15.0f, 1e-3f);
    EXPECT_TRUE(Near(camera->ScreenToWorldPoint(screen), world, 2e-3f));
    // A point in the camera's plane does not project.
    EXPECT_TRUE(Near(camera->WorldToScreenPoint(Vector3f(3, 1, -10)), Vector3f(0, 0, 0)));
    CameraRay ray = camera->ScreenPointToRay(400, 300);
    EXPECT_TRUE(Near(ray.direction, Vector3f(0, 0, 1)));
    // Viewport x is screen x divided by the 800 pixel width, while z stays the distance of 15 and
    // is not normalized.
    const Vector3f viewport = camera->WorldToViewportPoint(world);
    EXPECT_NEAR(viewport.x, screen.x / 800.0f, 1e-5f);
    EXPECT_NEAR(viewport.z, 15.0f, 1e-3f);
}

TEST_F(CameraTest, FrustumCornersLieAtTheGivenDepth)
{
    Camera* camera = NewCamera();
    Vector3f corners[4];
    // The corners are in camera space, so the camera's position plays no part. Their z is the
    // given depth with a positive sign.
    camera->CalculateFrustumCorners(Rectf(0, 0, 1, 1), 10.0f, kCameraEyeMono, corners);
    for (const Vector3f& c : corners)
        EXPECT_FLOAT_EQ(c.z, 10.0f);
    // Left-bottom first, then up, right-top, right-bottom.
    EXPECT_LT(corners[0].x, 0.0f);
    EXPECT_LT(corners[0].y, 0.0f);
    EXPECT_GT(corners[1].y, 0.0f);
    EXPECT_GT(corners[2].x, 0.0f);
    EXPECT_LT(corners[3].y, 0.0f);
    // Half of the 60 degree vertical field of view is 30 degrees, so at depth 10 the top edge is
    // at 10 * tan(30) = 5.77.
    EXPECT_NEAR(corners[2].y, 10.0f * std::tan(30.0f * 3.14159265f / 180.0f), 1e-3f);
}

// The camera keeps the last projection's inverse: after each change of projection (field of
// view, a script's matrix, a singular one, the implicit one back) its rays must have the bits of
// a camera that meets the same projection first.
TEST_F(CameraTest, ViewportRaysFollowEveryProjectionChange)
{
    using Change = void (*)(Camera&);
    // The order matters. The second empty step asks again with an unchanged projection, so a kept
    // inverse can be reused. The reset follows the all-zero matrix, so nothing from a failed
    // inversion may leak into the implicit projection.
    const Change changes[] = {
        [](Camera&) {},
        [](Camera&) {},
        [](Camera& c) { c.SetFov(90.0f); },
        [](Camera& c) {
            Matrix4x4f ortho;
            ortho.SetOrtho(-2, 2, -1, 1, 0.1f, 20);
            c.SetProjectionMatrix(ortho);
        },
        [](Camera& c) { c.SetProjectionMatrix(Matrix4x4f().SetZero()); },
        [](Camera& c) { c.ResetProjectionMatrix(); },
    };
    const int count = int(sizeof(changes) / sizeof(changes[0]));
    const Vector3f corners[4] = {Vector3f(0, 0, 0.5f), Vector3f(0, 1, 0.5f), Vector3f(1, 1, 0.5f), Vector3f(1, 0, 0.25f)};
    // This camera lives through all the steps and is asked for rays after each one, so it can
    // carry a kept inverse from one projection to the next.
    Camera* seen = NewCamera();
    for (int step = 0; step < count; ++step)
    {
        changes[step](*seen);
        Vector3f rays[4];
        seen->ViewportToCameraPoints(corners, 4, rays);
        // The reference camera replays the same changes without being asked for rays in between.
        // It therefore meets the current projection with no earlier ray request behind it.
        Camera* fresh = NewCamera();
        for (int k = 0; k <= step; ++k)
            changes[k](*fresh);
        Vector3f expected[4];
        fresh->ViewportToCameraPoints(corners, 4, expected);
        // Comparing bytes leaves no tolerance in which a slightly stale inverse could hide. It
        // also lets equal NaN bits match, which a float comparison would reject, and that matters
        // for the singular step.
        EXPECT_EQ(0, std::memcmp(expected, rays, sizeof(rays))) << "step " << step;
    }
}

// The camera keeps the last view's inverse: after each move or explicit view its camera-to-world
// matrix must be the general inverse of its view, to the bit.
TEST_F(CameraTest, CameraToWorldFollowsEveryViewChange)
{
    Camera* camera = NewCamera();
    Transform& transform = *camera->GetGameObject().QueryTransform();
    Matrix4x4f identity;
    identity.SetIdentity();
    using Change = void (*)(Camera&, Transform&, const Matrix4x4f&);
    // The moves are placed where the view follows the transform. After the explicit views, the
    // reset returns to the transform, still at (1, -2, 5) from the third step, and only then can
    // the last move have an effect.
    const Change changes[] = {
        [](Camera&, Transform&, const Matrix4x4f&) {},
        [](Camera&, Transform&, const Matrix4x4f&) {},
        [](Camera&, Transform& t, const Matrix4x4f&) { t.SetPosition(Vector3f(1, -2, 5)); },
        [](Camera& c, Transform&, const Matrix4x4f&) { c.SetWorldToCameraMatrix(cameratest::Translation(0, 3, -7)); },
        [](Camera& c, Transform&, const Matrix4x4f& i) { c.SetWorldToCameraMatrix(i); },
        [](Camera& c, Transform&, const Matrix4x4f&) { c.SetWorldToCameraMatrix(Matrix4x4f().SetZero()); },
        [](Camera& c, Transform&, const Matrix4x4f&) { c.ResetWorldToCameraMatrix(); },
        [](Camera&, Transform& t, const Matrix4x4f&) { t.SetPosition(Vector3f(0, 0, 0)); },
    };
    for (size_t step = 0; step < sizeof(changes) / sizeof(changes[0]); ++step)
    {
        changes[step](*camera, transform, identity);
        // The success flag is dropped because the all-zero view has no inverse. For that step the
        // camera must hand out the same matrix that InvertGeneral leaves after failing.
        Matrix4x4f expected;
        (void)camera->GetWorldToCameraMatrix().InvertGeneral(expected);
        Matrix4x4f cameraToWorld;
        camera->GetCameraToWorldMatrix(cameraToWorld);
        EXPECT_EQ(0, std::memcmp(expected.m_Data, cameraToWorld.m_Data, sizeof(expected.m_Data))) << "step " << step;
    }
}

TEST_F(CameraTest, FrustumPlanesUseTheCameraAxisForNearAndFar)
{
    Camera* camera = NewCamera();
    camera->GetGameObject().QueryTransform()->SetPosition(Vector3f(0, 0, 5));
    Plane planes[6];
    float baseFar = 0.0f;
    // The near plane uses the camera's own 0.3 and lies at z = 5 + 0.3. The far plane uses the 50
    // passed here, not the camera's far distance, and lies at z = 5 + 50.
    camera->CalculateFrustumPlanes(camera->GetWorldToClipMatrix(), planes, baseFar, false, 50.0f);
    EXPECT_TRUE(Near(planes[4].normal, Vector3f(0, 0, 1)));
    EXPECT_NEAR(planes[4].GetDistanceToPoint(Vector3f(0, 0, 5.3f)), 0.0f, 1e-4f);
    EXPECT_NEAR(planes[5].GetDistanceToPoint(Vector3f(0, 0, 55.0f)), 0.0f, 1e-4f);
    // The base equals the camera's position measured along its forward axis, so the far plane lies
    // at base + far distance: 5 + 50 = 55.
    EXPECT_NEAR(baseFar, 5.0f, 1e-4f);
}

TEST_F(CameraTest, SavedMatrixStateComesBackExactly)
{
    Camera* camera = NewCamera();
    CameraMatrixState saved;
    // The state is taken while both matrices are implicit. Restoring it must bring back that mode
    // as well as the values, undoing the two explicit matrices set below.
    camera->GetMatrixState(saved);
    camera->SetWorldToCameraMatrix(cameratest::Translation(1, 2, 3));
    Matrix4x4f projection;
    projection.SetOrtho(-1, 1, -1, 1, 0, 10);
    camera->SetProjectionMatrix(projection);
    camera->SetMatrixState(saved);
    EXPECT_TRUE(saved.implicitWorldToCamera && saved.implicitProjection);
    // Entry (3, 2) is -1 in a perspective matrix and 0 in an orthographic one, so it tells which
    // projection is active. Likewise (0, 3) of the view would be 1 if the explicit translation had
    // survived.
    EXPECT_NEAR(camera->GetProjectionMatrix().Get(3, 2), -1.0f, 1e-6f);
    EXPECT_NEAR(camera->GetWorldToCameraMatrix().Get(0, 3), 0.0f, 1e-6f);
}

TEST_F(CameraTest, LayerDistancesFallBackToTheFarPlane)
{
    Camera* camera = NewCamera();
    // The remaining 30 entries are zero-initialized. A distance of 0 means the layer has none of
    // its own, so layer 0 gets the far distance of 1000 while layer 1 keeps its 50.
    float distances[32] = {0, 50};
    camera->SetLayerCullDistances(distances);
    float out[32];
    camera->GetLayerFarCullDistances(0.0f, out);
    EXPECT_FLOAT_EQ(out[0], 1000.0f);
    EXPECT_FLOAT_EQ(out[1], 50.0f);
    // The first argument is a base added to the layer's distance: 2 + 50 = 52.
    camera->GetLayerFarCullDistances(2.0f, out);
    EXPECT_FLOAT_EQ(out[1], 52.0f);
}

TEST(RenderingHelpers, RectanglesRoundToPixels)
{
    // The edges are rounded, not the size. In x, 0.4 goes to 0 and 10.6 to 11, so the width is 11;
    // in y, 0.6 goes to 1 and 10.8 to 11, so the height is 10.
    EXPECT_TRUE(SamePixels(RectToPixelRect(Rectf(0.4f, 0.6f, 10.2f, 10.2f)), 0, 1, 11, 10));
    EXPECT_TRUE(SamePixels(RectToPixelRect(Rectf(-0.7f, 0, 2, 2)), -1, 0, 2, 2));
    // Halves round upwards: 0.5 becomes 1 and 1.5 becomes 2. The next case shows the same below
    // zero, where -0.5 becomes 0 and not -1, leaving an empty rectangle.
    EXPECT_TRUE(SamePixels(RectToPixelRect(Rectf(0.5f, 0.5f, 1, 1)), 1, 1, 1, 1));
    EXPECT_TRUE(SamePixels(RectToPixelRect(Rectf(-0.5f, -0.5f, 0.2f, 0.2f)), 0, 0, 0, 0));
    EXPECT_EQ(PixelRectToRectf(RectInt{1, 2, 3, 4}), Rectf(1, 2, 3, 4));
}

TEST(RenderingHelpers, IdentityPlanesAreTheUnitCube)
{
    Matrix4x4f identity;
    identity.SetIdentity();
    Plane planes[6];
    ExtractProjectionPlanes(identity, planes);
    // The order is left, right, bottom, top, near, far, and the normals point inwards. For the
    // left plane the signed distance is x + 1, which is positive inside the cube and 0 at x = -1.
    const Plane expected[6] = {Plane(1, 0, 0, 1), Plane(-1, 0, 0, 1), Plane(0, 1, 0, 1), Plane(0, -1, 0, 1), Plane(0, 0, 1, 1), Plane(0, 0, -1, 1)};
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_TRUE(Near(planes[i].normal, expected[i].normal)) << i;
        EXPECT_FLOAT_EQ(planes[i].distance, expected[i].distance) << i;
    }
    // The single-plane helper must agree with entry 4 of the full set.
    const Plane nearPlane = ExtractNearPlane(identity);
    EXPECT_TRUE(Near(nearPlane.normal, Vector3f(0, 0, 1)));
}

TEST(RenderingHelpers, VanishingFarPlaneIsZeroOnlyInTheRobustForm)
{
    Matrix4x4f m;
    m.SetIdentity();
    // The far plane is row 3 minus row 2. Making the rows equal leaves a plane of four zeros,
    // whose normal has no length to normalize by.
    for (int c = 0; c < 4; ++c)
        m.Get(2, c) = m.Get(3, c);
    Plane planes[6];
    ExtractProjectionPlanesRobustFar(m, planes);
    EXPECT_TRUE(Near(planes[5].normal, Vector3f(0, 0, 0)));
    EXPECT_FLOAT_EQ(planes[5].distance, 0.0f);
    ExtractProjectionPlanes(m, planes);
    // The plain form divides by that zero length, so the distance or the normal is no longer
    // finite. Callers that may meet such a matrix need the robust form, which returns a zero
    // plane.
    EXPECT_FALSE(std::isfinite(planes[5].distance) && std::isfinite(planes[5].normal.x));
}

TEST(RenderingHelpers, OrthographicUnprojectionMovesOnlyAlongTheView)
{
    Matrix4x4f cameraToWorld;
    cameraToWorld.SetIdentity();
    cameraToWorld.Get(2, 2) = -1.0f;   // the camera looks along +z: its +z axis points back
    Matrix4x4f projection, clipToWorld, view;
    projection.SetOrtho(-4, 4, -3, 3, 0.3f, 100);
    view.SetIdentity();
    view.Get(2, 2) = -1.0f;
    Matrix4x4f worldToClip;
    MultiplyMatrices4x4(projection, view, worldToClip);
    ASSERT_TRUE(worldToClip.InvertGeneral(clipToWorld));
    const RectInt viewport{0, 0, 800, 600};
    Vector3f a, b;
    // Both calls use the same pixel and differ only in depth. Under a perspective camera x and y
    // would grow tenfold from depth 5 to 50; here they must not move. The camera sits at the
    // origin looking along +z, so world z equals the depth.
    ASSERT_TRUE(CameraUnProject(Vector3f(100, 200, 5), cameraToWorld, clipToWorld, viewport, a));
    ASSERT_TRUE(CameraUnProject(Vector3f(100, 200, 50), cameraToWorld, clipToWorld, viewport, b));
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, 5.0f, 1e-3f);
    EXPECT_NEAR(b.z, 50.0f, 1e-3f);
}

TEST_F(CameraTest, DeviceMatricesComeBackAfterTheScope)
{
    Matrix4x4f projection;
    projection.SetPerspective(60, 1, 1, 10);
    device->SetProjectionMatrix(projection);
    device->SetViewMatrix(cameratest::Translation(0, 0, -3));
    {
        // The constructor stores the device's matrices and the destructor puts them back at the
        // closing brace. The inner block is there to end that lifetime before the checks below.
        DeviceMatricesState saved(*device);
        LoadPixelOrtho(*device, Rectf(0, 0, 800, 600), true);
        EXPECT_TRUE(device->GetViewMatrix().IsIdentity(0.0f));
    }
    // The pixel setup left an identity view, whose entry here is 0, so -3 can only come from the
    // restored translation.
    EXPECT_NEAR(device->GetViewMatrix().Get(2, 3), -3.0f, 1e-6f);
    EXPECT_TRUE(CompareApproximatelyMatrix(device->GetProjectionMatrix(), projection, 1e-6f));
}

// The planes of the last matrices are kept: after any change of projection or view, back and
// forth, the device's clip planes must have the bits of the planes worked out afresh.
TEST_F(CameraTest, FrustumPlanesFollowEveryChangeOfTheDeviceMatrices)
{
    Matrix4x4f perspective, ortho, identity;
    perspective.SetPerspective(60, 1.5f, 0.3f, 100);
    ortho.SetOrtho(0, 1, 0, 1, 0, 100);
    identity.SetIdentity();
    const Matrix4x4f view = cameratest::Translation(1, -2, -8);
    // The steps cover a repeat, a change of both matrices, a change of the view alone (fifth) and
    // of the projection alone (last). Planes kept under only one of the two matrices would be
    // stale in one of them.
    const struct
    {
        const Matrix4x4f* projection;
        const Matrix4x4f* view;
    } steps[] = {{&perspective, &view}, {&perspective, &view}, {&ortho, &identity}, {&perspective, &view}, {&perspective, &identity},
                 {&ortho, &view},       {&perspective, &view}};
    for (size_t i = 0; i < sizeof(steps) / sizeof(steps[0]); ++i)
    {
        device->SetProjectionMatrix(*steps[i].projection);
        device->SetViewMatrix(*steps[i].view);
        UpdateFrustumPlanes(*device);
        Matrix4x4f viewProjection;
        // The expected planes start from the device's form of the projection rather than the
        // matrix that was set. The two may differ, and the comparison below is to the bit.
        MultiplyMatrices4x4(device->GetDeviceProjectionMatrix(), device->GetViewMatrix(), viewProjection);
        Plane expected[6];
        ExtractProjectionPlanes(viewProjection, expected);
        for (int p = 0; p < 6; ++p)
        {
            // The six planes occupy consecutive vector slots in extraction order, each holding the
            // normal in xyz and the distance in w.
            const float* v = device->GetBuiltinParamValues().GetVector(kShaderVecCameraWorldClipPlanes0 + p);
            const float wanted[4] = {expected[p].normal.x, expected[p].normal.y, expected[p].normal.z, expected[p].distance};
            EXPECT_EQ(0, std::memcmp(wanted, v, sizeof(wanted))) << "step " << i << ", plane " << p;
        }
    }
}

TEST_F(CameraTest, FrustumPlanesReachTheDevicesClipPlanes)
{
    Matrix4x4f identity;
    identity.SetIdentity();
    device->SetProjectionMatrix(identity);
    device->SetViewMatrix(identity);
    // The flag is cleared after the matrices are set, so the final check proves that
    // UpdateFrustumPlanes itself marks the values as changed.
    device->GetBuiltinParamValues().changed = 0;
    UpdateFrustumPlanes(*device);
    const float* left = device->GetBuiltinParamValues().GetVector(kShaderVecCameraWorldClipPlanes0);
    // Slot 3 is the top plane. With identity matrices its inward normal is (0, -1, 0), so y is -1.
    const float* top = device->GetBuiltinParamValues().GetVector(kShaderVecCameraWorldClipPlanes0 + 3);
    EXPECT_FLOAT_EQ(left[0], 1.0f);
    EXPECT_FLOAT_EQ(left[3], 1.0f);
    EXPECT_FLOAT_EQ(top[1], -1.0f);
    EXPECT_EQ(device->GetBuiltinParamValues().changed, 1);
}

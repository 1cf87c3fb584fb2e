/*
 * Checks the script-facing matrix calls by setting known matrices on the fixture's device, making
 * a call and comparing what the device then reports. Push and pop are also checked through the
 * depth and log messages of three matrix stacks: view, world and projection. Those stacks and the
 * current camera outlive a single test, so the fixture resets them on both sides of it. Comparison
 * is by bytes, so an expected matrix must be built with the same arithmetic as the one under test.
 */
#include "Runtime/Camera/CameraRender/ScriptMatrixCalls.h"
#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/Component/RenderManagerCameras.h"
#include "Runtime/GfxDevice/Interface/MatrixStack.h"
#include "Runtime/Testing/Graphics/CameraTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Exact bytes, no tolerance: a rounding difference in the last bit, or 0.0 against -0.0, counts as
// a mismatch.
bool SameMatrix(const Matrix4x4f& a, const Matrix4x4f& b) { return memcmp(&a, &b, sizeof(a)) == 0; }

Matrix4x4f Ortho(float left, float right, float bottom, float top)
{
    // The depth range -1 to 100 is part of the expectation. The loads under test must use the same
    // pair, or the byte comparison fails even with matching edges.
    Matrix4x4f m;
    m.SetOrtho(left, right, bottom, top, -1.0f, 100.0f);
    return m;
}

class ScriptMatrixCallsTest : public cameratest::CameraTest
{
protected:
    void SetUp() override
    {
        cameratest::CameraTest::SetUp();
        // After a reset a stack has depth 1, the base that the push counts below rely on.
        for (MatrixStackKind kind : {kMatrixStackView, kMatrixStackWorld, kMatrixStackProjection})
            GetMatrixStack(kind).Reset();
        RenderManagerSetCurrentCamera(nullptr);
    }
    void TearDown() override
    {
        // Needed after the full-stack test above all, which ends with its stacks 16 deep. The
        // reset comes before the base class tears its part down.
        for (MatrixStackKind kind : {kMatrixStackView, kMatrixStackWorld, kMatrixStackProjection})
            GetMatrixStack(kind).Reset();
        RenderManagerSetCurrentCamera(nullptr);
        cameratest::CameraTest::TearDown();
    }
};

TEST_F(ScriptMatrixCallsTest, PopRestoresWhatPushSaved)
{
    const Matrix4x4f view = cameratest::Translation(1, 2, 3), world = cameratest::Translation(4, 5, 6), projection = Ortho(-2, 2, -1, 1);
    device->SetViewMatrix(view);
    device->SetWorldMatrix(world);
    device->SetProjectionMatrix(projection);
    ScriptPushMatrix(*device);
    // Between push and pop all three matrices are replaced: this load sets the projection and
    // makes the view identity, and the next line overwrites the world. A pop that skipped one
    // stack would therefore show up below.
    ScriptLoadOrtho(*device);
    device->SetWorldMatrix(cameratest::Translation(9, 9, 9));
    EXPECT_TRUE(SameMatrix(Ortho(0, 1, 0, 1), device->GetProjectionMatrix()));
    ScriptPopMatrix(*device);
    EXPECT_TRUE(SameMatrix(view, device->GetViewMatrix()));
    EXPECT_TRUE(SameMatrix(world, device->GetWorldMatrix()));
    EXPECT_TRUE(SameMatrix(projection, device->GetProjectionMatrix()));
}

TEST_F(ScriptMatrixCallsTest, SixteenthPushReportsAFullStack)
{
    LogCapture log;
    // The depth starts at 1, so fifteen pushes bring it to 16 without a message. The sixteenth
    // finds no room, logs once for each of the three stacks and leaves the depth at 16.
    for (int i = 0; i < 15; ++i)
        ScriptPushMatrix(*device);
    EXPECT_FALSE(log.Contains("Matrix stack full depth reached"));
    ScriptPushMatrix(*device);
    EXPECT_EQ(3u, log.Count("Matrix stack full depth reached")) << "one per stack";
    EXPECT_EQ(16, GetMatrixStack(kMatrixStackView).GetDepth());
}

TEST_F(ScriptMatrixCallsTest, PopAtTheBottomStillSetsTheTops)
{
    // A view other than identity, so that the last check can tell a pop that still writes the
    // stack's top to the device from one that logs and returns early.
    device->SetViewMatrix(cameratest::Translation(1, 0, 0));
    LogCapture log;
    ScriptPopMatrix(*device);
    EXPECT_EQ(3u, log.Count("Matrix stack empty"));
    Matrix4x4f identity;
    identity.SetIdentity();
    EXPECT_TRUE(SameMatrix(identity, device->GetViewMatrix()));
}

TEST_F(ScriptMatrixCallsTest, LoadsSetProjectionAndView)
{
    Camera* camera = NewCamera();
    // When setsProjection is false, the projection field is a filler and the matrix set before the
    // load must survive. The same goes for viewIdentity and the view. overCameraViewport replaces
    // the projection field with one computed from the camera inside the loop.
    struct Case { const char* name; void (*load)(GfxDevice&, Camera*); bool setsProjection; Matrix4x4f projection; bool viewIdentity; bool overCameraViewport = false; };
    const Case cases[] = {
        {"ortho", [](GfxDevice& d, Camera*) { ScriptLoadOrtho(d); }, true, Ortho(0, 1, 0, 1), true},
        {"pixel args", [](GfxDevice& d, Camera*) { ScriptLoadPixelMatrixArgs(d, 10, 20, 30, 40); }, true, Ortho(10, 20, 30, 40), true},
        {"pixel matrix without camera", [](GfxDevice& d, Camera*) { ScriptLoadPixelMatrix(d, nullptr); }, false, Matrix4x4f(), false},
        {"pixel matrix of the camera", [](GfxDevice& d, Camera* c) { ScriptLoadPixelMatrix(d, c); }, true, Matrix4x4f(), true, true},
        {"identity", [](GfxDevice& d, Camera*) { ScriptLoadIdentity(d); }, false, Matrix4x4f(), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Set again for each row because the previous load changed them. None is identity, so an
        // untouched matrix cannot be mistaken for a loaded one.
        const Matrix4x4f view = cameratest::Translation(7, 8, 9), projection = Ortho(-5, 5, -5, 5), world = cameratest::Translation(1, 1, 1);
        device->SetViewMatrix(view);
        device->SetProjectionMatrix(projection);
        device->SetWorldMatrix(world);
        c.load(*device, camera);
        Matrix4x4f expected = c.projection;
        if (c.overCameraViewport)
        {
            // The projection spans the viewport in pixels: a rectangle at (0, 0) of 640 by 480
            // would give Ortho(0, 640, 0, 480).
            const Rectf r = camera->GetScreenViewportRect();
            expected = Ortho(r.x, r.x + r.width, r.y, r.y + r.height);
        }
        EXPECT_TRUE(SameMatrix(c.setsProjection ? expected : projection, device->GetProjectionMatrix()));
        Matrix4x4f identity;
        identity.SetIdentity();
        EXPECT_TRUE(SameMatrix(c.viewIdentity ? identity : view, device->GetViewMatrix()));
        // True just for the pixel matrix without a camera, where the call must leave the world
        // matrix alone too.
        if (!c.setsProjection && !c.viewIdentity)
        {
            EXPECT_TRUE(SameMatrix(world, device->GetWorldMatrix())) << "nothing at all changes";
        }
    }
}

TEST_F(ScriptMatrixCallsTest, InvalidateStateKeepsTheMatrices)
{
    const Matrix4x4f view = cameratest::Translation(3, 2, 1);
    device->SetViewMatrix(view);
    ScriptInvalidateState(*device);
    EXPECT_TRUE(SameMatrix(view, device->GetViewMatrix()));
    // Depth 1 shows that invalidating neither pushed an entry nor dropped the base one.
    EXPECT_EQ(1, GetMatrixStack(kMatrixStackView).GetDepth());
}
}

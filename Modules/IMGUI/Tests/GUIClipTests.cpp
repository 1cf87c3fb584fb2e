// The clip stack's maths without a device: the root, nested areas, balance checks, the GUI matrix
// and the clip-texture matrix.
#include <gtest/gtest.h>
#include <cmath>
#include "Modules/IMGUI/GUIClipState.h"
#include "Runtime/Camera/GUI/GUITextureDrawing.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// gtest builds a new fixture for each test, so each starts with one open call: SetUp fills the
// event, and BeginOnGUI leaves just the root on the stack. Push rewrites this event's
// mousePosition in the new area's coordinates, which lets a test read the transform back.
class GUIClipTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        event.Init(0);
        event.type = kMouseDown;
        event.mousePosition = Vector2f(110.0f, 5.0f);
        clips.BeginOnGUI(event);
    }

    InputEvent event;
    GUIClipState clips;
};

// Both axes must agree to within 0.0001. A NaN makes the comparison false, so a broken transform
// fails the test.
bool Near(Vector2f a, Vector2f b)
{
    return std::fabs(a.x - b.x) < 1e-4f && std::fabs(a.y - b.y) < 1e-4f;
}

TEST_F(GUIClipTest, TheRootIsTheIdentity)
{
    EXPECT_EQ(clips.GetCount(), 1);
    EXPECT_TRUE(Near(clips.Clip(Vector2f(12.0f, -7.0f)), Vector2f(12.0f, -7.0f)));
    EXPECT_TRUE(Near(clips.Unclip(Vector2f(12.0f, -7.0f)), Vector2f(12.0f, -7.0f)));
    EXPECT_TRUE(Near(event.mousePosition, Vector2f(110.0f, 5.0f)));
    EXPECT_TRUE(clips.IsMouseInside());
}

TEST_F(GUIClipTest, AChildIsCutToItsParent)
{
    clips.Push(event, Rectf(100.0f, 0.0f, 50.0f, 50.0f), Vector2f(), Vector2f(), false);
    // In the parent's coordinates this spans x from -5 to 15, which is 95 to 115 at the root. The
    // parent starts at 100, so 15 of the 20 remain.
    clips.Push(event, Rectf(-5.0f, 0.0f, 20.0f, 10.0f), Vector2f(), Vector2f(), false);
    const Rectf child = clips.GetTopmostRect();
    EXPECT_EQ(child, Rectf(100.0f, 0.0f, 15.0f, 10.0f));
    // The local origin lies at the given x: the scroll offset took the 5 cut away.
    EXPECT_TRUE(Near(clips.Unclip(Vector2f(0.0f, 0.0f)), Vector2f(95.0f, 0.0f)));
    // The mouse at 110 less the origin at 95 gives 15; the cut edge at 100 does not count.
    EXPECT_TRUE(Near(event.mousePosition, Vector2f(15.0f, 5.0f)));
    EXPECT_TRUE(clips.IsMouseInside());
    // This lies wholly to the right of its parent, so the width ends at 0, not below it.
    clips.Push(event, Rectf(500.0f, 0.0f, 20.0f, 10.0f), Vector2f(), Vector2f(), false);
    EXPECT_EQ(clips.GetTopmostRect().width, 0.0f);
    EXPECT_FALSE(clips.IsMouseInside());
}

TEST_F(GUIClipTest, UnbalancedStacksAreReported)
{
    LogCapture log;
    clips.Pop(event);
    EXPECT_EQ(log.Count("Invalid GUIClip stack popping"), 1u);
    EXPECT_EQ(clips.GetCount(), 1);
    clips.Push(event, Rectf(0.0f, 0.0f, 10.0f, 10.0f), Vector2f(), Vector2f(), false);
    clips.Push(event, Rectf(0.0f, 0.0f, 5.0f, 5.0f), Vector2f(), Vector2f(), false);
    // The root and two areas make 3. The call reports the surplus once and leaves 2 on the stack;
    // the next BeginOnGUI cuts it back to the root.
    clips.EndOnGUI(event);
    EXPECT_EQ(log.Count("You are pushing more GUIClips than you are popping"), 1u);
    EXPECT_EQ(clips.GetCount(), 2);
    EXPECT_TRUE(Near(event.mousePosition, Vector2f(110.0f, 5.0f)));
    clips.BeginOnGUI(event);
    EXPECT_EQ(clips.GetCount(), 1);
}

TEST_F(GUIClipTest, ASingularMatrixIsRefused)
{
    Matrix4x4f scale;
    scale.SetScale(Vector3f(2.0f, 2.0f, 1.0f));
    clips.SetMatrix(event, scale);
    // Clip applies the inverse of the matrix, so a scale of 2 takes 20, 10 to 10, 5. A matrix
    // without an inverse could not be used here.
    EXPECT_TRUE(Near(clips.Clip(Vector2f(20.0f, 10.0f)), Vector2f(10.0f, 5.0f)));
    LogCapture log;
    Matrix4x4f flat;
    flat.SetScale(Vector3f(1.0f, 1.0f, 0.0f));
    clips.SetMatrix(event, flat);
    EXPECT_EQ(log.Count("Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be invertible. Did you scale by 0 on Z-axis?"), 1u);
    EXPECT_EQ(clips.GetMatrix().Get(0, 0), 2.0f);
}

// Draws after the call must not snap through a transform the call left behind.
TEST_F(GUIClipTest, EndingTheCallResetsTheGUITextureMatrix)
{
    Matrix4x4f scale;
    scale.SetScale(Vector3f(2.0f, 2.0f, 1.0f));
    clips.SetTransform(event, scale, Rectf(0.0f, 0.0f, 320.0f, 240.0f));
    EXPECT_EQ(GetGUIMatrix().Get(0, 0), 2.0f);
    clips.EndOnGUI(event);
    EXPECT_EQ(GetGUIMatrix().Get(0, 0), 1.0f);
    EXPECT_EQ(GetGUIMatrix().Get(1, 1), 1.0f);
}

TEST(GUIClipTexture, MapsTheClipRectOntoTheInnerTexels)
{
    // The rect's edges map to 0.0625 and 0.9375. In x the scale is 0.875 / 100 = 0.00875 and the
    // offset 0.0625 - 10 * 0.00875 = -0.025; in y they are 0.875 / 50 and 0.0625 - 20 * 0.0175.
    const Matrix4x4f m = GUIClipTextureMatrix(Rectf(10.0f, 20.0f, 100.0f, 50.0f));
    EXPECT_NEAR(m.Get(0, 0), 0.00875f, 1e-6f);
    EXPECT_NEAR(m.Get(1, 1), 0.0175f, 1e-6f);
    EXPECT_NEAR(m.Get(0, 3), -0.025f, 1e-6f);
    EXPECT_NEAR(m.Get(1, 3), -0.2875f, 1e-6f);
    EXPECT_EQ(m.Get(2, 3), 1.0f);
    EXPECT_EQ(m.Get(3, 3), 1.0f);
    EXPECT_EQ(m.Get(2, 2), 0.0f);

    // No area: every point maps to the border texel, with no infinity or NaN in the matrix.
    for (const Rectf& empty : {Rectf(10.0f, 20.0f, 0.0f, 50.0f), Rectf(10.0f, 20.0f, 100.0f, -3.0f)})
    {
        const Matrix4x4f flat = GUIClipTextureMatrix(empty);
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                EXPECT_TRUE(std::isfinite(flat.Get(row, column)));
        // Transforms the rect's own corner, 10, 20, by scale and offset, as a drawn point would
        // be.
        const float u = flat.Get(0, 0) * 10.0f + flat.Get(0, 3);
        const float v = flat.Get(1, 1) * 20.0f + flat.Get(1, 3);
        EXPECT_EQ(u, 0.0f);
        EXPECT_EQ(v, 0.0f);
    }
}
}

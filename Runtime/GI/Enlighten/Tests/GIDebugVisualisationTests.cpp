// The GI debug view's choice of renderer (stepping through instances and systems, cycling on a
// clock driven by hand) and the figures its overlay draws by.
#include <gtest/gtest.h>
#include "Runtime/GI/Enlighten/Debug/GIDebugDrawing.h"
#include "Runtime/GI/Enlighten/Debug/GIDebugVisualisation.h"
#include "Runtime/Scene/Lightmaps/EnlightenSceneMapping.h"

namespace
{
// The view reaches its clock, its mapping and its check for a living renderer through three plain
// functions, so what they answer from sits at namespace scope. The fixture resets it before each
// test, and time passes only when a test adds to it.
double s_Now = 0.0;  // seconds since start-up
EnlightenSceneMapping* s_Mapping = nullptr;

double DebugNow() { return s_Now; }
const EnlightenSceneMapping* DebugMapping() { return s_Mapping; }
// Every id that Scene hands out counts as existing; only 0, the id for no renderer, does not.
bool DebugExists(int32_t id) { return id != 0; }

Hash128 DebugSystemHash(uint64_t n)
{
    Hash128 hash;
    hash.SetWord64(0, n);
    return hash;
}

// Renderers 101.. in systems given by index.
class GIDebugViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set again for each test because the clock is shared and the cycle test leaves it
        // advanced.
        s_Now = 10.0;
        s_Mapping = &mapping;
    }
    // The pointer leads to a member of the fixture, which is destroyed after each test.
    void TearDown() override { s_Mapping = nullptr; }
    // Scene({0, 0, 1, 1, 2}) adds three systems and renderers 101 to 105, the last one in system
    // 2. It appends and restarts the ids at 101, so call it once per test.
    void Scene(std::initializer_list<int32_t> systemOfRenderer)
    {
        int32_t systems = 0;
        for (int32_t s : systemOfRenderer)
            systems = std::max(systems, s + 1);
        for (int32_t s = 0; s < systems; ++s)
        {
            EnlightenSystemInformation system;
            // Numbered from 1, so that even system 0 has a hash with a non-zero word and can't
            // pass for no system.
            system.inputSystemHash = DebugSystemHash(static_cast<uint64_t>(s) + 1);
            mapping.GetSystems().push_back(system);
        }
        int32_t id = 101;
        for (int32_t s : systemOfRenderer)
        {
            EnlightenRendererInformation renderer;
            renderer.renderer = id++;
            renderer.systemId = s;
            mapping.GetRenderers().push_back(renderer);
        }
    }
    EnlightenSceneMapping mapping;
    // Built before SetUp has set s_Mapping, which is why it is given functions to ask and not the
    // mapping itself.
    GIDebugVisualisation view{{&DebugNow, &DebugMapping, &DebugExists}};
};
}  // namespace

TEST_F(GIDebugViewTest, SkippingInstancesWrapsAroundTheCandidates)
{
    Scene({0, 1, 2, 3, 4});
    // From the start at index 0 one step back gives -1, which wraps to 4, the last of five.
    view.CycleSkipInstances(-1);
    EXPECT_EQ(view.GetCycleIndex(), 4);
    EXPECT_EQ(view.GetRenderer(), 105);
    EXPECT_EQ(view.GetSystemHash(), DebugSystemHash(5));
    // 4 + 7 = 11, and 11 modulo 5 is 1: a step longer than the list wraps too.
    view.CycleSkipInstances(7);
    EXPECT_EQ(view.GetCycleIndex(), 1);
    EXPECT_EQ(view.GetRenderer(), 102);
}

TEST_F(GIDebugViewTest, SkippingSystemsPassesOverRenderersOfTheShownSystem)
{
    Scene({0, 0, 1, 1, 2});
    // A step of 0 selects the renderer at index 0, which gives the system steps a place to start.
    view.CycleSkipInstances(0);
    view.CycleSkipSystems(1);
    EXPECT_EQ(view.GetRenderer(), 103);
    // Two changes of system from 103: 104 is passed over, 105 is the first, and the wrap to 101 is
    // the second.
    view.CycleSkipSystems(2);
    EXPECT_EQ(view.GetRenderer(), 101);
    view.CycleSkipSystems(-1);
    EXPECT_EQ(view.GetRenderer(), 105);
}

TEST_F(GIDebugViewTest, SkippingSystemsWhenAllShareOneChangesNothing)
{
    Scene({0, 0, 0});
    view.CycleSkipInstances(1);
    // No renderer of another system exists, so the search must end and leave the selection at
    // index 1.
    view.CycleSkipSystems(1);
    EXPECT_EQ(view.GetCycleIndex(), 1);
    EXPECT_EQ(view.GetRenderer(), 102);
}

TEST_F(GIDebugViewTest, CycleModeAdvancesOncePerTwoSecondsUntilPausedOrStopped)
{
    Scene({0, 1, 2, 3});
    view.SetCycleMode(true);
    // Turning the mode on shows the first renderer at once, without waiting for a period to pass.
    EXPECT_EQ(view.GetRenderer(), 101);
    // A camera drawing every frame at 60 Hz for 5 seconds.
    int32_t changes = 0;
    int32_t shown = view.GetRenderer();
    for (int frame = 0; frame < 300; ++frame)
    {
        s_Now += 1.0 / 60.0;
        view.AdvanceCycle();
        // The comparison adds 1 for each frame on which the shown renderer differs from the last
        // frame's.
        changes += view.GetRenderer() != shown;
        shown = view.GetRenderer();
    }
    // Five seconds hold two full periods, ending at about 2 s and 4 s.
    EXPECT_EQ(changes, 2);
    view.SetCyclePaused(true);
    // Long enough for five periods; with four renderers, one step or five would both show a
    // different one.
    s_Now += 10.0;
    view.AdvanceCycle();
    EXPECT_EQ(view.GetRenderer(), shown);
    view.SetCycleMode(false);
    // Stopping clears the selection as well: no renderer and an empty system hash.
    EXPECT_EQ(view.GetRenderer(), 0);
    EXPECT_EQ(view.GetSystemHash(), Hash128());
}

TEST(GIDebugOverlay, RectanglesKeepTheTexturesAspectWithinTheScreenShare)
{
    GIOverlayRects scaled = ComputeGIOverlayRects(256, 128, 1280, 720, 0.25f);
    // A quarter of the 1280 by 720 screen is 320 by 180. The picture stays inside that, and 316 by
    // 158 keeps the texture's 2:1.
    EXPECT_EQ(scaled.width, 316);
    EXPECT_EQ(scaled.height, 158);
    EXPECT_EQ(scaled.x, 5);
    EXPECT_EQ(scaled.y, 5);
    // The border reaches one pixel past the picture on each side: it starts at 5 - 1 and is 316 +
    // 2 wide.
    EXPECT_EQ(scaled.borderX, 4);
    EXPECT_EQ(scaled.borderY, 4);
    EXPECT_EQ(scaled.borderWidth, 318);
    EXPECT_EQ(scaled.borderHeight, 160);
    // A share of 0 asks for no scaling, so the texture's own size comes back.
    GIOverlayRects natural = ComputeGIOverlayRects(64, 32, 1280, 720, 0.0f);
    EXPECT_EQ(natural.width, 64);
    EXPECT_EQ(natural.height, 32);
}

TEST(GIDebugOverlay, MaterialPropertiesFollowTheKind)
{
    float colour[4];
    GetGILayoutColour(colour);
    EXPECT_FLOAT_EQ(colour[0], 125.0f / 255.0f);
    EXPECT_FLOAT_EQ(colour[1], 176.0f / 255.0f);
    EXPECT_FLOAT_EQ(colour[2], 250.0f / 255.0f);
    EXPECT_FLOAT_EQ(colour[3], 95.0f / 255.0f);

    const float baked[4] = {2, 2.2f, 0, 0};
    struct Case
    {
        int32_t kind;
        bool rgb9e5;
        float decode[4];
    };
    // The rgb9e5 flag changes the answer for kind 3, while kind 5 returns the baked values even
    // with the flag set.
    const Case cases[] = {{3, true, {-1, 1, 0, 0}}, {3, false, {5, 1, 0, 0}}, {1, false, {-1, 1, 0, 0}}, {5, true, {2, 2.2f, 0, 0}}};
    for (const Case& c : cases)
    {
        float decode[4];
        GetGIOverlayDecode(c.kind, c.rgb9e5, baked, decode);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(decode[i], c.decode[i]) << "kind " << c.kind << " rgb9e5 " << c.rgb9e5;
    }
    EXPECT_TRUE(GIKindConvertsToLinear(2, 0));
    // For kind 3 the second argument decides; kind 1 doesn't convert even when it is 0.
    EXPECT_TRUE(GIKindConvertsToLinear(3, 0));
    EXPECT_FALSE(GIKindConvertsToLinear(3, 1));
    EXPECT_FALSE(GIKindConvertsToLinear(1, 0));
    EXPECT_TRUE(GIKindUsesStaticLightmapUVs(9));
    EXPECT_FALSE(GIKindUsesStaticLightmapUVs(3));
}

// Screen and display script calls as registered.
#include <gtest/gtest.h>
#include "Platform/LinuxWindow/DisplayTable.h"
#include "Platform/LinuxWindow/ScreenBindings.h"
#include "Platform/LinuxWindow/Tests/WindowTestSupport.h"
#include "Runtime/GfxDeviceShared/RendererType.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Settings/HeadlessScreenManager.h"

namespace
{
// Finds a registered call by its full script name. ASSERT_NE needs a function that returns void,
// so a missing name is reported with EXPECT_NE and the null pointer still goes back to the caller.
template<class Function>
Function Bound(const char* name)
{
    Function function = FindInternalCallInBlockAs<Function>(GetScreenBindingBlock(), name);
    EXPECT_NE(function, nullptr) << name;
    return function;
}

class ScreenBindingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetDisplayList();
        // Creation and deletion are handed over as a pair, so the manager made with new here is
        // also deleted by this code.
        SetScreenManagerFactory({[]() -> ScreenManager* { return new HeadlessScreenManager(); },
                                 [](ScreenManager* screen) { delete screen; }});
        ASSERT_TRUE(CreateScreenManager());
    }
    void TearDown() override
    {
        ReleaseScreenManager();
        ResetDisplayList();
    }
};

TEST_F(ScreenBindingsTest, FullScreenIsRequestedOnlyWhenItDiffersFromWhereTheWindowIsHeading)
{
    auto setFullScreen = Bound<void (*)(uint8_t)>("TovanEngine.Screen::set_fullScreen");
    ScreenManager& screen = GetScreenManager();
    // The window starts windowed, so asking for windowed changes nothing and must leave no request
    // behind.
    setFullScreen(0);
    EXPECT_FALSE(screen.HasPendingRequest());
    setFullScreen(1);
    EXPECT_TRUE(screen.GetRequestedOrCurrentFullscreen());
    // The window is still windowed, but heading to full screen: going back must be requested.
    setFullScreen(0);
    EXPECT_FALSE(screen.GetRequestedOrCurrentFullscreen());
}

TEST_F(ScreenBindingsTest, DisplayZeroIsAlwaysActiveAndDisplaysPastTheTableAreNot)
{
    ScopedFakeWindowSystem windowSystem;
    AddDisplay(windowSystem.fake, "A", 0, 0, 1920, 1080);
    AddDisplay(windowSystem.fake, "B", 1920, 0, 1280, 1024);
    ASSERT_TRUE(InitDisplayList(kGfxRendererOpenGLCore));
    auto getActive = Bound<uint8_t (*)(int32_t)>("TovanEngine.Display::GetActiveImp");
    struct Case { int32_t index; uint8_t active; };
    // With two displays in the table, index 1 exists but has not been activated, 2 is the first
    // index past the end and -1 lies before the start. Only index 0 answers 1.
    for (Case c : {Case{0, 1}, Case{1, 0}, Case{2, 0}, Case{-1, 0}})
        EXPECT_EQ(getActive(c.index), c.active) << c.index;
    // Both start at 5 so that the sum shows whether the call wrote to them: untouched they would
    // add up to 10, not 0.
    int32_t x = 5, y = 5;
    EXPECT_EQ(Bound<int32_t (*)(int32_t, int32_t, int32_t*, int32_t*)>("TovanEngine.Display::RelativeMouseAtImpl")(10, 20, &x, &y), 0);
    EXPECT_EQ(x + y, 0);
}
}

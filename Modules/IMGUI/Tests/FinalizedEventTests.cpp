// Native events of managed events finalized on another thread: the main thread, which may be using
// one through a GUI state, frees it; after the GUI's shut-down the finalizing thread does.
#include <gtest/gtest.h>
#include <thread>
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/NativeEvents.h"

TEST(IMGUIFinalizedEvents, AnEventFinalizedOffTheMainThreadIsFreedByTheMainThread)
{
    CreateGUIState(0);
    GUIState& state = *GetGUIStateForDisplay(0);
    InputEvent* scripts = NewNativeEvent(0);
    state.SetNativeEvent(scripts);
    std::thread([scripts] { ReleaseFinalizedEvent(scripts); }).join();
    EXPECT_TRUE(IsLiveNativeEvent(scripts)) << "the state still draws with it";
    EXPECT_EQ(state.event, scripts);
    EXPECT_FALSE(state.eventOwned);

    ReleaseHandedOverEvents();
    EXPECT_FALSE(IsLiveNativeEvent(scripts));
    EXPECT_NE(state.event, scripts);
    EXPECT_TRUE(state.eventOwned);
    EXPECT_TRUE(IsLiveNativeEvent(state.event));

    // Once the states are gone nothing can point at an event: its own thread frees it.
    StopHandingOverEvents();
    DestroyGUIState(0);
    InputEvent* late = NewNativeEvent(0);
    std::thread([late] { ReleaseFinalizedEvent(late); }).join();
    EXPECT_FALSE(IsLiveNativeEvent(late));
}

// The director module fills its ten player-loop stages and makes the manager when the engine
// starts, and takes both down at clean-up; its second registration entry.
#include <gtest/gtest.h>
#include "Modules/Director/DirectorModule.h"
#include "Runtime/Core/Modules/EngineLifecycleCallbacks.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Settings/PlayerLoopCallbacks.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"

void RegisterDirectorModule();

TEST(DirectorModule, StartFillsTheTenStagesAndCleanUpEmptiesThem)
{
    const int32_t stages[] = {33, 40, 43, 48, 63, 66, 68, 69, 81, 93};
    RegisterDirectorModule();
    GetEngineLifecycleCallbacks().afterEngineInitialized.Invoke();
    ASSERT_NE(GetDirectorManagerPtr(), nullptr);
    for (int32_t slot : stages)
        EXPECT_NE(GetPlayerLoopCallbacks().slots[slot], nullptr) << slot;
    // A frame's stages run without a time manager or a device.
    for (int32_t slot : stages)
        GetPlayerLoopCallbacks().slots[slot]();
    GetEngineLifecycleCallbacks().engineCleanup.Invoke();
    EXPECT_EQ(GetDirectorManagerPtr(), nullptr);
    for (int32_t slot : stages)
        EXPECT_EQ(GetPlayerLoopCallbacks().slots[slot], nullptr) << slot;
}

// The second entry adds one empty callback to each of the three arrays; a full array refuses its
// callback with the registration error and the others still take theirs.
TEST(DirectorModule, TheSecondEntryAddsOneEmptyCallbackToEachArray)
{
    ChildResult child = RunInChild([] {
        EngineLifecycleCallbacks& registry = GetEngineLifecycleCallbacks();
        const uint32_t internalCalls = registry.afterInternalCallsRegistered.GetCount();
        const uint32_t cleanup = registry.engineCleanup.GetCount();
        RegisterDirectorModuleEarlyEntry();
        CHILD_CHECK_CODE(registry.afterInternalCallsRegistered.GetCount() == internalCalls + 1, 1);
        CHILD_CHECK_CODE(registry.engineCleanup.GetCount() == cleanup + 1, 2);
        void (*filler)() = [] {};
        while (registry.afterEngineInitialized.GetCount() < kMaxCallback)
            registry.afterEngineInitialized.Register(filler);
        LogCapture log;
        RegisterDirectorModuleEarlyEntry();
        CHILD_CHECK_CODE(log.Contains("Callback registration failed. Increase kMaxCallback."), 3);
        CHILD_CHECK_CODE(registry.afterInternalCallsRegistered.GetCount() == internalCalls + 2, 4);
        CHILD_CHECK_CODE(registry.afterEngineInitialized.GetCount() == kMaxCallback, 5);
        CHILD_CHECK_CODE(registry.engineCleanup.GetCount() == cleanup + 2, 6);
        return 0;
    });
    EXPECT_EQ(child.exitCode, 0) << child.output;
}

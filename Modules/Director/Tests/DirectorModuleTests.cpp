// The director module fills its ten player-loop stages and makes the manager when the engine
// starts, and takes both down at clean-up.
#include <gtest/gtest.h>
#include "Runtime/Core/Modules/EngineLifecycleCallbacks.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Player/Settings/PlayerLoopCallbacks.h"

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

// The module publishes its back end only between the engine's after-initialisation and clean-up
// callbacks.
#include <gtest/gtest.h>
#include "Runtime/Core/Modules/EngineLifecycleCallbacks.h"
#include "Runtime/Core/Modules/EngineModules.h"
#include "Runtime/Graphics/OcclusionCullingHooks.h"

void RegisterOcclusionCullingModule();

TEST(OcclusionModule, TheInterfaceExistsOnlyBetweenInitialisationAndCleanUp)
{
    EngineLifecycleCallbacks& registry = GetEngineLifecycleCallbacks();
    RegisterOcclusionCullingModule();
    // The script calls' array needs the scripting runtime; only the interface's arrays run here.
    EXPECT_EQ(GetOcclusionCullingInterface(), nullptr);
    registry.afterEngineInitialized.Invoke();
    OcclusionCullingInterface* occlusion = GetOcclusionCullingInterface();
    ASSERT_NE(occlusion, nullptr);
    EXPECT_EQ(occlusion->GetCurrentOcclusionData(), nullptr) << "no occlusion data is current";
    registry.engineCleanup.Invoke();
    EXPECT_EQ(GetOcclusionCullingInterface(), nullptr);
    registry.afterInternalCallsRegistered.Clear();
    registry.afterEngineInitialized.Clear();
    registry.engineCleanup.Clear();
}

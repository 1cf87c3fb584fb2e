// The module's registration: the interface installed after engine start-up and taken back at
// clean-up, and a full lifecycle array that refuses the start-up callback with its error.
#include <gtest/gtest.h>
#include "Runtime/Core/Modules/EngineLifecycleCallbacks.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/TerrainPhysicsInterface.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"

void RegisterTerrainPhysicsModule();

namespace
{
// Runs in a child process because registration adds to process-wide lists that other tests share.
// Each check has its own code, which tells from the exit code what failed.
TEST(TerrainPhysicsModule, StartUpInstallsTheInterfaceAndCleanUpTakesItBack)
{
    ChildResult child = RunInChild([] {
        EngineLifecycleCallbacks& registry = GetEngineLifecycleCallbacks();
        // The counts are compared with those from before, so callbacks that are already registered
        // don't affect the result.
        const uint32_t calls = registry.afterInternalCallsRegistered.GetCount();
        const uint32_t starts = registry.afterEngineInitialized.GetCount();
        const uint32_t cleanups = registry.engineCleanup.GetCount();
        RegisterTerrainPhysicsModule();
        CHILD_CHECK_CODE(registry.afterInternalCallsRegistered.GetCount() == calls + 1, 1);
        CHILD_CHECK_CODE(registry.afterEngineInitialized.GetCount() == starts + 1, 2);
        CHILD_CHECK_CODE(registry.engineCleanup.GetCount() == cleanups + 1, 3);
        // Registering alone creates nothing: the interface appears when the start-up callbacks are
        // invoked.
        CHILD_CHECK_CODE(GetTerrainPhysicsInterface() == nullptr, 4);
        registry.afterEngineInitialized.Invoke();
        CHILD_CHECK_CODE(GetTerrainPhysicsInterface() != nullptr, 5);
        registry.engineCleanup.Invoke();
        CHILD_CHECK_CODE(GetTerrainPhysicsInterface() == nullptr, 6);
        return 0;
    });
    EXPECT_EQ(child.exitCode, 0) << child.output;
}

TEST(TerrainPhysicsModule, AFullLifecycleArrayRefusesTheCallbackWithTheRegistrationError)
{
    ChildResult child = RunInChild([] {
        EngineLifecycleCallbacks& registry = GetEngineLifecycleCallbacks();
        void (*filler)() = [] {};
        // Fills the start-up list up to its limit, so the module's own callback is the one that
        // finds no room.
        while (registry.afterEngineInitialized.GetCount() < kMaxCallback)
            registry.afterEngineInitialized.Register(filler);
        const uint32_t cleanups = registry.engineCleanup.GetCount();
        LogCapture log;
        RegisterTerrainPhysicsModule();
        CHILD_CHECK_CODE(log.Count("Callback registration failed. Increase kMaxCallback.") == 1, 1);
        CHILD_CHECK_CODE(registry.afterEngineInitialized.GetCount() == kMaxCallback, 2);
        // A refused start-up callback doesn't stop the rest of the registration: the clean-up
        // callback is still added. It then runs without an installed interface, which
        // DestroyTerrainPhysicsInterface allows for.
        CHILD_CHECK_CODE(registry.engineCleanup.GetCount() == cleanups + 1, 3);
        // Only callbacks that got in are run, so no interface is installed.
        registry.afterEngineInitialized.Invoke();
        CHILD_CHECK_CODE(GetTerrainPhysicsInterface() == nullptr, 4);
        return 0;
    });
    EXPECT_EQ(child.exitCode, 0) << child.output;
}
} // namespace

// The module's registration: its three lifecycle callbacks, the interface they install and take
// back, a full lifecycle array, and the wheel's script calls in their registration order.
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include "Modules/Vehicles/WheelColliderBindings.h"
#include "Runtime/Core/Modules/EngineLifecycleCallbacks.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"

// Declared here by hand, so it must match the module's definition.
void RegisterVehiclesModule();

// Runs in a child process, because registering changes process-wide callback arrays and would
// otherwise reach other tests. Each check has its own code, so the child's exit code tells which
// step failed.
TEST(VehiclesModule, StartInstallsTheInterfaceAndCleanUpTakesItBack)
{
    ChildResult child = RunInChild([] {
        EngineLifecycleCallbacks& registry = GetEngineLifecycleCallbacks();
        // The counts are compared with those from before, as other modules may have registered
        // callbacks already.
        const uint32_t calls = registry.afterInternalCallsRegistered.GetCount();
        const uint32_t starts = registry.afterEngineInitialized.GetCount();
        const uint32_t cleanups = registry.engineCleanup.GetCount();
        RegisterVehiclesModule();
        CHILD_CHECK_CODE(registry.afterInternalCallsRegistered.GetCount() == calls + 1, 1);
        CHILD_CHECK_CODE(registry.afterEngineInitialized.GetCount() == starts + 1, 2);
        CHILD_CHECK_CODE(registry.engineCleanup.GetCount() == cleanups + 1, 3);
        // Registering alone must not install anything. The interface appears only when the
        // initialization callbacks run.
        CHILD_CHECK_CODE(GetVehiclesInterface() == nullptr, 4);
        registry.afterEngineInitialized.Invoke();
        CHILD_CHECK_CODE(GetVehiclesInterface() != nullptr, 5);
        CHILD_CHECK_CODE(!GetVehiclesInterface()->HasVehicleWork(), 6);
        // Runs the whole clean-up array, after which the global interface pointer must be null
        // again.
        registry.engineCleanup.Invoke();
        CHILD_CHECK_CODE(GetVehiclesInterface() == nullptr, 7);
        return 0;
    });
    EXPECT_EQ(child.exitCode, 0) << child.output;
}

TEST(VehiclesModule, AFullLifecycleArrayRefusesTheCallbackWithTheRegistrationError)
{
    ChildResult child = RunInChild([] {
        EngineLifecycleCallbacks& registry = GetEngineLifecycleCallbacks();
        void (*filler)() = [] {};
        // Fills the array to its limit with one and the same function. The loop ends only because
        // registering a function again still raises the count.
        while (registry.afterEngineInitialized.GetCount() < kMaxCallback)
            registry.afterEngineInitialized.Register(filler);
        const uint32_t cleanups = registry.engineCleanup.GetCount();
        LogCapture log;
        RegisterVehiclesModule();
        CHILD_CHECK_CODE(log.Contains("Callback registration failed. Increase kMaxCallback."), 1);
        CHILD_CHECK_CODE(registry.afterEngineInitialized.GetCount() == kMaxCallback, 2);
        // One refused callback does not stop the others: the clean-up array has room and still
        // takes its entry.
        CHILD_CHECK_CODE(registry.engineCleanup.GetCount() == cleanups + 1, 3);
        // Only callbacks that were in the array before the module came are run, so nothing
        // installs the interface.
        registry.afterEngineInitialized.Invoke();
        CHILD_CHECK_CODE(GetVehiclesInterface() == nullptr, 4);
        return 0;
    });
    EXPECT_EQ(child.exitCode, 0) << child.output;
}

TEST(VehiclesModule, TheThirtyWheelCallsAreRegisteredInTableOrder)
{
    // The order matters as well as the names, because the loop below compares the two lists
    // position by position.
    const char* const expected[] = {
        "INTERNAL_get_center", "INTERNAL_set_center", "get_radius", "set_radius", "get_suspensionDistance", "set_suspensionDistance",
        "INTERNAL_get_suspensionSpring", "INTERNAL_set_suspensionSpring", "get_forceAppPointDistance", "set_forceAppPointDistance",
        "get_mass", "set_mass", "get_wheelDampingRate", "set_wheelDampingRate", "INTERNAL_get_forwardFriction", "INTERNAL_set_forwardFriction",
        "INTERNAL_get_sidewaysFriction", "INTERNAL_set_sidewaysFriction", "get_motorTorque", "set_motorTorque", "get_brakeTorque",
        "set_brakeTorque", "get_steerAngle", "set_steerAngle", "get_isGrounded", "ConfigureVehicleSubsteps", "get_sprungMass", "GetGroundHit",
        "GetWorldPose", "get_rpm",
    };
    const InternalCallEntry* calls = GetWheelColliderInternalCalls();
    size_t count = 0;
    // The table ends at an entry with a null name.
    for (; calls[count].name; ++count)
    {
        // Stops before reading past the expected names if the table has grown. A table that is too
        // short is caught by the count after the loop.
        ASSERT_LT(count, std::size(expected));
        EXPECT_EQ(std::string(calls[count].name), std::string("TovanEngine.WheelCollider::") + expected[count]);
        EXPECT_NE(calls[count].function, nullptr) << calls[count].name;
    }
    EXPECT_EQ(count, 30u);
}

// The cloth module's registration: the service object and the two player-loop slots while it
// lives, and the cloth's internal calls in table order with the ones that need no runtime.
#include <string>
#include <vector>
#include "Modules/Cloth/ClothBindings.h"
#include "Modules/Cloth/Tests/ClothWorld.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingRuntimeTypes.h"
#include "Runtime/Settings/PlayerLoopCallbacks.h"

namespace clothtests
{
// A plain TEST, without the fixture that installs the interface, so it installs and removes it
// itself. The removal is also the clean-up: both slots and the service pointer must be empty again
// for whatever test runs next.
TEST(ClothModule, TheInterfaceAndBothSlotsLiveFromStartToCleanUp)
{
    InstallClothInterfaceForTests();
    EXPECT_NE(GetClothInterface(), nullptr);
    for (int32_t slot : {kClothSimulationPlayerLoopSlot, kClothEndOfFramePlayerLoopSlot})
    {
        EXPECT_NE(GetPlayerLoopCallbacks().slots[slot], nullptr) << slot;
        // Checks who filled the slot as well as that it is filled, since a callback left there by
        // another module would pass the null check.
        EXPECT_STREQ(GetPlayerLoopSlotWriter(slot).library, "Cloth") << slot;
    }
    RemoveClothInterfaceForTests();
    EXPECT_EQ(GetClothInterface(), nullptr);
    EXPECT_EQ(GetPlayerLoopCallbacks().slots[kClothSimulationPlayerLoopSlot], nullptr);
    EXPECT_EQ(GetPlayerLoopCallbacks().slots[kClothEndOfFramePlayerLoopSlot], nullptr);
}

// Compares the whole list at once, so a missing, extra, renamed or moved entry fails. Adding an
// internal call means adding its name here at the same position.
TEST(ClothModule, TheInternalCallsAreRegisteredInTableOrder)
{
    // Names without their class prefix, which is added below to each of them, before the
    // comparison.
    const std::vector<std::string> expected = {
        "get_sleepThreshold", "set_sleepThreshold", "get_bendingStiffness", "set_bendingStiffness", "get_stretchingStiffness",
        "set_stretchingStiffness", "get_damping", "set_damping", "INTERNAL_get_externalAcceleration", "INTERNAL_set_externalAcceleration",
        "INTERNAL_get_randomAcceleration", "INTERNAL_set_randomAcceleration", "get_useGravity", "set_useGravity", "get_selfCollision",
        "set_selfCollision", "get_enabled", "set_enabled", "get_vertices", "get_normals", "get_friction", "set_friction",
        "get_collisionMassScale", "set_collisionMassScale", "get_useContinuousCollision", "set_useContinuousCollision",
        "get_enableContinuousCollision", "set_enableContinuousCollision", "get_useVirtualParticles", "set_useVirtualParticles",
        "INTERNAL_CALL_ClearTransformMotion", "get_coefficients", "set_coefficients", "get_worldVelocityScale", "set_worldVelocityScale",
        "get_worldAccelerationScale", "set_worldAccelerationScale", "SetEnabledFading", "get_clothSolverFrequency",
        "set_clothSolverFrequency", "get_capsuleColliders", "set_capsuleColliders", "get_sphereColliders", "set_sphereColliders"};
    std::vector<std::string> registered;
    // The table carries no count: it ends at the entry whose name is null, and without that entry
    // the loop would run past its end.
    for (const InternalCallEntry* entry = GetClothInternalCalls(); entry->name != nullptr; ++entry)
    {
        EXPECT_NE(entry->function, nullptr) << entry->name;
        registered.push_back(entry->name);
    }
    std::vector<std::string> full;
    for (const std::string& name : expected)
        full.push_back("TovanEngine.Cloth::" + name);
    EXPECT_EQ(registered, full);
}

// Null stands in for the cloth in both calls, which works only as long as neither touches its
// argument.
TEST(ClothModule, SelfCollisionAnswersFalseWithoutLookingAtTheCloth)
{
    // These types must match the native functions exactly, because calling through a pointer of
    // another type is undefined behaviour.
    typedef bool (*Getter)(ScriptingObjectPtr);
    typedef void (*Setter)(ScriptingObjectPtr, bool);
    const Getter get = FindInternalCallInBlockAs<Getter>(GetClothInternalCalls(), "TovanEngine.Cloth::get_selfCollision");
    const Setter set = FindInternalCallInBlockAs<Setter>(GetClothInternalCalls(), "TovanEngine.Cloth::set_selfCollision");
    ASSERT_NE(get, nullptr);
    ASSERT_NE(set, nullptr);
    set(nullptr, true);
    // The setter was just given true, so false here shows that the value is not kept.
    EXPECT_FALSE(get(nullptr));
}
} // namespace clothtests

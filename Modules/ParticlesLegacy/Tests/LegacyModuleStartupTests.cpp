/*
 * Checks how the legacy particle module ties into the engine. One test reads the type
 * registrations straight from their linker section. The other installs the update function, finds
 * it in both the player-loop slot and the scene-load callbacks, lets a scene load run it, and
 * expects removal to clear both places.
 */
#include <vector>
#include "Modules/ParticlesLegacy/LegacyParticleClasses.h"
#include "Modules/ParticlesLegacy/Tests/LegacyParticleTestSupport.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Objects/RTTI.h"
#include "Runtime/Settings/PlayerLoopCallbacks.h"
#include "Runtime/Settings/TimeManager.h"

// The linker supplies these bounds for a section whose name is a valid C identifier. Being weak,
// they are null if the section does not exist, and the loop below then runs zero times.
extern "C" const TypeRegistrationDescriptor* const __start_tovan_type_registrations[] __attribute__((weak));
extern "C" const TypeRegistrationDescriptor* const __stop_tovan_type_registrations[] __attribute__((weak));

namespace
{
TEST(LegacyParticleModule, TheSixClassesRegisterInTheirOrder)
{
    std::vector<int32_t> order;
    for (const TypeRegistrationDescriptor* const* it = __start_tovan_type_registrations; it != __stop_tovan_type_registrations; ++it)
    {
        const int32_t id = (*it)->init.persistentTypeID;
        // Other modules' registrations may lie in between, so they are filtered out. A missing,
        // doubled or moved class changes the list and fails the comparison.
        if (id == 12 || id == 15 || id == 26 || id == 76 || id == 87 || id == 88)
            order.push_back(id);
    }
    EXPECT_EQ(order, (std::vector<int32_t>{12, 15, 26, 76, 87, 88}));
}

TEST_F(LegacyParticleTest, StartUpFillsTheFrameSlotAndTheSceneLoadStepAndCleanUpTakesThemBack)
{
    InstallLegacyParticleUpdate();
    EXPECT_EQ(GetPlayerLoopCallbacks().slots[kLegacyParticlesUpdateSlot], &UpdateAllParticleEmitters);
    EXPECT_TRUE(GetGlobalCallbacks().didLoadLevel.Contains(&UpdateAllParticleEmitters));

    // A scene load steps the emitters once more.
    EllipsoidParticleEmitter& emitter = MakeEmitter();
    emitter.SetMinEmission(100000);
    emitter.SetMaxEmission(100000);
    GetTimeManager().SetCaptureFramerate(10);
    GetTimeManager().Update();
    GetGlobalCallbacks().didLoadLevel.Invoke();
    EXPECT_FALSE(emitter.GetParticles().empty());

    RemoveLegacyParticleUpdate();
    EXPECT_EQ(GetPlayerLoopCallbacks().slots[kLegacyParticlesUpdateSlot], nullptr);
    EXPECT_FALSE(GetGlobalCallbacks().didLoadLevel.Contains(&UpdateAllParticleEmitters));
    // The time manager outlives the test, so the capture rate must not carry over to the next one.
    GetTimeManager().SetCaptureFramerate(0);
}
} // namespace

#include "Modules/Audio/Tests/AudioTestFixture.h"

#include "Modules/Audio/AudioEffectHostState.h"
#include "Runtime/Core/Modules/AudioInterface.h"
#include "Runtime/Core/Modules/EngineLifecycleCallbacks.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Player/Settings/PlayerLoopCallbacks.h"

void RegisterAudioModule();

namespace audiotests
{
namespace
{
const int32_t kFixedUpdateSlot = 41;
const int32_t kUpdateSlot = 79;
const int32_t kVideoTexturesSlot = 92;

void RunEntry(const CallbackArray<>& array, uint32_t index)
{
    reinterpret_cast<void (*)()>(array.GetEntry(index).function)();
}

void TrimTo(CallbackArray<>& array, uint32_t count)
{
    while (array.GetCount() > count)
        array.Unregister(reinterpret_cast<CallbackArray<>::Function>(array.GetEntry(array.GetCount() - 1).function));
}
} // namespace

// Registers the module, runs its start-up entry for the test and its clean-up entry afterwards.
class AudioModule : public AudioTest
{
protected:
    void SetUp() override
    {
        AudioTest::SetUp();
        EngineLifecycleCallbacks& registry = GetEngineLifecycleCallbacks();
        internalCalls = registry.afterInternalCallsRegistered.GetCount();
        engineInitialized = registry.afterEngineInitialized.GetCount();
        cleanup = registry.engineCleanup.GetCount();
        RegisterAudioModule();
        RunEntry(registry.afterEngineInitialized, engineInitialized);
        SetWorldPlayingThisFrame(false);
    }
    void TearDown() override
    {
        EngineLifecycleCallbacks& registry = GetEngineLifecycleCallbacks();
        if (GetAudioInterface())
            RunEntry(registry.engineCleanup, cleanup);
        TrimTo(registry.afterInternalCallsRegistered, internalCalls);
        TrimTo(registry.afterEngineInitialized, engineInitialized);
        TrimTo(registry.engineCleanup, cleanup);
        AudioTest::TearDown();
    }
    uint32_t internalCalls = 0, engineInitialized = 0, cleanup = 0;
};

// A game whose data holds no audio manager: every call is answered neutrally, the frame's audio
// stages included.
TEST_F(AudioModule, IsAudioDisabledAnswersTrueWithoutAManager)
{
    ASSERT_NE(GetAudioInterface(), nullptr);
    EXPECT_FALSE(GetAudioInterface()->IsAudioDisabled());
    SetManagerInContext(kAudioManagerSlot, nullptr);
    EXPECT_TRUE(GetAudioInterface()->IsAudioDisabled());
    EXPECT_EQ(GetAudioInterface()->GetNumOutputDrivers(), 0);
    EXPECT_FALSE(GetAudioInterface()->SetOutputDevice(nullptr));
    GetAudioInterface()->Update();
    GetAudioInterface()->FixedUpdate();
    GetAudioInterface()->SetPause(true);
    EXPECT_EQ(GetAudioInterface()->GetDSPClock(), 0u);
    EXPECT_EQ(GetAudioInterface()->GetOutputSampleRate(), 0);
    SetManagerInContext(kAudioManagerSlot, manager);
}

// The frame update runs while the world does not play.
TEST_F(AudioModule, UpdateRunsWhileTheWorldDoesNotPlay)
{
    Start();
    PlayerLoopFunction fixedUpdate = GetPlayerLoopCallbacks().slots[kFixedUpdateSlot];
    PlayerLoopFunction update = GetPlayerLoopCallbacks().slots[kUpdateSlot];
    ASSERT_NE(fixedUpdate, nullptr);
    ASSERT_NE(update, nullptr);
    ASSERT_NE(GetPlayerLoopCallbacks().slots[kVideoTexturesSlot], nullptr);
    fixedUpdate();
    GetAudioEffectHostState().flags = 0;
    update();
    EXPECT_NE(GetAudioEffectHostState().flags.load() & kAudioHostPlaying, 0u);
}

TEST_F(AudioModule, CleanupEmptiesTheSlotsAndTheInterface)
{
    RunEntry(GetEngineLifecycleCallbacks().engineCleanup, cleanup);
    EXPECT_EQ(GetAudioInterface(), nullptr);
    for (int32_t slot : {kFixedUpdateSlot, kUpdateSlot, kVideoTexturesSlot})
        EXPECT_EQ(GetPlayerLoopCallbacks().slots[slot], nullptr) << slot;
}
} // namespace audiotests

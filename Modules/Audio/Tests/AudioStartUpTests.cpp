/*
 * Starts the audio manager on the fixture's offline sound system and checks the state it reaches:
 * the output groups, the fallbacks after injected faults, restarts, pauses, file access and
 * scheduled clocks. Faults, settings and log captures have to be in place before the start they
 * concern, because that call does the work being watched. Mixed blocks are what moves time here,
 * so clocks are compared with exact multiples of the block length. The console hook and
 * notification callbacks write to file-level variables, which a test resets before using them.
 */
#include "Modules/Audio/Tests/AudioTestFixture.h"

#include <cstdarg>
#include <limits>
#include <cstdio>
#include <cstring>
#include <vector>
#include <string>
#include "Modules/Audio/AudioEffectHostState.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Logging/LogOutput.h"
#include "Runtime/Testing/LogCapture.h"

namespace audiotests
{
using namespace SoundKit;
using AudioStartUp = AudioTest;

// The buffer starts zeroed, so a getName call that writes nothing yields an empty string and a
// failed comparison instead of garbage.
std::string GroupName(ChannelGroup* group)
{
    char name[64] = {};
    group->getName(name, sizeof(name));
    return name;
}

// Gives null when the kit reports no parent, so comparing with an expected group fails cleanly.
ChannelGroup* Parent(ChannelGroup* group)
{
    ChannelGroup* parent = nullptr;
    group->getParentGroup(&parent);
    return parent;
}

// Filled by the hook below, which is a plain function and so cannot carry state of its own.
std::vector<std::string> s_ConsoleLines;
// Keeps console output and returns false for other types. A line longer than 511 characters is cut
// to fit the buffer.
bool KeepConsoleLine(int32_t outputType, const char* format, va_list args)
{
    if (outputType != kLogOutputConsole)
        return false;
    char line[512];
    std::vsnprintf(line, sizeof(line), format, args);
    s_ConsoleLines.push_back(line);
    return true;
}

TEST_F(AudioStartUp, BuildsTheOutputTreeWithTheMasterUnit)
{
    LogCapture log;
    s_ConsoleLines.clear();
    LogOutputHook previous = GetLogOutputHook();
    SetLogOutputHook(KeepConsoleLine);
    Start();
    // The earlier hook goes back before the first ASSERT. A failing ASSERT leaves the test body at
    // once and would otherwise leave this hook installed for later tests.
    SetLogOutputHook(previous);
    ASSERT_NE(manager->GetFMODSystem(), nullptr);
    ASSERT_EQ(s_ConsoleLines.size(), 1u);
    // Searching backwards from position 0 can match at the very start and nowhere else, so this is
    // a prefix test.
    EXPECT_EQ(s_ConsoleLines[0].rfind("AudioManager: Using ", 0), 0u) << s_ConsoleLines[0];
    EXPECT_EQ(log.CountOfType(kLogTypeError), 0u) << log.All();

    ChannelGroup* master = manager->GetChannelGroup_FMODMaster();
    EXPECT_EQ(GroupName(manager->GetChannelGroup_FX_IgnoreVolume()), "FX_IgnoreVol");
    EXPECT_EQ(Parent(manager->GetChannelGroup_FX_IgnoreVolume()), master);
    EXPECT_EQ(GroupName(manager->GetChannelGroup_FX_UseVolume()), "FX_UseVol");
    EXPECT_EQ(Parent(manager->GetChannelGroup_FX_UseVolume()), manager->GetChannelGroup_FX_IgnoreVolume());
    EXPECT_EQ(GroupName(manager->GetChannelGroup_NoFX_IgnoreVolume()), "NoFX_IgnoreVol");
    EXPECT_EQ(Parent(manager->GetChannelGroup_NoFX_IgnoreVolume()), master);
    EXPECT_EQ(GroupName(manager->GetChannelGroup_NoFX_UseVolume()), "NoFX_UseVol");
    EXPECT_EQ(Parent(manager->GetChannelGroup_NoFX_UseVolume()), manager->GetChannelGroup_NoFX_IgnoreVolume());

    // The manager's master unit must be the first input of the master group's head, so that
    // everything mixed into the group passes through it.
    DSP* head = nullptr;
    DSP* belowHead = nullptr;
    ASSERT_EQ(master->getDSPHead(&head), OK);
    ASSERT_EQ(head->getInput(0, &belowHead, nullptr), OK);
    EXPECT_EQ(belowHead, manager->GetMasterDSP());

    const uint32_t block = uint32_t(manager->GetDSPBufferSize());
    // With a block length of 0 the two clock checks below would compare 0 with 0 and prove
    // nothing.
    ASSERT_GT(block, 0u);
    MixBlocks(5);
    // The effect host's tick and the manager's clock both count sample frames: with blocks of
    // 1024, five blocks bring each to 5120.
    EXPECT_EQ(GetAudioEffectHostState().dspTick.load(), 5u * block);
    EXPECT_EQ(manager->GetDSPClock(), 5u * block);
}

TEST_F(AudioStartUp, FailingOutputInitialisationFallsBackToTheNullOutput)
{
    LogCapture log;
    // The fault must be set before Start, which makes the call. Start-up is still expected to end
    // with a usable system and audio enabled.
    InjectFault("System::init", ERR_OUTPUT_INIT, 1);
    Start();
    EXPECT_TRUE(log.Contains("FMOD failed to initialize the output device, attempting to initialize the null output."));
    EXPECT_NE(manager->GetFMODSystem(), nullptr);
    EXPECT_FALSE(manager->IsAudioDisabled());
}

TEST_F(AudioStartUp, RefusedSpeakerModeFallsBackToStereo)
{
    LogCapture log;
    InjectFault("System::setSpeakerMode", ERR_INVALID_PARAM, 1);
    Start();
    EXPECT_EQ(log.Count("FMOD could not set speaker mode to the one specified in the project settings. Falling back to stereo."), 1u);
    int mode = 0;
    // The mode is read from the sound system itself, which shows that the fallback reached it.
    manager->GetFMODSystem()->getSpeakerMode(&mode);
    EXPECT_EQ(mode, 2);
}

TEST_F(AudioStartUp, RejectedSampleRateKeepsTheDriverRateSilently)
{
    LogCapture log;
    // The wanted rate is stored before the start that tries to apply it. The check that it was not
    // adopted relies on the offline driver running at a rate other than 44100.
    manager->SetSampleRate(44100);
    InjectFault("System::setSoftwareFormat", ERR_INVALID_PARAM, 1);
    Start();
    ASSERT_NE(manager->GetFMODSystem(), nullptr);
    EXPECT_NE(manager->GetOutputSampleRate(), 44100);
    EXPECT_GT(manager->GetOutputSampleRate(), 0);
    EXPECT_EQ(log.CountOfType(kLogTypeError) + log.CountOfType(kLogTypeWarning), 0u) << log.All();
}

TEST_F(AudioStartUp, RestartKeepsTheSystemAndTheFirstDefaultBlockLength)
{
    Start();
    System* system = manager->GetFMODSystem();
    const uint32_t defaultLength = manager->GetDefaultDSPBufferLength();
    ASSERT_GT(defaultLength, 0u);
    // The second value is the block length: 512 is used as given, while 0 further down asks for
    // the default. The default must still be the length from the first start, not the 512 in force
    // just before.
    EXPECT_TRUE(manager->SetConfiguration({2, 512, 0, 16, 256}));
    EXPECT_EQ(manager->GetFMODSystem(), system);
    EXPECT_EQ(manager->GetDSPBufferSize(), 512);
    EXPECT_EQ(manager->GetDefaultDSPBufferLength(), defaultLength);
    EXPECT_TRUE(manager->SetConfiguration({2, 0, 0, 16, 256}));
    EXPECT_EQ(uint32_t(manager->GetDSPBufferSize()), defaultLength);
}

// A failure after the system exists must not leave a system without its groups behind.
TEST_F(AudioStartUp, FailedChannelGroupsDisableAudioCleanly)
{
    LogCapture log;
    InjectFault("System::createChannelGroup", ERR_MEMORY, 1);
    Start();
    EXPECT_TRUE(log.Contains("FMOD failed to setup channel groups ... "));
    EXPECT_EQ(manager->GetFMODSystem(), nullptr);
    EXPECT_EQ(manager->GetChannelGroup_FX_UseVolume(), nullptr);
    EXPECT_TRUE(manager->IsAudioDisabled());
    // With no system, the per-frame update and the volume setter must simply return, the clock
    // reads 0 and a new configuration is refused.
    manager->Update();
    manager->SetListenerVolume(0.5f);
    EXPECT_EQ(manager->GetDSPClock(), 0u);
    EXPECT_FALSE(manager->SetConfiguration({2, 0, 0, 16, 256}));
}

TEST_F(AudioStartUp, DSPTimeStandsStillWhilePaused)
{
    Start();
    const int32_t rate = manager->GetOutputSampleRate();
    const int32_t block = manager->GetDSPBufferSize();
    MixBlocks(10);
    manager->SetPause(true);
    const double atPause = manager->GetDSPTime();
    EXPECT_DOUBLE_EQ(atPause, 10.0 * block / rate);
    // Rounding down and adding one gives just over two seconds of mixing. At a rate of 48000 and
    // blocks of 1024 that is 93 + 1 = 94 blocks, or 96256 frames.
    MixBlocks(2 * rate / block + 1);
    EXPECT_DOUBLE_EQ(manager->GetDSPTime(), atPause);
    manager->SetPause(false);
    // Resuming must not make time jump: the blocks mixed during the pause are left out for good,
    // so three more blocks add exactly three block lengths.
    EXPECT_DOUBLE_EQ(manager->GetDSPTime(), atPause);
    MixBlocks(3);
    EXPECT_DOUBLE_EQ(manager->GetDSPTime(), atPause + 3.0 * block / rate);
}

// A pause taken before the first block is mixed starts at clock 0, which is still a pause.
TEST_F(AudioStartUp, DSPTimeStandsStillWhilePausedFromTheFirstClock)
{
    Start();
    const int32_t rate = manager->GetOutputSampleRate();
    const int32_t block = manager->GetDSPBufferSize();
    // The case depends on pausing at clock 0, where a start value of 0 could be mistaken for "not
    // paused".
    ASSERT_EQ(manager->GetDSPClock(), 0u);
    manager->SetPause(true);
    MixBlocks(4);
    // A second reason to pause, while paused, must not move the pause's start.
    manager->SetListenerPause(true);
    EXPECT_DOUBLE_EQ(manager->GetDSPTime(), 0.0);
    manager->SetListenerPause(false);
    manager->SetPause(false);
    EXPECT_DOUBLE_EQ(manager->GetDSPTime(), 0.0);
    MixBlocks(3);
    EXPECT_DOUBLE_EQ(manager->GetDSPTime(), 3.0 * block / rate);
}

int s_Notifications = 0;
// Answers a notification by applying the current configuration again, which raises the next
// notification from inside this one.
void ReconfigureFromNotification()
{
    ++s_Notifications;
    GetAudioManager().SetConfiguration(GetAudioManager().GetConfiguration());
}

TEST_F(AudioStartUp, ConfigurationNotificationNestsOnceThenRefuses)
{
    Start();
    LogCapture log;
    s_Notifications = 0;
    GetGlobalCallbacks().didChangeAudioConfiguration.Register(ReconfigureFromNotification);
    manager->NotifyAudioConfigurationChanged();
    GetGlobalCallbacks().didChangeAudioConfiguration.Unregister(ReconfigureFromNotification);
    // The first notification reconfigures and raises a second, nested one. The attempt made from
    // the second is refused with the logged error, so the callback runs twice and not a third
    // time.
    EXPECT_EQ(s_Notifications, 2);
    EXPECT_EQ(log.Count("It appears that OnAudioConfigurationChanged is being called recursively and therefore the calls have been aborted "
                        "after two recursions. Use the deviceWasChanged argument to only call AudioSettings.SetConfiguration in response "
                        "to device changes."),
        1u);
    EXPECT_NE(manager->GetFMODSystem(), nullptr);
}
} // namespace audiotests

namespace audiotests
{

// Sound names come from stored clip data: only the game's own places may be opened by name.
TEST_F(AudioStartUp, NamedSoundsOpenOnlyInsideTheGamesPlaces)
{
    TemporaryFolder folder;
    UseFolderAsGameData(folder);
    folder.WriteFile("inside.wav", SilentWav(64));
    Start();
    System* system = manager->GetFMODSystem();

    Sound* sound = nullptr;
    // The same file is named relative to the current directory and by its full path, and both must
    // open.
    for (std::string inside : {std::string("inside.wav"), folder.Join("inside.wav")})
    {
        EXPECT_EQ(system->createSound(inside.c_str(), MODE_CREATESAMPLE, nullptr, &sound), OK) << inside;
        if (sound)
            sound->release();
    }

    struct Case { const char* path; };
    for (Case c : {Case{"/etc/passwd"}, Case{"../outside.wav"}, Case{"~/music.wav"}})
    {
        LogCapture log;
        // Cleared so that the null check below sees this call's result and not the pointer of a
        // sound already released.
        sound = nullptr;
        EXPECT_EQ(system->createSound(c.path, MODE_CREATESAMPLE, nullptr, &sound), ERR_FILE_NOTFOUND) << c.path;
        EXPECT_EQ(sound, nullptr);
        EXPECT_EQ(log.CountOfType(kLogTypeError), 1u) << log.All();
        EXPECT_TRUE(log.Contains(c.path)) << log.All();
    }
}
} // namespace audiotests

namespace audiotests
{
int s_ConfigurationNotifications = 0;
void CountNotification() { ++s_ConfigurationNotifications; }

TEST_F(AudioStartUp, ChoosingTheCurrentDeviceChangesNothing)
{
    Start();
    Guid current = {};
    char name[64];
    ASSERT_EQ(manager->GetFMODSystem()->getDriverInfo(0, name, sizeof(name), &current), OK);
    s_ConfigurationNotifications = 0;
    GetGlobalCallbacks().didChangeAudioConfiguration.Register(CountNotification);
    const bool chosen = manager->SetOutputDevice(current.bytes);
    // The update runs while the callback is still registered, so a change put off until then would
    // be counted too.
    manager->Update();
    GetGlobalCallbacks().didChangeAudioConfiguration.Unregister(CountNotification);
    EXPECT_TRUE(chosen);
    EXPECT_EQ(s_ConfigurationNotifications, 0);
}

TEST_F(AudioStartUp, AudioSwitchedOffWhileRunningStopsAtTheNextRestart)
{
    Start();
    manager->SetDisableAudio(true);
    // Loading the settings again with audio switched off leaves the running system alone. The
    // restart below is what removes it, and it reports failure.
    manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_NE(manager->GetFMODSystem(), nullptr);
    EXPECT_FALSE(manager->SetConfiguration(manager->GetConfiguration()));
    EXPECT_EQ(manager->GetFMODSystem(), nullptr);
    EXPECT_EQ(manager->GetOutputSampleRate(), 0);
}
} // namespace audiotests

namespace audiotests
{
TEST_F(AudioStartUp, ScheduledStartClocks)
{
    Start();
    const int32_t rate = manager->GetOutputSampleRate();
    const int32_t block = manager->GetDSPBufferSize();
    MixBlocks(2);
    const uint64_t now = uint64_t(2 * block);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case { double request; bool delayed; uint64_t clock; };
    // Positive requests are absolute times in seconds and negative ones are delays from now: at a
    // rate of 48000, 10.0 gives 480000 and -0.5 gives now + 24000. Zero and non-finite values mean
    // no delay. 1e300 is held at 2^64 - 2048, the largest double below 2^64, and the huge delay
    // saturates at the maximum instead of wrapping round.
    const Case cases[] = {
        {0.0, false, 0},
        {nan, false, 0},
        {inf, false, 0},
        {-inf, false, 0},
        {10.0, true, uint64_t(10) * uint64_t(rate)},
        {-0.5, true, now + uint64_t(rate) / 2},
        {1e300, true, 18446744073709549568ull},
        {-1e300, true, UINT64_MAX},
    };
    for (const Case& c : cases)
    {
        uint64_t clock = 0;
        EXPECT_EQ(manager->GetScheduledStartClock(c.request, &clock), c.delayed) << c.request;
        // For a start without delay the clock value carries no promise, so it is not compared.
        if (c.delayed)
        {
            EXPECT_EQ(clock, c.clock) << c.request;
        }
    }
}
} // namespace audiotests

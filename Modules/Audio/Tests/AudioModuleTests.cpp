#include "Modules/Audio/Tests/AudioTestFixture.h"

#include "Modules/Audio/AudioBehaviour.h"
#include "Modules/Audio/AudioEffectHostState.h"
#include "Runtime/Core/Modules/AudioInterface.h"
#include "Runtime/Core/Modules/EngineLifecycleCallbacks.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Settings/PlayerLoopCallbacks.h"

namespace audiotests
{
namespace
{
const int32_t kFixedUpdateSlot = 41;
const int32_t kUpdateSlot = 79;
const int32_t kVideoTexturesSlot = 92;
} // namespace

class AudioModule : public AudioModuleTest
{
protected:
    void SetUp() override
    {
        AudioModuleTest::SetUp();
        SetWorldPlayingThisFrame(false);
    }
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

// Downloaded clips and script filters are not made yet: the interface answers for them with
// nothing, and a caller that hands back what it got (null) is served without a crash. Formats are
// judged by the extension alone: MPEG and unknown ones cannot be downloaded into clips.
TEST_F(AudioModule, DownloadClipAndScriptFilterOperationsAnswerNothing)
{
    Start();
    IAudio* audio = GetAudioInterface();
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->CreateAudioClipFromStream(nullptr, "http://host/clip.ogg", false, false, SoundKit::SOUND_TYPE_UNKNOWN), nullptr);
    const struct
    {
        const char* path;
        bool supported;
    } kFormats[] = {{"clip.ogg", true}, {"clip.wav", true}, {"song.xm", true}, {"clip.mp3", false}, {".mp3", false}, {"clip.OGG", false},
        {"clip.flac", false}, {"clip", false}, {"", false}};
    for (const auto& format : kFormats)
        EXPECT_EQ(audio->IsFormatSupported(format.path), format.supported) << format.path;
    EXPECT_EQ(audio->CreateAudioCustomFilter(nullptr), nullptr);
    EXPECT_EQ(audio->GetOrCreateDSPFromCustomFilter(nullptr), nullptr);
    EXPECT_EQ(audio->GetDSPFromAudioCustomFilter(nullptr), nullptr);
    audio->DestroyAudioCustomFilter(nullptr);
}

// Bypassing reaches the unit itself; a missing unit is refused, not dereferenced.
TEST_F(AudioModule, SetBypassOnDSPSetsTheUnitsBypass)
{
    Start();
    IAudio* audio = GetAudioInterface();
    SoundKit::DSP* dsp = nullptr;
    ASSERT_EQ(manager->GetFMODSystem()->createDSPByType(SoundKit::DSP_TYPE_MIXER, &dsp), SoundKit::OK);
    for (bool bypass : {true, false})
    {
        EXPECT_EQ(audio->SetBypassOnDSP(dsp, bypass), SoundKit::OK);
        bool read = !bypass;
        ASSERT_EQ(dsp->getBypass(&read), SoundKit::OK);
        EXPECT_EQ(read, bypass);
    }
    EXPECT_EQ(audio->SetBypassOnDSP(nullptr, true), SoundKit::ERR_INVALID_PARAM);
    EXPECT_EQ(dsp->release(), SoundKit::OK);
}

// The base of sources and listeners is known by its id, makes no object of its own and
// counts as a behaviour.
TEST_F(AudioModule, AudioBehaviourIsAnAbstractBehaviour)
{
    const RTTI* type = FindTypeByPersistentID(180);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type, AudioBehaviour::GetTypeStatic());
    EXPECT_STREQ(type->className, "AudioBehaviour");
    EXPECT_EQ(type->base, Behaviour::GetTypeStatic());
    EXPECT_TRUE(type->IsDerivedFrom(Behaviour::GetTypeStatic()));
    EXPECT_TRUE(type->isAbstract);
    EXPECT_EQ(type->factory, nullptr);
    EXPECT_EQ(FindTypeByName("AudioBehaviour"), type);
}

TEST_F(AudioModule, CleanupEmptiesTheSlotsAndTheInterface)
{
    RunLifecycleEntry(GetEngineLifecycleCallbacks().engineCleanup, cleanup);
    EXPECT_EQ(GetAudioInterface(), nullptr);
    for (int32_t slot : {kFixedUpdateSlot, kUpdateSlot, kVideoTexturesSlot})
        EXPECT_EQ(GetPlayerLoopCallbacks().slots[slot], nullptr) << slot;
}
} // namespace audiotests

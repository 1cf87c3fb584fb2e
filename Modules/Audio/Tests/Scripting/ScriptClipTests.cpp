// Clips whose samples a script's reader produces: the sound they open, the reader's samples in
// the mix, a throwing reader, requests larger than the shared array and the position callback.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Modules/Audio/AudioClip.h"
#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/AudioSettingsBindings.h"
#include "Modules/Audio/Tests/AudioTestFixture.h"
#include "Modules/Audio/sound/SoundHandleAPI.h"
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"

namespace
{
using namespace SoundKit;

// Filled by StartScriptClipWorld in the child process; ScriptClips looks its class up in this
// image.
ScriptingImagePtr s_ClipScripts = nullptr;

// The engine's assemblies with the audio module's, the test scripts as the game's, and an offline
// sound system.
AudioManager* StartScriptClipWorld()
{
    // The counts 4 and 1 passed below are written by hand and have to follow the lengths of these
    // two arrays. The user assemblies go in separately, so no filler names are needed to reach the
    // first user index.
    const char* const engineAssemblies[] = {"TovanEngine.dll", "TovanEngine.CoreModule.dll", "TovanEngine.TilemapModule.dll", "TovanEngine.AudioModule.dll"};
    const char* const userAssemblies[] = {"AudioTestScripts.dll"};
    MonoManager* mono = StartTestMonoManagerWithUserAssemblies(engineAssemblies, 4, userAssemblies, 1);
    if (!mono)
        return nullptr;
    GetMessageHandler().Initialize(TypeManager::Get(), Object::GetTypeStatic());
    TypeManager::Get()->InitializeAllClasses();
    TypeManager::Get()->PostInitializeAllClasses();
    RegisterInternalCallBlock(kAudioSettingsCalls);
    mono->ReloadAssembly();
    if (mono->GetAssemblyImages().size() <= size_t(kFirstUserAssemblyIndex))
        return nullptr;
    s_ClipScripts = mono->GetAssemblyImages()[kFirstUserAssemblyIndex];
    AudioManager::SetOutputTypeForNewSystems(OUTPUT_OFFLINE);
    AudioManager* audio = NewObject<AudioManager>();
    audio->Reset();
    SetManagerInContext(kAudioManagerSlot, audio);
    audio->AwakeFromLoad(kDefaultAwakeFromLoad);
    // A manager without a sound system counts as a failed start, so one null check in the caller
    // covers each way this function can fail.
    return audio->GetFMODSystem() ? audio : nullptr;
}

ScriptingClassPtr ScriptClips()
{
    return FindScriptingClassInImage(s_ClipScripts, "AudioTests", "ScriptClips");
}

std::string CallText(const char* method)
{
    // The method is called without arguments and has to return a string, because the result is
    // cast without a check.
    ScriptingObjectPtr text = InvokeStaticMethod(ScriptClips(), method, nullptr);
    return ScriptingStringToUtf8(reinterpret_cast<ScriptingStringPtr>(text)).c_str();
}

void ResetScript(bool throwing)
{
    bool value = throwing;
    // The runtime's invoke takes a value type as a pointer to the value, hence the address of the
    // bool. An object reference is passed directly, as NewScriptClip does with the wrapper.
    void* arguments[] = {&value};
    InvokeStaticMethod(ScriptClips(), "Reset", arguments);
}

// A clip with the script's callbacks, made by the engine.
AudioClip* NewScriptClip()
{
    AudioClip* clip = NewObject<AudioClip>();
    void* arguments[] = {GetScriptingWrapper(clip)};
    InvokeStaticMethod(ScriptClips(), "Attach", arguments);
    return clip;
}

float Ramp(int index)
{
    // The index counts interleaved values, not frames: 999 gives 0.999 and 1000 starts again at 0.
    // The period does not divide 4,096, so the second piece of a split read starts at 0.096, and a
    // piece that is repeated, skipped or restarted shows up as a wrong value.
    return float(index % 1000) / 1000.0f;
}
} // namespace

// Opens the same clip as a stream and as a sample, compares the kit call and the resulting length,
// then tries arguments that must be refused.
TEST(ScriptClip, OpensAsAFloatUserSoundStreamedOrNot)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        AudioManager* audio = StartScriptClipWorld();
        CHILD_CHECK(audio != nullptr);
        ResetScript(false);
        for (bool stream : {true, false})
        {
            // Made anew in each pass, so the count of one createSound call covers just this clip.
            audiotests::KitTrace trace("System::createSound");
            AudioClip* clip = NewScriptClip();
            CHILD_CHECK(clip->CreateUserSound("ramp", 44100, 2, 48000, stream));
            CHILD_CHECK(trace.Calls().size() == 1);
            // The spaces make the search match a whole argument. The two modes differ in two bits:
            // 0x80 is set for the streamed open and 0x100 for the other.
            CHILD_CHECK(trace.Calls()[0].find(stream ? " 0x4d2 " : " 0x552 ") != std::string::npos);
            CHILD_CHECK(clip->GetSound().IsValid());
            unsigned int bytes = 0;
            CHILD_CHECK(clip->GetSound()->GetSound()->getLength(&bytes, TIMEUNIT_PCMBYTES) == OK);
            // 44,100 frames of 2 channels at 4 bytes a value give 352,800 bytes.
            CHILD_CHECK(bytes == 352800);
            CHILD_CHECK(clip->GetChannelCount() == 2 && clip->GetFrequency() == 48000);
            DestroySingleObject(clip);
        }
        // The sample sound read all of its 88,200 values when it opened, 4,096 at a time.
        const std::string reads = CallText("Reads");
        CHILD_CHECK(reads.rfind("4096;4096;", 0) == 0);
        // 88,200 is 21 full pieces of 4,096 (86,016) and a rest of 2,184. The size test comes
        // first because the subtraction would wrap around on a reply shorter than five characters.
        CHILD_CHECK(reads.size() > 10 && reads.substr(reads.size() - 5) == "2184;");

        // Refused before anything is made: channel counts, rates and sizes that have no sound.
        LogCapture log;
        AudioClip* clip = NewObject<AudioClip>();
        // The channel counts lie just outside 1 to 8, except 65538, whose low 16 bits are 2 and
        // which would pass as stereo if it were narrowed before the check. The last row is about
        // frames: 0x7fffffff frames of 8 channels need far more bytes than 32 bits can count. All
        // six rows get the same message.
        const struct
        {
            int32_t frames, channels, frequency;
        } refused[] = {{100, 0, 48000}, {100, 9, 48000}, {100, 65538, 48000}, {100, 2, 0}, {0, 2, 48000}, {0x7fffffff, 8, 48000}};
        for (const auto& c : refused)
            CHILD_CHECK(!clip->CreateUserSound("bad", c.frames, c.channels, c.frequency, true));
        CHILD_CHECK(log.Count("An audio clip needs 1 to 8 channels") == 6);
        CHILD_CHECK(!clip->GetSound().IsValid());
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

// Compares the mixer's output with the script's values one by one and exactly, so whatever could
// alter a sample has to be out of the way first.
TEST(ScriptClip, TheReadersRampReachesTheMixUnchanged)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        AudioManager* audio = StartScriptClipWorld();
        CHILD_CHECK(audio != nullptr);
        ResetScript(false);
        AudioClip* clip = NewScriptClip();
        // The clip takes the mixer's own output rate, so no resampling changes the values.
        CHILD_CHECK(clip->CreateUserSound("ramp", 44100, 2, audio->GetOutputSampleRate(), true));
        // Created paused, so the pan level is in place before the first block is mixed. At level 0
        // the sound is treated as 2D and its position does not affect the two channels.
        SoundChannel channel = clip->CreateChannel(true, 0);
        CHILD_CHECK(channel.IsValid());
        CHILD_CHECK(channel->GetFMODChannel()->set3DPanLevel(0.0f) == OK);
        CHILD_CHECK(channel->GetFMODChannel()->setPaused(false) == OK);
        const int blocks = 6;
        // Room for interleaved stereo. With blocks of 1,024 frames, for example, this is 12,288
        // values, well inside the clip's 88,200, so its end is not reached.
        std::vector<float> out(size_t(blocks) * size_t(audio->GetDSPBufferSize()) * 2);
        CHILD_CHECK(audio->GetFMODSystem()->mixBlocks(blocks, out.data()) == OK);
        for (size_t i = 0; i < out.size(); ++i)
            CHILD_CHECK(out[i] == Ramp(int(i)));
        // Playing told the script to start at frame 0.
        CHILD_CHECK(CallText("Positions") == "0;");
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

// Calls the two callbacks directly with the kit's sound, the way the kit would, so the clip has to
// be found from that sound alone.
TEST(ScriptClip, CallbacksServeLargeRequestsInPiecesAndSurviveAThrowingReader)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        AudioManager* audio = StartScriptClipWorld();
        CHILD_CHECK(audio != nullptr);
        ResetScript(false);
        AudioClip* clip = NewScriptClip();
        CHILD_CHECK(clip->CreateUserSound("ramp", 44100, 2, 48000, true));
        Sound* sound = clip->GetSound()->GetSound();

        // 32,768 bytes: two calls of the 4,096-value array, never one past its end.
        std::vector<float> buffer(8192 + 16, -5.0f);
        CHILD_CHECK(AudioClip::ScriptPCMReadCallback(sound, buffer.data(), 32768) == OK);
        // The reply holds these two reads and nothing else, so opening the streamed clip did not
        // call the reader.
        CHILD_CHECK(CallText("Reads") == "4096;4096;");
        for (size_t i = 0; i < 8192; ++i)
            CHILD_CHECK(buffer[i] == Ramp(int(i)));
        CHILD_CHECK(buffer[8192] == -5.0f);
        // The shared array can be taken again once the callback has returned. Each take is paired
        // with a restore, here as well.
        CHILD_CHECK(audio->GetScriptBufferManager().GetPCMReadArray(4096) != nullptr);
        audio->GetScriptBufferManager().RestorePCMReadArray();

        // From here the reader throws. Resetting also clears the recorded calls, so the positions
        // checked below start from an empty record.
        ResetScript(true);
        LogCapture log;
        std::vector<float> untouched(64, -5.0f);
        // 256 bytes are the 64 floats of the buffer. The exception is logged once and does not
        // reach the kit, which gets OK and a buffer left as it was.
        CHILD_CHECK(AudioClip::ScriptPCMReadCallback(sound, untouched.data(), 256) == OK);
        for (float value : untouched)
            CHILD_CHECK(value == -5.0f);
        CHILD_CHECK(log.Count("the reader failed") == 1);

        // Positions reach the script as 32-bit integers.
        CHILD_CHECK(AudioClip::ScriptPCMSetPositionCallback(sound, 0, 0x80000005u, TIMEUNIT_PCM) == OK);
        CHILD_CHECK(AudioClip::ScriptPCMSetPositionCallback(sound, 0, 12, TIMEUNIT_PCM) == OK);
        CHILD_CHECK(CallText("Positions") == "-2147483643;12;");

        // A sound without a live clip answers the kit's codes for a missing file.
        CHILD_CHECK(AudioClip::ScriptPCMReadCallback(nullptr, untouched.data(), 4) == ERR_FILE_EOF);
        CHILD_CHECK(AudioClip::ScriptPCMSetPositionCallback(nullptr, 0, 0, TIMEUNIT_PCM) == ERR_FILE_COULDNOTSEEK);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

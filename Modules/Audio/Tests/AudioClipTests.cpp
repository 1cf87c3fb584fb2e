/*
 * Checks how an AudioClip turns its stored definition into a sound: the open mode, loading and
 * unloading, playback, sample access and the serialized layout. A fixture test gives a clip its
 * definition, may run the loading-thread awake, then runs the main awake, whose flag decides
 * whether a sound opened on the loading thread is kept. Results are read from the clip and from
 * the sound manager's counts of loaded, loading and modified clips. The fixture owns the clips
 * made through its helper and destroys them at tear-down. The mode and stored-form tests run
 * without the fixture, so they set up the object model and free their clips themselves.
 */
#include "Modules/Audio/AudioClip.h"

#include <vector>

#include "Modules/Audio/Tests/SoundLayerFixture.h"
#include "Modules/Audio/sound/SoundHandleAPI.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Testing/LogCapture.h"

namespace audiotests
{
using namespace SoundKit;

// One row of the mode table, filled by position, so the field order must match the rows. The
// streamed result is held apart from the mode because the two can differ: the tracker row held
// compressed expects MODE_CREATECOMPRESSEDSAMPLE and still counts as streamed.
struct ModeCase
{
    int32_t channels, loadType;
    float length;
    int32_t compressionFormat;
    bool tracker, background;
    Mode expected;
    bool streamed;
};

TEST(AudioClipMode, FollowsChannelsLoadTypeLengthAndCompression)
{
    playertests::EnsurePlayerObjectModel();
    constexpr Mode kSoftBase = MODE_SOFTWARE | MODE_LOOP_NORMAL | MODE_3D;
    // Neighbouring rows differ in few fields, to show what decides. A streaming clip of 0.4 s
    // becomes a compressed sample while one of 0.5 s streams, so the limit lies above 0.4 and no
    // higher than 0.5. Six channels held compressed stream with compression format 1 but not with
    // 0, and load type 0 with format 1 gives a plain sample. Load type 7 is outside the enum and
    // adds no create flag.
    const ModeCase cases[] = {
        {2, 2, 0.4f, 0, false, false, kSoftBase | MODE_CREATECOMPRESSEDSAMPLE, false},
        {2, 2, 0.5f, 0, false, false, kSoftBase | MODE_CREATESTREAM, true},
        {6, 1, 3.0f, 1, false, false, kSoftBase | MODE_CREATESTREAM, true},
        {6, 1, 3.0f, 0, false, false, kSoftBase | MODE_CREATECOMPRESSEDSAMPLE, false},
        {6, 0, 3.0f, 1, false, false, kSoftBase | MODE_CREATESAMPLE, false},
        {1, 0, 3.0f, 5, false, false, 0x132, false},
        {1, 0, 3.0f, 0, false, true, kSoftBase | MODE_NONBLOCKING | MODE_CREATESAMPLE, false},
        {1, 7, 3.0f, 0, false, false, kSoftBase, false},
        // A tracker module held compressed is streamed all the same, and always opens blocking.
        {2, 1, 3.0f, 0, true, false, kSoftBase | MODE_ACCURATETIME | MODE_CREATECOMPRESSEDSAMPLE, true},
        {2, 0, 3.0f, 0, true, true, kSoftBase | MODE_ACCURATETIME | MODE_CREATESAMPLE, false},
    };
    for (const ModeCase& c : cases)
    {
        AudioClip* clip = NewObject<AudioClip>();
        AudioClip::Definition definition;
        definition.channels = c.channels;
        definition.length = c.length;
        definition.loadType = c.loadType;
        definition.isTrackerFormat = c.tracker;
        definition.loadInBackground = c.background;
        definition.compressionFormat = c.compressionFormat;
        clip->SetDefinition(definition);
        // The capture starts after SetDefinition, so the two warnings expected for a clip that is
        // both tracker and background come from GetMode and IsStreamed together. Only the last row
        // sets both flags; either flag alone must log nothing.
        LogCapture log;
        EXPECT_EQ(clip->GetMode(), c.expected) << c.channels << " channels, load type " << c.loadType << ", " << c.length << " s";
        EXPECT_EQ(clip->IsStreamed(), c.streamed) << c.channels << " channels, load type " << c.loadType;
        EXPECT_EQ(log.Count("background loading of tracked music"), c.tracker && c.background ? 2u : 0u);
        DestroySingleObject(clip);
    }
}

// A started sound system over a data folder holding "a.wav" (256 silent frames) and
// "tone.wav", 100 frames counting up.
class AudioClipTest : public SoundLayer
{
protected:
    void SetUp() override
    {
        SoundLayer::SetUp();
        folder.WriteFile("tone.wav", Tone());
    }
    void TearDown() override
    {
        // Clips go before the base class takes down what its SetUp started. A test must not
        // destroy a clip it got from NewClip, or it would be destroyed twice.
        for (AudioClip* clip : clips)
            DestroySingleObject(clip);
        SoundLayer::TearDown();
    }
    // Writes a ramp over a silent mono 16-bit file: frame i holds i * 64, so a value read back
    // tells which frame it came from. The largest, 99 * 64 = 6336, fits in an int16_t.
    static std::string Tone()
    {
        std::string bytes = SilentWav(100);
        for (int i = 0; i < 100; ++i)
        {
            const int16_t value = int16_t(i * 64);
            // The samples start at byte 44 and are stored low byte first. Frame 5 is 320, or
            // 0x0140, so byte 54 gets 0x40 and byte 55 gets 0x01.
            bytes[44 + 2 * i] = char(value & 0xff);
            bytes[45 + 2 * i] = char(value >> 8);
        }
        return bytes;
    }
    // Makes a clip and registers it for tear-down, but does not awaken it: each test picks its own
    // awake calls. The name matters, since the refusal test looks for "clip" in the logged error.
    AudioClip* NewClip(AudioClip::Definition definition)
    {
        AudioClip* clip = NewObject<AudioClip>();
        clip->SetName("clip");
        clip->SetDefinition(definition);
        clips.push_back(clip);
        return clip;
    }
    // The frequency, channels and length are stored values that need not agree with the file
    // named. Offset 0 with size 0 takes the file whole, as the tests that load "a.wav" this way
    // rely on.
    static AudioClip::Definition FileClip(const char* path, uint64_t offset = 0, uint64_t size = 0)
    {
        AudioClip::Definition d;
        d.frequency = 44100;
        d.channels = 1;
        d.length = 0.5f;
        d.resource.m_Source = path;
        d.resource.m_Offset = offset;
        d.resource.m_Size = size;
        return d;
    }
    std::vector<AudioClip*> clips;
};

TEST_F(AudioClipTest, FileClipPropertiesAreTheStoredValues)
{
    AudioClip::Definition definition = FileClip("a.wav");
    definition.length = 1.5f;
    definition.channels = 2;
    AudioClip* clip = NewClip(definition);
    clip->AwakeFromLoad(kDefaultAwakeFromLoad);
    ASSERT_EQ(clip->GetLoadState(), kSoundLoaded);
    // 1.5 s * 44100 Hz = 66150, worked out from the stored fields, while the opened sound really
    // has the file's 256 frames, as the last check shows.
    EXPECT_EQ(clip->GetSampleCount(), 66150);
    EXPECT_EQ(clip->GetLength(), 1.5f);
    EXPECT_EQ(clip->GetChannelCount(), 2);
    EXPECT_EQ(SoundHandleAPI(clip->GetSound()).GetLengthPCM(), 256u);
}

TEST_F(AudioClipTest, WithAudioDisabledNothingOpens)
{
    manager->SetDisableAudio(true);
    AudioClip* clip = NewClip(FileClip("a.wav"));
    clip->AwakeFromLoadThreaded();
    clip->AwakeFromLoad(kDefaultAwakeFromLoad);
    // The result is true although nothing opens, so it does not mean that the clip is loaded;
    // GetLoadState tells that.
    EXPECT_TRUE(clip->LoadAudioData());
    EXPECT_FALSE(clip->CreateChannel(false, 0).IsValid());
    EXPECT_FALSE(clip->ReloadSound());
    EXPECT_EQ(clip->GetPendingSound(), nullptr);
    EXPECT_FALSE(clip->GetSound().IsValid());
    EXPECT_EQ(clip->GetLoadState(), kSoundNotLoaded);
    EXPECT_EQ(clip->GetLength(), 0.5f);
    EXPECT_EQ(sounds->GetLoadedCount() + sounds->GetLoadingCount(), 0u);
}

// For a clip that is not preloaded, being unloaded is its stored state. Loading it puts it on the
// modified list and unloading takes it off again, the reverse of a preloaded clip.
TEST_F(AudioClipTest, ClipsNotPreloadedLoadOnDemandAndAreListedWhileLoaded)
{
    AudioClip::Definition definition = FileClip("a.wav");
    definition.preloadAudioData = false;
    AudioClip* clip = NewClip(definition);
    clip->AwakeFromLoadThreaded();
    clip->AwakeFromLoad(kDidLoadFromDisk);
    EXPECT_EQ(clip->GetLoadState(), kSoundNotLoaded);
    EXPECT_TRUE(clip->LoadAudioData());
    EXPECT_EQ(clip->GetLoadState(), kSoundLoaded);
    EXPECT_EQ(sounds->GetModifiedClipCount(), 1u);
    EXPECT_TRUE(clip->UnloadAudioData());
    EXPECT_EQ(clip->GetLoadState(), kSoundNotLoaded);
    EXPECT_EQ(sounds->GetModifiedClipCount(), 0u);
    EXPECT_EQ(sounds->GetLoadedCount(), 0u);

    // A clip that is not loaded opens on its first play.
    EXPECT_TRUE(clip->CreateChannel(true, 0).IsValid());
    EXPECT_EQ(clip->GetLoadState(), kSoundLoaded);
}

TEST_F(AudioClipTest, PreloadedClipsAreListedOnceUnloaded)
{
    AudioClip* clip = NewClip(FileClip("a.wav"));
    clip->AwakeFromLoad(kDefaultAwakeFromLoad);
    ASSERT_EQ(clip->GetLoadState(), kSoundLoaded);
    EXPECT_EQ(sounds->GetModifiedClipCount(), 0u);
    clip->UnloadAudioData();
    EXPECT_EQ(sounds->GetModifiedClipCount(), 1u);
    // Loading again does not take a preloaded clip off the list, though its state is back to
    // loaded. Only the Reload below does.
    clip->LoadAudioData();
    EXPECT_EQ(sounds->GetModifiedClipCount(), 1u);
    clip->Reload();
    EXPECT_EQ(sounds->GetModifiedClipCount(), 0u);
}

TEST_F(AudioClipTest, AnEmptyResourceNeverOpensASound)
{
    AudioClip* clip = NewClip(FileClip(""));
    clip->AwakeFromLoadThreaded();
    clip->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_TRUE(clip->LoadAudioData());
    EXPECT_FALSE(clip->CreateChannel(true, 0).IsValid());
    EXPECT_FALSE(clip->GetSound().IsValid());
    EXPECT_EQ(sounds->GetLoadedCount() + sounds->GetLoadingCount(), 0u);
}

TEST_F(AudioClipTest, ALoadingThreadSoundBecomesTheHandleOnlyWhenLoadedFromDisk)
{
    AudioClip* clip = NewClip(FileClip("tone.wav"));
    clip->AwakeFromLoadThreaded();
    ASSERT_NE(clip->GetPendingSound(), nullptr);
    // A sound opened by the threaded awake is held by the clip as pending and is not yet in the
    // manager's loaded count. The main awake with kDidLoadFromDisk makes it the clip's handle.
    EXPECT_EQ(sounds->GetLoadedCount(), 0u);
    clip->AwakeFromLoad(kDidLoadFromDisk);
    EXPECT_EQ(clip->GetPendingSound(), nullptr);
    ASSERT_EQ(clip->GetLoadState(), kSoundLoaded);
    // The adopted sound must lead back to its clip, although it was opened before the clip held it
    // as its handle.
    EXPECT_EQ(SoundHandleAPI(clip->GetSound()).GetSampleClip(), clip);

    // Awakened as made at run time, the sound opened on the loading thread is freed and the
    // clip opens its sound again.
    AudioClip* other = NewClip(FileClip("tone.wav"));
    other->AwakeFromLoadThreaded();
    ASSERT_NE(other->GetPendingSound(), nullptr);
    other->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(other->GetPendingSound(), nullptr);
    EXPECT_EQ(other->GetLoadState(), kSoundLoaded);

    // Destroyed before its awake: the pending sound goes with the clip (a leak under ASan).
    AudioClip* dropped = NewClip(FileClip("tone.wav"));
    dropped->AwakeFromLoadThreaded();
    ASSERT_NE(dropped->GetPendingSound(), nullptr);
}

TEST_F(AudioClipTest, ResourcesOutsideTheFileOrTheDataAreRefusedWithOneError)
{
    // The sizes in the cases sit just past the limits. Offset 44 with toneBytes - 43 ends at
    // toneBytes + 1, one byte too far. An offset of toneBytes + 1 fails even with size 0.
    // 0xFFFFFFFFFFFFFFF0 + 0x20 wraps round to 0x10 in 64 bits, so a check on the plain sum would
    // take it for a range inside the file.
    const uint64_t toneBytes = Tone().size();
    struct Case
    {
        AudioClip::Definition definition;
        const char* error;
    } cases[] = {
        {FileClip("tone.wav", 44, toneBytes - 43), "bytes at offset 44"},
        {FileClip("tone.wav", toneBytes + 1, 0), "bytes at offset"},
        {FileClip("tone.wav", 0xFFFFFFFFFFFFFFF0ull, 0x20), "bytes at offset"},
        {FileClip("../tone.wav"), "outside the game's data"},
        {FileClip("/etc/passwd"), "outside the game's data"},
        {FileClip("missing.wav"), "cannot open its resource file"},
    };
    for (const Case& c : cases)
    {
        // Each case runs with and without the loading-thread awake. The log covers both calls, so
        // a refusal made on the loading thread must not be logged a second time by the main awake.
        for (bool threaded : {false, true})
        {
            AudioClip* clip = NewClip(c.definition);
            LogCapture log;
            if (threaded)
                clip->AwakeFromLoadThreaded();
            clip->AwakeFromLoad(threaded ? kDidLoadFromDisk : kDefaultAwakeFromLoad);
            EXPECT_FALSE(clip->GetSound().IsValid()) << c.definition.resource.m_Source.c_str();
            EXPECT_EQ(log.CountOfType(kLogTypeError), 1u) << log.All();
            EXPECT_TRUE(log.Contains(c.error)) << log.All();
            EXPECT_TRUE(log.Contains("clip")) << log.All();
        }
    }
    // The whole file, named to its last byte, is accepted.
    AudioClip* clip = NewClip(FileClip("tone.wav", 0, toneBytes));
    clip->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(clip->GetLoadState(), kSoundLoaded);
}

TEST_F(AudioClipTest, AStartTimeDelaysTheChannelByItsTwoWords)
{
    AudioClip* clip = NewClip(FileClip("a.wav"));
    clip->AwakeFromLoad(kDefaultAwakeFromLoad);
    KitTrace trace("Channel::setDelay");
    SoundChannel now = clip->CreateChannel(true, 0);
    ASSERT_TRUE(now.IsValid());
    // A start time of 0 makes no setDelay call at all.
    EXPECT_EQ(trace.Joined(), "");
    // The 64-bit start time is split into its high word 1 and low word 5, which are the last two
    // arguments in the trace below.
    SoundChannel later = clip->CreateChannel(true, (uint64_t(1) << 32) | 5);
    ASSERT_TRUE(later.IsValid());
    EXPECT_EQ(trace.Joined(), "Channel::setDelay(1 1 5)\n");
}

// A stream feeds one channel: each further channel opens the data again, and the memory of the
// clip's sound counts every stream opened for it.
TEST_F(AudioClipTest, AStreamedClipCountsTheMemoryOfEveryStreamItOpened)
{
    AudioClip::Definition definition = FileClip("tone.wav");
    // The 0.5 s that FileClip stores matters here: the mode table expects a streaming clip of 0.4
    // s not to be streamed.
    definition.loadType = kAudioClipStreaming;
    AudioClip* clip = NewClip(definition);
    ASSERT_TRUE(clip->IsStreamed());
    std::vector<SoundChannel> channels;
    for (int i = 0; i < 3; ++i)
        channels.push_back(clip->CreateChannel(true, 0));
    std::vector<SoundHandleInstance*> streams;
    for (const SoundChannel& channel : channels)
    {
        ASSERT_TRUE(channel.IsValid());
        streams.push_back(channel->GetSoundHandle().Get());
    }
    ASSERT_TRUE(streams[0] && streams[1] && streams[2]);
    // Compared pair by pair, since two channels sharing one instance would count its memory twice
    // in the sum below.
    EXPECT_TRUE(streams[0] != streams[1] && streams[1] != streams[2] && streams[0] != streams[2]);
    unsigned int each = 0;
    for (SoundHandleInstance* stream : streams)
    {
        EXPECT_EQ(SoundHandleAPI(stream).GetSampleClip(), clip);
        each += SoundHandleAPI(stream).GetMemoryInfo(false);
    }
    // With true, the first stream's figure takes in the streams opened for the other channels;
    // with false, it is that stream alone. The second check makes sure that the others add
    // something to the total.
    EXPECT_EQ(SoundHandleAPI(streams[0]).GetMemoryInfo(true), each);
    EXPECT_LT(SoundHandleAPI(streams[0]).GetMemoryInfo(false), each);
}

TEST_F(AudioClipTest, DataWrittenIntoAClipListsItAndReadsBack)
{
    AudioClip* clip = NewClip(FileClip("tone.wav"));
    clip->AwakeFromLoad(kDefaultAwakeFromLoad);
    std::vector<float> values(3);
    // Reads three frames from frame 1, which hold 64, 128 and 192; as floats they are divided by
    // 32768.
    ASSERT_TRUE(clip->GetData(values.data(), 3, 1));
    EXPECT_EQ(values, (std::vector<float>{64 / 32768.0f, 128 / 32768.0f, 192 / 32768.0f}));
    EXPECT_EQ(sounds->GetModifiedClipCount(), 0u);
    const float written[2] = {0.5f, -0.5f};
    // Fills the last two frames, 98 and 99. 0.5 is 16384 / 32768, which a 16-bit sample holds
    // exactly, so the values can be compared without a tolerance.
    ASSERT_TRUE(clip->SetData(written, 2, 98));
    EXPECT_EQ(sounds->GetModifiedClipCount(), 1u);
    // Asks for one frame past the end. The call still succeeds, and the third value becomes 0 in
    // place of the 192 / 32768 left by the first read.
    ASSERT_TRUE(clip->GetData(values.data(), 3, 98));
    EXPECT_EQ(values, (std::vector<float>{0.5f, -0.5f, 0.0f}));
}

TEST_F(AudioClipTest, AStoredChannelCountOtherThanTheSoundsRefusesDataAccess)
{
    // The same 200 data bytes as 50 stereo frames, named by a clip stored as mono: a script sizes
    // its array by the clip's one channel, the sound would fill it by two.
    std::string stereo = SilentWav(100);
    // Header fields are patched to agree with each other: two channels at byte 22, the byte rate
    // 0x0002B110 from byte 28, and 4 bytes a frame at byte 32. The data size stays at 200 bytes,
    // hence 50 frames.
    stereo[22] = 2;
    stereo[28] = char(0x10), stereo[29] = char(0xB1), stereo[30] = 2;  // 176,400 bytes a second
    stereo[32] = 4;
    folder.WriteFile("stereo.wav", stereo);
    AudioClip* clip = NewClip(FileClip("stereo.wav"));
    clip->AwakeFromLoad(kDefaultAwakeFromLoad);
    ASSERT_EQ(SoundHandleAPI(clip->GetSound()).GetNumChannels(), 2);
    // Sixteen floats have room for 8 frames of two channels, so even a read that was wrongly let
    // through would stay inside the buffer. The value 7 shows whether anything was written.
    std::vector<float> values(16, 7.0f);
    LogCapture log;
    EXPECT_FALSE(clip->GetData(values.data(), 8, 0));
    EXPECT_FALSE(clip->SetData(values.data(), 8, 0));
    EXPECT_EQ(values, std::vector<float>(16, 7.0f));
    EXPECT_EQ(log.Count("stores 1 channels but its sound has 2"), 2u);
    EXPECT_EQ(sounds->GetModifiedClipCount(), 0u);
}

namespace
{
// The stored clip as the independent writer lays it out, with one value per field.
const char* const kClipFields = R"({"name": "m_Name", "type": "string"}, {"name": "m_LoadType", "type": "int"},
    {"name": "m_Channels", "type": "int"}, {"name": "m_Frequency", "type": "int"}, {"name": "m_BitsPerSample", "type": "int"},
    {"name": "m_Length", "type": "float"}, {"name": "m_IsTrackerFormat", "type": "bool"},
    {"name": "m_Ambisonic", "type": "bool", "align": true}, {"name": "m_SubsoundIndex", "type": "int"},
    {"name": "m_PreloadAudioData", "type": "bool"}, {"name": "m_LoadInBackground", "type": "bool"},
    {"name": "m_Legacy3D", "type": "bool", "align": true},
    {"name": "m_Resource", "type": "StreamedResource", "fields": [{"name": "m_Source", "type": "string"},
        {"name": "m_Offset", "type": "UInt64"}, {"name": "m_Size", "type": "UInt64"}]},
    {"name": "m_CompressionFormat", "type": "int", "align": true})";
// Values are chosen to differ from the clip's defaults where a missed field could hide, such as
// preload 0 against a default of true. The offset 4294967301 is 2^32 + 5, so a read cut to 32 bits
// would give 5.
const char* const kClipValues = R"({"m_Name": "Steps", "m_LoadType": 1, "m_Channels": 2, "m_Frequency": 48000, "m_BitsPerSample": 16,
    "m_Length": 2.5, "m_IsTrackerFormat": 0, "m_Ambisonic": 1, "m_SubsoundIndex": 3, "m_PreloadAudioData": 0,
    "m_LoadInBackground": 1, "m_Legacy3D": 1, "m_Resource": {"m_Source": "sharedassets0.resource", "m_Offset": 4294967301,
    "m_Size": 4096}, "m_CompressionFormat": 2})";
} // namespace

TEST(AudioClipStoredForm, TheIndependentWriterWritesTheEngineLayoutInBothByteOrders)
{
    playertests::EnsurePlayerObjectModel();
    std::vector<uint8_t> little;
    // Little-endian has to come first: that pass fills the reference bytes against which both
    // passes compare what the engine writes.
    for (bool bigEndian : {false, true})
    {
        const std::string description = std::string(R"({"bigEndian": )") + (bigEndian ? "true" : "false") +
                                        R"(, "types": [{"classID": 83, "className": "AudioClip", "fields": [)" + kClipFields +
                                        R"(]}], "objects": [{"id": 1, "type": 0, "values": )" + kClipValues + "}]}";
        std::vector<uint8_t> file = WriteSerializedFileWithPython(description);
        ASSERT_FALSE(file.empty());
        SerializedFile* serialized = SerializedFile::Create();
        ASSERT_EQ(serialized->OpenFromMemory(file.data(), file.size(), 0), kSerializedFileLoadSucceeded);
        AudioClip* clip = NewObject<AudioClip>();
        const TypeTree* storedTree = nullptr;
        // Starts as true so that the check below passes only if ReadObject itself clears it.
        bool throughTree = true;
        EXPECT_TRUE(serialized->ReadObject(1, 0, true, &storedTree, &throughTree, *clip));
        // Equal trees: the stored layout is the engine's, read directly.
        EXPECT_FALSE(throughTree) << (bigEndian ? "big-endian" : "little-endian");
        // The object's place in the file is its start within the data plus the base offset. Both
        // are taken before Release, after which the file object must not be used.
        const uint64_t start = uint64_t(serialized->GetBaseOffset()) + serialized->GetByteStart(1);
        const uint32_t size = serialized->GetByteSize(1);
        serialized->Release();

        EXPECT_STREQ(clip->GetName(), "Steps");
        EXPECT_EQ(clip->GetLoadType(), 1);
        EXPECT_EQ(clip->GetChannelCount(), 2);
        EXPECT_EQ(clip->GetFrequency(), 48000);
        EXPECT_EQ(clip->GetLength(), 2.5f);
        EXPECT_TRUE(clip->GetAmbisonic() && clip->GetLoadInBackground() && clip->GetLegacy3D());
        EXPECT_FALSE(clip->GetPreloadAudioData());
        EXPECT_EQ(clip->GetResource().m_Source, "sharedassets0.resource");
        EXPECT_EQ(clip->GetResource().m_Offset, 4294967301ull);
        EXPECT_EQ(clip->GetResource().m_Size, 4096ull);
        EXPECT_EQ(clip->GetCompressionFormat(), 2);

        // Writing the clip back also covers fields not checked through a getter above, such as
        // m_BitsPerSample and m_SubsoundIndex: a wrong value there changes the bytes.
        dynamic_array<uint8_t> written;
        WriteObjectToByteArray(*clip, written);
        DestroySingleObject(clip);
        if (!bigEndian)
        {
            // Checked before the iterators are formed, since a range past the end of the vector
            // would be undefined behaviour.
            ASSERT_LE(start + size, file.size());
            little.assign(file.begin() + int64_t(start), file.begin() + int64_t(start + size));
        }
        // What the engine writes of either file's clip is the independent little-endian bytes.
        EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), little) << (bigEndian ? "big-endian" : "little-endian");
    }
}
} // namespace audiotests

/*
 * Checks that audio settings survive being written and read, that values outside their limits are
 * clamped, and that disabled audio answers neutrally. Settings travel as bytes from the fixture's
 * manager, or from fields and JSON text, into new managers that each test destroys itself. The
 * loading tests call CheckConsistency after the read and before they look at the limits.
 */
#include "Modules/Audio/Tests/AudioTestFixture.h"

#include <cstring>
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Objects/StoredLayoutSupport.h"

namespace audiotests
{
using AudioSettings = AudioTest;

// Settings only: no system is started by these tests.
TEST_F(AudioSettings, StoredSettingsRoundTripThroughBothReads)
{
    manager->SetDisableAudio(true);
    manager->SetVolume(0.25f);
    manager->SetSampleRate(22050);
    manager->SetRealVoiceCount(7);
    dynamic_array<uint8_t> first(kMemTempAlloc), second(kMemTempAlloc);
    WriteObjectToByteArray(*manager, first);

    AudioManager* copy = NewObject<AudioManager>();
    copy->Reset();
    ASSERT_TRUE(ReadObjectFromByteArray(*copy, first));
    WriteObjectToByteArray(*copy, second);
    // Writing the copy again compares the whole stored form, including fields that have no check
    // of their own below. The sizes are compared first, so memcmp cannot run past the shorter
    // array.
    EXPECT_TRUE(first.size() == second.size() && std::memcmp(first.data(), second.data(), first.size()) == 0);

    AudioManager* safe = NewObject<AudioManager>();
    storedlayout::StoredObject stored;
    storedlayout::Store(*manager, stored);
    ASSERT_TRUE(storedlayout::SafeRead(stored, *safe));
    for (AudioManager* read : {copy, safe})
    {
        EXPECT_EQ(read->GetVolume(), 0.25f);
        EXPECT_EQ(read->GetSampleRate(), 22050);
        EXPECT_EQ(read->GetRealVoiceCount(), 7);
        EXPECT_TRUE(read->IsAudioDisabled());
        // This test does not set the flag, so true is the value the manager already had.
        EXPECT_TRUE(read->GetVirtualizeEffects());
    }
    DestroySingleObject(copy);
    DestroySingleObject(safe);
}

// The same layout reads directly; a file whose last field is one this player does not know reads
// through its stored tree and keeps the missing field's default. Both are clamped on load.
TEST_F(AudioSettings, PythonWrittenSettingsAreReadAndClamped)
{
    // The two layouts differ only in the name of their last field. Type and alignment are the
    // same, so the name alone decides which read is used.
    const std::string current = std::string(kStoredFields) + R"(, {"name": "m_VirtualizeEffects", "type": "bool", "align": true})";
    const std::string unknownLast = std::string(kStoredFields) + R"(, {"name": "m_Padding", "type": "bool", "align": true})";
    struct Case
    {
        // A reference, so both layout strings must outlive the cases.
        const std::string& fields;
        bool throughTree;
        bool virtualizeEffects;
    };
    const Case cases[] = {{current, false, false}, {unknownLast, true, true}};
    for (const Case& c : cases)
    {
        AudioManager* read = NewObject<AudioManager>();
        // Reset puts the defaults in place before the read. With m_Padding as the last field
        // nothing is read into the effects flag, so it stays true although the JSON gives 0; with
        // the current layout the 0 arrives and the flag is false.
        read->Reset();
        bool throughTree = false;
        ASSERT_TRUE(ReadSettingsWrittenByPython(*read, c.fields, R"({"m_Volume": 0.5, "Rolloff Scale": 2, "Doppler Factor": 0.5,
            "Default Speaker Mode": 2, "m_SampleRate": 22050, "m_DSPBufferSize": 512, "m_VirtualVoiceCount": 64, "m_RealVoiceCount": 16,
            "m_SpatializerPlugin": "Spatial", "m_AmbisonicDecoderPlugin": "Decoder", "m_DisableAudio": 1, "m_VirtualizeEffects": 0})", &throughTree));
        // The values of this first read are within their limits and must come through the check
        // unchanged.
        read->CheckConsistency();
        EXPECT_EQ(throughTree, c.throughTree);
        EXPECT_EQ(read->GetVolume(), 0.5f);
        EXPECT_EQ(read->GetRolloffScale(), 2.0f);
        EXPECT_EQ(read->GetDopplerFactor(), 0.5f);
        EXPECT_EQ(read->GetSampleRate(), 22050);
        EXPECT_EQ(read->GetDSPBufferSizeSetting(), 512);
        EXPECT_EQ(read->GetVirtualVoiceCount(), 64);
        EXPECT_EQ(read->GetRealVoiceCount(), 16);
        EXPECT_STREQ(read->GetSpatializerPlugin().c_str(), "Spatial");
        EXPECT_STREQ(read->GetAmbisonicDecoderPlugin().c_str(), "Decoder");
        EXPECT_TRUE(read->IsAudioDisabled());
        EXPECT_EQ(read->GetVirtualizeEffects(), c.virtualizeEffects);

        // The second read goes into the same manager with three values outside their limits:
        // volume 1.5 becomes 1, 0 real voices become 1 and a rate of 200000 becomes 96000.
        ASSERT_TRUE(ReadSettingsWrittenByPython(*read, c.fields, R"({"m_Volume": 1.5, "m_RealVoiceCount": 0, "m_SampleRate": 200000})", &throughTree));
        read->CheckConsistency();
        EXPECT_EQ(read->GetVolume(), 1.0f);
        EXPECT_EQ(read->GetRealVoiceCount(), 1);
        EXPECT_EQ(read->GetSampleRate(), 96000);
        DestroySingleObject(read);
    }
}

TEST_F(AudioSettings, OutOfRangeValuesAreClampedOnLoad)
{
    manager->SetDisableAudio(true);
    manager->SetVolume(1.5f);
    manager->SetRealVoiceCount(0);
    manager->SetSampleRate(200000);
    manager->SetDefaultSpeakerMode(9);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // Here the manager writes the bytes itself, so the limits are also checked on the direct path
    // from one manager to another.
    WriteObjectToByteArray(*manager, bytes);
    AudioManager* read = NewObject<AudioManager>();
    ASSERT_TRUE(ReadObjectFromByteArray(*read, bytes));
    read->CheckConsistency();
    EXPECT_EQ(read->GetVolume(), 1.0f);
    EXPECT_EQ(read->GetRealVoiceCount(), 1);
    EXPECT_EQ(read->GetSampleRate(), 96000);
    // Speaker mode 9 comes down to 7, the highest mode the check lets through.
    EXPECT_EQ(read->GetDefaultSpeakerMode(), 7);
    DestroySingleObject(read);
}

TEST_F(AudioSettings, DisabledAudioMakesNoSystemAndAnswersNeutralValues)
{
    // The capture must exist before Start, or a message logged during start-up would be missed by
    // the check at the end.
    LogCapture log;
    // Audio has to be disabled before Start, which would otherwise make the system.
    manager->SetDisableAudio(true);
    Start();
    EXPECT_EQ(manager->GetFMODSystem(), nullptr);
    EXPECT_EQ(manager->GetDSPClock(), 0u);
    EXPECT_EQ(manager->GetDSPTime(), 0.0);
    EXPECT_EQ(manager->GetOutputSampleRate(), 0);
    EXPECT_EQ(manager->GetDSPBufferSize(), 0);
    // The channel count falls back to stereo, not to zero like the rate and buffer size above.
    EXPECT_EQ(manager->GetSpeakerModeChannelCount(), 2);
    // A new configuration is refused by the return value alone. Neither this call nor Update may
    // log, as disabled audio is a setting and not an error.
    EXPECT_FALSE(manager->SetConfiguration({2, 1024, 48000, 32, 512}));
    manager->Update();
    EXPECT_TRUE(log.Entries().empty()) << log.All();
}
} // namespace audiotests

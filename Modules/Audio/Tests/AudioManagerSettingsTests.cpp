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
        EXPECT_TRUE(read->GetVirtualizeEffects());
    }
    DestroySingleObject(copy);
    DestroySingleObject(safe);
}

TEST_F(AudioSettings, OutOfRangeValuesAreClampedOnLoad)
{
    manager->SetDisableAudio(true);
    manager->SetVolume(1.5f);
    manager->SetRealVoiceCount(0);
    manager->SetSampleRate(200000);
    manager->SetDefaultSpeakerMode(9);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToByteArray(*manager, bytes);
    AudioManager* read = NewObject<AudioManager>();
    ASSERT_TRUE(ReadObjectFromByteArray(*read, bytes));
    read->CheckConsistency();
    EXPECT_EQ(read->GetVolume(), 1.0f);
    EXPECT_EQ(read->GetRealVoiceCount(), 1);
    EXPECT_EQ(read->GetSampleRate(), 96000);
    EXPECT_EQ(read->GetDefaultSpeakerMode(), 7);
    DestroySingleObject(read);
}

TEST_F(AudioSettings, DisabledAudioMakesNoSystemAndAnswersNeutralValues)
{
    LogCapture log;
    manager->SetDisableAudio(true);
    Start();
    EXPECT_EQ(manager->GetFMODSystem(), nullptr);
    EXPECT_EQ(manager->GetDSPClock(), 0u);
    EXPECT_EQ(manager->GetDSPTime(), 0.0);
    EXPECT_EQ(manager->GetOutputSampleRate(), 0);
    EXPECT_EQ(manager->GetDSPBufferSize(), 0);
    EXPECT_EQ(manager->GetSpeakerModeChannelCount(), 2);
    EXPECT_FALSE(manager->SetConfiguration({2, 1024, 48000, 32, 512}));
    manager->Update();
    EXPECT_TRUE(log.Entries().empty()) << log.All();
}
} // namespace audiotests

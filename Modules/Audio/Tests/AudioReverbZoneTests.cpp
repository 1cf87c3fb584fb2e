// Reverb zones: their fields and presets, their reverb object, and the reverb they make heard.
#include "Modules/Audio/AudioReverbZone.h"

#include "External/SoundKit/SoundKit.h"
#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/Tests/AudioSourceFixture.h"
#include "Runtime/Objects/GameObjectUtility.h"

namespace audiotests
{
class AudioReverbZoneTest : public AudioSourceTest
{
protected:
    AudioReverbZone* NewZone(const Vector3f& position)
    {
        GameObject* go = CreateGameObject("Zone", "Transform", "AudioReverbZone", nullptr);
        objects.push_back(go);
        go->QueryComponent<Transform>()->SetPosition(position);
        return go->QueryComponent<AudioReverbZone>();
    }

    static SoundKit::ReverbProperties Sent(AudioReverbZone* zone)
    {
        SoundKit::ReverbProperties properties{};
        EXPECT_EQ(zone->GetFMODReverb()->getProperties(&properties), SoundKit::OK);
        return properties;
    }
};

TEST_F(AudioReverbZoneTest, FieldsStartFromPresetOneAndAreClampedBySetters)
{
    AudioReverbZone* zone = NewZone(Vector3f(0, 0, 0));
    EXPECT_EQ(zone->GetMinDistance(), 10.0f);
    EXPECT_EQ(zone->GetMaxDistance(), 15.0f);
    EXPECT_EQ(zone->GetReverbPreset(), 1);
    EXPECT_EQ(zone->GetRoom(), -1000);
    EXPECT_EQ(zone->GetRoomHF(), -100);
    EXPECT_EQ(zone->GetDecayTime(), 1.49f);

    zone->SetMinDistance(20.0f);
    EXPECT_EQ(zone->GetMaxDistance(), 20.0f);
    zone->SetMinDistance(-3.0f);
    EXPECT_EQ(zone->GetMinDistance(), 0.0f);
    zone->SetRoom(500);
    EXPECT_EQ(zone->GetRoom(), 0);
    zone->SetDecayTime(0.0f);
    EXPECT_EQ(zone->GetDecayTime(), 0.1f);
}

// A preset keeps sending its row whatever the fields hold; from preset 27 the fields are sent,
// and an index before the table means the fields too.
TEST_F(AudioReverbZoneTest, APresetIsSentUntilUserValuesAreSelected)
{
    AudioReverbZone* zone = NewZone(Vector3f(0, 0, 0));
    ASSERT_NE(zone->GetFMODReverb(), nullptr);
    zone->SetRoom(-5000);
    EXPECT_EQ(zone->GetRoom(), -5000);
    EXPECT_EQ(Sent(zone).room, -1000);
    zone->SetReverbPreset(27);
    EXPECT_EQ(Sent(zone).room, -5000);
    EXPECT_EQ(Sent(zone).environment, -1);

    zone->SetReverbPreset(4);
    zone->SetReverbPreset(-1);
    zone->SetRoom(-700);
    EXPECT_EQ(Sent(zone).room, -700);
}

TEST_F(AudioReverbZoneTest, DisablingKeepsTheReverbAndEnablingReactivatesIt)
{
    AudioReverbZone* zone = NewZone(Vector3f(0, 0, 0));
    SoundKit::Reverb* reverb = zone->GetFMODReverb();
    ASSERT_NE(reverb, nullptr);
    bool active = false;
    zone->SetEnabled(false);
    EXPECT_EQ(reverb->getActive(&active), SoundKit::OK);
    EXPECT_FALSE(active);
    zone->SetEnabled(true);
    EXPECT_EQ(zone->GetFMODReverb(), reverb);
    EXPECT_EQ(reverb->getActive(&active), SoundKit::OK);
    EXPECT_TRUE(active);

    // A restart releases every reverb and the zones in use make theirs again.
    manager->ResetSoundSystem();
    ASSERT_NE(zone->GetFMODReverb(), nullptr);
    EXPECT_EQ(zone->GetFMODReverb()->getActive(&active), SoundKit::OK);
}

TEST_F(AudioReverbZoneTest, WithAudioDisabledNoReverbIsMade)
{
    manager->SetDisableAudio(true);
    AudioReverbZone* zone = NewZone(Vector3f(0, 0, 0));
    EXPECT_EQ(zone->GetFMODReverb(), nullptr);
    zone->SetRoom(-200);
    EXPECT_EQ(zone->GetRoom(), -200);
    manager->SetDisableAudio(false);
}

// Heard: the tone's reverb rings on after the tone ends for a listener inside a zone of room 0,
// and not at all for one beyond the zone's maximum distance.
TEST_F(AudioReverbZoneTest, AListenerInsideAZoneHearsReverbAfterTheSoundEnds)
{
    auto tail = [&](float zoneDistance) {
        AudioReverbZone* zone = NewZone(Vector3f(zoneDistance, 0, 0));
        zone->SetReverbPreset(27);
        zone->SetRoom(0);
        zone->SetReverb(0);
        zone->SetDecayTime(2.0f);
        AudioSource* source = NewSource(Vector3f(0, 0, 1));
        source->Play();
        AudioFrame();
        source->UpdatePlayingChannels();
        Mix(uint64_t(kRate) + 2048);
        const std::vector<float> after = Mix(uint64_t(kRate) / 4);
        source->Stop(true);
        zone->SetEnabled(false);
        return Peak(after);
    };
    EXPECT_GT(tail(0.0f), 0.001f);
    EXPECT_EQ(tail(100.0f), 0.0f);
}
} // namespace audiotests

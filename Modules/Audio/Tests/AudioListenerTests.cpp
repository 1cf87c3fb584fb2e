/*
 * Checks which listener the manager reports as listeners are enabled and disabled, the velocity of
 * a listener that has just been enabled, how one extension's values are removed from a property
 * array, and the channel check of the whole-mix read. The fixture supplies the manager and a first
 * listener. The property test needs neither and works on a plain array.
 */
#include "Modules/Audio/AudioListener.h"

#include "Modules/Audio/Tests/AudioSourceFixture.h"

namespace audiotests
{
TEST_F(AudioSourceTest, TheListenerEnabledLastIsActive)
{
    EXPECT_EQ(manager->GetAudioListener(), listener);
    GameObject* second = CreateGameObject("Second", "Transform", "AudioListener", nullptr);
    objects.push_back(second);
    AudioListener* later = second->QueryComponent<AudioListener>();
    EXPECT_EQ(manager->GetAudioListener(), later);
    // Disabling the active listener hands the role back to the one still enabled instead of
    // leaving none.
    later->SetEnabled(false);
    EXPECT_EQ(manager->GetAudioListener(), listener);
    later->SetEnabled(true);
    EXPECT_EQ(manager->GetAudioListener(), later);
}

TEST_F(AudioSourceTest, EnablingAListenerSendsAZeroVelocity)
{
    listener->SetEnabled(false);
    // The jump of 100 units happens while the listener is disabled. If the old position were still
    // the reference on enabling, the jump would show up as a large velocity.
    listenerObject->QueryComponent<Transform>()->SetPosition(Vector3f(100, 0, 0));
    listener->SetEnabled(true);
    EXPECT_EQ(listener->GetVelocity(), Vector3f(0, 0, 0));
    EXPECT_EQ(listener->GetPosition(), Vector3f(100, 0, 0));
}

TEST(AudioExtensionProperties, ClearingMovesTheLastValueIntoEachRemovedSlot)
{
    // Extension names: A 1, B 2, C 3; the property name tells the values apart.
    ExtensionPropertyValues values;
    // Each value is extension * 10 + property, so the 12 read below can only be extension 1,
    // property 2.
    for (auto [extension, property] : {std::pair{1, 1}, {2, 1}, {1, 2}, {3, 1}})
        values.push_back(ExtensionPropertyValue{{extension}, {property}, float(extension * 10 + property)});
    EXPECT_EQ(extension_properties::CountForExtension(values, 1), 2);
    float value = -1;
    EXPECT_TRUE(extension_properties::ReadProperty(values, 1, 2, &value));
    EXPECT_EQ(value, 12.0f);
    // A failed read returns false and leaves the output alone, so value still holds 12.
    EXPECT_FALSE(extension_properties::ReadProperty(values, 4, 1, &value));
    EXPECT_EQ(value, 12.0f);
    // Indices outside the array, -1 and 4 for four values, answer zero.
    EXPECT_EQ(extension_properties::ReadExtensionName(values, -1), 0);
    EXPECT_EQ(extension_properties::ReadPropertyValue(values, 4), 0.0f);

    // [a1, b1, a2, c1]: c1 fills slot 0, then a2 is last and is dropped, leaving [c1, b1].
    extension_properties::Clear(values, 1);
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0].extensionName.id, 3);
    EXPECT_EQ(values[1].extensionName.id, 2);

    // [a1, b1, a2, b2] cleared of a leaves [b2, b1].
    ExtensionPropertyValues other;
    for (auto [extension, property] : {std::pair{1, 1}, {2, 1}, {1, 2}, {2, 2}})
        other.push_back(ExtensionPropertyValue{{extension}, {property}, 0.0f});
    extension_properties::Clear(other, 1);
    ASSERT_EQ(other.size(), 2u);
    EXPECT_EQ(other[0].propertyName.id, 2);
    EXPECT_EQ(other[1].propertyName.id, 1);
}

TEST_F(AudioSourceTest, WholeMixOutputRefusesAChannelTheMixDoesNotHave)
{
    float samples[16] = {};
    EXPECT_TRUE(GetOutputDataHelper(samples, 16, 1).ok);
    // Channels count from 0, so outputChannels is the first one too high.
    for (int channel : {outputChannels, -1})
    {
        const AudioOutputDataResult result = GetOutputDataHelper(samples, 16, channel);
        EXPECT_FALSE(result.ok) << channel;
        EXPECT_STREQ(result.error, "AudioListener.GetOutputDataHelper failed; invalid channel");
    }
}
} // namespace audiotests

/*
 * Exercises the channel wrappers that stand between the engine and the kit's channels. A sound
 * handle creates a wrapper, which either gets a kit channel at once or stays pending and buffers
 * what it is told until a channel arrives. The tests force the rare paths by making a named kit
 * call fail a given number of times, and they read the traced kit calls to see what was really
 * sent. Faults are set before the call they should hit, and updates of the sound layer or its
 * manager carry pending work forward.
 */
#include "Modules/Audio/Tests/SoundLayerFixture.h"

#include "Modules/Audio/sound/SoundChannel.h"
#include "Runtime/Testing/LogCapture.h"

namespace audiotests
{
using namespace SoundKit;

namespace
{
// The kit calls' names without their arguments.
std::vector<std::string> Names(const std::vector<std::string>& calls)
{
    std::vector<std::string> names;
    // "Channel::setMute(1)" becomes "Channel::setMute". An entry without a bracket is kept whole,
    // because substr then runs to its end.
    for (const std::string& call : calls)
        names.push_back(call.substr(0, call.find('(')));
    return names;
}
} // namespace

// A failing open-state query keeps a sound opening for as long as the test needs.
TEST_F(SoundLayer, PendingWrapperSendsItsBufferInOrderWhenTheSoundOpens)
{
    // The count only has to outlast the queries made before ClearFaults, which ends the failure
    // early.
    InjectFault("Sound::getOpenState", ERR_INTERNAL, 1000);
    SoundHandle sound = sounds->GetHandle(resource, -1, MODE_NONBLOCKING, 0, false);
    SoundChannel channel = sound.CreateChannel(false);
    ASSERT_TRUE(channel.IsValid());
    // The wrapper is usable although no kit channel exists yet, so the calls that follow can only
    // reach its buffer.
    EXPECT_EQ(channel->GetFMODChannel(), nullptr);
    const Vector position = {1, 2, 3};
    channel->set3DAttributes(&position, nullptr);
    channel->setDelay(DELAYTYPE_DSPCLOCK_START, 0, 4096);
    channel->setChannelGroup(manager->GetChannelGroup_FX_UseVolume());
    channel->setMute(true);
    // Each output starts with the opposite of the expected answer, here and for the delay words
    // below, so a getter that leaves it untouched fails the test.
    bool playing = true, isVirtual = false;
    channel->isPlaying(&playing);
    channel->isVirtual(&isVirtual);
    EXPECT_FALSE(playing);
    EXPECT_TRUE(isVirtual);
    uint32_t high = 1, low = 0;
    channel->getDelay(DELAYTYPE_DSPCLOCK_START, &high, &low);
    EXPECT_EQ(high, 0u);
    EXPECT_EQ(low, 4096u);

    // Tracing starts after the setters and before the sound opens, so the list holds only what the
    // arriving channel causes.
    KitTrace trace("Channel::");
    ClearFaults();
    UpdateUntilOpen();
    ASSERT_NE(channel->GetFMODChannel(), nullptr);
    // The order is fixed by the wrapper and is not the order of the setters above. User data and
    // callback come first, so a callback can find its wrapper, and the pause state comes last, so
    // nothing is heard before the other settings are in place. Volume and frequency are sent
    // although this test never set them.
    const std::vector<std::string> expected = {"Channel::setUserData", "Channel::setCallback", "Channel::getFrequency",
        "Channel::setMute", "Channel::setChannelGroup", "Channel::setDelay", "Channel::set3DAttributes", "Channel::setVolume",
        "Channel::setFrequency", "Channel::setPaused"};
    EXPECT_EQ(Names(trace.Calls()), expected) << trace.Joined();
    // After sending, the buffer counts as empty and the sound no longer lists the channel as
    // pending.
    EXPECT_FALSE(channel->HasPendingParameters());
    EXPECT_EQ(sound->GetPendingChannelCount(), 0u);
}

// What the kit gets: live distances follow the request as closely as the kit accepts, and the
// buffer sends the same values once the channel arrives.
TEST_F(SoundLayer, DistancesAreSentAsTheKitAcceptsThem)
{
    SoundHandle sound = sounds->GetHandle(resource, -1, MODE_DEFAULT, 0, false);
    SoundChannel live = sound.CreateChannel(true);
    ASSERT_NE(live->GetFMODChannel(), nullptr);
    KitTrace trace("Channel::set3DMinMaxDistance");
    EXPECT_EQ(live->set3DMinMaxDistance(5, 2), OK);
    // A maximum of 2 below the minimum of 5 is raised to the minimum, so the kit receives 5 and 5.
    EXPECT_EQ(trace.Joined(), "Channel::set3DMinMaxDistance(5 5)\n");

    trace.Clear();
    // The fault lasts for one call. It leaves the wrapper without a channel, and the direct
    // playSound further down succeeds again.
    InjectFault("System::playSound", ERR_NOTREADY, 1);
    SoundChannel deferred = sound.CreateChannel(true);
    ASSERT_TRUE(deferred.IsValid());
    EXPECT_EQ(deferred->set3DMinMaxDistance(5, 2), OK);
    EXPECT_TRUE(trace.Calls().empty());
    Channel* kitChannel = nullptr;
    ASSERT_EQ(manager->GetFMODSystem()->playSound(CHANNEL_FREE, sound->GetSound(), true, &kitChannel), OK);
    // Attaching a channel is what sends the buffer. The trace was empty until here, so the single
    // line comes from this call.
    deferred->SetFMODChannel(kitChannel);
    EXPECT_EQ(trace.Joined(), "Channel::set3DMinMaxDistance(5 5)\n");
}

// Refuses playSound in three ways and checks the message and the fate of the wrapper. Only a kit
// that is not ready keeps it, as that play can still happen later.
TEST_F(SoundLayer, PlayRefusalsAreReportedAndNotReadyDefers)
{
    SoundHandle sound = sounds->GetHandle(resource, -1, MODE_DEFAULT, 0, false);
    struct Case
    {
        Result refusal;
        const char* message;
        bool keepsWrapper;
    };
    // Two of the messages end where the kit's own error text follows, so just their beginnings are
    // matched.
    const Case cases[] = {
        {ERR_CHANNEL_ALLOC, "Ran out of virtual channels. Sound will not be played.", false},
        {ERR_NOTREADY, "Streaming system overload -- deferring playback. FMOD Error: ", true},
        {ERR_MEMORY, "Sound could not be played. FMOD Error: ", false},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        // One failure per pass, used up by the CreateChannel below, so no case leaks into the
        // next.
        InjectFault("System::playSound", c.refusal, 1);
        SoundChannel channel = sound.CreateChannel(false);
        EXPECT_EQ(log.Count(c.message), 1u) << log.All();
        EXPECT_EQ(channel.IsValid(), c.keepsWrapper) << c.message;
        if (channel.IsValid())
        {
            EXPECT_EQ(channel->GetFMODChannel(), nullptr);
        }
    }
}

TEST_F(SoundLayer, PendingPositionIsAnsweredInMillisecondsFromTheSoundsRate)
{
    SoundHandle sound = sounds->GetHandle(resource, -1, MODE_DEFAULT, 0, false);
    InjectFault("System::playSound", ERR_NOTREADY, 1);
    SoundChannel channel = sound.CreateChannel(false);
    ASSERT_TRUE(channel.IsValid());
    // Starts at 1 so that the expected 0 must have been written by the call.
    uint32_t milliseconds = 1;
    EXPECT_EQ(channel->GetPositionMS(&milliseconds), OK);
    EXPECT_EQ(milliseconds, 0u);
    // Frame 44,100 reads back as 1,000 milliseconds, which fits a sound of 44,100 frames a second.
    // The wrapper has no kit channel to ask, so the answer comes from its buffered position.
    EXPECT_EQ(channel->SetPositionPCM(44100), OK);
    EXPECT_EQ(channel->GetPositionMS(&milliseconds), OK);
    EXPECT_EQ(milliseconds, 1000u);
}

// A position the kit is not ready for stays pending and the next frame sends it.
TEST_F(SoundLayer, NotReadyPositionIsRetriedByTheNextUpdate)
{
    SoundHandle sound = sounds->GetHandle(resource, -1, MODE_DEFAULT, 0, false);
    SoundChannel channel = sound.CreateChannel(true);
    ASSERT_NE(channel->GetFMODChannel(), nullptr);
    InjectFault("Channel::setPosition", ERR_NOTREADY, 1);
    // The caller gets OK although the kit refused, and the pending flag is the sign that the
    // position still has to be sent.
    EXPECT_EQ(channel->SetPositionPCM(100), OK);
    EXPECT_TRUE(channel->HasPendingParameters());
    sounds->Update();
    uint32_t position = 0;
    // The channel was created paused, so the position is still exactly 100 after the update.
    EXPECT_EQ(channel->GetPositionPCM(&position), OK);
    EXPECT_EQ(position, 100u);
}

// A stream can feed only one channel at a time, so a second request opens another instance of the
// sound and moves the handle to it.
TEST_F(SoundLayer, SecondChannelOnAPlayingStreamOpensASibling)
{
    SoundHandle handle = sounds->GetHandle(resource, -1, MODE_DEFAULT, kSoundFlagStreamed, false);
    // Kept as a plain pointer because the handle itself will point to the sibling after the second
    // request.
    SoundHandleInstance* first = handle.Get();
    SoundChannel one = handle.CreateChannel(true);
    ASSERT_TRUE(one.IsValid());
    EXPECT_EQ(handle.Get(), first);
    SoundChannel two = handle.CreateChannel(true);
    ASSERT_TRUE(two.IsValid());
    EXPECT_NE(handle.Get(), first);
    // The two instances form a ring, each naming the other as next, and each carries one of the
    // two channels.
    EXPECT_EQ(first->GetNextSibling(), handle.Get());
    EXPECT_EQ(handle->GetNextSibling(), first);
    EXPECT_EQ(handle->GetChannelCount(), 1u);
    EXPECT_EQ(first->GetChannelCount(), 1u);
}

// Covers three ways for a wrapper to end: stopped while pending, stopped against the kit's
// refusal, and finished by itself. The counts at the end show that none of them is left behind.
TEST_F(SoundLayer, WrappersEndWithTheirChannels)
{
    SoundHandle sound = sounds->GetHandle(resource, -1, MODE_DEFAULT, 0, false);
    // Stopping a pending wrapper ends it at once; copies read null.
    InjectFault("System::playSound", ERR_NOTREADY, 1);
    SoundChannel pending = sound.CreateChannel(false);
    SoundChannel copy = pending;
    pending->Stop();
    EXPECT_FALSE(copy.IsValid());

    // A stop the kit refuses still ends the wrapper, so the sound's destruction cannot wait on it.
    SoundChannel refused = sound.CreateChannel(false);
    ASSERT_NE(refused->GetFMODChannel(), nullptr);
    InjectFault("Channel::stop", ERR_INTERNAL, 1);
    refused->Stop();
    EXPECT_FALSE(refused.IsValid());

    // A natural end: the kit's end callback inside its update ends the wrapper.
    SoundChannel played = sound.CreateChannel(false);
    ASSERT_NE(played->GetFMODChannel(), nullptr);
    // Mixing takes the sound past its end, and the manager's update then lets the kit report it.
    // Without the update the wrapper would not have heard of the end.
    MixBlocks(2);
    manager->Update();
    EXPECT_FALSE(played.IsValid());
    EXPECT_EQ(sound->GetChannelCount(), 0u);
    EXPECT_EQ(sounds->GetChannelCount(), 0u);
}

// The kit hands the callbacks a bare channel, and its user data is the link back to the wrapper.
// The test first uses the right link, then replaces it.
TEST_F(SoundLayer, CallbacksIgnoreChannelsThatCarryNoWrapper)
{
    SoundHandle sound = sounds->GetHandle(resource, -1, MODE_DEFAULT, 0, false);
    SoundChannel channel = sound.CreateChannel(true);
    Channel* kitChannel = channel->GetFMODChannel();
    ASSERT_NE(kitChannel, nullptr);
    channel->SetDistanceAttenuation(0.25f);
    // The stored attenuation is returned as it is; the distance of 10 does not change it.
    EXPECT_EQ(SoundChannelInstance::RolloffCallback(kitChannel, 10.0f), 0.25f);

    // A sound's user data on a channel is foreign to the channel callbacks.
    void* soundUserData = nullptr;
    ASSERT_EQ(sound->GetSound()->getUserData(&soundUserData), OK);
    ASSERT_EQ(kitChannel->setUserData(soundUserData), OK);
    // Without a wrapper the rolloff falls back to 1, which leaves the volume alone, and the end
    // callback answers OK without ending anything.
    EXPECT_EQ(SoundChannelInstance::RolloffCallback(kitChannel, 10.0f), 1.0f);
    EXPECT_EQ(SoundChannelInstance::FMODChannelCallback(kitChannel, CHANNEL_CALLBACKTYPE_END, nullptr, nullptr), OK);
    EXPECT_TRUE(channel.IsValid());
    // The user data no longer leads to the wrapper, so the test ends it explicitly.
    channel->Stop();
}

TEST_F(SoundLayer, DisposingASoundStopsItsChannelsAndEmptiesItsHandles)
{
    SoundHandle sound = sounds->GetHandle(resource, -1, MODE_DEFAULT, 0, false);
    SoundChannel channel = sound.CreateChannel(false);
    ASSERT_TRUE(channel.IsValid());
    // Disposal goes through the instance, yet it empties the handle too, so a later channel
    // request on that handle returns an empty channel.
    sound->Dispose();
    EXPECT_FALSE(channel.IsValid());
    EXPECT_FALSE(sound.IsValid());
    EXPECT_FALSE(sound.CreateChannel(false).IsValid());
    sounds->Update();
    EXPECT_EQ(sounds->GetDisposedCount(), 0u);
}

// Audio that failed to start has no sound layer: a channel request finds nothing and ends cleanly.
TEST_F(AudioTest, ChannelRequestWithoutASoundSystemGivesAnEmptyChannel)
{
    // Set before Start, because the failing call is made while audio starts up.
    InjectFault("System::createChannelGroup", ERR_MEMORY, 1);
    Start();
    EXPECT_TRUE(manager->IsAudioDisabled());
    EXPECT_EQ(GetSoundManager(), nullptr);
    SoundHandle none;
    EXPECT_FALSE(none.CreateChannel(false).IsValid());
}
} // namespace audiotests

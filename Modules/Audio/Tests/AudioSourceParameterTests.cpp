/*
 * Checks what an AudioSource works out from its settings, its position and the listener, and what
 * of that reaches the sound kit and the ear. The formulas for rolloff, reverb send and Doppler
 * pitch are called directly with tables of cases, and the cache tests call UpdateParameterCache
 * themselves, without playing. The heard tests go through Play, then AudioFrame, which runs the
 * updates that start the sound, then Mix, which renders the samples to be measured. Tests that
 * measure several sources in turn stop each one before the next, because they share one output.
 */
#include "Modules/Audio/AudioSource.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include "Modules/Audio/Tests/AudioSourceFixture.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Settings/TimeManager.h"

namespace audiotests
{
TEST_F(AudioSourceTest, DistanceAttenuationFollowsTheRolloffMode)
{
    struct Case
    {
        const char* label;
        int32_t mode;
        float minDistance, maxDistance, rolloffScale, distance, expected;
    };
    // Logarithmic rows fit minimum / (minimum + scale * (distance - minimum)): with minimum 1,
    // scale 2 and distance 10 that is 1 / (1 + 18) = 1/19. Within the minimum the result is 1, a
    // minimum of 0 gives silence at any tested distance, and the maximum does not stop the fall,
    // so 10 with a maximum of 5 still gives 0.1. Linear falls from 1 at the minimum to 0 at the
    // maximum: (11 - 6) / (11 - 1) = 0.5. Degenerate ranges, linear with equal ends and custom
    // with maximum 0, give 1.
    const Case cases[] = {
        {"logarithmic at 10", kRolloffLogarithmic, 1, 500, 1, 10, 0.1f},
        {"logarithmic, scale 2", kRolloffLogarithmic, 1, 500, 2, 10, 1.0f / 19.0f},
        {"logarithmic at the minimum", kRolloffLogarithmic, 1, 500, 2, 1, 1},
        {"logarithmic within the minimum", kRolloffLogarithmic, 1, 500, 1, 0.25f, 1},
        {"logarithmic beyond the maximum", kRolloffLogarithmic, 1, 5, 1, 10, 0.1f},
        {"logarithmic, minimum 0", kRolloffLogarithmic, 0, 500, 1, 3, 0},
        {"logarithmic, minimum 0 at 0", kRolloffLogarithmic, 0, 500, 1, 0, 0},
        {"linear halfway", kRolloffLinear, 1, 11, 1, 6, 0.5f},
        {"linear beyond the maximum", kRolloffLinear, 1, 11, 1, 12, 0},
        {"linear, minimum = maximum", kRolloffLinear, 5, 5, 1, 3, 1},
        {"custom halfway", kRolloffCustom, 0, 10, 1, 5, 0.5f},
        {"custom, maximum 0", kRolloffCustom, 0, 0, 1, 5, 1},
    };
    AudioSource* source = NewSource(Vector3f(0, 0, 0));
    for (const Case& c : cases)
    {
        // The source is shared by the whole table, so each case sets the scale, mode and both
        // distances again and nothing carries over from the row before. The distance is passed in,
        // so the source's own position plays no part.
        manager->SetRolloffScale(c.rolloffScale);
        source->SetRolloffMode(c.mode);
        source->SetMinDistance(c.minDistance);
        source->SetMaxDistance(c.maxDistance);
        EXPECT_NEAR(source->CalculateRolloff(c.distance), c.expected, 1e-6f) << c.label;
    }
}

TEST(AudioSourceReverbSend, ZoneMixGivesTheRoomLevel)
{
    struct Case
    {
        float x, mix;
        int32_t level;
    };
    // Up to 1 the level is 2000 * log10(mix) without its fraction: 0.5 gives -602.06, so -602.
    // Above 1 it rises in a straight line to 1000 at 1.1, where the mix is capped. The float 1.05f
    // lies just under 1.05, so its level comes to 499.9995 and is cut to 499, not 500. Zero,
    // negative and NaN inputs all end as mix 0 at the floor of -10000.
    const Case cases[] = {
        {0.5f, 0.5f, -602}, {0.25f, 0.25f, -1204}, {0.1f, 0.1f, -2000}, {1.05f, 1.05f, 499},
        {2.0f, 1.1f, 1000}, {0.0f, 0.0f, -10000}, {-1.0f, 0.0f, -10000}, {NAN, 0.0f, -10000},
    };
    for (const Case& c : cases)
    {
        const ReverbSend send = ComputeReverbSend(c.x);
        EXPECT_EQ(send.mix, c.mix) << c.x;
        EXPECT_EQ(send.roomLevel, c.level) << c.x;
    }
}

TEST(AudioSourceDoppler, PitchFollowsTheMotionAlongTheLineToTheListener)
{
    struct Case
    {
        const char* label;
        float velocityAway, gateLevel, spatialBlend, expected;
    };
    // Expected pitches fit (340 - velocity away) / 340: 306 / 340 = 0.9 when receding at 34, and
    // 374 / 340 = 1.1 when approaching. At the speed of sound or beyond, the pitch stops just
    // above zero and never turns negative. The spatial blend mixes the shifted pitch with 1, so a
    // half-spatial source gets 0.95 and a 2D one gets no shift.
    const Case cases[] = {
        {"receding at 34", 34, 1, 1, 0.9f},
        {"receding at 340", 340, 1, 1, 1e-6f},
        {"receding faster than sound", 500, 1, 1, 1e-6f},
        {"approaching at 34", -34, 1, 1, 1.1f},
        {"half spatial", 34, 1, 0.5f, 0.5f + 0.5f * 0.9f},
        {"no Doppler level", 34, 0, 1, 1},
        {"2D", 34, 1, 0, 1},
    };
    // The source is 10 units in front of the listener, so a positive z velocity carries it away
    // and a negative one brings it closer.
    const Vector3f ahead(0, 0, 10);
    for (const Case& c : cases)
        EXPECT_NEAR(ComputeDopplerPitch(ahead, Vector3f(0, 0, c.velocityAway), 1.0f, 1.0f, c.gateLevel, c.spatialBlend), c.expected, 1e-6f)
            << c.label;
    // Motion across the line changes nothing; a source on the listener has no direction.
    EXPECT_EQ(ComputeDopplerPitch(ahead, Vector3f(34, 0, 0), 1, 1, 1, 1), 1.0f);
    EXPECT_EQ(ComputeDopplerPitch(Vector3f(0, 0, 0), Vector3f(0, 0, 34), 1, 1, 1, 1), 1.0f);
}

TEST_F(AudioSourceTest, TheCacheMeasuresAgainstTheActiveListener)
{
    // The offset (3, 0, 4) makes a 3-4-5 triangle, so the distance is 5 and the logarithmic
    // attenuation with a minimum of 1 is 1/5 = 0.2.
    AudioSource* source = NewSource(Vector3f(3, 0, 4), 1.0f);
    source->SetReverbZoneMix(0.5f);
    source->UpdateParameterCache();
    EXPECT_FLOAT_EQ(source->GetParameterCache().distance, 5.0f);
    EXPECT_FLOAT_EQ(source->GetParameterCache().distanceAttenuation, 0.2f);
    EXPECT_EQ(source->GetParameterCache().reverbRoomLevel, -602);
    // Bypassing gives the cache the same pair as a mix of 0, although the source's own zone mix is
    // still set to 0.5.
    source->SetBypassReverbZones(true);
    source->UpdateParameterCache();
    EXPECT_EQ(source->GetParameterCache().reverbRoomLevel, -10000);
    EXPECT_EQ(source->GetParameterCache().reverbZoneMix, 0.0f);

    // Without an active listener nothing is attenuated or shifted.
    listener->SetEnabled(false);
    // Disabling the listener component is enough to leave the manager without an active one. The
    // values below depend on that, so the test stops here if it does not hold.
    ASSERT_EQ(manager->GetAudioListener(), nullptr);
    source->UpdateParameterCache();
    const AudioSourceParameterCache& cache = source->GetParameterCache();
    EXPECT_EQ(cache.distance, 0.0f);
    EXPECT_EQ(cache.distanceAttenuation, 1.0f);
    EXPECT_EQ(cache.dopplerPitch, 1.0f);
    // With nothing to measure from, the relative position falls back to a point ahead on z, a
    // usable direction instead of a zero vector.
    EXPECT_EQ(cache.relativePosition.z, 1.0f);
}

TEST_F(AudioSourceTest, ASpatialBlendCurveOfSeveralKeysIsEvaluatedOverNormalisedDistance)
{
    AudioSource* source = NewSource(Vector3f(0, 0, 5));
    // Distance 5 over a maximum of 10 puts the curve's input at 0.5, midway between its two keys,
    // where the value is (-1 + 3) / 2 = 1.
    source->SetMaxDistance(10);
    AnimationCurve curve;
    curve.AddKey(Keyframe(0.0f, -1.0f));
    curve.AddKey(Keyframe(1.0f, 3.0f));
    source->SetCustomCurve(kSpatialBlendCurve, curve);
    source->UpdateParameterCache();
    // Halfway the smooth curve is at 1; values outside [0, 1] are clamped.
    EXPECT_FLOAT_EQ(source->GetParameterCache().spatialBlendLevel, 1.0f);
    // Setting a plain blend replaces the custom curve: the level becomes 0.25 even though the
    // source has not moved.
    source->SetSpatialBlend(0.25f);
    source->UpdateParameterCache();
    EXPECT_FLOAT_EQ(source->GetParameterCache().spatialBlendLevel, 0.25f);
}

TEST_F(AudioSourceTest, ASourceTenTimesFartherSoundsATenthAsLoud)
{
    // Measures one source alone: it is stopped before the peak is returned, so the near one cannot
    // add to the far one. 4800 frames hold a hundred periods of the 1 kHz tone, enough to catch
    // its peak.
    auto peakAt = [&](float distance) {
        AudioSource* source = NewSource(Vector3f(0, 0, distance), 1.0f);
        source->Play();
        AudioFrame();
        const float peak = Peak(Mix(4800));
        source->Stop(true);
        return peak;
    };
    const float near = peakAt(1.0f);
    const float far = peakAt(10.0f);
    // Makes sure the near source really sounds before its peak is used as the divisor. The ratio
    // then cancels the tone's amplitude and the panning, leaving only the attenuation, 0.1 against
    // 1.
    ASSERT_GT(near, 0.1f);
    EXPECT_NEAR(far / near, 0.1f, 0.001f);
}

// The manager's packed copy of its playing list, which a source's update reads ahead in: the
// list's order after an update, and no copy at all from the moment the list changes (a destroyed
// source must not be read through it) until the next update takes it again.
TEST_F(AudioSourceTest, ThePackedSourceOrderLapsesWhenThePlayingListChanges)
{
    std::vector<AudioSource*> sources;
    for (int i = 0; i < 3; ++i)
    {
        sources.push_back(NewSource(Vector3f(float(i), 0, 1)));
        sources.back()->Play();
    }
    AudioFrame();
    // A null pointer from the manager means there is no valid copy, and it is turned into an empty
    // vector here so that both states can be compared in the same way.
    auto order = [&] {
        size_t count = 0;
        AudioSource* const* packed = manager->GetSourceOrder(count);
        return packed ? std::vector<AudioSource*>(packed, packed + count) : std::vector<AudioSource*>();
    };
    EXPECT_EQ(order(), sources);

    GameObject* middle = &sources[1]->GetGameObject();
    // The object has to leave the fixture's list before it is destroyed, otherwise TearDown would
    // destroy it a second time.
    objects.erase(std::find(objects.begin(), objects.end(), middle));
    DestroyObjectChecked(middle);
    EXPECT_TRUE(order().empty());
    // The surviving sources must still update correctly while no packed order exists, before the
    // next frame rebuilds it.
    for (AudioSource* source : {sources[0], sources[2]})
        source->UpdatePlayingChannels();
    AudioFrame();
    EXPECT_EQ(order(), (std::vector<AudioSource*>{sources[0], sources[2]}));
}

TEST_F(AudioSourceTest, OutputGroupFollowsTheListenerFlags)
{
    struct Case
    {
        bool bypassListenerEffects, ignoreListenerVolume;
        const char* group;
    };
    const Case cases[] = {
        {false, false, "FX_UseVol"}, {false, true, "FX_IgnoreVol"}, {true, false, "NoFX_UseVol"}, {true, true, "NoFX_IgnoreVol"}};
    // The setters below re-route the groups at once: the parents are read straight after each
    // change with no AudioFrame in between. One flag chooses between the FX and NoFX groups, the
    // other between the two volume groups, and the dry group stays under the wet one throughout.
    AudioSource* source = NewSource(Vector3f(0, 0, 0));
    source->Play();
    for (const Case& c : cases)
    {
        source->SetBypassListenerEffects(c.bypassListenerEffects);
        source->SetIgnoreListenerVolume(c.ignoreListenerVolume);
        SoundKit::ChannelGroup* parent = nullptr;
        ASSERT_EQ(source->GetWetGroup()->getParentGroup(&parent), SoundKit::OK);
        char name[32] = {};
        parent->getName(name, sizeof(name));
        EXPECT_STREQ(name, c.group);
        ASSERT_EQ(source->GetDryGroup()->getParentGroup(&parent), SoundKit::OK);
        EXPECT_EQ(parent, source->GetWetGroup());
    }
    // Bypassing effects takes the dry group straight to the output.
    source->SetBypassEffects(true);
    SoundKit::ChannelGroup* parent = nullptr;
    ASSERT_EQ(source->GetDryGroup()->getParentGroup(&parent), SoundKit::OK);
    // The last case left both listener flags set, which is why the expected output is the group
    // that has no effects and ignores the volume.
    EXPECT_EQ(parent, manager->GetChannelGroup_NoFX_IgnoreVolume());
}

TEST_F(AudioSourceTest, OnlySourcesIgnoringTheListenerVolumeKeepTheirLevel)
{
    manager->SetListenerVolume(0.5f);
    auto peakWith = [&](bool ignore) {
        AudioSource* source = NewSource(Vector3f(0, 0, 0));
        source->SetIgnoreListenerVolume(ignore);
        source->Play();
        AudioFrame();
        const float peak = Peak(Mix(4800));
        source->Stop(true);
        return peak;
    };
    // A half-scale mono tone centred at constant power reaches 0.5 / sqrt(2), about 0.354, in a
    // channel. Halving the listener volume brings the source that obeys it to about 0.177, and
    // each tolerance is one percent of its expected peak.
    const float full = 0.5f / std::sqrt(2.0f);
    EXPECT_NEAR(peakWith(true), full, full * 0.01f);
    EXPECT_NEAR(peakWith(false), full * 0.5f, full * 0.005f);
}

TEST_F(AudioSourceTest, ASourceThatNeverPlayedAnswersSilence)
{
    AudioSource* source = NewSource(Vector3f(0, 0, 0));
    // Filled with ones so that the zeros checked below can only come from GetOutputData writing
    // them.
    float samples[4] = {1, 1, 1, 1};
    source->GetOutputData(samples, 4, 0);
    for (float s : samples)
        EXPECT_EQ(s, 0.0f);
}
} // namespace audiotests

namespace audiotests
{
// A source moving away at 34 units per second: its velocity comes from its position change over
// the frame's time step, and a 1 kHz tone is heard at 900 Hz.
TEST_F(AudioSourceTest, ARecedingSourceIsHeardLower)
{
    TimeManager* time = NewObject<TimeManager>();
    time->Reset();
    SetManagerInContext(kTimeManagerSlot, time);
    // A capture rate of 10 fixes the time step at 0.1 s whatever the real time taken, so the
    // velocity below is exact. The assertion confirms the step is in force before anything moves.
    time->SetCaptureFramerate(10);
    time->Update();
    time->Update();
    ASSERT_FLOAT_EQ(time->GetInverseDeltaTime(), 10.0f);

    AudioSource* source = NewSource(Vector3f(0, 0, 2), 1.0f);
    Transform* transform = source->GetGameObject().QueryComponent<Transform>();
    source->SetLoop(true);
    source->Play();
    std::vector<float> heard;
    for (int frame = 0; frame < 5; ++frame)
    {
        // A step of 3.4 units per 0.1 s is 34 units per second, one tenth of the speed of sound.
        transform->SetPosition(Vector3f(0, 0, 2.0f + 3.4f * float(frame + 1)));
        AudioFrame();
        // The first two frames are mixed to keep sound and clock moving but are not measured,
        // which leaves only output at a settled pitch. Growing distance makes the tone quieter but
        // does not move its zero crossings.
        if (frame >= 2)
        {
            std::vector<float> block = Mix(kRate / 10);
            heard.insert(heard.end(), block.begin(), block.end());
        }
        else
            Mix(kRate / 10);
    }
    EXPECT_NEAR(source->GetParameterCache().dopplerPitch, 0.9f, 1e-5f);
    EXPECT_NEAR(MeasuredFrequency(heard), 900.0f, 2.0f);
    // The context slot is emptied first, so that it never points to a destroyed time manager.
    SetManagerInContext(kTimeManagerSlot, nullptr);
    DestroySingleObject(time);
}
} // namespace audiotests

namespace audiotests
{
// Each frame a channel makes one kit call carrying only the values that changed since the kit
// last accepted them; what reached the kit by another way, or was refused, is sent again.
TEST_F(AudioSourceTest, EachFrameSendsAChannelOnlyWhatChangedInOneCall)
{
    using P = SoundKit::ChannelParameters;
    AudioSource* source = NewSource(Vector3f(0, 0, 2), 1.0f);
    source->Play();
    AudioFrame();
    SoundChannelInstance* channel = source->GetMainChannel().Get();
    ASSERT_NE(channel, nullptr);
    // One more update sends anything still outstanding, so the first case starts with nothing left
    // to send.
    source->UpdatePlayingChannels();

    // Runs the change before the trace opens, so calls made by the change itself are not counted,
    // then returns the field mask of the one update that follows.
    auto frameMask = [&](const std::function<void()>& change) {
        change();
        KitTrace trace("Channel::set");
        source->UpdatePlayingChannels();
        const std::vector<std::string> calls = trace.Calls();
        // A frame with nothing to send makes no call.
        EXPECT_LE(calls.size(), 1u) << trace.Joined();
        // No call counts as an empty mask. All bits set stands for an unexpected number of calls,
        // which then matches none of the cases.
        unsigned int mask = calls.empty() ? 0u : ~0u;
        if (calls.size() == 1)
        {
            EXPECT_EQ(std::sscanf(calls[0].c_str(), "Channel::setParameters(0x%x)", &mask), 1) << calls[0];
        }
        return mask;
    };
    struct Case
    {
        const char* name;
        std::function<void()> change;
        unsigned int mask;
    };
    // The cases build on each other. The direct setPan leaves the source's pan at 0.25 and the
    // channel's at -1, so the next update must send the pan again. In the last case the injected
    // fault refuses one call, and the update traced afterwards has to repeat the mute.
    const Case cases[] = {
        {"nothing changed", [] {}, 0u},
        {"volume", [&] { source->SetVolume(0.5f); }, P::VOLUME},
        {"pan and priority", [&] { source->SetPanStereo(0.25f); source->SetPriority(7); }, P::PAN | P::PRIORITY},
        {"a pan set on the wrapper directly is sent again", [&] { channel->setPan(-1.0f); }, P::PAN},
        {"a refused call sends its fields again", [&] {
             source->SetMute(true);
             SoundKit::InjectFault("Channel::setParameters", SoundKit::ERR_INTERNAL, 1);
             LogCapture log;
             source->UpdatePlayingChannels();
             EXPECT_EQ(log.Count("Error executing"), 1u) << log.All();
         }, P::MUTE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(frameMask(c.change), c.mask) << c.name;

    // Moving sends the position (and the velocity when a frame time gives one), nothing else.
    const unsigned int moved = frameMask([&] { source->GetGameObjectPtr()->QueryComponent<Transform>()->SetPosition(Vector3f(0, 0, 3)); });
    EXPECT_NE(moved & P::POSITION, 0u);
    // Frequency is allowed as well, because a velocity can shift the Doppler pitch.
    EXPECT_EQ(moved & ~unsigned(P::POSITION | P::VELOCITY | P::FREQUENCY), 0u);
    float volume = 0.0f, pan = 0.0f;
    channel->GetFMODChannel()->getVolume(&volume);
    channel->GetFMODChannel()->getPan(&pan);
    // Read from the kit's own channel: the volume and pan sent earlier are still in place, so the
    // partial calls that followed did not reset the fields they left out.
    EXPECT_EQ(volume, 0.5f);
    EXPECT_EQ(pan, 0.25f);
}
} // namespace audiotests

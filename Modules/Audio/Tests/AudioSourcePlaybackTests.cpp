/*
 * Plays sources and checks when they are heard, where they resume and which requests are refused.
 * A fresh Play, PlayDelayed or PlayScheduled only records a request, and the next AudioFrame
 * starts it, while one-shots and resumed sounds are heard without one. Start times are checked to
 * the exact frame by mixing until the first non-zero sample and reading its DSP clock. The clock
 * advances only as Mix renders, so the tests read it just before AudioFrame to know the clock a
 * start counts from.
 */
#include "Modules/Audio/AudioSource.h"

#include <cmath>
#include <limits>
#include "Modules/Audio/Tests/AudioSourceFixture.h"
#include "Runtime/Testing/LogCapture.h"

namespace audiotests
{
TEST_F(AudioSourceTest, PlayWaitsForTheNextUpdateAndStartsWithItsParameters)
{
    AudioSource* source = NewSource(Vector3f(0, 0, 0));
    source->SetVolume(0.5f);
    source->Play();
    // The source counts as playing as soon as the request is made, though four whole blocks stay
    // silent because no update has started it yet.
    EXPECT_TRUE(source->IsPlaying());
    EXPECT_EQ(Peak(Mix(4 * blockLength)), 0.0f);

    // AudioFrame mixes nothing, so this is also the clock of the first frame rendered after it,
    // and the tone must sound on exactly that frame.
    const uint64_t clock = manager->GetDSPClock();
    AudioFrame();
    EXPECT_EQ(FirstSoundingClock(kRate), clock);
    // Half-scale tone at volume 0.5, a mono sound centred at constant power.
    EXPECT_NEAR(Peak(Mix(4800)), 0.5f * 0.5f / std::sqrt(2.0f), 0.0025f);
}

// Each start request against the DSP clock its first frame plays at: an offset from the clock of
// the update that starts it, or an absolute clock.
TEST_F(AudioSourceTest, DelayedAndScheduledPlaysStartAtTheirClock)
{
    struct Case
    {
        const char* label;
        void (*play)(AudioSource&);
        bool absolute;
        uint64_t expected;
    };
    // Delays are in seconds at 48000 frames each, so 2 gives 96000. A negative value passed to
    // Play itself is a delay too: -0.5 starts 24000 frames later. Negative, NaN and infinite
    // schedules, and a negative delay, start at once. The clock runs on from case to case, so the
    // absolute time of 10 s must still lie ahead when its row is reached.
    const Case cases[] = {
        {"PlayDelayed(2)", [](AudioSource& s) { s.PlayDelayed(2.0f); }, false, 96000},
        {"PlayDelayed(-1)", [](AudioSource& s) { s.PlayDelayed(-1.0f); }, false, 0},
        {"PlayScheduled(-5)", [](AudioSource& s) { s.PlayScheduled(-5.0); }, false, 0},
        {"start request -0.5", [](AudioSource& s) { s.Play(-0.5); }, false, 24000},
        {"PlayScheduled(NaN)", [](AudioSource& s) { s.PlayScheduled(std::numeric_limits<double>::quiet_NaN()); }, false, 0},
        {"PlayScheduled(+inf)", [](AudioSource& s) { s.PlayScheduled(std::numeric_limits<double>::infinity()); }, false, 0},
        {"PlayScheduled(10)", [](AudioSource& s) { s.PlayScheduled(10.0); }, true, 480000},
    };
    for (const Case& c : cases)
    {
        AudioSource* source = NewSource(Vector3f(0, 0, 0));
        c.play(*source);
        const uint64_t updateClock = manager->GetDSPClock();
        AudioFrame();
        // An absolute schedule leaves paused time out, so the paused ticks are added to get the
        // raw clock. The other rows count from the clock of the update.
        const uint64_t expected = c.absolute ? c.expected + manager->GetPausedTicks() : updateClock + c.expected;
        // The search limit is the wait that remains plus two seconds, so a late start is reported
        // with its real clock and not as silence.
        EXPECT_EQ(FirstSoundingClock(expected - manager->GetDSPClock() + 2 * kRate), expected) << c.label;
        source->Stop(true);
    }
}

TEST_F(AudioSourceTest, AScheduledStartOnTheDSPClockExcludesPausedTime)
{
    // The clock has moved before the pause begins, so the pause has a start to count from.
    Mix(blockLength);
    manager->SetListenerPause(true);
    Mix(9600);
    manager->SetListenerPause(false);
    const uint64_t paused = manager->GetPausedTicks();
    // Mix renders whole blocks, so the pause may last longer than 9600 frames. The measured tick
    // count is used from here on.
    ASSERT_GE(paused, 9600u);
    AudioSource* source = NewSource(Vector3f(0, 0, 0));
    source->PlayScheduled(1.0);
    AudioFrame();
    // Second 1 of the schedule is frame 48000 of unpaused time. Had the pause been exactly 9600
    // frames, the tone would start at clock 57600.
    EXPECT_EQ(FirstSoundingClock(3 * kRate), kRate + paused);
}

TEST_F(AudioSourceTest, AListenerPauseMovesAWaitingStartLaterByThePausedTime)
{
    Mix(blockLength);
    AudioSource* source = NewSource(Vector3f(0, 0, 0));
    source->PlayDelayed(1.0f);
    const uint64_t updateClock = manager->GetDSPClock();
    // The update has to come before the pause: it fixes the start one second after updateClock,
    // and the pause then has a waiting start to move.
    AudioFrame();
    manager->SetListenerPause(true);
    const uint64_t pausedAt = manager->GetDSPClock();
    Mix(9600);
    const uint64_t pausedTicks = manager->GetDSPClock() - pausedAt;
    manager->SetListenerPause(false);
    EXPECT_EQ(FirstSoundingClock(3 * kRate), updateClock + kRate + pausedTicks);

    // A source that ignores the listener pause keeps its start.
    AudioSource* ignoring = NewSource(Vector3f(0, 0, 0));
    ignoring->SetIgnoreListenerPause(true);
    ignoring->PlayDelayed(0.5f);
    const uint64_t secondClock = manager->GetDSPClock();
    AudioFrame();
    // The first source is already sounding and would be found first, so it is stopped before the
    // search for the second one's start.
    source->Stop(true);
    manager->SetListenerPause(true);
    // The pause is shorter than the half-second wait, so the start is still to come when the pause
    // ends and would show any shift.
    Mix(9600);
    manager->SetListenerPause(false);
    EXPECT_EQ(FirstSoundingClock(2 * kRate), secondClock + kRate / 2);
}

TEST_F(AudioSourceTest, PauseThenPlayResumesWhereItStopped)
{
    AudioSource* source = NewSource(Vector3f(0, 0, 0));
    source->Play();
    AudioFrame();
    Mix(9600);
    source->Pause();
    // Pausing takes effect without an update. The position can exceed 9600 because whole blocks
    // were mixed.
    const uint32_t position = source->GetTimeSamples();
    EXPECT_GE(position, 9600u);
    EXPECT_FALSE(source->IsPlaying());
    EXPECT_EQ(Peak(Mix(4800)), 0.0f);
    // Play on a paused source resumes it at once, with no AudioFrame. The clip's rate equals the
    // output rate, so one block of output moves the position by exactly one block length.
    source->Play();
    EXPECT_TRUE(source->IsPlaying());
    EXPECT_EQ(source->GetTimeSamples(), position);
    EXPECT_GT(Peak(Mix(blockLength)), 0.0f);
    EXPECT_EQ(source->GetTimeSamples(), position + uint32_t(blockLength));
}

TEST_F(AudioSourceTest, AOneShotSurvivesPlayAndStopEndsBoth)
{
    AudioSource* source = NewSource(Vector3f(0, 0, 0));
    source->PlayOneShot(*clip, 1.0f);
    EXPECT_TRUE(source->IsPlaying());
    EXPECT_GT(Peak(Mix(blockLength)), 0.0f);
    source->Play();
    AudioFrame();
    // The main channel and the one-shot now both sound.
    EXPECT_GT(Peak(Mix(blockLength)), 0.3f);
    // This single call ends the main channel and the one-shot, so IsPlaying, which was true for
    // the one-shot alone, now turns false.
    source->Stop(true);
    EXPECT_FALSE(source->IsPlaying());
    EXPECT_EQ(Peak(Mix(4 * blockLength)), 0.0f);
}

TEST_F(AudioSourceTest, TimeIsKeptInSamplesWhileStopped)
{
    AudioSource* source = NewSource(Vector3f(0, 0, 0));
    // The clip is declared at 44100 Hz, and that rate converts the times: 1.5 s becomes 66150
    // samples, kept although it lies past the end of the one-second clip.
    source->SetAudioClip(NewClip("tone.wav", 44100));
    struct Case
    {
        float seconds;
        uint32_t samples;
    };
    // A time that is no number is ignored; others are clamped into the range of positions.
    const Case cases[] = {
        {1.5f, 66150},
        {std::numeric_limits<float>::quiet_NaN(), 66150},
        {std::numeric_limits<float>::infinity(), 66150},
        {-1.0f, 0},
        {1e30f, 2147483520u},
    };
    for (const Case& c : cases)
    {
        source->SetTime(c.seconds);
        EXPECT_EQ(source->GetTimeSamples(), c.samples) << c.seconds;
        // The time in seconds stays 0 while nothing plays; only the sample position remembers the
        // request.
        EXPECT_EQ(source->GetTime(), 0.0f) << c.seconds;
    }
    source->SetTime(0.5f);
    source->Play();
    EXPECT_EQ(source->GetTimeSamples(), 22050u);
}

TEST_F(AudioSourceTest, ScheduledTimesThatAreNoNumbersAreIgnored)
{
    AudioSource* source = NewSource(Vector3f(0, 0, 0));
    source->Play();
    AudioFrame();
    source->SetScheduledStartTime(std::numeric_limits<double>::quiet_NaN());
    source->SetScheduledEndTime(-std::numeric_limits<double>::infinity());
    uint32_t hi = 1, lo = 1;
    ASSERT_EQ(source->GetMainChannel()->getDelay(SoundKit::DELAYTYPE_DSPCLOCK_END, &hi, &lo), SoundKit::OK);
    // The two halves of the 64-bit end clock were preset to 1, so a zero shows that getDelay wrote
    // them and that no end was set.
    EXPECT_EQ((uint64_t(hi) << 32) | lo, 0u);
    // A huge end time saturates at the last clock instead of wrapping round to the past.
    source->SetScheduledEndTime(1e300);
    ASSERT_EQ(source->GetMainChannel()->getDelay(SoundKit::DELAYTYPE_DSPCLOCK_END, &hi, &lo), SoundKit::OK);
    // The margin of 4096 leaves room for rounding, since doubles just below 2^64 are 2048 apart.
    EXPECT_GT((uint64_t(hi) << 32) | lo, UINT64_MAX - 4096);
}

TEST_F(AudioSourceTest, PitchesThatCannotPlayAreRefusedWithAWarning)
{
    AudioSource* source = NewSource(Vector3f(0, 0, 0));
    AudioClip* compressed = NewClip("tone.wav", kRate);
    AudioClip::Definition d;
    d.frequency = kRate;
    d.channels = 1;
    d.compressionFormat = 1;
    d.loadType = kAudioClipCompressedInMemory;
    // The new definition marks the clip as compressed in memory, which is what makes a negative
    // pitch unacceptable. The clip is never played here.
    compressed->SetDefinition(d);
    source->SetAudioClip(compressed);
    // A valid pitch set first gives the refused calls a known value to leave in place.
    source->SetPitch(0.5f);
    struct Case
    {
        float pitch;
        const char* message;
    };
    const Case cases[] = {
        {std::numeric_limits<float>::quiet_NaN(), "Attempt to set pitch to NaN value in AudioSource::SetPitch ignored!"},
        {std::numeric_limits<float>::infinity(), "Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!"},
        {-1.0f, "Attempt to set pitch to a negative value in AudioSource::SetPitch ignored! This is only supported for AudioClips which "
                "are stored in an uncompressed format or will be decompressed at load time."},
    };
    for (const Case& c : cases)
    {
        // A new capture for each case, so a warning from an earlier row cannot satisfy a later
        // one.
        LogCapture log;
        source->SetPitch(c.pitch);
        EXPECT_TRUE(log.Contains(c.message)) << c.pitch;
        EXPECT_EQ(source->GetPitch(), 0.5f);
    }
    // Decompressed when loaded, a negative pitch plays backwards.
    source->SetAudioClip(clip);
    source->SetPitch(-1.0f);
    EXPECT_EQ(source->GetPitch(), -1.0f);
}

TEST_F(AudioSourceTest, ADisabledSourceDoesNotPlay)
{
    AudioSource* source = NewSource(Vector3f(0, 0, 0));
    source->SetEnabled(false);
    LogCapture log;
    source->Play();
    source->PlayOneShot(*clip, 1.0f);
    // One warning from each of the two calls. The update and silent block that follow show that
    // neither left a request waiting.
    EXPECT_EQ(log.Count("Can not play a disabled audio source"), 2u);
    EXPECT_FALSE(source->IsPlaying());
    AudioFrame();
    EXPECT_EQ(Peak(Mix(blockLength)), 0.0f);
}

TEST_F(AudioSourceTest, WithAudioDisabledPlayDoesNothingSilently)
{
    AudioSource* source = NewSource(Vector3f(0, 0, 0));
    manager->SetDisableAudio(true);
    LogCapture log;
    source->Play();
    EXPECT_FALSE(source->IsPlaying());
    // Unlike a disabled source, which warns, globally disabled audio drops the request without
    // logging.
    EXPECT_EQ(log.Entries().size(), 0u);
    // Audio is switched back on before the fixture's teardown runs.
    manager->SetDisableAudio(false);
}
} // namespace audiotests

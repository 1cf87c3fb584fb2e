// The kit's own effect units: what they do to a signal, their parameter ranges and their names.
#include "External/SoundKit/Tests/SoundKitTestSupport.h"

#include <cmath>
#include <cstring>

namespace
{
using namespace SoundKitTesting;

constexpr int kRate = 48000;

// Interleaved stereo frames with the same mono signal on both sides (balance pan: gain 1).
std::vector<float> Stereo(const std::vector<float>& mono)
{
    std::vector<float> out(mono.size() * 2);
    for (size_t i = 0; i < mono.size(); ++i)
        out[2 * i] = out[2 * i + 1] = mono[i];
    return out;
}

// Plays `mono` on both sides through `unit` on the master group; the left output channel.
std::vector<float> Through(OfflineSystem& offline, DSP* unit, const std::vector<float>& mono, int blocks)
{
    ChannelGroup* master = nullptr;
    EXPECT_EQ(offline.system->getMasterChannelGroup(&master), OK);
    if (unit)
    {
        EXPECT_EQ(master->addDSP(unit, nullptr), OK);
    }
    Sound* sound = offline.MakeSound(Stereo(mono), 2, kRate);
    Channel* channel = nullptr;
    EXPECT_EQ(offline.system->playSound(CHANNEL_FREE, sound, false, &channel), OK);
    const std::vector<float> out = offline.Mix(blocks);
    std::vector<float> left(out.size() / 2);
    for (size_t i = 0; i < left.size(); ++i)
        left[i] = out[2 * i];
    return left;
}

DSP* MakeUnit(OfflineSystem& offline, DSPType type, std::initializer_list<std::pair<int, float>> parameters)
{
    DSP* unit = nullptr;
    EXPECT_EQ(offline.system->createDSPByType(type, &unit), OK);
    for (const auto& [index, value] : parameters)
        EXPECT_EQ(unit->setParameter(index, value), OK);
    return unit;
}

double Rms(const std::vector<float>& samples, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(to - from));
}

double GainDb(OfflineSystem& offline, DSPType type, float cutoff, double hz)
{
    DSP* unit = MakeUnit(offline, type, {{0, cutoff}});
    const std::vector<float> out = Through(offline, unit, Sine(kRate / 2, hz, kRate, 0.5), 20);
    // Past the filter's settling, over whole periods of both test tones.
    return 20.0 * std::log10(Rms(out, 4800, 19200) / (0.5 / std::sqrt(2.0)));
}

TEST(SoundKitEffectUnits, FiltersCutAboveOrBelowTheirCutoffAndPassTheOtherSide)
{
    struct Case
    {
        DSPType type;
        double hz;
        double minDb, maxDb;
    };
    const Case cases[] = {
        {DSP_TYPE_LOWPASS, 10000.0, -200.0, -20.0},
        {DSP_TYPE_LOWPASS, 100.0, -1.0, 1.0},
        {DSP_TYPE_HIGHPASS, 100.0, -200.0, -20.0},
        {DSP_TYPE_HIGHPASS, 10000.0, -1.0, 1.0},
    };
    for (const Case& c : cases)
    {
        OfflineSystem offline;
        const double db = GainDb(offline, c.type, 1000.0f, c.hz);
        EXPECT_GE(db, c.minDb) << c.type << " at " << c.hz << " Hz";
        EXPECT_LE(db, c.maxDb) << c.type << " at " << c.hz << " Hz";
    }
}

TEST(SoundKitEffectUnits, EchoRepeatsAnImpulseAfterItsDelayAtTheWetLevelTimesTheDecay)
{
    OfflineSystem offline;
    DSP* echo = MakeUnit(offline, DSP_TYPE_ECHO, {{0, 100.0f}, {1, 0.5f}, {3, 1.0f}, {4, 0.8f}});
    std::vector<float> impulse(kRate, 0.0f);
    impulse[0] = 1.0f;
    const std::vector<float> out = Through(offline, echo, impulse, 12);
    EXPECT_FLOAT_EQ(out[0], 1.0f);
    EXPECT_FLOAT_EQ(out[4800], 0.8f * 0.5f);
    EXPECT_FLOAT_EQ(out[9600], 0.8f * 0.25f);
    for (size_t i : {size_t(1), size_t(4799), size_t(4801), size_t(9599)})
        EXPECT_EQ(out[i], 0.0f) << i;
}

TEST(SoundKitEffectUnits, ParametersAreClampedToTheirRangesAndUnitsCarryTheirNames)
{
    struct Case
    {
        DSPType type;
        const char* name;
        int index;
        float set, read;
    };
    const Case cases[] = {
        {DSP_TYPE_LOWPASS, "FMOD Lowpass", 0, 30000.0f, 22000.0f},
        {DSP_TYPE_HIGHPASS, "FMOD Highpass", 1, 0.0f, 1.0f},
        {DSP_TYPE_ECHO, "FMOD Echo", 0, 1.0f, 10.0f},
        {DSP_TYPE_DISTORTION, "FMOD Distortion", 0, 3.0f, 1.0f},
        {DSP_TYPE_CHORUS, "FMOD Chorus", 4, 1000.0f, 100.0f},
        {DSP_TYPE_SFXREVERB, "SFX Reverb", 13, 5000.0f, 1000.0f},
    };
    OfflineSystem offline;
    for (const Case& c : cases)
    {
        DSP* unit = MakeUnit(offline, c.type, {{c.index, c.set}});
        char name[32] = {};
        ASSERT_EQ(unit->getInfo(name, nullptr, nullptr, nullptr, nullptr), OK);
        EXPECT_STREQ(name, c.name);
        float value = 0.0f;
        ASSERT_EQ(unit->getParameter(c.index, &value, nullptr, 0), OK);
        EXPECT_EQ(value, c.read) << c.name;
        EXPECT_EQ(unit->release(), OK);
    }
    DSP* unsupported = nullptr;
    EXPECT_EQ(offline.system->createDSPByType(DSPType(4), &unsupported), ERR_UNSUPPORTED);
}

TEST(SoundKitEffectUnits, DistortionAndChorusAtRestPassTheInputAndActWhenSet)
{
    const std::vector<float> tone = Sine(kRate / 4, 440.0, kRate, 0.5);
    auto peak = [](const std::vector<float>& out) {
        float p = 0.0f;
        for (size_t i = 2048; i < 9000; ++i)
            p = std::max(p, std::fabs(out[i]));
        return p;
    };
    {
        OfflineSystem offline;
        EXPECT_NEAR(peak(Through(offline, MakeUnit(offline, DSP_TYPE_DISTORTION, {{0, 0.0f}}), tone, 10)), 0.5f, 1e-3f);
    }
    {
        OfflineSystem offline;
        // A hard knee lifts a half-scale tone towards full scale.
        EXPECT_GT(peak(Through(offline, MakeUnit(offline, DSP_TYPE_DISTORTION, {{0, 0.9f}}), tone, 10)), 0.9f);
    }
    {
        OfflineSystem offline;
        DSP* dry = MakeUnit(offline, DSP_TYPE_CHORUS, {{0, 1.0f}, {1, 0.0f}, {2, 0.0f}, {3, 0.0f}});
        EXPECT_NEAR(peak(Through(offline, dry, tone, 10)), 0.5f, 1e-3f);
    }
    {
        OfflineSystem offline;
        DSP* wet = MakeUnit(offline, DSP_TYPE_CHORUS, {{0, 0.0f}, {1, 1.0f}, {2, 0.0f}, {3, 0.0f}, {6, 0.0f}});
        const std::vector<float> out = Through(offline, wet, tone, 10);
        // The one tap at 40 ms, unmodulated, is the tone delayed by 1920 frames.
        EXPECT_NEAR(out[5000], 0.5f * std::sin(2.0 * M_PI * 440.0 * (5000 - 1920) / kRate), 1e-3);
    }
}

// The reverb's tail after a dry impulse: none while the room is off, longer with a longer decay,
// louder with a louder room.
TEST(SoundKitEffectUnits, ReverbTailFollowsRoomAndDecayMonotonically)
{
    auto tail = [](float room, float decay) {
        OfflineSystem offline;
        DSP* reverb = MakeUnit(offline, DSP_TYPE_SFXREVERB, {{0, -10000.0f}, {1, room}, {3, decay}, {5, -10000.0f}, {7, 0.0f}});
        std::vector<float> impulse(kRate, 0.0f);
        impulse[0] = 1.0f;
        const std::vector<float> out = Through(offline, reverb, impulse, 40);
        return Rms(out, 24000, 40000);
    };
    EXPECT_EQ(tail(-10000.0f, 2.0f), 0.0);
    const double shortTail = tail(0.0f, 0.5f), longTail = tail(0.0f, 2.0f), quietTail = tail(-2000.0f, 2.0f);
    EXPECT_GT(shortTail, 0.0);
    EXPECT_GT(longTail, 4.0 * shortTail);
    EXPECT_NEAR(quietTail / longTail, 0.1, 0.01);
}
} // namespace

namespace
{
// The tail of a dry impulse played with the listener `listenerDistance` from a 3D reverb of
// room 0 reaching full level within 10 and nothing beyond 15.
// With `channelUnit` the impulse's channel carries a unit of its own (an echo that passes its
// input through dry), between the channel and its group.
double ReverbTailAt(float listenerDistance, bool active = true, bool channelUnit = false)
{
    OfflineSystem offline;
    Reverb* reverb = nullptr;
    EXPECT_EQ(offline.system->createReverb(&reverb), OK);
    ReverbProperties properties{};
    properties.room = 0;
    properties.roomHF = -100;
    properties.decayTime = 1.49f;
    properties.decayHFRatio = 0.83f;
    properties.reflections = -2602;
    properties.reflectionsDelay = 0.007f;
    properties.reverb = 200;
    properties.reverbDelay = 0.011f;
    properties.hfReference = 5000.0f;
    properties.lfReference = 250.0f;
    properties.diffusion = 100.0f;
    properties.density = 100.0f;
    EXPECT_EQ(reverb->setProperties(&properties), OK);
    const Vector origin{0, 0, 0};
    EXPECT_EQ(reverb->set3DAttributes(&origin, 10.0f, 15.0f), OK);
    EXPECT_EQ(reverb->setActive(active), OK);
    const Vector listener{listenerDistance, 0, 0};
    EXPECT_EQ(offline.system->set3DListenerAttributes(0, &listener, nullptr, nullptr, nullptr), OK);
    std::vector<float> impulse(kRate, 0.0f);
    impulse[0] = 1.0f;
    std::vector<float> out;
    if (!channelUnit)
        out = Through(offline, nullptr, impulse, 40);
    else
    {
        Channel* channel = nullptr;
        EXPECT_EQ(offline.system->playSound(CHANNEL_FREE, offline.MakeSound(Stereo(impulse), 2, kRate), true, &channel), OK);
        EXPECT_EQ(channel->addDSP(MakeUnit(offline, DSP_TYPE_ECHO, {{3, 1.0f}, {4, 0.0f}}), nullptr), OK);
        EXPECT_EQ(channel->setPaused(false), OK);
        const std::vector<float> stereo = offline.Mix(40);
        for (size_t i = 0; i < stereo.size(); i += 2)
            out.push_back(stereo[i]);
    }
    for (size_t i = 1; i < 100; ++i)
        EXPECT_EQ(out[i], 0.0f) << "the reverb adds nothing before its delays";
    return Rms(out, 4800, 40000);
}
} // namespace

// The global reverb hears the channels' sends as the 3D reverbs around the listener say.
TEST(SoundKitEffectUnits, ThreeDReverbsAreHeardByTheListenerWithinTheirReach)
{
    const double inside = ReverbTailAt(0.0f), edge = ReverbTailAt(12.5f);
    EXPECT_GT(inside, 0.0);
    EXPECT_GT(edge, 0.0);
    EXPECT_LT(edge, inside);
    EXPECT_EQ(ReverbTailAt(20.0f), 0.0);
    EXPECT_EQ(ReverbTailAt(0.0f, false), 0.0);
}

// A channel shaped by units of its own is heard by the reverb after them, as a bare channel is.
TEST(SoundKitEffectUnits, ChannelsWithTheirOwnUnitsReachTheReverb)
{
    const double bare = ReverbTailAt(0.0f), shaped = ReverbTailAt(0.0f, true, true);
    EXPECT_GT(shaped, 0.0);
    EXPECT_NEAR(shaped, bare, 0.05 * bare);
}

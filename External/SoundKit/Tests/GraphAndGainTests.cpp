// Group levels, custom units, connection levels, parallel inputs, the audibility factor, pan law.
#include "External/SoundKit/Tests/SoundKitTestSupport.h"

#include <atomic>
#include <cmath>

namespace
{
using namespace SoundKitTesting;

// Drives an offline mixer with constant signals and checks the mixed samples against values worked
// out by hand, so a wrong gain, order or routing shows as a wrong number. The graph tests share a
// fixture that plays a looping signal through two nested groups; each one changes units,
// connections or levels and then mixes another block to read the new level. The remaining tests
// build their own system to cover pan, 3D gain, unit release and argument checks. Read callbacks
// are plain functions or captureless lambdas handed over in a unit description, and state they
// share with a test lives in globals.
Result Double(DSPState*, float* in, float* out, unsigned int length, int inChannels, int)
{
    // The length counts frames, so a stereo block holds length x 2 interleaved samples. The output
    // channel count is ignored, which relies on it matching the input count.
    for (unsigned int i = 0; i < length * unsigned(inChannels); ++i)
        out[i] = in[i] * 2.0f;
    return OK;
}

// master <- A <- B, a channel of a stereo DC-1 sound in B at volume 0.5, B at 0.5.
class GraphFixture : public ::testing::Test
{
protected:
    // Playback starts paused so that the group and both volumes are in place before the first
    // block is mixed. The sound loops, so no test runs out of signal however many blocks it mixes.
    // With A left at its default volume, the level is 1.0 x 0.5 x 0.5 = 0.25, the baseline of the
    // tests below.
    void SetUp() override
    {
        ASSERT_EQ(offline.system->createChannelGroup("A", &a), OK);
        ASSERT_EQ(offline.system->createChannelGroup("B", &b), OK);
        ASSERT_EQ(a->addGroup(b), OK);
        Sound* sound = offline.MakeSound(Constant(48000, 2, 1.0f), 2, 48000, MODE_LOOP_NORMAL);
        ASSERT_EQ(offline.system->playSound(CHANNEL_FREE, sound, true, &channel), OK);
        ASSERT_EQ(channel->setChannelGroup(b), OK);
        ASSERT_EQ(channel->setVolume(0.5f), OK);
        ASSERT_EQ(b->setVolume(0.5f), OK);
        ASSERT_EQ(channel->setPaused(false), OK);
    }

    // Mixes one new block and returns the left sample of frame 512. Each call moves playback on,
    // so a change made between two calls shows in the second.
    float Level()
    {
        std::vector<float> out = offline.Mix(1);
        return out[2 * 512];
    }

    // GoogleTest builds a new fixture for each test, so changes to this system's graph do not
    // carry over. The pointers below are obtained from it and are not released by the fixture.
    OfflineSystem offline;
    ChannelGroup* a = nullptr;
    ChannelGroup* b = nullptr;
    Channel* channel = nullptr;
};

TEST_F(GraphFixture, LevelsMultiplyAlongTheTree)
{
    EXPECT_NEAR(Level(), 0.25f, 1e-6);
}

TEST_F(GraphFixture, CustomUnitAddedToAGroupProcessesItsSignal)
{
    DSPDescription description{};
    description.read = Double;
    DSP* unit = nullptr;
    ASSERT_EQ(offline.system->createDSP(&description, &unit), OK);
    ASSERT_EQ(a->addDSP(unit, nullptr), OK);
    EXPECT_NEAR(Level(), 0.5f, 1e-6);
    ASSERT_EQ(unit->setBypass(true), OK);
    EXPECT_NEAR(Level(), 0.25f, 1e-6);
    ASSERT_EQ(unit->setBypass(false), OK);

    // The unit sits below A's head: a dry path beside it, from its input unit to its output
    // unit, mixes with the wet path at each connection's level.
    DSP* head = nullptr;
    DSP* output = nullptr;
    DSP* input = nullptr;
    DSPConnection* wet = nullptr;
    ASSERT_EQ(a->getDSPHead(&head), OK);
    ASSERT_EQ(unit->getOutput(0, &output, &wet), OK);
    EXPECT_EQ(output, head);
    ASSERT_EQ(unit->getInput(0, &input, nullptr), OK);
    DSPConnection* dry = nullptr;
    // The dry path joins the unit's input straight to A's head. With the wet connection at 0 only
    // the dry 0.25 remains; at 1 the doubled 0.5 adds to it, giving 0.75.
    ASSERT_EQ(output->addInput(input, &dry), OK);
    ASSERT_EQ(wet->setMix(0.0f), OK);
    EXPECT_NEAR(Level(), 0.25f, 1e-6);
    ASSERT_EQ(wet->setMix(1.0f), OK);
    EXPECT_NEAR(Level(), 0.75f, 1e-6);
}

TEST_F(GraphFixture, LaterUnitsProcessLater)
{
    // x2 then +0.5: (0.25 x 2) + 0.5 = 1.0; the other order would give 1.5.
    DSPDescription doubling{};
    doubling.read = Double;
    DSPDescription adding{};
    // The lambda captures nothing, which is what lets it convert to the plain function pointer
    // that read takes.
    adding.read = [](DSPState*, float* in, float* out, unsigned int length, int channels, int) {
        for (unsigned int i = 0; i < length * unsigned(channels); ++i)
            out[i] = in[i] + 0.5f;
        return OK;
    };
    DSP* first = nullptr;
    DSP* second = nullptr;
    ASSERT_EQ(offline.system->createDSP(&doubling, &first), OK);
    ASSERT_EQ(offline.system->createDSP(&adding, &second), OK);
    ASSERT_EQ(a->addDSP(first, nullptr), OK);
    ASSERT_EQ(a->addDSP(second, nullptr), OK);
    EXPECT_NEAR(Level(), 1.0f, 1e-6);
}

TEST_F(GraphFixture, HeadOutputConnectionCarriesTheGroupLevel)
{
    DSP* head = nullptr;
    DSPConnection* connection = nullptr;
    ASSERT_EQ(a->getDSPHead(&head), OK);
    ASSERT_EQ(head->getOutput(0, nullptr, &connection), OK);
    ASSERT_EQ(connection->setMix(0.0f), OK);
    EXPECT_NEAR(Level(), 0.0f, 1e-6);
    // A has no volume of its own set, so a mix of 1.0 brings back the full 0.25.
    ASSERT_EQ(connection->setMix(1.0f), OK);
    EXPECT_NEAR(Level(), 0.25f, 1e-6);
}

TEST_F(GraphFixture, ParallelInputMixesAtItsConnectionLevel)
{
    // B's head feeds A's head a second time, in parallel with its own path.
    DSP* headA = nullptr;
    DSP* headB = nullptr;
    ASSERT_EQ(a->getDSPHead(&headA), OK);
    ASSERT_EQ(b->getDSPHead(&headB), OK);
    DSPConnection* connection = nullptr;
    // The second path adds another 0.25 at mix 1.0, so B's volume must already be in its head's
    // output. Were it applied only on the first connection, the sum would be 0.25 + 0.5 = 0.75.
    ASSERT_EQ(headA->addInput(headB, &connection), OK);
    ASSERT_EQ(connection->setMix(1.0f), OK);
    EXPECT_NEAR(Level(), 0.5f, 1e-6);
    // A's head already takes B's head as input, so the reverse link would close a loop.
    EXPECT_EQ(headB->addInput(headA, nullptr), ERR_INVALID_PARAM) << "a cycle is refused";
}

TEST_F(GraphFixture, AudibilityFactorNeverScalesTheSignal)
{
    // A factor that reached the signal would give 0.025 instead of 0.25. Checking both channels
    // across two blocks also catches a change that starts late.
    ASSERT_EQ(b->setAudibilityFactor(0.1f), OK);
    std::vector<float> out = offline.Mix(2);
    for (float sample : out)
        ASSERT_NEAR(sample, 0.25f, 1e-6);
}

TEST_F(GraphFixture, ReverbUnitsAreRootInputsBesideTheMasterHead)
{
    DSP* root = nullptr;
    ASSERT_EQ(offline.system->getDSPHead(&root), OK);
    int inputs = 0;
    ASSERT_EQ(root->getNumInputs(&inputs), OK);
    ASSERT_EQ(inputs, 2);
    DSP* reverb = nullptr;
    ASSERT_EQ(root->getInput(1, &reverb, nullptr), OK);
    char name[32] = {};
    ASSERT_EQ(reverb->getInfo(name, nullptr, nullptr, nullptr, nullptr), OK);
    EXPECT_STREQ(name, "SFX Reverb");
    ChannelGroup* master = nullptr;
    DSP* masterHead = nullptr;
    DSP* target = nullptr;
    ASSERT_EQ(offline.system->getMasterChannelGroup(&master), OK);
    ASSERT_EQ(master->getDSPHead(&masterHead), OK);
    ASSERT_EQ(masterHead->getInput(0, &target, nullptr), OK);
    // Reuses target to step one level further down from the master head's first input.
    ASSERT_EQ(target->getInput(0, &target, nullptr), OK) << "the master head has an input of an input to reroute under";
}

// At centre a mono sound gets 0.7071 on each side, whose squares add up to 1. A stereo sound keeps
// full gain at centre, and pan -0.5 only lowers the right side, to 1 - 0.5 = 0.5.
TEST(SoundKitPan, MonoAtConstantPowerStereoByBalance)
{
    struct Case
    {
        int channels;
        float pan, left, right;
    } cases[] = {
        {1, 0.0f, 0.70710678f, 0.70710678f},
        {1, -1.0f, 1.0f, 0.0f},
        {1, 1.0f, 0.0f, 1.0f},
        {2, 0.0f, 1.0f, 1.0f},
        {2, -0.5f, 1.0f, 0.5f},
    };
    for (const Case& c : cases)
    {
        OfflineSystem offline;
        Sound* sound = offline.MakeSound(Constant(4800, c.channels, 1.0f), c.channels, 48000);
        Channel* channel = nullptr;
        ASSERT_EQ(offline.system->playSound(CHANNEL_FREE, sound, true, &channel), OK);
        ASSERT_EQ(channel->setPan(c.pan), OK);
        ASSERT_EQ(channel->setPaused(false), OK);
        std::vector<float> out = offline.Mix(1);
        // Samples 100 and 101 are the left and right of frame 50.
        EXPECT_NEAR(out[100], c.left, 1e-6) << c.channels << " channels at pan " << c.pan;
        EXPECT_NEAR(out[101], c.right, 1e-6) << c.channels << " channels at pan " << c.pan;
    }
}

float g_Rolloff = 1.0f;
// Ignores the distance, so the expected gain does not depend on how far away the source is placed.
float FixedRolloff(Channel*, float) { return g_Rolloff; }

TEST(SoundKit3D, RolloffCallbackGainAndListenerRelativePan)
{
    OfflineSystem offline;
    g_Rolloff = 0.5f;
    ASSERT_EQ(offline.system->set3DRolloffCallback(FixedRolloff), OK);
    Sound* sound = offline.MakeSound(Constant(4800, 1, 1.0f), 1, 48000, MODE_LOOP_OFF | MODE_3D);
    Channel* channel = nullptr;
    ASSERT_EQ(offline.system->playSound(CHANNEL_FREE, sound, true, &channel), OK);
    // Directly to the right of a listener left at its defaults, so the mono source pans fully
    // right: 0 on the left, and 1.0 x the rolloff of 0.5 on the right.
    Vector right{10, 0, 0};
    ASSERT_EQ(channel->set3DAttributes(&right, nullptr), OK);
    ASSERT_EQ(channel->setPaused(false), OK);
    ASSERT_EQ(offline.system->update(), OK);
    std::vector<float> out = offline.Mix(1);
    EXPECT_NEAR(out[100], 0.0f, 1e-6);
    EXPECT_NEAR(out[101], 0.5f, 1e-6);
}

// Atomic, so the count holds even if reads run on another thread than the test.
std::atomic<int> g_Reads{0};
Result CountRead(DSPState*, float*, float* out, unsigned int length, int, int outChannels)
{
    g_Reads++;
    std::fill(out, out + length * unsigned(outChannels), 0.0f);
    return OK;
}

TEST(SoundKitUnits, ReleaseEndsTheUnitsReads)
{
    OfflineSystem offline;
    DSPDescription description{};
    description.read = CountRead;
    DSP* unit = nullptr;
    ASSERT_EQ(offline.system->createDSP(&description, &unit), OK);
    ChannelGroup* master = nullptr;
    ASSERT_EQ(offline.system->getMasterChannelGroup(&master), OK);
    ASSERT_EQ(master->addDSP(unit, nullptr), OK);
    // The counter outlives a test run, so it is cleared just before the counted blocks. One read
    // per block makes three.
    g_Reads = 0;
    offline.Mix(3);
    EXPECT_EQ(g_Reads.load(), 3);
    // Released while still attached to the master group; the pointer is not used again, and the
    // count must stay at 3 through the next three blocks.
    ASSERT_EQ(unit->release(), OK);
    offline.Mix(3);
    EXPECT_EQ(g_Reads.load(), 3);
    std::vector<float> out = offline.Mix(1);
    DSP* head = nullptr;
    ASSERT_EQ(master->getDSPHead(&head), OK);
    DSP* parent = nullptr;
    EXPECT_EQ(head->getOutput(0, &parent, nullptr), OK) << "the chain closes up behind a released unit";
}

TEST(SoundKitWaveData, ChecksLengthAndChannel)
{
    OfflineSystem offline;
    ChannelGroup* master = nullptr;
    ASSERT_EQ(offline.system->getMasterChannelGroup(&master), OK);
    // Large enough for the 20000-value request, so that refusal tests the call's own limit and not
    // the buffer's size.
    std::vector<float> values(20000);
    EXPECT_EQ(master->getWaveData(values.data(), 1024, 0), OK);
    EXPECT_EQ(master->getWaveData(values.data(), 20000, 0), ERR_INVALID_PARAM);
    // Channels count from 0, so 2 is past the right channel of a stereo signal.
    EXPECT_EQ(master->getWaveData(values.data(), 1024, 2), ERR_INVALID_PARAM);
    EXPECT_EQ(master->getWaveData(nullptr, 1024, 0), ERR_INVALID_PARAM);
    // 1000 is not a power of two. The next call uses 1024, which leaves the window type 9 as its
    // reason for refusal.
    EXPECT_EQ(master->getSpectrum(values.data(), 1000, 0, 0), ERR_INVALID_PARAM);
    EXPECT_EQ(master->getSpectrum(values.data(), 1024, 0, 9), ERR_INVALID_PARAM);
}
}

namespace
{
// The source stands at z = 1 and the listener at the origin, so orientation z = -1 points at the
// listener. The cone angles are full widths: full level within 45 degrees of the axis, the outside
// volume of 0.25 beyond 90. Facing away is 180 degrees off, well into the outside range. A stereo
// sound is used because its centre gain is 1.0, leaving the cone as the only factor.
TEST(SoundKit3D, ConeLowersTheLevelBehindTheSource)
{
    struct Case
    {
        Vector orientation;
        float expected;
    } cases[] = {
        {{0, 0, -1}, 1.0f},   // facing the listener
        {{0, 0, 1}, 0.25f},   // facing away: the outside volume
        {{0, 0, 0}, 1.0f},    // no orientation, no cone
    };
    for (const Case& c : cases)
    {
        OfflineSystem offline;
        Sound* sound = offline.MakeSound(Constant(4800, 2, 1.0f), 2, 48000, MODE_LOOP_OFF | MODE_3D);
        Channel* channel = nullptr;
        ASSERT_EQ(offline.system->playSound(CHANNEL_FREE, sound, true, &channel), OK);
        Vector ahead{0, 0, 1};
        ASSERT_EQ(channel->set3DAttributes(&ahead, nullptr), OK);
        ASSERT_EQ(channel->set3DConeSettings(90.0f, 180.0f, 0.25f), OK);
        ASSERT_EQ(channel->set3DConeOrientation(&c.orientation), OK);
        ASSERT_EQ(channel->setPaused(false), OK);
        ASSERT_EQ(offline.system->update(), OK);
        std::vector<float> out = offline.Mix(1);
        EXPECT_NEAR(out[100], c.expected, 1e-6) << c.orientation.z;
    }
}
}

// The noise module: its update against the field's functions, the split into jobs and their
// results on any worker count, the scroll, remap, rotation and recorded noise, bad settings from
// scripts, the size multiplier, and the stored form with its ranges and rows.
#include "Modules/ParticleSystem/Modules/NoiseModule.h"
#include "Modules/ParticleSystem/Noise/PerlinNoise.h"
#include "Modules/ParticleSystem/Tests/MotionTestSupport.h"
#include "Modules/ParticleSystem/Tests/StoredFieldNames.h"
#include "Runtime/Testing/Transfer/RecordTransferHelpers.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Testing/LogCapture.h"
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace
{
// The update takes one time step per SIMD lane, so a plain step of 0.02 has to fill all four.
const __m128 kStep = _mm_set1_ps(0.02f);

// Particles spread through the field, each with its own position.
void Spread(MotionBuffer& b)
{
    // The loop runs to the padded length rather than the particle count, so lanes past the last
    // particle also hold defined positions when a group of four is loaded.
    for (size_t i = 0; i < b.Padded(); ++i)
    {
        b.Channel(kParticlePositionX)[i] = std::sin(float(i) * 0.37f) * 5.0f;
        b.Channel(kParticlePositionY)[i] = std::cos(float(i) * 0.11f) * 3.0f;
        b.Channel(kParticlePositionZ)[i] = float(i % 17) * 0.29f - 2.0f;
    }
}

// Reset comes first, so a test starts from the default settings and differs from them only in the
// fields it changes afterwards.
NoiseModule Enabled()
{
    NoiseModule m;
    m.Reset();
    m.SetEnabled(true);
    return m;
}

// The job observer is a plain function pointer and cannot capture anything, so its results travel
// through these globals. s_Jobs must point at a living vector before the observer is set, because
// RecordJob uses it unchecked.
std::vector<std::pair<size_t, size_t>>* s_Jobs = nullptr;
bool s_Scheduled = false;
void RecordJob(size_t first, size_t end, bool scheduled)
{
    s_Jobs->push_back({first, end});
    // Each call overwrites the flag, so after an update it holds what the last reported job
    // passed.
    s_Scheduled = scheduled;
}

// Joins the X, Y and Z channels one after the other, each cut at the particle count. Padding lanes
// are left out, so comparing two results compares real particles only: 1601 particles give 4803
// floats.
std::vector<float> AnimatedVelocities(MotionBuffer& b)
{
    std::vector<float> out;
    // Adding the axis number to the X channel relies on the three animated velocity channels being
    // consecutive enum values.
    for (int a = 0; a < 3; ++a)
        out.insert(out.end(), b.Channel(ParticleChannel(kParticleAnimatedVelocityX + a)),
            b.Channel(ParticleChannel(kParticleAnimatedVelocityX + a)) + b.particles.GetCount());
    return out;
}

// The system's place in the field, drawn independently from its seed.
void SystemOffset(int32_t seed, float out[3])
{
    RandomState state;
    InitState(state, uint32_t(seed));
    // The three draws come from one state in the order x, y, z. The order matters, since another
    // one would put the system elsewhere in the field.
    for (int k = 0; k < 3; ++k)
        out[k] = RandomNextFloat01(state);
}
} // namespace

// Rebuilds the expected velocity directly from PerlinNoise3D and compares it with what the update
// added, so a change to the sampling position, the axis order or the default strength shows here.
TEST(NoiseModuleUpdate, DefaultsAddTwiceTheCurlOfThePotentials)
{
    NoiseModule noise = Enabled();
    MotionBuffer b(8);
    // The seed must match the one handed to SystemOffset below, or the two sides would sample
    // different places.
    b.settings.randomSeed = 77;
    Spread(b);
    noise.Update(b.settings, b.particles, 0, 8, kStep, 0.0f, true);
    float offset[3];
    SystemOffset(77, offset);
    const __m128 f = _mm_set1_ps(0.5f);
    // The particles are checked in groups of four because PerlinNoise3D works on four lanes at
    // once; the aligned loads also need g to stay a multiple of 4.
    for (size_t g = 0; g < 8; g += 4)
    {
        const __m128 x = _mm_add_ps(_mm_load_ps(b.Channel(kParticlePositionX) + g), _mm_set1_ps(100.0f * offset[0]));
        const __m128 y = _mm_add_ps(_mm_load_ps(b.Channel(kParticlePositionY) + g), _mm_set1_ps(100.0f * offset[1]));
        const __m128 z = _mm_add_ps(_mm_load_ps(b.Channel(kParticlePositionZ) + g), _mm_set1_ps(100.0f * offset[2]));
        // Two of the three potentials take x shifted by a further 100, so they do not sample the
        // same part of the field as the first one.
        const __m128 xs = _mm_add_ps(x, _mm_set1_ps(100.0f));
        // Each call puts first the two axes along which the curl needs that potential's
        // derivatives: z and y for a, x and z for bb, y and x for c. Changing an argument order
        // changes which derivative the next line picks up.
        const NoiseDerivatives4 a = PerlinNoise3D(z, y, x, f), bb = PerlinNoise3D(xs, z, y, f), c = PerlinNoise3D(y, xs, z, f);
        const __m128 curl[3] = {_mm_sub_ps(c.x, bb.y), _mm_sub_ps(a.x, c.y), _mm_sub_ps(bb.x, a.y)};
        for (int axis = 0; axis < 3; ++axis)
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(b.Get(ParticleChannel(kParticleAnimatedVelocityX + axis), g + k), 2.0f * Lane(curl[axis], k), 1e-5f) << axis << " " << k;
    }
    EXPECT_EQ(b.Get(kParticleRotationZ, 0), 0.0f);
    // Guards the comparison above against passing merely because both sides are zero.
    EXPECT_NE(b.Get(kParticleAnimatedVelocityX, 0), 0.0f);
}

// The expected sizes follow from three rules: as few jobs as keep each at 500 or less, equal
// shares rounded up to a multiple of 4, and the rest in the last job. For 1001 particles that is
// three jobs; a share of about 333.7 becomes 336, leaving 1001 - 672 = 329.
TEST(NoiseModuleUpdate, RangesSplitIntoJobsOfAtMost500)
{
    const struct
    {
        size_t count;
        std::vector<size_t> sizes;
        bool scheduled;
    } cases[] = {{500, {500}, false}, {501, {252, 249}, true}, {1001, {336, 336, 329}, true}, {4, {4}, false}};
    // A worker exists for all the cases, so the unscheduled ones show that the small count alone
    // keeps the work on the calling thread.
    CreateJobSystem(1);
    for (const auto& c : cases)
    {
        std::vector<std::pair<size_t, size_t>> jobs;
        // The vector lives for one case only; the observer is removed right after the update so
        // that nothing can write to it later.
        s_Jobs = &jobs;
        SetNoiseJobObserver(&RecordJob);
        NoiseModule noise = Enabled();
        MotionBuffer b(c.count);
        Spread(b);
        noise.Update(b.settings, b.particles, 0, c.count, kStep, 0.0f, true);
        SetNoiseJobObserver(nullptr);
        ASSERT_EQ(jobs.size(), c.sizes.size()) << c.count;
        // Each range has to begin where the previous one ended, starting from 0, so that no
        // particle is skipped or gets the noise twice.
        size_t next = 0;
        for (size_t k = 0; k < jobs.size(); ++k)
        {
            EXPECT_EQ(jobs[k].first, next);
            EXPECT_EQ(jobs[k].second - jobs[k].first, c.sizes[k]) << c.count;
            next = jobs[k].second;
        }
        EXPECT_EQ(s_Scheduled, c.scheduled) << c.count;
    }
    DestroyJobSystem();
}

TEST(NoiseModuleUpdate, WorkerCountsGiveTheDirectResultsBitForBit)
{
    // With 0 workers no job system exists and the update runs on the calling thread; that result
    // is the reference for the runs with one and two workers.
    auto run = [](int workers) {
        if (workers > 0)
            CreateJobSystem(workers);
        NoiseModule noise = Enabled();
        noise.octaves = 3;
        noise.separateAxes = true;
        // A random strength is included because it must depend on the particle and not on the job
        // that happens to handle it.
        noise.strengthY.Reset(kCurveModeRandomBetweenConstants, 2.0f);
        // More than three times the job limit, so at least four jobs are made, and one more than a
        // multiple of 4, so the last group is mostly padding.
        MotionBuffer b(1601);
        Spread(b);
        noise.Update(b.settings, b.particles, 0, 1601, kStep, 0.0f, true);
        if (workers > 0)
            DestroyJobSystem();
        return AnimatedVelocities(b);
    };
    const std::vector<float> direct = run(0);
    for (int workers : {1, 2})
    {
        const std::vector<float> jobs = run(workers);
        ASSERT_EQ(jobs.size(), direct.size());
        // Comparing bytes is stricter than comparing floats: even 0 and -0 would count as
        // different.
        EXPECT_EQ(std::memcmp(jobs.data(), direct.data(), jobs.size() * sizeof(float)), 0) << workers;
    }
}

namespace
{
// A job receives a single pointer, so this bundles what the update needs. It borrows the module
// and the buffer, which must outlive the job.
struct UpdateInJob
{
    NoiseModule* noise;
    MotionBuffer* buffer;
    bool done = false;
};
void RunNoiseUpdate(void* user)
{
    UpdateInJob& job = *static_cast<UpdateInJob*>(user);
    job.noise->Update(job.buffer->settings, job.buffer->particles, 0, job.buffer->particles.GetCount(), kStep, 0.0f, true);
    // Set only after Update has returned, so true means that the inner noise jobs were waited for
    // as well.
    job.done = true;
}
} // namespace

// A system's update is itself a job: its noise jobs must finish on a single worker that waits
// for them, the waiting thread running them itself.
TEST(NoiseModuleUpdate, UpdateInsideAJobOnOneWorkerCompletes)
{
    CreateJobSystem(1);
    NoiseModule noise = Enabled();
    // With 2000 particles and at most 500 per job, the update must split and wait for jobs of its
    // own.
    MotionBuffer b(2000);
    Spread(b);
    UpdateInJob job{&noise, &b};
    JobFence fence;
    ScheduleJob(fence, &RunNoiseUpdate, &job);
    // The job uses objects on this stack and writes a plain bool, so the fence has to be waited
    // for before the result is read or the job system is destroyed.
    SyncJobFence(fence);
    DestroyJobSystem();
    EXPECT_TRUE(job.done);
    // Particle 1999 is the last one, so the final range was processed too.
    EXPECT_NE(b.Get(kParticleAnimatedVelocityX, 1999), 0.0f);
}

TEST(NoiseModuleUpdate, SeparateStrengthsScrollRemapAndRotation)
{
    {
        NoiseModule noise = Enabled();
        noise.separateAxes = true;
        // With separate axes a strength of 0 on Y must silence Y alone, while X keeps moving.
        noise.strengthY.Reset(kCurveModeConstant, 0.0f);
        MotionBuffer b(8);
        Spread(b);
        noise.Update(b.settings, b.particles, 0, 8, kStep, 0.0f, true);
        for (size_t i = 0; i < 8; ++i)
        {
            EXPECT_EQ(b.Get(kParticleAnimatedVelocityY, i), 0.0f) << i;
            EXPECT_NE(b.Get(kParticleAnimatedVelocityX, i), 0.0f) << i;
        }
    }
    {
        NoiseModule noise = Enabled();
        noise.scrollSpeed.Reset(kCurveModeConstant, 1.0f);
        MotionBuffer b(4);
        // The offset grows by speed times step once per update, however many particles there are:
        // 0.02, 0.04, then 0.06.
        for (int step = 1; step <= 3; ++step)
        {
            noise.Update(b.settings, b.particles, 0, 4, kStep, 0.0f, true);
            EXPECT_NEAR(noise.scrollOffset, 0.02f * float(step), 1e-6f);
        }
        // The last argument is false here, as for particles being emitted, whose steps differ per
        // lane. Such calls may come on top of the regular update, so they must leave the scroll at
        // 0.06.
        noise.Update(b.settings, b.particles, 0, 4, _mm_setr_ps(0.01f, 0.005f, 0.0f, 0.0f), 0.0f, false);
        EXPECT_NEAR(noise.scrollOffset, 0.06f, 1e-6f) << "emission steps do not scroll";
        noise.ResetScroll();
        EXPECT_EQ(noise.scrollOffset, 0.0f);
    }
    {
        NoiseModule noise = Enabled();
        noise.remapEnabled = true;
        // Only the first remap curve is set, yet all three axes must come out as 0: while separate
        // axes are off, that one curve serves X, Y and Z.
        noise.remap.Reset(kCurveModeConstant, 0.0f);
        MotionBuffer b(4);
        Spread(b);
        noise.Update(b.settings, b.particles, 0, 4, kStep, 0.0f, true);
        EXPECT_EQ(b.Get(kParticleAnimatedVelocityX, 1), 0.0f);
        EXPECT_EQ(b.Get(kParticleAnimatedVelocityY, 1), 0.0f);
        EXPECT_EQ(b.Get(kParticleAnimatedVelocityZ, 1), 0.0f);
    }
    {
        NoiseModule noise = Enabled();
        noise.rotationAmount.Reset(kCurveModeConstant, 90.0f);
        MotionBuffer b(4);
        // The impulse and sum channels are optional and must be enabled before they can be read.
        // Clear follows the enabling because the checks below take rotation and sum to have
        // started from 0.
        b.particles.EnableNoiseImpulse();
        b.particles.EnableNoiseSum();
        b.Clear();
        Spread(b);
        noise.Update(b.settings, b.particles, 0, 4, kStep, 0.0f, true);
        for (size_t i = 0; i < 4; ++i)
        {
            const float nz = b.Get(kParticleNoiseImpulseZ, i);
            EXPECT_NE(nz, 0.0f);
            // The amount is in degrees per second, and dividing by 360 instead of 180 makes the
            // stored angle half of the plain radian value. A noise of 0.5 gives 0.5 * 90 * 0.02 =
            // 0.9 degrees, stored as about 0.00785.
            EXPECT_NEAR(b.Get(kParticleRotationZ, i), nz * 90.0f * 0.02f * 3.14159265f / 360.0f, 1e-6f);
            // The sum gathers noise times step, so after a single update it is the impulse times
            // 0.02.
            EXPECT_NEAR(b.Get(kParticleNoiseSumZ, i), nz * 0.02f, 1e-7f);
            EXPECT_EQ(b.Get(kParticleAnimatedVelocityZ, i), nz) << "the recorded noise is the velocity gain at amount 1";
        }
    }
}

// Scripts set counts and qualities unchecked.
TEST(NoiseModuleUpdate, BadSettingsFromScripts)
{
    LogCapture log;
    NoiseModule noise = Enabled();
    noise.quality = 5;
    MotionBuffer b(8);
    Spread(b);
    // Three updates must give one log line, so a bad setting does not flood the log on each step.
    for (int step = 0; step < 3; ++step)
        noise.Update(b.settings, b.particles, 0, 8, kStep, 0.0f, true);
    EXPECT_EQ(log.Count("Unexpected number of dimensions passed to particle noise"), 1u);
    // With an unknown quality the update adds no noise at all rather than falling back to another
    // quality.
    EXPECT_EQ(b.Get(kParticleAnimatedVelocityX, 3), 0.0f);
    EXPECT_EQ(noise.quality, 5) << "the stored value stays as set";

    // Octave counts as scripts may store them run as the nearest count the noise has.
    const struct
    {
        int32_t stored, runs;
    } octaves[] = {{1000000000, 4}, {-2, 1}};
    for (const auto& c : octaves)
    {
        // One module keeps the raw count and the other uses the count it should act as. Both
        // buffers get the same particles and settings, so their velocities must be exactly equal.
        NoiseModule stored = Enabled(), used = Enabled();
        stored.octaves = c.stored;
        used.octaves = c.runs;
        MotionBuffer asStored(8), asUsed(8);
        Spread(asStored);
        Spread(asUsed);
        stored.Update(asStored.settings, asStored.particles, 0, 8, kStep, 0.0f, true);
        used.Update(asUsed.settings, asUsed.particles, 0, 8, kStep, 0.0f, true);
        EXPECT_EQ(AnimatedVelocities(asStored), AnimatedVelocities(asUsed)) << c.stored;
        // The limit applies only while the noise is computed; the field keeps the script's value.
        // Loading differs, since it changes the field itself.
        EXPECT_EQ(stored.octaves, c.stored);
    }
}

TEST(NoiseModuleSize, NoiseScalesSizes)
{
    const struct
    {
        // Positive noise raises the start size of 2 to 2.4, and strong negative noise stops at 0
        // instead of going below. An amount of 0 leaves the size unwritten, even though the
        // minimum scalar, which a constant curve does not use, is 5.
        float amount, minAmount, noise, expected;
    } cases[] = {{1.0f, 0.0f, 0.4f, 2.4f}, {4.0f, 0.0f, -0.6f, 0.0f}, {0.0f, 5.0f, 0.4f, -1.0f}};
    for (const auto& c : cases)
    {
        NoiseModule noise = Enabled();
        noise.sizeAmount.Reset(kCurveModeConstant, c.amount);
        noise.sizeAmount.SetMinScalar(c.minAmount);
        MotionBuffer b(4);
        b.particles.EnableSize();
        b.particles.EnableNoiseImpulse();
        b.Clear();
        std::fill(b.Channel(kParticleStartSizeX), b.Channel(kParticleStartSizeX) + 4, 2.0f);
        // A size of -1 marks "not written": results stop at 0, so it cannot be mistaken for a
        // computed size.
        std::fill(b.Channel(kParticleSizeX), b.Channel(kParticleSizeX) + 4, -1.0f);
        std::fill(b.Channel(kParticleNoiseImpulseX), b.Channel(kParticleNoiseImpulseX) + 4, c.noise);
        noise.ApplySize(b.particles, false, 0, 4);
        EXPECT_NEAR(b.Get(kParticleSizeX, 2), c.expected, 1e-6f) << c.amount;
    }
}

// Stored noise settings lacking "quality".
struct NoiseWithoutQuality
{
    bool enabled = true;
    float frequency = 3.0f;
    // Returns the module's own type name, so that the stored data passes for an older NoiseModule.
    static const char* GetTypeString() { return "NoiseModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(enabled, "enabled");
        // The bool takes a single byte, so the stream is padded before the float that follows.
        transfer.Align();
        TRANSFER(frequency);
    }
};

TEST(NoiseModuleStored, RangesAfterLoadingAndRoundTrips)
{
    // Both members are plain function pointers, which works because the lambdas in the table
    // capture nothing.
    struct Case
    {
        const char* name;
        void (*set)(NoiseModule&);
        bool (*check)(const NoiseModule&);
    };
    // Out-of-range values load as the nearest bound: 0 octaves become 1, 7 become 4, and a
    // strength of 250000 becomes 100000. The position amount is the counterexample, since the same
    // 250000 must come back unchanged.
    const Case cases[] = {
        {"frequency 0", [](NoiseModule& m) { m.frequency = 0.0f; }, [](const NoiseModule& m) { return m.frequency == 0.0001f; }},
        {"octaves 0", [](NoiseModule& m) { m.octaves = 0; }, [](const NoiseModule& m) { return m.octaves == 1; }},
        {"octaves 7", [](NoiseModule& m) { m.octaves = 7; }, [](const NoiseModule& m) { return m.octaves == 4; }},
        {"quality -1", [](NoiseModule& m) { m.quality = -1; }, [](const NoiseModule& m) { return m.quality == 0; }},
        {"quality 5", [](NoiseModule& m) { m.quality = 5; }, [](const NoiseModule& m) { return m.quality == 2; }},
        {"octave scale 0.5", [](NoiseModule& m) { m.octaveScale = 0.5f; }, [](const NoiseModule& m) { return m.octaveScale == 1.0f; }},
        {"octave multiplier 1.5", [](NoiseModule& m) { m.octaveMultiplier = 1.5f; }, [](const NoiseModule& m) { return m.octaveMultiplier == 1.0f; }},
        {"strength 250000", [](NoiseModule& m) { m.strength.Reset(kCurveModeConstant, 250000.0f); },
            [](const NoiseModule& m) { return m.strength.GetScalar() == 100000.0f; }},
        {"position amount 250000", [](NoiseModule& m) { m.positionAmount.Reset(kCurveModeConstant, 250000.0f); },
            [](const NoiseModule& m) { return m.positionAmount.GetScalar() == 250000.0f; }},
    };
    for (const Case& c : cases)
    {
        StoredModule<NoiseModule> stored, back;
        c.set(stored.module);
        // The check looks only at the second module, which got its values through the stored bytes
        // and not from the setter.
        ASSERT_TRUE(ReadBinary(WriteBinary(stored), back)) << c.name;
        EXPECT_TRUE(c.check(back.module)) << c.name;
    }

    NoiseWithoutQuality old;
    NoiseModule fromOld;
    fromOld.Reset();
    ASSERT_TRUE(SafeReadInto(old, fromOld, "NoiseModule"));
    // The old data holds no quality, so 2 cannot have come from it; the frequency of 3 shows that
    // the fields it does hold were read.
    EXPECT_EQ(fromOld.quality, 2);
    EXPECT_EQ(fromOld.frequency, 3.0f);

    NoiseModule fresh;
    fresh.Reset();
    const struct
    {
        // The default remap curves rise from -1 through 0 to 1 over the range 0 to 1.
        float t, value;
    } remap[] = {{0.0f, -1.0f}, {0.5f, 0.0f}, {1.0f, 1.0f}};
    for (const auto& r : remap)
        for (const MinMaxCurve* curve : {&fresh.remap, &fresh.remapY, &fresh.remapZ})
            EXPECT_NEAR(curve->Evaluate(r.t, 1.0f), r.value, 1e-6f) << r.t;

    TypeTree tree;
    // The comparison goes by position, so reordering stored fields fails here just as renaming,
    // adding or dropping one does.
    EXPECT_EQ(StoredFieldNames(fresh, tree),
        (std::vector<std::string>{"enabled", "strength", "strengthY", "strengthZ", "separateAxes", "frequency", "damping", "octaves",
            "octaveMultiplier", "octaveScale", "quality", "scrollSpeed", "remap", "remapY", "remapZ", "remapEnabled", "positionAmount",
            "rotationAmount", "sizeAmount"}));

    // All values set below lie inside the loading ranges. One outside them would be altered on
    // reading, and the bytes could no longer match.
    NoiseModule set = Enabled();
    set.separateAxes = true;
    set.frequency = 2.5f;
    set.damping = false;
    set.octaves = 3;
    set.octaveMultiplier = 0.25f;
    set.octaveScale = 3.0f;
    set.quality = 1;
    set.scrollSpeed.Reset(kCurveModeRandomBetweenConstants, 2.0f);
    set.remapEnabled = true;
    set.rotationAmount.Reset(kCurveModeConstant, 45.0f);
    set.sizeAmount.Reset(kCurveModeCurve, 0.5f);
    const dynamic_array<uint8_t> bytes = WriteBinary(set);
    // Each copy is reset before reading, so a field that one of the formats fails to carry stays
    // at its default and shows up in the comparison.
    NoiseModule binary, json, safe;
    binary.Reset();
    json.Reset();
    safe.Reset();
    ASSERT_TRUE(ReadBinary(bytes, binary));
    ReadJSON(WriteJSON(set), json);
    ASSERT_TRUE(SafeReadInto(set, safe, "NoiseModule"));
    for (NoiseModule* back : {&binary, &json, &safe})
    {
        // Writing each copy again and comparing bytes covers every stored field without naming
        // them. The sizes are checked first because the byte comparison needs equal lengths.
        const dynamic_array<uint8_t> again = WriteBinary(*back);
        ASSERT_EQ(again.size(), bytes.size());
        EXPECT_EQ(std::memcmp(again.data(), bytes.data(), bytes.size()), 0);
    }
}

TEST(NoiseModuleStored, Rows)
{
    ParticleSystemModules modules;
    // The noise rows need only the modules, so the other two pointers of the target can stay null.
    ParticlePropertyTarget target{nullptr, &modules, nullptr};
    dynamic_array<ParticlePropertyEntry> rows;
    g_NoiseModulePropertyHandler.BuildPropertyTable(rows);
    ASSERT_EQ(rows.size(), 25u);
    // The index is what the setter and getter take, so a row added in the middle would shift the
    // later ones. The six rows between enabled and frequency leave room for a scalar and a minimum
    // for each of the three strength curves.
    const std::pair<int, const char*> names[] = {{0, "NoiseModule.enabled"}, {7, "NoiseModule.frequency"}, {8, "NoiseModule.damping"},
        {10, "NoiseModule.octaveScale"}, {11, "NoiseModule.scrollSpeed.scalar"}, {24, "NoiseModule.sizeAmount.minScalar"}};
    for (const auto& n : names)
        EXPECT_EQ(rows[n.first].nameHash, PropertyNameHash(n.second)) << n.second;

    NoiseModule& noise = modules.m_NoiseModule;
    noise.damping = false;
    g_NoiseModulePropertyHandler.SetPropertyValue(target, 8, 0.0005f);
    EXPECT_TRUE(noise.damping) << "any value but 0 turns damping on";
    g_NoiseModulePropertyHandler.SetPropertyValue(target, 8, 0.0f);
    EXPECT_FALSE(noise.damping);
    noise.SetEnabled(true);
    // The enabled row treats the same 0.0005 as off, unlike damping, so the two flags cannot share
    // one conversion.
    g_NoiseModulePropertyHandler.SetPropertyValue(target, 0, 0.0005f);
    EXPECT_FALSE(noise.GetEnabled());
    g_NoiseModulePropertyHandler.SetPropertyValue(target, 7, 0.0f);
    EXPECT_EQ(noise.frequency, 0.0f) << "rows do not clamp";
    // Index 25 is one past the last row and reads as 0.
    EXPECT_EQ(g_NoiseModulePropertyHandler.GetPropertyValue(target, 25), 0.0f);
}

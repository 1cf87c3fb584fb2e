// The main module: its random streams, the start values of new particles (ordinary emission,
// catch-up batches and script emission), gravity and the per-step clears, its stored forms and
// its animated values.
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/Modules/InitialModuleProperties.h"
#include "Modules/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Modules/ParticleSystem/Tests/StoredFieldNames.h"
#include "Runtime/Testing/Transfer/RecordTransferHelpers.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/PhysicsModuleInterface.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include <gtest/gtest.h>
#include <zlib.h>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Copies all four lanes to memory and returns one. _mm_store_ps needs a 16-byte aligned target,
// hence the alignas; k must lie in 0..3, with lane 0 the lowest.
float Lane(__m128 v, int k)
{
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, v);
    return lanes[k];
}

// Reserves room for eight more particles than the count. The module works in groups of four, so
// with 6 particles the second group reaches index 7, and the spare room lies under such lanes.
void Fill(ParticleSystemParticles& particles, size_t count)
{
    particles.Reserve(count + 8);
    particles.Resize(count);
}

// Get takes the row, then the column, so the offset goes into the fourth column and the axes stay
// unrotated.
Matrix4x4f Translation(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetIdentity();
    m.Get(0, 3) = x;
    m.Get(1, 3) = y;
    m.Get(2, 3) = z;
    return m;
}

constexpr char kGravityWarning[] =
    "The ParticleSystem uses a gravityModifier, but the Physics Module is stripped, so using a default value  of 9.81m/sec/sec for gravity. "
    "Disable stripping in Player Settings to fix this.";

// Copies its public field at each call, so a test can change gravity between two updates and the
// next update sees the new vector.
class GravityPhysics : public PhysicsModuleInterface
{
public:
    Vector3f gravity = Vector3f(0.0f, -9.81f, 0.0f);
    void GetGravity(float out[3]) override
    {
        out[0] = gravity.x;
        out[1] = gravity.y;
        out[2] = gravity.z;
    }
};

// Swaps the physics module for the test's lifetime.
struct PhysicsScope
{
    // A member initializer runs before the constructor body, so this holds the former module
    // before the body replaces it.
    PhysicsModuleInterface* before = GetPhysicsInterface();
    // Null is allowed and leaves the program without a physics module, which the stripped-physics
    // test needs.
    explicit PhysicsScope(PhysicsModuleInterface* physics) { SetPhysicsInterface(physics); }
    ~PhysicsScope() { SetPhysicsInterface(before); }
};
}

TEST(Random4, FirstDrawsAndSeedsAreExact)
{
    Random4 random;
    random.SetSeed(0);
    const __m128 first = random.GetFloat();
    const float expected[4] = {0.58413965f, 0.79779363f, 0.19628432f, 0.13112248f};
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(Lane(first, k), expected[k], 1e-7f) << k;

    InitialModule module;
    // The seeds depend on the stream's seed and on the draws that Start makes before them, so a
    // new draw placed earlier in Start would change the numbers below.
    module.ResetRandom(12345);
    ParticleSystemParticles particles;
    Fill(particles, 4);
    module.Start(particles, Translation(0, 0, 0), 0, _mm_setzero_ps());
    const uint32_t seeds[4] = {692788716u, 601952211u, 495557956u, 337019225u};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(particles.RandomSeeds()[k], seeds[k]) << k;
}

TEST(Random4, RangeIntStaysWithinItsBounds)
{
    Random4 random;
    random.SetSeed(7);
    for (int i = 0; i < 100; ++i)
    {
        alignas(16) int32_t up[4], down[4];
        // The second bound is excluded: 0 and 3 give 0, 1 or 2.
        _mm_store_si128(reinterpret_cast<__m128i*>(up), random.RangeInt(0, 3));
        // With the bounds reversed the first is still the included one: 5 and 2 give 5, 4 or 3.
        _mm_store_si128(reinterpret_cast<__m128i*>(down), random.RangeInt(5, 2));
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_TRUE(up[k] >= 0 && up[k] < 3) << up[k];
            EXPECT_TRUE(down[k] <= 5 && down[k] > 2) << down[k];
        }
    }
    // A copy of the whole state; the byte comparison below then shows whether any lane of the
    // generator moved.
    const Random4 before = random;
    alignas(16) int32_t same[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(same), random.RangeInt(4, 4));
    EXPECT_EQ(same[0], 4);
    EXPECT_EQ(std::memcmp(&before, &random, sizeof(random)), 0) << "equal bounds do not step";
}

TEST(InitialModuleStart, StartValues)
{
    InitialModule module;
    module.ResetRandom(3);
    module.randomizeRotationDirection = 1.0f;
    module.startRotation.Reset(kCurveModeConstant, 0.5f);
    // A lifetime of 0 is raised to 1e-5 s, which keeps the stored reciprocal finite: 1 / 1e-5 =
    // 1e5.
    module.startLifetime.Reset(kCurveModeConstant, 0.0f);
    module.startSize.Reset(kCurveModeConstant, -2.0f);
    // The second argument scales the start size per axis, so (1, 1, 1) leaves it alone; the fourth
    // is the axis of rotation, here too short to serve as a direction.
    module.SetInheritedStartValues(ColorRGBA32(255, 128, 0, 255), Vector3f(1, 1, 1), Vector3f(0, 0, 0), Vector3f(0.001f, 0, 0), 1.0f);

    ParticleSystemParticles particles;
    particles.EnableAxisOfRotation();
    // Six particles make one full group of four and a second group that is half used.
    Fill(particles, 6);
    module.Start(particles, Translation(1, 2, 3), 0, _mm_setzero_ps());
    for (size_t i = 0; i < 6; ++i)
    {
        SCOPED_TRACE(i);
        // Every stream value lies below 1, so probability 1 negates every rotation.
        EXPECT_EQ(particles.Channel(kParticleRotationZ)[i], -0.5f);
        EXPECT_FLOAT_EQ(1.0f / particles.Channel(kParticleInverseStartLifetime)[i], 1e-5f);
        EXPECT_EQ(particles.Channel(kParticleStartSizeX)[i], 0.0f);
        EXPECT_EQ(particles.Channel(kParticlePositionY)[i], 2.0f);
        EXPECT_EQ(particles.Channel(kParticleVelocityZ)[i], 1.0f);
        const ColorRGBA32 c = particles.Colors()[i];
        // As int vectors a mismatch prints as numbers, where raw bytes could print as characters.
        EXPECT_EQ((std::vector<int>{c.r, c.g, c.b, c.a}), (std::vector<int>{255, 128, 0, 255}));
        // An axis of squared length 1e-6 stands for +Z.
        EXPECT_EQ(particles.Channel(kParticleAxisOfRotationZ)[i], 1.0f);
        EXPECT_EQ(particles.Channel(kParticleAxisOfRotationX)[i], 0.0f);
    }
}

TEST(InitialModuleStart, ThreeSizeAxesWithoutSize3DFollowTheXSize)
{
    InitialModule module;
    module.startSize.Reset(kCurveModeConstant, 2.0f);
    module.SetInheritedStartValues(ColorRGBA32(255, 255, 255, 255), Vector3f(1, 3, 0.5f), Vector3f(0, 0, 0), Vector3f(0, 0, 0), 1.0f);
    ParticleSystemParticles particles;
    // The particles carry three size channels while the module's size3D stays off. Y and Z are
    // then filled from the X curve, each times its own inherited factor: 2 · 3 = 6 and 2 · 0.5 =
    // 1.
    particles.EnableSize3D();
    Fill(particles, 4);
    module.Start(particles, Translation(0, 0, 0), 0, _mm_setzero_ps());
    EXPECT_EQ(particles.Channel(kParticleStartSizeX)[0], 2.0f);
    EXPECT_EQ(particles.Channel(kParticleStartSizeY)[0], 6.0f);
    EXPECT_EQ(particles.Channel(kParticleStartSizeZ)[0], 1.0f);
}

TEST(InitialModuleStart, BatchSkipsDeadGroupsAndWritesAtAnyIndex)
{
    InitialModule module;
    module.ResetRandom(1);
    module.startLifetime.Reset(kCurveModeConstant, 1.0f);
    ParticleSystemParticles particles;
    particles.EnableInitialVelocity();
    const size_t capacity = InitialModule::StartBatchCapacity(12);
    Fill(particles, capacity);
    // An age of -7 marks a slot as unwritten, so the test can tell afterwards how far the groups
    // reached.
    for (size_t i = 0; i < capacity; ++i)
        particles.Channel(kParticleAge)[i] = -7.0f;

    // Particle j is (j + 5) · 0.25 s old with a lifetime of 1 s: the first group is dead; the
    // second is written, as its lanes past the batch are not, and the count grows by its 2.
    const ParticleEmitBatch batch{0.0f, 0.0f, 5, 0.25f, 6};
    // The count is both the index at which a batch begins to write and the total that the batch
    // raises.
    size_t count = 0;
    // Particles 0 to 3 are 1.25 to 2 s old. Their group is skipped without taking a slot, so
    // particle 4 lands at index 0.
    module.StartBatch(5.0f, particles, Translation(0, 0, 0), Vector3f(1, 2, 3), batch, count);
    EXPECT_EQ(count, 2u);
    // Age is stored as a percentage of the lifetime: particle 4 is 9 · 0.25 = 2.25 s old, which is
    // 225 for a lifetime of 1 s.
    EXPECT_GE(particles.Channel(kParticleAge)[0], 100.0f) << "an expired lane of a written group is left for removal";

    // The next batch starts at index 2: its group is written across the alignment boundary.
    const ParticleEmitBatch living{0.0f, 0.0f, 0, 0.1f, 5};
    // Five particles make two groups, written to slots 2 to 5 and 6 to 9. The last three slots
    // belong to spare lanes that the count leaves out: 2 + 5 = 7.
    module.StartBatch(5.0f, particles, Translation(0, 0, 0), Vector3f(1, 2, 3), living, count);
    EXPECT_EQ(count, 7u);
    EXPECT_FLOAT_EQ(particles.Channel(kParticleAge)[2], 0.0f);
    // Particle 1 is 0.1 s old, 10 percent of its lifetime.
    EXPECT_FLOAT_EQ(particles.Channel(kParticleAge)[3], 10.0f);
    EXPECT_EQ(particles.Channel(kParticleInitialVelocityY)[3], 2.0f);
    EXPECT_EQ(particles.Channel(kParticleAge)[10], -7.0f) << "nothing past the last group";
}

TEST(InitialModuleStart, BatchLifetimeFloorIsSmallerThanEmission)
{
    InitialModule module;
    module.startLifetime.Reset(kCurveModeConstant, 0.0f);
    ParticleSystemParticles particles;
    Fill(particles, 8);
    size_t count = 0;
    // A lifetime of 0 lives 1e-6 s here (1e-5 s in ordinary emission); a negative base age keeps it alive.
    module.StartBatch(5.0f, particles, Translation(0, 0, 0), Vector3f(0, 0, 0), ParticleEmitBatch{0, -1.0f, 0, 0.0f, 1}, count);
    // A particle taken for dead would leave the count at 0 and slot 0 without its values, so the
    // test stops here.
    ASSERT_EQ(count, 1u);
    EXPECT_FLOAT_EQ(1.0f / particles.Channel(kParticleInverseStartLifetime)[0], 1e-6f);
}

TEST(InitialModuleEmitDefaults, FillsWhatTheScriptLeftUnset)
{
    InitialModule module;
    module.ResetRandom(9);
    module.startRotation.Reset(kCurveModeConstant, 1.5f);
    module.randomizeRotationDirection = 1.0f;
    ParticleSystemParticles particles;
    Particle given{};
    given.startLifetime = 4.0f;
    // The length is a multiple of four because defaults are written by whole groups: a request for
    // 5 records touches all 8, and an array of 5 would be overrun.
    Particle records[8] = {};
    for (Particle& p : records)
        p.randomSeed = 77;

    // The nine flags say which values the script set itself; with all of them false, the module
    // and the matrix supply the values.
    EmitParams unset{&given, false, false, false, false, false, false, false, false, false};
    module.FillEmitDefaults(particles, Translation(1, 2, 3), unset, records, 5);
    for (size_t i = 0; i < 8; ++i)
        EXPECT_NE(records[i].randomSeed, 77u) << "seeds come in groups of four: " << i;
    // With the direction probability of 1, Start would have made this -1.5.
    EXPECT_EQ(records[0].rotation.z, 1.5f) << "no direction sign for script emission";
    // Record 4 is the first of the second group, so this shows that the later group is filled too.
    EXPECT_EQ(records[4].position.y, 2.0f);
    EXPECT_EQ(records[4].startSize.y, 1.0f);

    module.startSize.Reset(kCurveModeConstant, -1.0f);
    module.FillEmitDefaults(particles, Translation(1, 2, 3), unset, records, 4);
    EXPECT_EQ(records[0].startSize.x, 0.0f);
    EXPECT_EQ(records[0].startSize.z, 0.0f);

    Particle untouched[4] = {};
    for (Particle& p : untouched)
    {
        p.startLifetime = 4.0f;
        p.position = Vector3f(-1, -1, -1);
    }
    // Kept to show that the stream stands still when the script sets everything; a needless draw
    // would shift the random values of later particles.
    const Random4 before = module.random;
    EmitParams all{&given, true, true, true, true, true, true, true, true, true};
    module.FillEmitDefaults(particles, Translation(1, 2, 3), all, untouched, 4);
    // This field began at 0, so it is filled even when all flags are set: a new particle has its
    // whole lifetime left.
    EXPECT_EQ(untouched[3].remainingLifetime, 4.0f);
    // The matrix would have put 1 here.
    EXPECT_EQ(untouched[3].position.x, -1.0f);
    EXPECT_EQ(std::memcmp(&before, &module.random, sizeof(before)), 0) << "nothing drawn";
}

TEST(InitialModuleUpdate, GravityAndClears)
{
    // The state behind the warning is shared by all modules and outlives a test, so the test first
    // puts it back to a known value.
    ResetGravityWarningForTests();
    GravityPhysics physics;
    // Declared after the physics object, so it is destroyed first and puts the former module back
    // while that object still exists.
    PhysicsScope scope(&physics);
    ParticleSystemMainSettings settings;
    // With 1 gravity is added in world axes; with 0, used at the end of the test, it is first
    // turned by worldToLocal.
    settings.moveWithTransform = 1;
    ParticleSystemState state;
    ParticleSystemParticles particles;
    particles.EnableAngularVelocity();
    Fill(particles, 8);
    for (size_t i = 0; i < 8; ++i)
    {
        particles.Channel(kParticleVelocityY)[i] = 0.0f;
        particles.Channel(kParticleAnimatedVelocityX)[i] = 3.0f;
        particles.Channel(kParticleAngularVelocityZ)[i] = 2.0f;
        particles.RandomSeeds()[i] = uint32_t(i * 977);
    }
    InitialModule module;
    module.gravityModifier.Reset(kCurveModeConstant, 2.0f);
    // A step of 0.5 s adds -9.81 · 2 · 0.5 = -9.81 to the y velocity. The last argument says
    // whether the angular velocity is cleared as well.
    module.Update(settings, state, particles, 0, 8, _mm_set1_ps(0.5f), false);
    EXPECT_FLOAT_EQ(particles.Channel(kParticleVelocityY)[5], -9.81f);
    EXPECT_EQ(particles.Channel(kParticleAnimatedVelocityX)[5], 0.0f);
    EXPECT_EQ(particles.Channel(kParticleAngularVelocityZ)[5], 2.0f) << "kept unless a rotation module rebuilds it";

    // Below the length threshold a shared modifier adds nothing; a per-particle one still applies.
    physics.gravity = Vector3f(0.0f, -0.00005f, 0.0f);
    // Gravity is now only 0.00005 long, so the velocity stays as it was, but the clears still run,
    // as the angular velocity shows.
    module.Update(settings, state, particles, 0, 8, _mm_set1_ps(1.0f), true);
    EXPECT_FLOAT_EQ(particles.Channel(kParticleVelocityY)[5], -9.81f);
    EXPECT_EQ(particles.Channel(kParticleAngularVelocityZ)[5], 0.0f);
    module.gravityModifier.Reset(kCurveModeRandomBetweenConstants, 2.0f);
    module.Update(settings, state, particles, 0, 8, _mm_set1_ps(1.0f), true);
    // The step adds -0.00005 · 2 · 1 = -0.0001. EXPECT_FLOAT_EQ allows about 4e-6 near 9.81, so a
    // skipped addition would fail.
    EXPECT_FLOAT_EQ(particles.Channel(kParticleVelocityY)[5], -9.81f - 0.0001f);

    // In the emitter's space, turned 90 degrees about z, world down is the emitter's -x or +x.
    settings.moveWithTransform = 0;
    state.worldToLocal.SetIdentity();
    // The first row maps world y to local x and the second maps world x to local -y, so gravity
    // (0, -9.81, 0) becomes (-9.81, 0, 0).
    state.worldToLocal.Get(0, 0) = 0.0f;
    state.worldToLocal.Get(0, 1) = 1.0f;
    state.worldToLocal.Get(1, 0) = -1.0f;
    state.worldToLocal.Get(1, 1) = 0.0f;
    physics.gravity = Vector3f(0.0f, -9.81f, 0.0f);
    module.gravityModifier.Reset(kCurveModeConstant, 1.0f);
    particles.Channel(kParticleVelocityX)[0] = 0.0f;
    module.Update(settings, state, particles, 0, 4, _mm_set1_ps(1.0f), false);
    EXPECT_FLOAT_EQ(particles.Channel(kParticleVelocityX)[0], -9.81f);
}

TEST(InitialModuleUpdate, StrippedPhysicsWarnsOnceForAllSystems)
{
    ResetGravityWarningForTests();
    PhysicsScope scope(nullptr);
    LogCapture log;
    InitialModule none;
    EXPECT_EQ(none.GetGravity().y, 0.0f);
    EXPECT_EQ(log.Entries().size(), 0u) << "a zero modifier never asks for gravity";

    InitialModule first, second;
    first.gravityModifier.Reset(kCurveModeConstant, 1.0f);
    second.gravityModifier.Reset(kCurveModeConstant, 3.0f);
    EXPECT_FLOAT_EQ(first.GetGravity().y, -9.81f);
    // GetGravity leaves the modifier out: a modifier of 3 still gives -9.81, since the scaling
    // belongs to Update.
    EXPECT_FLOAT_EQ(second.GetGravity().y, -9.81f);
    // Two modules asked and one message was logged, so the warning is counted for all modules
    // together and not for each.
    ASSERT_EQ(log.Count(kGravityWarning), 1u);
    for (const LogCapture::Entry& e : log.Entries())
        if (e.message.find("gravityModifier") != std::string::npos)
        {
            EXPECT_EQ(e.mode, kLogScriptingWarning);
        }
}

// ---- Stored forms ---------------------------------------------------------------------------------

namespace
{
// Writes the second stored form, where gravity is a plain number and not a curve. It carries the
// module's type name so that its data can be read into an InitialModule.
struct InitialVersion2
{
    bool enabled = true;
    float gravityModifier = 0.5f;
    static const char* GetTypeString() { return "InitialModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version travels with the data, and the reader chooses its conversion by it.
        transfer.SetVersion(2);
        TRANSFER(enabled);
        transfer.Align();
        TRANSFER(gravityModifier);
    }
};

// The first stored form has an inherit velocity and no gravity, so reading it covers both a
// converted field and an absent one.
struct InitialVersion1
{
    bool enabled = true;
    float inheritVelocity = 0.3f;
    static const char* GetTypeString() { return "InitialModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        TRANSFER(enabled);
        transfer.Align();
        TRANSFER(inheritVelocity);
    }
};
}

TEST(InitialModuleStored, FieldOrderAndRoundTrip)
{
    InitialModule module;
    TypeTree tree;
    const std::vector<std::string> expected = {"enabled", "startLifetime", "startSpeed", "startColor", "startSize", "startSizeY",
        "startSizeZ", "startRotationX", "startRotationY", "startRotation", "randomizeRotationDirection", "maxNumParticles", "size3D",
        "rotation3D", "gravityModifier"};
    // ReadBinary below gets the bytes without a type tree, so fields are found by position and
    // their order has to hold.
    EXPECT_EQ(StoredFieldNames(module, tree), expected);
    EXPECT_EQ(tree.Root().GetNode().m_Version, 3);

    module.startSpeed.Reset(kCurveModeRandomBetweenConstants, 7.0f);
    module.maxNumParticles = 17;
    module.rotation3D = true;
    module.gravityModifier.Reset(kCurveModeConstant, 0.25f);
    module.SetEnabled(false);
    dynamic_array<uint8_t> bytes = WriteBinary(module);
    EXPECT_TRUE(module.GetEnabled()) << "the main module is always on";
    InitialModule back;
    ASSERT_TRUE(ReadBinary(bytes, back));
    EXPECT_EQ(back.startSpeed.GetMode(), kCurveModeRandomBetweenConstants);
    EXPECT_EQ(back.maxNumParticles, 17);
    EXPECT_TRUE(back.rotation3D);
    EXPECT_EQ(back.gravityModifier.GetScalar(), 0.25f);
}

TEST(InitialModuleStored, OlderVersionsConvert)
{
    InitialVersion2 v2;
    InitialModule fromV2;
    // A marker value: it would be lost if the conversion for version 1 also ran on version 2 data.
    fromV2.oldInheritVelocity = 0.7f;
    ASSERT_TRUE(SafeReadInto(v2, fromV2, "InitialModule"));
    // The stored number becomes a constant curve of the same value.
    EXPECT_EQ(fromV2.gravityModifier.GetMode(), kCurveModeConstant);
    EXPECT_EQ(fromV2.gravityModifier.GetScalar(), 0.5f);
    EXPECT_EQ(fromV2.oldInheritVelocity, 0.7f) << "version 2 has no inherit velocity";
    EXPECT_EQ(fromV2.startLifetime.GetScalar(), 5.0f) << "absent fields keep their values";

    InitialVersion1 v1;
    InitialModule fromV1;
    fromV1.gravityModifier.Reset(kCurveModeConstant, 4.0f);
    ASSERT_TRUE(SafeReadInto(v1, fromV1, "InitialModule"));
    EXPECT_EQ(fromV1.oldInheritVelocity, 0.3f);
    EXPECT_EQ(fromV1.gravityModifier.GetScalar(), 4.0f) << "no stored gravity keeps the current curve";
}

TEST(InitialModuleStored, ValidationClamps)
{
    struct Case { float lifetime, speed, size, direction; int32_t maxParticles; float expectLifetime, expectSpeed, expectSize, expectDirection; int32_t expectMax; };
    // Together the rows show the ranges: lifetime 0.05 to 100000, speed -100000 to 100000, size
    // from 0, direction 0 to 1, particle count from 0.
    const Case cases[] = {
        {0.0f, -2e5f, -1.0f, 1.5f, -5, 0.05f, -100000.0f, 0.0f, 1.0f, 0},
        {1e6f, 2e5f, 3.0f, -0.5f, 12, 100000.0f, 100000.0f, 3.0f, 0.0f, 12},
    };
    for (const Case& c : cases)
    {
        InitialModule module;
        module.startLifetime.Reset(kCurveModeConstant, c.lifetime);
        module.startSpeed.Reset(kCurveModeConstant, c.speed);
        module.startSize.Reset(kCurveModeConstant, c.size);
        module.startSize.SetMinScalar(-3.0f);
        module.randomizeRotationDirection = c.direction;
        module.maxNumParticles = c.maxParticles;
        module.CheckConsistency();
        EXPECT_EQ(module.startLifetime.GetScalar(), c.expectLifetime);
        EXPECT_EQ(module.startSpeed.GetScalar(), c.expectSpeed);
        EXPECT_EQ(module.startSize.GetScalar(), c.expectSize);
        EXPECT_EQ(module.startSize.GetMinScalar(), -3.0f) << "minimum constants are not clamped";
        EXPECT_EQ(module.randomizeRotationDirection, c.expectDirection);
        EXPECT_EQ(module.maxNumParticles, c.expectMax);
    }
}

// ---- Animated values ------------------------------------------------------------------------------

namespace
{
// The callback receives only the object, so the count lives in a static, which SetUp puts back to
// 0 for each test.
int s_InitialSyncs = 0;
void CountInitialSync(Object*) { ++s_InitialSyncs; }

// Builds a real game object with a particle system, since some rows write to the system's own
// settings and not to a module. Target hands the handler the system, its modules and the counting
// callback.
class InitialModuleRows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The particle renderer's class set-up needs the renderers' environment.
        rendertest::EnsureRendererEnvironment();
        playertests::EnsurePlayerObjectModel();
        m_Object = CreateGameObject("rows", "Transform", "ParticleSystem", nullptr);
        m_System = m_Object->QueryComponent<ParticleSystem>();
        s_InitialSyncs = 0;
    }
    // The system goes with its object, so m_System must not be used after this.
    void TearDown() override { DestroyGameObjectHierarchy(*m_Object); }
    ParticlePropertyTarget Target() { return ParticlePropertyTarget{m_System, m_System->GetModules(), &CountInitialSync}; }

    GameObject* m_Object = nullptr;
    ParticleSystem* m_System = nullptr;
};
}

TEST_F(InitialModuleRows, RowsResolveAndEveryWriteWaits)
{
    dynamic_array<ParticlePropertyEntry> rows;
    g_InitialModulePropertyHandler.BuildPropertyTable(rows);
    // Valid indices run from 0 to 29; the test stops on any other size because it reads row 3
    // below.
    ASSERT_EQ(rows.size(), 30u);
    const char* name = "InitialModule.startLifetime.scalar";
    // The hash is the CRC-32 of the whole path without its terminating zero. Computing it here
    // ties the constant to the name, so a renamed property fails the test.
    EXPECT_EQ(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(name), uInt(std::strlen(name)))), 0xB69DD5A2u);
    EXPECT_EQ(rows[3].nameHash, 0xB69DD5A2u);
    EXPECT_EQ(rows[3].index, 3);

    ParticlePropertyTarget target = Target();
    m_System->GetMainSettings().looping = true;
    // A switch row takes a value near 0 as off, so 0.0005 turns looping off. The sign does not
    // matter: -1 turns it on again.
    g_InitialModulePropertyHandler.SetPropertyValue(target, 0, 0.0005f);
    EXPECT_FALSE(m_System->GetMainSettings().looping);
    EXPECT_EQ(s_InitialSyncs, 1) << "the system's own settings wait for its job too";
    g_InitialModulePropertyHandler.SetPropertyValue(target, 0, -1.0f);
    EXPECT_TRUE(m_System->GetMainSettings().looping);
    g_InitialModulePropertyHandler.SetPropertyValue(target, 2, 0.75f);
    EXPECT_EQ(m_System->GetMainSettings().startDelay.GetScalar(), 0.75f);
    EXPECT_EQ(g_InitialModulePropertyHandler.GetPropertyValue(target, 2), 0.75f);

    g_InitialModulePropertyHandler.SetPropertyValue(target, 3, 2.5f);
    EXPECT_EQ(m_System->GetModules()->m_InitialModule.startLifetime.GetScalar(), 2.5f);
    g_InitialModulePropertyHandler.SetPropertyValue(target, 25, 0.25f);
    EXPECT_EQ(m_System->GetModules()->m_InitialModule.startColor.GetMaxColor().b, 0.25f);
    // Five writes so far, to rows 0, 0, 2, 3 and 25, with one sync each; the read of row 2 added
    // none.
    EXPECT_EQ(s_InitialSyncs, 5);

    g_InitialModulePropertyHandler.SetPropertyValue(target, 30, 1.0f);
    EXPECT_EQ(g_InitialModulePropertyHandler.GetPropertyValue(target, 30), 0.0f);
    EXPECT_EQ(s_InitialSyncs, 5) << "an unknown index neither writes nor waits";
}

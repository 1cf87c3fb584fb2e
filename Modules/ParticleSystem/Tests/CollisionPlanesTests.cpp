// Plane collision: the planes a module takes from its transforms, which particles touch them,
// and how a collision reflects, dampens, ages and kills a particle.
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>
#include "Modules/ParticleSystem/Core/ParticleSystemState.h"
#include "Modules/ParticleSystem/Events/ParticleCollisionEvents.h"
#include "Modules/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Runtime/Testing/Particles/ParticleKernelFixtures.h"
#include "Runtime/Testing/Particles/SampleParticleCurves.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"

namespace
{
// Writes the three vectors into the separate per-axis channels of particle i. It relies on the x,
// y and z channels having consecutive enum values and on x, y, z lying next to each other in
// Vector3f. Leaving out the last argument clears the animated velocity. Age and size are not
// touched, so tests set those on their own.
void SetParticle(ParticleSystemParticles& p, size_t i, const Vector3f& position, const Vector3f& velocity, const Vector3f& animated = Vector3f())
{
    for (int a = 0; a < 3; ++a)
    {
        p.Channel(ParticleChannel(kParticlePositionX + a))[i] = (&position.x)[a];
        p.Channel(ParticleChannel(kParticleVelocityX + a))[i] = (&velocity.x)[a];
        p.Channel(ParticleChannel(kParticleAnimatedVelocityX + a))[i] = (&animated.x)[a];
    }
}

// The first channel must be the x channel of a triple, since y and z are read from the next two
// enum values.
Vector3f Get(const ParticleSystemParticles& p, ParticleChannel first, size_t i)
{
    return Vector3f(p.Channel(first)[i], p.Channel(ParticleChannel(first + 1))[i], p.Channel(ParticleChannel(first + 2))[i]);
}

// The plane holds the points p with Dot(n, p) + distance = 0, so the distance is measured against
// the normal: a floor at y = 1 has distance -1, and x = 5 facing -x has normal (-1, 0, 0) and
// distance 5.
CollisionPlane MakeCollisionPlane(const Vector3f& n, float distance, int32_t id)
{
    return CollisionPlane{n.x, n.y, n.z, distance, id};
}

// Builds a hit by hand so that the response can be tested without detection. Collider and receiver
// share one id, and passing 0 stands for a hit that records no event.
CollisionHit Hit(int32_t index, const Vector3f& normal, const Vector3f& contact, int32_t id = 5)
{
    CollisionHit h{};
    h.index = index;
    h.normal[0] = normal.x, h.normal[1] = normal.y, h.normal[2] = normal.z;
    h.contact[0] = contact.x, h.contact[1] = contact.y, h.contact[2] = contact.z;
    h.colliderInstanceId = id;
    h.receiverInstanceId = id;
    return h;
}

void ExpectNear(const Vector3f& a, const Vector3f& b, float tolerance = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// Holds one particle and everything a response needs, so each case starts from fresh state. Tests
// set the curves and the particle first and then call Resolve. A module left at its defaults
// bounces fully, without dampening or loss of lifetime.
struct Responder
{
    CollisionModule module;
    ParticleSystemParticles particles;
    ParticleSystemState state;
    ParticleCollisionEventList events;
    Responder() { kernelfixtures::Fill(particles, 1); }
    // With moveWithTransform at 1 the particle data is taken as world space, with 0 as local to
    // the state's matrix. Events are passed on only on request. When revalidate is set, dt is what
    // leads from the particle's position back to where its step began.
    void Resolve(const CollisionHit& hit, int moveWithTransform = 1, bool withEvents = false, bool revalidate = false, float dt = 0.1f)
    {
        dynamic_array<CollisionHit> hits;
        hits.push_back(hit);
        module.ResolveCollisions(hits, CollisionResponseContext{&particles, moveWithTransform, &state, withEvents ? &events : nullptr, revalidate}, dt);
    }
};
} // namespace

TEST(CollisionResponse, ReflectsDampensAndBounces)
{
    const struct
    {
        const char* label;
        float bounce, dampen;
        Vector3f animated, velocity, position;
    } cases[] = {
        {"bounce 1", 1.0f, 0.0f, Vector3f(), Vector3f(1, 2, 0), Vector3f(0, 0.7f, 0)},
        {"bounce 0 slides", 0.0f, 0.0f, Vector3f(), Vector3f(1, 0, 0), Vector3f(0, 0.1f, 0)},
        {"dampen 0.5", 1.0f, 0.5f, Vector3f(), Vector3f(0.5f, 1, 0), Vector3f(-0.15f, 0.4f, 0)},
        {"dampen 1 stops at the contact", 1.0f, 1.0f, Vector3f(), Vector3f(0, 0, 0), Vector3f(-0.3f, 0.1f, 0)},
        {"animated velocity is not kept", 1.0f, 0.0f, Vector3f(0, -1, 0), Vector3f(1, 3, 0), Vector3f(0, 0.7f, 0)},
        {"dampen 1 with animated velocity", 1.0f, 1.0f, Vector3f(0.5f, -1, 0), Vector3f(-0.5f, 1, 0), Vector3f(-0.3f, 0.1f, 0)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        Responder r;
        r.module.m_Bounce.Reset(kCurveModeConstant, c.bounce);
        r.module.m_Dampen.Reset(kCurveModeConstant, c.dampen);
        // The total velocity before the hit is (1, −2, 0) in every case.
        SetParticle(r.particles, 0, Vector3f(0, -0.5f, 0), Vector3f(1, -2, 0) - c.animated, c.animated);
        r.Resolve(Hit(0, Vector3f(0, 1, 0), Vector3f(-0.3f, 0.1f, 0)));
        ExpectNear(Get(r.particles, kParticleVelocityX, 0), c.velocity);
        ExpectNear(Get(r.particles, kParticlePositionX, 0), c.position);
    }
}

// A loss of 0.25 adds 25 to the age: 50 becomes 75, while 80 would become 105, so the particle is
// killed instead. The speed limits kill strictly outside their range, so a speed of exactly 10
// with a maximum of 10 survives. A minimum of -2 works like 2 and kills at speed 1.
TEST(CollisionResponse, LifetimeLossAndKillSpeeds)
{
    const struct
    {
        const char* label;
        float loss, minKill, maxKill, age, speed, ageAfter;
    } cases[] = {
        {"loss 0.25 at 50", 0.25f, 0, 10000, 50, 2, 75},
        {"loss 0.25 at 80 dies", 0.25f, 0, 10000, 80, 2, CollisionModule::kKilledAge},
        {"below min speed dies", 0, 2, 10, 10, 1, CollisionModule::kKilledAge},
        {"at max speed lives", 0, 2, 10, 10, 10, 10},
        {"above max speed dies", 0, 2, 10, 10, 10.5f, CollisionModule::kKilledAge},
        {"negative min speed acts as its size", 0, -2, 10, 10, 1, CollisionModule::kKilledAge},
        {"max speed 0 kills movers", 0, 0, 0, 10, 0.5f, CollisionModule::kKilledAge},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        Responder r;
        r.module.m_EnergyLossOnCollision.Reset(kCurveModeConstant, c.loss);
        r.module.minKillSpeed = c.minKill;
        r.module.maxKillSpeed = c.maxKill;
        // The age is set explicitly because SetParticle leaves it alone, and the outcome of a loss
        // depends on it.
        r.particles.Channel(kParticleAge)[0] = c.age;
        SetParticle(r.particles, 0, Vector3f(0, -0.1f, 0), Vector3f(0, -c.speed, 0));
        r.Resolve(Hit(0, Vector3f(0, 1, 0), Vector3f(0, 0.1f, 0)));
        EXPECT_EQ(r.particles.Channel(kParticleAge)[0], c.ageAfter);
    }
}

TEST(CollisionResponse, CurvesAreReadAtTheStartWithTheModulesOwnRandomValues)
{
    // A rising bounce curve acts as its value at time 0.
    Responder rising;
    rising.module.m_Bounce.Reset(kCurveModeCurve, 1.0f);
    // The curve rises in a straight line from 0.2 to 1.
    particle_samples::SetKeys(rising.module.m_Bounce.EditMaxCurve(), {particle_samples::Key(0, 0.2f, 0.8f, 0.8f), particle_samples::Key(1, 1, 0.8f, 0.8f)});
    rising.module.m_Bounce.CalculateIsOptimized();
    // At age 90 the curve itself would read about 0.92 and send the particle up at 1.84. The
    // expected 0.4 is 2 * 0.2, the value at time 0, so the age must not enter the lookup.
    rising.particles.Channel(kParticleAge)[0] = 90.0f;
    SetParticle(rising.particles, 0, Vector3f(0, -0.5f, 0), Vector3f(1, -2, 0));
    rising.Resolve(Hit(0, Vector3f(0, 1, 0), Vector3f(-0.3f, 0.1f, 0)));
    ExpectNear(Get(rising.particles, kParticleVelocityX, 0), Vector3f(1, 0.4f, 0));

    // A random dampen depends only on the seed.
    std::vector<float> runs;
    // Each run builds a new module and seeds it again with 77, so no random state carries over.
    // The dampen lies between 0 and 1 and scales the x velocity by what it leaves, so equal x
    // velocities mean equal random values.
    for (int run = 0; run < 2; ++run)
    {
        Responder r;
        r.module.m_Dampen.Reset(kCurveModeRandomBetweenConstants, 1.0f);
        r.module.m_Dampen.SetMinScalar(0.0f);
        r.module.m_Dampen.CalculateIsOptimized();
        ParticleSystemMainSettings settings;
        settings.randomSeed = 77;
        r.module.SeedRandom(settings);
        SetParticle(r.particles, 0, Vector3f(0, -0.5f, 0), Vector3f(1, -2, 0));
        r.Resolve(Hit(0, Vector3f(0, 1, 0), Vector3f(-0.3f, 0.1f, 0)));
        runs.push_back(r.particles.Channel(kParticleVelocityX)[0]);
    }
    EXPECT_EQ(runs[0], runs[1]);
}

TEST(CollisionResponse, CachedSurfacesAreCheckedAgainstTheParticlesOwnPath)
{
    // Moving away from the cached surface: nothing happens.
    Responder away;
    // A loss of 0.5 would move the age from 50 to 100, so a hit that is wrongly applied shows in
    // the age as well as in the position.
    away.module.m_EnergyLossOnCollision.Reset(kCurveModeConstant, 0.5f);
    // Going back 0.5 s along the velocity puts the start at (0, 0.5, 0). Both ends of the step are
    // above the surface, so the cached hit must be dropped and record no event.
    SetParticle(away.particles, 0, Vector3f(0, 1, 0), Vector3f(0, 1, 0));
    away.Resolve(Hit(0, Vector3f(0, 1, 0), Vector3f(0, 0, 0)), 1, true, true, 0.5f);
    ExpectNear(Get(away.particles, kParticlePositionX, 0), Vector3f(0, 1, 0));
    EXPECT_EQ(away.particles.Channel(kParticleAge)[0], 50.0f);
    EXPECT_TRUE(away.events.empty());

    // Crossing it in this step: the response starts where the path crosses.
    Responder crossing;
    SetParticle(crossing.particles, 0, Vector3f(1, -0.5f, 0), Vector3f(1, -2, 0));
    // The cached contact (7, 0, 7) is nowhere near the path. Only the plane through it counts: the
    // crossing is worked out from the particle's own step and then takes the place of the contact,
    // in the event too.
    crossing.Resolve(Hit(0, Vector3f(0, 1, 0), Vector3f(7, 0, 7)), 1, true, true, 0.5f);
    // Start (0.5, 0.5, 0), crossing y = 0 at (0.75, 0, 0), mirrored 0.5 past it.
    ExpectNear(Get(crossing.particles, kParticlePositionX, 0), Vector3f(1, 0.5f, 0));
    ASSERT_EQ(crossing.events.size(), 1u);
    ExpectNear(crossing.events[0].intersection, Vector3f(0.75f, 0, 0));
}

TEST(CollisionResponse, EventsOfALocalSystemAreInWorldSpace)
{
    Responder r;
    // Local space turned 90° about y: local x is world −z.
    r.state.localToWorld.SetTRS(Vector3f(10, 0, 0), Quaternionf(0, std::sqrt(0.5f), 0, std::sqrt(0.5f)), Vector3f(1, 1, 1));
    SetParticle(r.particles, 0, Vector3f(0, -0.5f, 0), Vector3f(1, -2, 0));
    // The contact is a point, so it is rotated and moved: local x = -0.3 becomes world z = 0.3 and
    // the offset puts x at 10. Normal and velocity are directions and must not receive the offset;
    // the velocity (1, -2, 0) becomes (0, -2, -1).
    r.Resolve(Hit(0, Vector3f(1, 0, 0), Vector3f(-0.3f, 0.1f, 0), 31), 0, true);
    ASSERT_EQ(r.events.size(), 1u);
    const ParticleCollisionEventRecord& e = r.events[0];
    ExpectNear(e.intersection, Vector3f(10, 0.1f, 0.3f));
    ExpectNear(e.normal, Vector3f(0, 0, -1));
    ExpectNear(e.velocity, Vector3f(0, -2, -1));
    EXPECT_EQ(e.colliderInstanceId, 31);
    EXPECT_EQ(e.receiverInstanceId, 31);

    // A collider id of 0 records nothing.
    Responder none;
    SetParticle(none.particles, 0, Vector3f(0, -0.5f, 0), Vector3f(1, -2, 0));
    // Events are switched on here, so the empty list comes from the id of 0 and not from a missing
    // list.
    none.Resolve(Hit(0, Vector3f(0, 1, 0), Vector3f(-0.3f, 0.1f, 0), 0), 1, true);
    EXPECT_TRUE(none.events.empty());
}

// A particle collides when its centre is no further than its radius from the plane, however deep
// it is behind it. The contact is the point on its line of motion where the centre is one radius
// away from the plane. Motion along the plane, or so close to it that this point cannot be
// computed, gives no hit even if the particle overlaps.
TEST(CollisionPlaneDetection, DistanceMotionAndPlaneOrder)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        const char* label;
        Vector3f position, velocity;
        int32_t hitId;  // 0: no hit
        Vector3f contact;
    } cases[] = {
        {"exactly at the radius", Vector3f(0, 0.1f, 0), Vector3f(0, -1, 0), 1, Vector3f(0, 0.1f, 0)},
        {"just clear", Vector3f(0, 0.101f, 0), Vector3f(0, -1, 0), 0, Vector3f()},
        {"parallel", Vector3f(0, 0, 0), Vector3f(1, 0, 0), 0, Vector3f()},
        {"behind the plane", Vector3f(0, -5, 0), Vector3f(0, -1, 0), 1, Vector3f(0, 0.1f, 0)},
        {"moving out still collides", Vector3f(0, -0.5f, 0), Vector3f(0, 2, 0), 1, Vector3f(0, 0.1f, 0)},
        {"first of two planes", Vector3f(5, 0.05f, 0), Vector3f(1, -1, 0), 1, Vector3f(4.95f, 0.1f, 0)},
        {"nearly parallel motion", Vector3f(0, -0.4f, 0), Vector3f(1, 1e-40f, 0), 0, Vector3f()},
        {"NaN motion", Vector3f(0, -0.4f, 0), Vector3f(nan, nan, 0), 0, Vector3f()},
    };
    // y = 0, then x = 5 facing −x.
    const CollisionPlane planes[2] = {MakeCollisionPlane(Vector3f(0, 1, 0), 0.0f, 1), MakeCollisionPlane(Vector3f(-1, 0, 0), 5.0f, 2)};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        CollisionModule module;
        ParticleSystemParticles particles;
        kernelfixtures::Fill(particles, 1);
        // The radius is half the size, so 0.1 here; the contacts at y = 0.1 and the limit between
        // 0.1 and 0.101 follow from it.
        particles.Channel(kParticleStartSizeX)[0] = 0.2f;
        SetParticle(particles, 0, c.position, c.velocity);
        dynamic_array<CollisionHit> hits;
        module.DetectPlaneCollisions(planes, 2, particles, 0, hits);
        if (c.hitId == 0)
        {
            EXPECT_TRUE(hits.empty());
            continue;
        }
        ASSERT_EQ(hits.size(), 1u);
        EXPECT_EQ(hits[0].colliderInstanceId, c.hitId);
        EXPECT_EQ(hits[0].receiverInstanceId, c.hitId);
        ExpectNear(Vector3f(hits[0].contact[0], hits[0].contact[1], hits[0].contact[2]), c.contact);
    }
}

// Particles are tested four at a time: a range that starts and ends inside a group reports the
// touching particles of the range alone, in index order.
TEST(CollisionPlaneDetection, RangesInsideGroupsReportTheirOwnParticlesInOrder)
{
    const CollisionPlane plane = MakeCollisionPlane(Vector3f(0, 1, 0), 0.0f, 1);
    CollisionModule module;
    ParticleSystemParticles particles;
    kernelfixtures::Fill(particles, 11);
    // Only 11 particles exist, but slot 11 is filled as well. It would touch the plane, so a test
    // of the whole last group that ignores the particle count would report it.
    for (size_t i = 0; i < 12; ++i)
    {
        particles.Channel(kParticleStartSizeX)[i] = 0.2f;
        // Every particle touches the plane, but particle 5, which is clear of it.
        SetParticle(particles, i, Vector3f(float(i), i == 5 ? 2.0f : 0.05f, 0), Vector3f(0, -1, 0));
    }
    dynamic_array<CollisionHit> hits;
    // Starting at 3 enters the first group at its last member, and the count of 11 ends inside the
    // third. Particles 0 to 2 touch the plane too, but lie before the range and must stay out.
    module.DetectPlaneCollisions(&plane, 1, particles, 3, hits);
    std::vector<int32_t> indices;
    for (const CollisionHit& h : hits)
        indices.push_back(h.index);
    EXPECT_EQ(indices, (std::vector<int32_t>{3, 4, 6, 7, 8, 9, 10}));
}

// The radius is half the largest axis times radiusScale. With the start size alone that is 0.5 / 2
// * 2 = 0.5. Once the current size is enabled per axis, the largest value 3 gives 3 / 2 * 2 = 3,
// although it sits on y and not on x.
TEST(CollisionPlaneDetection, RadiusTakesTheLargestAxisOfTheCurrentSize)
{
    CollisionModule module;
    module.radiusScale = 2.0f;
    ParticleSystemParticles particles;
    kernelfixtures::Fill(particles, 1);
    particles.Channel(kParticleStartSizeX)[0] = 0.5f;
    EXPECT_EQ(module.CollisionRadius(particles, 0), 0.5f);
    particles.EnableSize3D();
    particles.EnableSize();
    particles.Channel(kParticleSizeX)[0] = 1.0f;
    particles.Channel(kParticleSizeY)[0] = 3.0f;
    particles.Channel(kParticleSizeZ)[0] = 2.0f;
    EXPECT_EQ(module.CollisionRadius(particles, 0), 3.0f);
}

TEST(CollisionPlaneDetection, NearlyParallelMotionLeavesFinitePositions)
{
    CollisionModule module;
    ParticleSystemParticles particles;
    kernelfixtures::Fill(particles, 2);
    particles.Channel(kParticleStartSizeX)[0] = particles.Channel(kParticleStartSizeX)[1] = 0.2f;
    // Reaching the contact takes a distance of 0.5 at a speed of 1e-40, a quotient too large for a
    // float.
    SetParticle(particles, 0, Vector3f(0, -0.4f, 0), Vector3f(1, 1e-40f, 0));
    // Here the time, about 5e29, still fits a float, but multiplying it by the x speed of 1e30
    // does not, so checking the quotient alone is not enough.
    SetParticle(particles, 1, Vector3f(0, -0.4f, 0), Vector3f(1e30f, -1e-30f, 0));
    const CollisionPlane plane = MakeCollisionPlane(Vector3f(0, 1, 0), 0.0f, 1);
    dynamic_array<CollisionHit> hits;
    module.DetectPlaneCollisions(&plane, 1, particles, 0, hits);
    // Detection may report these particles or leave them out; the test asks only that the
    // positions end up finite either way.
    if (!hits.empty())
    {
        ParticleSystemState state;
        module.ResolveCollisions(hits, CollisionResponseContext{&particles, 1, &state, nullptr, false}, 0.02f);
    }
    for (size_t i = 0; i < 2; ++i)
    {
        const Vector3f p = Get(particles, kParticlePositionX, i);
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << i;
    }
}

// Runs detection and response together over many steps. The highest particle starts at 4.75 and
// free fall covers that in about one second, so within the two simulated seconds each particle
// meets the plane. Sideways speeds and fall speeds differ between particles, so neighbours in a
// group of four hit in different steps.
TEST(CollisionPlaneDetection, ParticlesFallingUnderGravityStayAboveThePlane)
{
    CollisionModule module;
    module.m_Bounce.Reset(kCurveModeConstant, 0.5f);
    ParticleSystemParticles particles;
    const size_t count = 16;
    kernelfixtures::Fill(particles, count);
    for (size_t i = 0; i < count; ++i)
    {
        particles.Channel(kParticleStartSizeX)[i] = 0.2f;
        SetParticle(particles, i, Vector3f(float(i), 1.0f + 0.25f * float(i), 0), Vector3f(0.1f * float(i), -1.0f * float(i % 3), 0));
    }
    const CollisionPlane plane = MakeCollisionPlane(Vector3f(0, 1, 0), 0.0f, 1);
    ParticleSystemState state;
    const float dt = 1.0f / 60.0f;
    for (int step = 0; step < 120; ++step)
    {
        for (size_t i = 0; i < count; ++i)
        {
            // The step is done by hand, velocity before position, because detection expects
            // particles that have already moved and looks for the contact along their current
            // velocity.
            particles.Channel(kParticleVelocityY)[i] -= 9.81f * dt;
            for (int a = 0; a < 3; ++a)
                particles.Channel(ParticleChannel(kParticlePositionX + a))[i] += particles.Channel(ParticleChannel(kParticleVelocityX + a))[i] * dt;
        }
        // A fresh list for each step keeps the hits of an earlier step from being resolved again.
        dynamic_array<CollisionHit> hits;
        module.DetectPlaneCollisions(&plane, 1, particles, 0, hits);
        if (!hits.empty())
            module.ResolveCollisions(hits, CollisionResponseContext{&particles, 1, &state, nullptr, false}, dt);
    }
    for (size_t i = 0; i < count; ++i)
        EXPECT_GE(particles.Channel(kParticlePositionY)[i], 0.0f) << i;
}

namespace
{
// Gives the tests real transforms to refer to. The objects made through MakePlane belong to the
// fixture and live until TearDown, so the returned references may be used throughout a test but
// not beyond it.
class CollisionPlanesFromTransforms : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rendertest::EnsureRendererEnvironment();
        playertests::EnsurePlayerObjectModel();
    }
    void TearDown() override
    {
        for (GameObject* go : m_Made)
            DestroyGameObjectHierarchy(*go);
    }
    Transform& MakePlane(const Vector3f& position, const Quaternionf& rotation)
    {
        GameObject* go = CreateGameObject("Plane", "Transform", nullptr);
        // The object is listed right after creation so that TearDown destroys it whatever the test
        // does later.
        m_Made.push_back(go);
        Transform& t = *go->QueryComponent<Transform>();
        t.SetPositionAndRotation(position, rotation);
        return t;
    }
    std::vector<GameObject*> m_Made;
};
} // namespace

TEST_F(CollisionPlanesFromTransforms, SlotsInOrderSkippingEmptyAndGoneOnes)
{
    const float h = std::sqrt(0.5f);
    CollisionModule module;
    // This is a quarter turn about x, which carries the transform's y axis onto +z. The y axis
    // serves as the plane normal, so the plane is z = 3 with normal (0, 0, 1) and distance -3.
    Transform& tilted = MakePlane(Vector3f(0, 0, 3), Quaternionf(h, 0, 0, h));
    module.planes[2] = PPtr<Transform>(&tilted);
    module.planes[4].SetInstanceID(987654);  // no such object
    CollisionPlane planes[kCollisionPlaneSlots];
    // The result is the number of planes written, packed from index 0: slot 2 lands in planes[0],
    // and the slot whose id finds no object is passed over like an empty one.
    ASSERT_EQ(module.PreparePlanes(planes), 1);
    EXPECT_NEAR(planes[0].nx, 0.0f, 1e-6f);
    EXPECT_NEAR(planes[0].ny, 0.0f, 1e-6f);
    EXPECT_NEAR(planes[0].nz, 1.0f, 1e-6f);
    EXPECT_NEAR(planes[0].distance, -3.0f, 1e-5f);
    EXPECT_EQ(planes[0].instanceId, tilted.GetInstanceID());
    EXPECT_EQ(module.GetCache(), nullptr);

    Transform& floor = MakePlane(Vector3f(0, 1, 0), Quaternionf());
    // The floor is made later but sits in a lower slot, so it comes first. Order matters, since
    // detection takes the first plane a particle touches.
    module.planes[0] = PPtr<Transform>(&floor);
    ASSERT_EQ(module.PreparePlanes(planes), 2);
    EXPECT_EQ(planes[0].instanceId, floor.GetInstanceID());
    EXPECT_EQ(planes[1].instanceId, tilted.GetInstanceID());

    // World mode at Medium quality makes the cache and collects no planes.
    module.type = kCollisionTypeWorld;
    module.quality = kCollisionQualityMedium;
    EXPECT_EQ(module.PreparePlanes(planes), 0);
    EXPECT_NE(module.GetCache(), nullptr);
}

TEST(CollisionPlaneSpaces, LocalPlanesFollowTheSimulationSpace)
{
    const float h = std::sqrt(0.5f);
    const struct
    {
        const char* label;
        Vector3f position, scale;
        Quaternionf rotation;
        Vector3f worldNormal;
        float worldDistance;
    } cases[] = {
        // The world plane y = 1 seen from a space turned 90° about y and moved by (0, 3, 0).
        {"rotated", Vector3f(0, 3, 0), Vector3f(1, 1, 1), Quaternionf(0, h, 0, h), Vector3f(0, 1, 0), -1.0f},
        // The world plane x + y = 0 in a space stretched 4× along x: its local points satisfy
        // 4x + y = 0, whose normal is not the stretched world normal.
        {"non-uniform scale", Vector3f(), Vector3f(4, 1, 1), Quaternionf(), Vector3f(h, h, 0), 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        ParticleSystemState state;
        state.localToWorld.SetTRS(c.position, c.rotation, c.scale);
        // The inverse has to cope with uneven scale, and it is used further down to bring a world
        // point into local space.
        ASSERT_TRUE(state.localToWorld.InvertGeneral(state.worldToLocal));
        // The conversion overwrites the plane in place, so the world values are kept in the case
        // and a new plane is built from them.
        CollisionPlane plane = MakeCollisionPlane(c.worldNormal, c.worldDistance, 3);
        CollisionModule::ConvertPlanesToSimulationSpace(&plane, 1, state);
        // Local points that map onto the world plane lie on the local plane.
        const Vector3f localPoints[3] = {Vector3f(0.5f, -2.0f, 0.25f), Vector3f(-1, 0, 2), Vector3f(0.1f, 0.3f, -0.7f)};
        for (const Vector3f& local : localPoints)
        {
            const Vector3f world = state.localToWorld.MultiplyPoint3(local);
            const float worldSide = Dot(c.worldNormal, world) + c.worldDistance;
            // Stretching changes distances, so the two values may differ in size; only the side is
            // compared, with a small margin for rounding.
            const float localSide = plane.nx * local.x + plane.ny * local.y + plane.nz * local.z + plane.distance;
            // The same side, and zero on the plane.
            EXPECT_EQ(worldSide > 1e-4f, localSide > 1e-4f);
        }
        // The normal times the negated distance is the plane's point nearest the origin. The added
        // vector (ny, -nx, 0) is perpendicular to the normal, so the sum stays on the plane while
        // moving 2 units along it. The rotated case gives (2, 1, 0).
        const Vector3f onPlaneWorld = c.worldNormal * -c.worldDistance + Vector3f(c.worldNormal.y, -c.worldNormal.x, 0) * 2.0f;
        const Vector3f onPlaneLocal = state.worldToLocal.MultiplyPoint3(onPlaneWorld);
        EXPECT_NEAR(plane.nx * onPlaneLocal.x + plane.ny * onPlaneLocal.y + plane.nz * onPlaneLocal.z + plane.distance, 0.0f, 1e-5f);
        // The normal must have unit length again after conversion, because detection compares the
        // plane equation's value directly with a radius.
        EXPECT_NEAR(plane.nx * plane.nx + plane.ny * plane.ny + plane.nz * plane.nz, 1.0f, 1e-5f);
    }
    // The non-uniform case: the normal is (4, 1, 0) normalized, not (1, 0.25, 0)-ish.
    ParticleSystemState state;
    state.localToWorld.SetTRS(Vector3f(), Quaternionf(), Vector3f(4, 1, 1));
    ASSERT_TRUE(state.localToWorld.InvertGeneral(state.worldToLocal));
    CollisionPlane plane = MakeCollisionPlane(Vector3f(h, h, 0), 0.0f, 3);
    CollisionModule::ConvertPlanesToSimulationSpace(&plane, 1, state);
    // Putting x = 4 * local x into x + y = 0 multiplies the normal's x by 4, so (h, h, 0) becomes
    // (4h, h, 0), or about (0.970, 0.243, 0) at unit length. Converting the normal like an
    // ordinary direction would divide x by 4 instead and tilt the plane the wrong way.
    EXPECT_NEAR(plane.nx, 4.0f / std::sqrt(17.0f), 1e-5f);
    EXPECT_NEAR(plane.ny, 1.0f / std::sqrt(17.0f), 1e-5f);
}

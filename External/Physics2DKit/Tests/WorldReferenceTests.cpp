// The world stepped beside Debian's libbox2d over the same slow scenes (no body reaches the
// reference's fixed translation limit or needs continuous collision): both solve the same
// sequential-impulse problem, so bodies end at the same places within float drift.
#include <vector>

#include "External/Physics2DKit/PrismaticJoint.h"
#include "External/Physics2DKit/RevoluteJoint.h"
#include "External/Physics2DKit/Tests/ReferenceEngine.h"
#include "External/Physics2DKit/WeldJoint.h"
#include "External/Physics2DKit/Tests/WorldTestSupport.h"

using namespace Physics2DKitTesting;

namespace
{
struct OurScene
{
    int32_t contactCount;
    std::vector<b2Body*> bodies;
};

// The bodies go into the vector in scene order, so index i names the same body here, in the scene
// and in the reference results. BuildOurJoints and the comparison at the end both rely on that.
void BuildOurs(b2World& world, const std::vector<ReferenceEngine::SceneBody>& scene, std::vector<b2Body*>& bodies)
{
    for (const ReferenceEngine::SceneBody& desc : scene)
    {
        b2BodyDef def;
        // The scene stores the type as a plain number, 0 for the ground and 2 for dynamic bodies,
        // so the enum's values must keep matching those numbers.
        def.type = b2BodyType(desc.bodyType);
        def.position.Set(desc.position.x, desc.position.y);
        def.linearVelocity.Set(desc.velocity.x, desc.velocity.y);
        def.bullet = desc.bullet;
        b2Body* body = world.CreateBody(&def);
        // All three shapes are declared outside the branches because fd.shape points at one of
        // them and must still be valid when CreateFixture runs.
        b2CircleShape circle;
        b2PolygonShape box;
        b2EdgeShape edge;
        b2FixtureDef fd;
        fd.density = desc.density;
        fd.friction = desc.friction;
        fd.restitution = desc.restitution;
        if (desc.kind == ReferenceEngine::SceneBody::kCircle)
        {
            // A circle reads only size.x as its radius, which is why circle scenes can pass zero
            // for the second size.
            circle.m_radius = desc.size.x;
            fd.shape = &circle;
        }
        else if (desc.kind == ReferenceEngine::SceneBody::kBox)
        {
            // The sizes are half extents: 0.5 and 0.5 make a box one unit wide and one unit high.
            box.SetAsBox(desc.size.x, desc.size.y);
            fd.shape = &box;
        }
        else
        {
            edge.Set(b2Vec2(desc.from.x, desc.from.y), b2Vec2(desc.to.x, desc.to.y));
            fd.shape = &edge;
        }
        body->CreateFixture(&fd);
        bodies.push_back(body);
    }
}

// The empty initializer leaves the position at the origin and the density at zero, so the edge's
// end points are also its world coordinates.
ReferenceEngine::SceneBody Ground()
{
    ReferenceEngine::SceneBody ground = {};
    ground.bodyType = 0;
    ground.kind = ReferenceEngine::SceneBody::kEdge;
    ground.from = {-40.0f, 0.0f};
    ground.to = {40.0f, 0.0f};
    ground.friction = 0.6f;
    return ground;
}

// Fields not set here stay zero: the body starts at rest, does not bounce and is not a bullet. For
// a circle sx is the radius; for a box sx and sy are half extents.
ReferenceEngine::SceneBody Dynamic(int32_t kind, float x, float y, float sx, float sy)
{
    ReferenceEngine::SceneBody body = {};
    body.bodyType = 2;
    body.kind = kind;
    body.position = {x, y};
    body.size = {sx, sy};
    body.density = 1.0f;
    body.friction = 0.6f;
    return body;
}

// Must run after BuildOurs has filled the bodies and before the first step, because Initialize
// turns the world anchor into local ones using the bodies' current poses.
void BuildOurJoints(b2World& world, const std::vector<ReferenceEngine::SceneJoint>& joints, const std::vector<b2Body*>& bodies)
{
    for (const ReferenceEngine::SceneJoint& desc : joints)
    {
        const b2Vec2 anchor(desc.anchor.x, desc.anchor.y);
        b2Body* a = bodies[size_t(desc.bodyA)];
        b2Body* b = bodies[size_t(desc.bodyB)];
        if (desc.kind == ReferenceEngine::SceneJoint::kRevolute)
        {
            b2RevoluteJointDef jd;
            jd.Initialize(a, b, anchor);
            world.CreateJoint(&jd);
        }
        else if (desc.kind == ReferenceEngine::SceneJoint::kPrismatic)
        {
            b2PrismaticJointDef jd;
            jd.Initialize(a, b, anchor, b2Vec2(desc.axis.x, desc.axis.y));
            world.CreateJoint(&jd);
        }
        else
        {
            // Any kind other than revolute and prismatic ends up here as a weld.
            b2WeldJointDef jd;
            jd.Initialize(a, b, anchor);
            world.CreateJoint(&jd);
        }
    }
}

// Runs the scene through the reference first, then builds and steps the same scene in our world
// with the same settings. The tolerance covers both positions, in metres, and angles, in radians.
void ExpectSameOutcome(const std::vector<ReferenceEngine::SceneBody>& scene, const ReferenceEngine::SceneSettings& settings, float tolerance,
                       const std::vector<ReferenceEngine::SceneJoint>& joints = {})
{
    // Sized up front because the reference writes one result per body through a raw pointer.
    std::vector<ReferenceEngine::SceneBodyResult> reference(scene.size());
    const int32_t referenceContacts = ReferenceEngine::StepSceneWithJoints(scene.data(), int32_t(scene.size()), joints.data(),
                                                                           int32_t(joints.size()), settings, reference.data());

    b2World world(b2Vec2(settings.gravity.x, settings.gravity.y));
    world.SetAllowSleeping(settings.allowSleep);
    std::vector<b2Body*> bodies;
    BuildOurs(world, scene, bodies);
    BuildOurJoints(world, joints, bodies);
    for (int32_t step = 0; step < settings.steps; ++step)
        world.Step(settings.dt, settings.velocityIterations, settings.positionIterations);

    // Contact counts and the awake flags below are compared exactly, since they are discrete; only
    // poses get a tolerance.
    EXPECT_EQ(world.GetContactCount(), referenceContacts);
    for (size_t i = 0; i < scene.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_NEAR(bodies[i]->GetPosition().x, reference[i].pose.p.x, tolerance);
        EXPECT_NEAR(bodies[i]->GetPosition().y, reference[i].pose.p.y, tolerance);
        EXPECT_NEAR(bodies[i]->GetAngle(), reference[i].pose.angle, tolerance);
        EXPECT_EQ(bodies[i]->IsAwake(), reference[i].awake);
    }
}
}

TEST_F(Physics2DWorldTest, ColumnOfBoxesComesToRestWhereTheReferenceEngineLetsIt)
{
    // The ground goes in first and so takes index 0, which the joints of the last test use as
    // their fixed side.
    std::vector<ReferenceEngine::SceneBody> scene = {Ground()};
    // The boxes are 1.0 high at a pitch of 1.05, so each starts 0.05 above the one below. The
    // first has its underside at 0.55 - 0.5 = 0.05, and the column must fall before it settles.
    for (int i = 0; i < 10; ++i)
        scene.push_back(Dynamic(ReferenceEngine::SceneBody::kBox, 0.0f, 0.55f + 1.05f * float(i), 0.5f, 0.5f));
    // 600 steps of 1/60 s are ten seconds, time for the column to land and settle, with sleeping
    // allowed.
    ExpectSameOutcome(scene, {{0.0f, -10.0f}, kStep, 8, 3, 600, true}, 2e-3f);
}

TEST_F(Physics2DWorldTest, SmallPyramidAndCirclesFollowTheReferenceEngine)
{
    std::vector<ReferenceEngine::SceneBody> scene = {Ground()};
    // Rows of 5, 4, 3, 2 and 1 boxes. Each row shifts by 0.55, half the column pitch of 1.1, so a
    // box straddles the gap between the two below it.
    for (int row = 0; row < 5; ++row)
        for (int column = 0; column < 5 - row; ++column)
            scene.push_back(Dynamic(ReferenceEngine::SceneBody::kBox, -2.5f + 1.1f * float(column) + 0.55f * float(row),
                                    0.5f + 1.05f * float(row), 0.5f, 0.5f));
    for (int i = 0; i < 6; ++i)
        scene.push_back(Dynamic(ReferenceEngine::SceneBody::kCircle, 6.0f + 1.2f * float(i), 0.5f + 0.5f * float(i), 0.5f, 0.0f));
    // A short run. The reference pairs new proxies in another order, so its contacts are solved
    // in another sequence: the bodies drift apart by about a millimetre in a second.
    ExpectSameOutcome(scene, {{0.0f, -10.0f}, kStep, 8, 3, 60, true}, 5e-3f);
}

TEST_F(Physics2DWorldTest, PinnedChainSliderAndWeldFollowTheReferenceEngine)
{
    using ReferenceEngine::SceneJoint;
    std::vector<ReferenceEngine::SceneBody> scene = {Ground()};
    std::vector<SceneJoint> joints;
    // A chain of six planks swinging down from a pin on the ground body.
    for (int i = 0; i < 6; ++i)
    {
        // Plank i covers x from i to i + 1, so neighbours meet exactly at the anchors used below.
        scene.push_back(Dynamic(ReferenceEngine::SceneBody::kBox, 0.5f + float(i), 10.0f, 0.5f, 0.125f));
        // Joint i ties body i to body i + 1. For i = 0 that is the ground and the first plank,
        // pinned at (0, 10); for i = 5 it is planks 5 and 6 at (5, 10).
        joints.push_back({SceneJoint::kRevolute, i, i + 1, {float(i), 10.0f}, {0.0f, 0.0f}});
    }
    // A box sliding down a slanted axis fixed in the ground.
    scene.push_back(Dynamic(ReferenceEngine::SceneBody::kBox, -10.0f, 10.0f, 0.5f, 0.5f));
    // Body 7 is this box: the ground is 0 and the planks are 1 to 6. Adding a body earlier in the
    // scene would shift these indices.
    joints.push_back({SceneJoint::kPrismatic, 0, 7, {-10.0f, 10.0f}, {1.0f, -2.0f}});
    // Two boxes welded at an angle, falling free.
    scene.push_back(Dynamic(ReferenceEngine::SceneBody::kBox, 12.0f, 10.0f, 1.0f, 0.25f));
    scene.push_back(Dynamic(ReferenceEngine::SceneBody::kBox, 13.0f, 11.0f, 0.25f, 1.0f));
    // The anchor is where the boxes meet: the right end of the first, 12 + 1 = 13, and the bottom
    // of the second, 11 - 1 = 10.
    joints.push_back({SceneJoint::kWeld, 8, 9, {13.0f, 10.0f}, {0.0f, 0.0f}});
    ExpectSameOutcome(scene, {{0.0f, -10.0f}, kStep, 8, 3, 60, true}, 1e-3f, joints);
}

/*
 * Checks how forces, torques, kinematic targets and materials act on bodies, by comparing
 * velocities and poses with values worked out by hand. Most tests start from a body in a scene
 * without gravity, so that the motion comes only from what the test applies. Refused calls are
 * checked through the running count of recorded errors, which makes the order of calls within a
 * test matter. One test holds back the simulation task to look at a body between simulate and
 * fetchResults.
 */
#include "External/PhysicsKit/Tests/KitFixture.h"

#include <cmath>

namespace kittest
{
namespace
{
// A dispatcher that keeps the step's task until the test runs it, so that the test can act while
// the scene is simulating.
class HeldDispatcher : public pk::CpuDispatcher
{
public:
    // There is room for one task: another submitted before RunHeld would replace it.
    void submitTask(pk::BaseTask& task) override { held = &task; }
    uint32_t getWorkerCount() const override { return 1; }
    void RunHeld()
    {
        // Needs a task from an earlier simulate call. The task is released only after it has run,
        // and the pointer is then cleared so that it can't be run twice.
        held->run();
        held->release();
        held = nullptr;
    }
    pk::BaseTask* held = nullptr;
};

const float kStep = 0.02f;
} // namespace

class KitForces : public KitTest
{
protected:
    // A weightless body of mass 2 and inertia 2 about every axis.
    pk::RigidDynamic* FreeBody()
    {
        // The previous actors and scene go first because MakeScene overwrites the scene pointer.
        // This lets a test call FreeBody once per case in a loop.
        for (pk::RigidActor* actor : actors)
            actor->release();
        // Without this, TearDown would release the same actors a second time.
        actors.clear();
        if (scene)
            scene->release();
        MakeScene();
        scene->setGravity(pk::Vec3());
        pk::RigidDynamic* body = AddDynamic(pk::Geometry::sphere(0.5f), pk::Vec3());
        body->setMass(2.0f);
        body->setMassSpaceInertiaTensor(pk::Vec3(2.0f, 2.0f, 2.0f));
        // Damping would take some of the spin away during a step and spoil the exact angular
        // values expected.
        body->setAngularDamping(0.0f);
        // Above every speed these tests reach.
        body->setMaxAngularVelocity(100.0f);
        return body;
    }
};

TEST_F(KitForces, EachModeChangesTheVelocityByItsOwnRule)
{
    struct Case
    {
        pk::ForceMode mode;
        float linear;   // velocity after one step for a value of 10 on a body of mass 2
        float angular;  // the same about an axis of inertia 2
    };
    // With mass and inertia 2, a value of 10 and a step of 0.02, the rows give 0.1, 5, 10 and 0.2.
    // Force and impulse divide by the mass; force and acceleration multiply by the time step.
    const Case cases[] = {
        {pk::kForceModeForce, 10.0f / 2.0f * kStep, 10.0f / 2.0f * kStep},
        {pk::kForceModeImpulse, 10.0f / 2.0f, 10.0f / 2.0f},
        {pk::kForceModeVelocityChange, 10.0f, 10.0f},
        {pk::kForceModeAcceleration, 10.0f * kStep, 10.0f * kStep},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.mode));
        pk::RigidDynamic* body = FreeBody();
        body->addForce(pk::Vec3(0.0f, 10.0f, 0.0f), c.mode);
        body->addTorque(pk::Vec3(10.0f, 0.0f, 0.0f), c.mode);
        // Force and acceleration need a step to act over, so each mode is measured after one.
        Step(kStep);
        EXPECT_NEAR(body->getLinearVelocity().y, c.linear, 1e-4f);
        EXPECT_NEAR(body->getAngularVelocity().x, c.angular, 1e-4f);
    }
}

TEST_F(KitForces, LockedRotationAxesIgnoreVelocityChangesAboutThem)
{
    pk::RigidDynamic* body = FreeBody();
    // A zero inertia component locks that axis: the 3 about x is dropped, while the 4 about y
    // arrives whole, since a velocity change ignores inertia.
    body->setMassSpaceInertiaTensor(pk::Vec3(0.0f, 2.0f, 2.0f));
    body->addTorque(pk::Vec3(3.0f, 4.0f, 0.0f), pk::kForceModeVelocityChange);
    EXPECT_NEAR(body->getAngularVelocity().x, 0.0f, 1e-6f);
    EXPECT_NEAR(body->getAngularVelocity().y, 4.0f, 1e-6f);
}

TEST_F(KitForces, KinematicBodiesRefuseForcesAndModesAtAPointAreForceOrImpulse)
{
    pk::RigidDynamic* body = FreeBody();
    pk::addForceAtPos(*body, pk::Vec3(1.0f, 0.0f, 0.0f), pk::Vec3(), pk::kForceModeVelocityChange);
    // The error counts below add up over the whole test: one for the mode, two for the kinematic
    // body, one for the NaN.
    EXPECT_EQ(errors.codes.size(), 1u);
    body->setKinematic(true);
    body->addForce(pk::Vec3(1.0f, 0.0f, 0.0f));
    body->addTorque(pk::Vec3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(errors.codes.size(), 3u);
    body->setKinematic(false);
    body->addForce(pk::Vec3(NAN, 0.0f, 0.0f));
    ASSERT_EQ(errors.codes.size(), 4u);
    EXPECT_EQ(errors.codes.back(), pk::kInvalidParameter);
    // None of the refused calls may have left any velocity behind.
    EXPECT_TRUE(body->getLinearVelocity() == pk::Vec3());
}

TEST_F(KitForces, ForceOffTheCentreTurnsTheBodyAndPointVelocityFollowsTheSpin)
{
    pk::RigidDynamic* body = FreeBody();
    // An impulse of 2 along X at one unit above the centre: v = 1 along X, w = -1 about Z.
    pk::addForceAtPos(*body, pk::Vec3(2.0f, 0.0f, 0.0f), pk::Vec3(0.0f, 1.0f, 0.0f), pk::kForceModeImpulse);
    // Linear: 2 / mass 2 = 1. Angular: r x J = (0, 1, 0) x (2, 0, 0) = (0, 0, -2), divided by
    // inertia 2 gives -1.
    EXPECT_NEAR(body->getLinearVelocity().x, 1.0f, 1e-5f);
    EXPECT_NEAR(body->getAngularVelocity().z, -1.0f, 1e-5f);
    // v + w x r at r = (0, 1, 0): (1, 0, 0) + (0, 0, -1) x (0, 1, 0) = (2, 0, 0).
    const pk::Vec3 top = pk::getVelocityAtPos(*body, pk::Vec3(0.0f, 1.0f, 0.0f));
    EXPECT_NEAR(top.x, 2.0f, 1e-5f);
    EXPECT_NEAR(top.y, 0.0f, 1e-5f);
    // A force in the actor's axes at its origin adds no spin.
    pk::RigidDynamic* other = AddDynamic(pk::Geometry::sphere(0.5f), pk::Vec3(5.0f, 0.0f, 0.0f));
    // A quarter turn about y carries local z onto world x, so the local push along z must show up
    // as world x velocity. The speed of 1 relies on the body's default mass being 1.
    other->setGlobalPose(pk::Transform(pk::Vec3(5.0f, 0.0f, 0.0f), pk::Quat(0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f))));
    pk::addLocalForceAtLocalPos(*other, pk::Vec3(0.0f, 0.0f, 1.0f), pk::Vec3(), pk::kForceModeImpulse);
    EXPECT_NEAR(other->getLinearVelocity().x, 1.0f, 1e-5f);
    EXPECT_NEAR(other->getLinearVelocity().z, 0.0f, 1e-5f);
    EXPECT_NEAR(other->getAngularVelocity().y, 0.0f, 1e-6f);
}

TEST_F(KitForces, KinematicTargetIsReachedAtTheNextStepOnce)
{
    pk::RigidDynamic* body = FreeBody();
    body->setKinematic(true);
    body->setKinematicTarget(pk::Transform(pk::Vec3(1.0f, 0.0f, 0.0f)));
    pk::Transform target;
    EXPECT_TRUE(body->getKinematicTarget(target));
    // Setting a target does not move the body; the next step does.
    EXPECT_EQ(body->getGlobalPose().p.x, 0.0f);
    Step(kStep);
    EXPECT_NEAR(body->getGlobalPose().p.x, 1.0f, 1e-6f);
    // The step uses the target up, so a second step leaves the body where it is.
    EXPECT_FALSE(body->getKinematicTarget(target));
    Step(kStep);
    EXPECT_NEAR(body->getGlobalPose().p.x, 1.0f, 1e-6f);
    // A dynamic body has no target.
    body->setKinematic(false);
    body->setKinematicTarget(pk::Transform(pk::Vec3(2.0f, 0.0f, 0.0f)));
    EXPECT_EQ(errors.codes.size(), 1u);
}

TEST_F(KitForces, DuringTheStepPosesReadAsBeforeItAndCannotBeWritten)
{
    HeldDispatcher dispatcher;
    pk::SceneDesc desc(physics->getTolerancesScale());
    desc.gravity = pk::Vec3(0.0f, -10.0f, 0.0f);
    desc.cpuDispatcher = &dispatcher;
    // Stored in the fixture's own pointer so that AddDynamic and TearDown work on this scene.
    scene = physics->createScene(desc);
    pk::RigidDynamic* body = AddDynamic(pk::Geometry::sphere(0.5f), pk::Vec3(0.0f, 5.0f, 0.0f));
    body->setLinearVelocity(pk::Vec3(10.0f, 0.0f, 0.0f));
    ASSERT_TRUE(scene->simulate(kStep));
    // simulate has only handed over the task; the work is done here.
    dispatcher.RunHeld();
    // The step has run but is not fetched: the pose is the one from before it.
    EXPECT_EQ(body->getGlobalPose().p.x, 0.0f);
    EXPECT_EQ(body->getGlobalPose().p.y, 5.0f);
    body->setGlobalPose(pk::Transform(pk::Vec3(9.0f, 9.0f, 9.0f)));
    EXPECT_EQ(errors.codes.size(), 1u);
    ASSERT_TRUE(scene->fetchResults(true));
    // 10 * 0.02 = 0.2, counted from the old x of 0, which shows that the refused write of 9 had no
    // effect.
    EXPECT_NEAR(body->getGlobalPose().p.x, 10.0f * kStep, 1e-5f);
}

TEST_F(KitForces, AMaterialReleasedWhileShapesUseItLastsUntilTheLastShapeGoes)
{
    MakeScene();
    pk::Material* bouncy = physics->createMaterial(0.5f, 0.5f, 1.0f);
    AddStatic(pk::Geometry::box(pk::Vec3(5.0f, 0.5f, 5.0f)), pk::Vec3(0.0f, -0.5f, 0.0f));
    pk::RigidDynamic* ball = AddDynamic(pk::Geometry::sphere(0.5f), pk::Vec3(0.0f, 2.5f, 0.0f));
    pk::Shape* shape = nullptr;
    ball->getShapes(&shape, 1);
    shape->setMaterial(*bouncy);
    // One reference belongs to the creator and one to the shape.
    EXPECT_EQ(bouncy->getReferenceCount(), 2u);
    const uint32_t materials = physics->getNbMaterials();
    bouncy->release();
    // The shape still holds it: contacts keep reading its values.
    EXPECT_EQ(physics->getNbMaterials(), materials);
    EXPECT_EQ(shape->getMaterial()->getRestitution(), 1.0f);
    // Fifty steps make one second. The ball's underside starts 2 units above the floor and lands
    // after about 0.64 seconds, so contacts do use the released material.
    Step(kStep, 50);
    // Swapping the material drops the last reference, and the count falls by one.
    shape->setMaterial(*material);
    EXPECT_EQ(physics->getNbMaterials(), materials - 1);
}

TEST(KitMaterials, TheHigherCombineModeOfThePairDecides)
{
    struct Case
    {
        pk::CombineMode a, b;
        float expected;  // for the values 0.2 and 0.8
    };
    // The rows show average giving way to min and multiply, and min giving way to multiply and
    // max. The stronger mode appears on either side, so argument order must not matter.
    const Case cases[] = {
        {pk::kCombineAverage, pk::kCombineAverage, 0.5f},
        {pk::kCombineMin, pk::kCombineAverage, 0.2f},
        {pk::kCombineAverage, pk::kCombineMultiply, 0.16f},
        {pk::kCombineMin, pk::kCombineMax, 0.8f},
        {pk::kCombineMultiply, pk::kCombineMin, 0.16f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(pk::combineCoefficients(0.2f, c.a, 0.8f, c.b), c.expected, 1e-6f) << c.a << " " << c.b;
}
} // namespace kittest

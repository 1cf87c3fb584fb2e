/*
 * Feeds the kit non-finite numbers, bad step lengths, a call made at the wrong time and
 * unsupported versions, and checks both what is reported and what stays unchanged. Reports land in
 * a recorder that accumulates until a test clears it, so the expected counts depend on what came
 * before. The version test stands outside the fixture because it makes foundations itself and only
 * one may exist at a time.
 */
#include "External/PhysicsKit/Tests/KitFixture.h"

#include <cmath>
#include <limits>

namespace kittest
{
using KitChecks = KitTest;

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

struct NonFiniteCase
{
    // Serves as the trace label and as the start of the expected message, so it must match the
    // name the kit reports.
    const char* call;
    void (*apply)(pk::Scene& scene, pk::RigidDynamic& body);
};

const NonFiniteCase kNonFiniteCases[] = {
    {"RigidDynamic::setMass", [](pk::Scene&, pk::RigidDynamic& b) { b.setMass(kNaN); }},
    {"RigidActor::setGlobalPose", [](pk::Scene&, pk::RigidDynamic& b) { b.setGlobalPose(pk::Transform(pk::Vec3(0, kNaN, 0))); }},
    {"Scene::setGravity", [](pk::Scene& s, pk::RigidDynamic&) { s.setGravity(pk::Vec3(0, -kInf, 0)); }},
    {"RigidDynamic::setLinearVelocity", [](pk::Scene&, pk::RigidDynamic& b) { b.setLinearVelocity(pk::Vec3(kNaN, 0, 0)); }},
};

TEST_F(KitChecks, NonFiniteInputIsReportedOnceAndChangesNothing)
{
    MakeScene();
    pk::RigidDynamic* body = AddDynamic(pk::Geometry::sphere(0.5f), pk::Vec3(0.0f, 10.0f, 0.0f));
    for (const NonFiniteCase& c : kNonFiniteCases)
    {
        SCOPED_TRACE(c.call);
        errors.codes.clear();
        errors.messages.clear();
        c.apply(*scene, *body);
        ASSERT_EQ(errors.codes.size(), 1u);
        EXPECT_EQ(errors.codes[0], pk::kInvalidParameter);
        EXPECT_EQ(errors.messages[0], std::string(c.call) + ": invalid parameter");
        // All four properties are checked after each call, so a refused call that disturbed a
        // different property would show too.
        EXPECT_EQ(body->getMass(), 1.0f);
        EXPECT_EQ(body->getGlobalPose().p.y, 10.0f);
        EXPECT_EQ(scene->getGravity().y, -9.81f);
        EXPECT_EQ(body->getLinearVelocity().x, 0.0f);
    }
    // The body still falls like any other.
    Step(0.02f, 1);
    EXPECT_TRUE(std::isfinite(body->getGlobalPose().p.y));
    EXPECT_LT(body->getGlobalPose().p.y, 10.0f);
}

TEST_F(KitChecks, StepLengthMustBeFiniteAndPositive)
{
    MakeScene();
    for (float dt : {0.0f, -1.0f, kNaN, kInf})
    {
        EXPECT_FALSE(scene->simulate(dt));
        EXPECT_FALSE(scene->isSimulating());
    }
    // One report for each of the four lengths. As the scene is not left simulating, every call is
    // refused for its own length.
    EXPECT_EQ(errors.codes.size(), 4u);
}

TEST_F(KitChecks, ANewGeometryDuringAStepIsRefused)
{
    MakeScene();
    pk::RigidDynamic* body = AddDynamic(pk::Geometry::sphere(0.5f), pk::Vec3(0.0f, 10.0f, 0.0f));
    pk::Shape* shape = nullptr;
    ASSERT_EQ(body->getShapes(&shape, 1), 1u);
    ASSERT_TRUE(scene->simulate(0.02f));
    shape->setGeometry(pk::Geometry::sphere(2.0f));
    ASSERT_EQ(errors.codes.size(), 1u);
    EXPECT_EQ(errors.codes[0], pk::kInvalidOperation);
    EXPECT_EQ(errors.messages[0], "Shape::setGeometry: not allowed while the scene simulates");
    EXPECT_EQ(shape->getGeometry().radius, 0.5f);
    ASSERT_TRUE(scene->fetchResults(true));
    // Once the step is fetched the change goes through.
    shape->setGeometry(pk::Geometry::sphere(2.0f));
    // Still the one report from the refused call, so the second call added none.
    EXPECT_EQ(errors.codes.size(), 1u);
    EXPECT_EQ(shape->getGeometry().radius, 2.0f);
}

TEST_F(KitChecks, ErrorLevelMaskDropsReports)
{
    // Clears the invalid parameter bit alone and leaves the other kinds of report on.
    foundation->setErrorLevel(0xFFFFFFFFu & ~uint32_t(pk::kInvalidParameter));
    MakeScene();
    scene->setGravity(pk::Vec3(kNaN, 0, 0));
    EXPECT_TRUE(errors.codes.empty());
}

TEST(KitVersions, BothVersionNumbersAreAcceptedAndOthersRefused)
{
    MallocAllocator allocator;
    RecordingErrors errors;
    EXPECT_EQ(pk::createFoundation(0x03040000, allocator, errors), nullptr);
    EXPECT_EQ(errors.codes.size(), 1u);
    for (uint32_t version : {pk::kKitVersion, pk::kKitVersionCompatible})
    {
        pk::Foundation* foundation = pk::createFoundation(version, allocator, errors);
        ASSERT_NE(foundation, nullptr);
        // One foundation at a time.
        EXPECT_EQ(pk::createFoundation(version, allocator, errors), nullptr);
        pk::Physics* physics = pk::createPhysics(version, *foundation, pk::TolerancesScale());
        ASSERT_NE(physics, nullptr);
        // Physics goes before the foundation it was made on, and both must be gone before the next
        // version is tried, or that foundation would be refused as a second one.
        physics->release();
        foundation->release();
    }
    // Covers the refused creations as well: they may not leave memory behind either.
    EXPECT_EQ(allocator.live, 0u);
}
} // namespace kittest

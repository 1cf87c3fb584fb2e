// Character controllers walking on the query layer: flat ground, steps, slopes, overlap recovery,
// hit reports and the controller pair filter.
#include <cmath>
#include <vector>
#include "External/PhysicsKit/Controller.h"
#include "External/PhysicsKit/Tests/KitFixture.h"

namespace kittest
{
namespace
{
// The ground and obstacles must be visible to scene queries, which the controllers move by, as
// well as to the simulation.
const uint32_t kQueryAndSimulation = pk::kSimulationShape | pk::kSceneQueryShape;
// These sizes give a rest height of 0.08 + 0.3 + 0.7 = 1.08: the skin is a gap kept between
// capsule and ground, and the cylinder length excludes the caps.
const float kRadius = 0.3f, kCylinder = 1.4f, kSkin = 0.08f;
// The centre height of a capsule resting on ground at height 0.
const float kRestHeight = kSkin + kRadius + 0.5f * kCylinder;

struct RecordingReport : pk::UserControllerHitReport
{
    void onShapeHit(const pk::ControllerShapeHit& hit) override { shapes.push_back(hit); }
    void onControllerHit(const pk::ControllersHit& hit) override { controllers.push_back(hit); }
    std::vector<pk::ControllerShapeHit> shapes;
    std::vector<pk::ControllersHit> controllers;
};

struct RefuseAll : pk::ControllerFilterCallback
{
    bool filter(const pk::Controller&, const pk::Controller&) override { return false; }
};

class KitController : public KitTest
{
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        MakeScene();
        // Half a unit high on each side of y = -0.5, which puts the top face at height 0.
        AddStatic(pk::Geometry::box(pk::Vec3(50.0f, 0.5f, 50.0f)), pk::Vec3(0.0f, -0.5f, 0.0f), kQueryAndSimulation);
        manager = pk::createControllerManager(*scene);
    }
    void TearDown() override
    {
        // The manager was made on the scene, so it goes before the base fixture cleans up.
        manager->release();
        KitTest::TearDown();
    }
    pk::CapsuleControllerDesc Desc(float x, float slopeDegrees = 45.0f, float stepOffset = 0.3f)
    {
        pk::CapsuleControllerDesc desc;
        // Starts 0.01 above the rest height, at 1.09, so the first moves settle the capsule
        // instead of starting in contact.
        desc.position = pk::ExtendedVec3(x, kRestHeight + 0.01, 0.0);
        desc.radius = kRadius;
        desc.height = kCylinder;
        desc.contactOffset = kSkin;
        desc.stepOffset = stepOffset;
        // The limit is the cosine of the steepest angle: 45 degrees gives about 0.707, and a
        // steeper allowance gives a smaller number.
        desc.slopeLimit = std::cos(slopeDegrees * 3.14159265f / 180.0f);
        desc.material = material;
        // All controllers of a test share one report, so a hit has to be told apart by the
        // controller it names.
        desc.reportCallback = &report;
        return desc;
    }
    // Walks along +x at 1 unit per second with a steady fall, in 20 ms moves; the last flags.
    uint8_t Walk(pk::Controller& controller, int moves, const pk::ControllerFilters& filters = pk::ControllerFilters())
    {
        // Each move asks for 0.02 along x and 0.05 down, so 50 moves ask for 1 unit of travel.
        uint8_t flags = 0;
        for (int i = 0; i < moves; ++i)
            flags = controller.move(pk::Vec3(0.02f, -0.05f, 0.0f), 0.001f, 0.02f, filters);
        return flags;
    }
    // A static box whose top face rises along +x at the angle, meeting the ground at x = foot.
    void AddRamp(float degrees, float foot)
    {
        const float a = degrees * 3.14159265f / 180.0f, half = 0.1f;
        const pk::Vec3 normal(-std::sin(a), std::cos(a), 0.0f);
        // Starts at the foot, goes half the box length up the slope and then half the thickness
        // back against the normal. For 60 degrees and foot 1 the top face is centred at (2, 1.73),
        // and its lower edge lies at (1, 0).
        const pk::Vec3 centre(foot + 2.0f * std::cos(a) - normal.x * half, 2.0f * std::sin(a) - normal.y * half, 0.0f);
        pk::RigidStatic* ramp = physics->createRigidStatic(pk::Transform(centre, pk::Quat(0.0f, 0.0f, std::sin(a / 2), std::cos(a / 2))));
        ramp->attachShape(*physics->createShape(pk::Geometry::box(pk::Vec3(2.0f, half, 2.0f)), *material, kQueryAndSimulation));
        scene->addActor(*ramp);
        actors.push_back(ramp);
    }

    pk::ControllerManager* manager = nullptr;
    RecordingReport report;
};

TEST_F(KitController, WalksOnFlatGroundAndStaysGrounded)
{
    pk::Controller* controller = manager->createController(Desc(0.0f));
    ASSERT_NE(controller, nullptr);
    const uint8_t flags = Walk(*controller, 50);
    // An exact match: touching the ground must not count as a side hit as well.
    EXPECT_EQ(flags, pk::kControllerCollisionDown);
    EXPECT_NEAR(controller->getPosition().x, 1.0, 1e-3);
    EXPECT_NEAR(controller->getPosition().y, kRestHeight, 0.01);
    // The kinematic actor follows, so queries and contacts see the capsule where it is.
    EXPECT_NEAR(controller->getActor()->getGlobalPose().p.x, 1.0f, 1e-3f);
    ASSERT_FALSE(report.shapes.empty());
    EXPECT_NEAR(report.shapes.back().worldNormal.y, 1.0f, 1e-3f);
}

TEST_F(KitController, ClimbsStepsUpToTheStepOffset)
{
    struct Case
    {
        float stepOffset;
        // The step height of 0.25 lies between the two offsets, so only the first controller may
        // get up.
        bool climbs;
    } cases[] = {{0.3f, true}, {0.2f, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stepOffset);
        // A step 0.25 high from x = 1 to x = 3.
        pk::RigidStatic* step = AddStatic(pk::Geometry::box(pk::Vec3(1.0f, 0.125f, 2.0f)), pk::Vec3(2.0f, 0.125f, 0.0f), kQueryAndSimulation);
        pk::Controller* controller = manager->createController(Desc(0.0f, 45.0f, c.stepOffset));
        ASSERT_NE(controller, nullptr);
        // A hundred moves ask for 2 units, which ends in the middle of the step's top, at height
        // 1.08 + 0.25 = 1.33, when nothing blocks the way.
        Walk(*controller, 100);
        const double x = controller->getPosition().x, y = controller->getPosition().y;
        if (c.climbs)
        {
            EXPECT_NEAR(x, 2.0, 0.1);
            EXPECT_NEAR(y, kRestHeight + 0.25, 0.02);
        }
        else
        {
            // The capsule's side may not reach the step's face at x = 1, so the centre stays below
            // 0.7.
            EXPECT_LT(x, 1.0 - kRadius);
            EXPECT_NEAR(y, kRestHeight, 0.02);
        }
        controller->release();
        // AddStatic put the step last in the fixture's list. It is taken out before its release so
        // that the list keeps no dead pointer and the next case starts on bare ground.
        actors.pop_back();
        step->release();
    }
}

TEST_F(KitController, RefusesSlopesSteeperThanTheLimit)
{
    AddRamp(60.0f, 1.0f);
    struct Case
    {
        float limit;
        // One limit on either side of the 60 degree ramp, which both controllers meet in turn.
        bool climbs;
    } cases[] = {{45.0f, false}, {70.0f, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.limit);
        pk::Controller* controller = manager->createController(Desc(0.0f, c.limit));
        ASSERT_NE(controller, nullptr);
        Walk(*controller, 100);
        const double y = controller->getPosition().y;
        if (c.climbs)
            EXPECT_GT(y, kRestHeight + 0.5);
        else
        {
            EXPECT_NEAR(y, kRestHeight, 0.05);
            EXPECT_LT(controller->getPosition().x, 1.0);
        }
        controller->release();
    }
}

TEST_F(KitController, StopsAtWallsAndSlidesAlongThem)
{
    // A wall at x = 1 whose face is along z: moving diagonally keeps the z part.
    AddStatic(pk::Geometry::box(pk::Vec3(0.5f, 2.0f, 5.0f)), pk::Vec3(1.5f, 2.0f, 0.0f), kQueryAndSimulation);
    pk::Controller* controller = manager->createController(Desc(0.0f));
    ASSERT_NE(controller, nullptr);
    uint8_t flags = 0;
    for (int i = 0; i < 100; ++i)
        flags = controller->move(pk::Vec3(0.02f, -0.05f, 0.01f), 0.001f, 0.02f, pk::ControllerFilters());
    // The last move still presses down and into the wall, so both flags are set together.
    EXPECT_EQ(flags, pk::kControllerCollisionDown | pk::kControllerCollisionSides);
    // The skin stays between capsule and wall: 1 - 0.3 - 0.08 = 0.62. Along z the whole 100 × 0.01
    // = 1 is kept.
    EXPECT_NEAR(controller->getPosition().x, 1.0 - kRadius - kSkin, 0.01);
    EXPECT_NEAR(controller->getPosition().z, 1.0, 0.02);
}

TEST_F(KitController, RecoversFromOverlapOnlyWhenAsked)
{
    pk::Controller* controller = manager->createController(Desc(0.0f));
    ASSERT_NE(controller, nullptr);
    // Sunk 0.2 into the ground.
    controller->setPosition(pk::ExtendedVec3(0.0, kRadius + 0.5 * kCylinder - 0.2, 0.0));
    manager->setOverlapRecoveryModule(false);
    controller->move(pk::Vec3(0.0f, -0.01f, 0.0f), 0.001f, 0.02f, pk::ControllerFilters());
    // The centre was placed at 0.8, and anything below 0.9 means the move did not lift it out.
    // With recovery on, the same move has to bring it back to about 1.08.
    EXPECT_LT(controller->getPosition().y, kRadius + 0.5 * kCylinder - 0.1);
    manager->setOverlapRecoveryModule(true);
    controller->move(pk::Vec3(0.0f, -0.01f, 0.0f), 0.001f, 0.02f, pk::ControllerFilters());
    EXPECT_NEAR(controller->getPosition().y, kRestHeight, 0.02);
}

TEST_F(KitController, ReportsOtherControllersUnlessTheFilterKeepsThemApart)
{
    pk::Controller* walker = manager->createController(Desc(0.0f));
    pk::Controller* standing = manager->createController(Desc(1.5f));
    ASSERT_NE(walker, nullptr);
    ASSERT_NE(standing, nullptr);
    // The 60 moves ask for 1.2 units, more than the 0.82 that are free before the standing
    // controller.
    Walk(*walker, 60);
    ASSERT_FALSE(report.controllers.empty());
    EXPECT_EQ(report.controllers[0].controller, walker);
    EXPECT_EQ(report.controllers[0].other, standing);
    // The grown capsule stops at the other's own capsule.
    EXPECT_NEAR(walker->getPosition().x, 1.5 - 2 * kRadius - kSkin, 0.02);

    RefuseAll refuse;
    pk::ControllerFilters filters;
    filters.cctFilterCallback = &refuse;
    // Hits from the first walk would otherwise still be in the list and hide whether the filter
    // worked.
    report.controllers.clear();
    Walk(*walker, 60, filters);
    EXPECT_TRUE(report.controllers.empty());
    // From about 0.82 another 1.2 units lead to about 2.02, past the standing controller's centre.
    EXPECT_GT(walker->getPosition().x, 1.5);
}

TEST_F(KitController, RefusesInvalidDescriptors)
{
    struct Case
    {
        const char* what;
        void (*spoil)(pk::CapsuleControllerDesc&);
    } cases[] = {
        {"zero contact offset", [](pk::CapsuleControllerDesc& d) { d.contactOffset = 0.0f; }},
        {"negative step offset", [](pk::CapsuleControllerDesc& d) { d.stepOffset = -0.1f; }},
        {"step above the capsule", [](pk::CapsuleControllerDesc& d) { d.stepOffset = d.height + 2.0f * d.radius + 0.01f; }},
        {"no material", [](pk::CapsuleControllerDesc& d) { d.material = nullptr; }},
        {"zero radius", [](pk::CapsuleControllerDesc& d) { d.radius = 0.0f; }},
        {"negative slope", [](pk::CapsuleControllerDesc& d) { d.slopeLimit = -0.5f; }},
        {"volume growth below 1", [](pk::CapsuleControllerDesc& d) { d.volumeGrowth = 0.5f; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A fresh valid descriptor each time, so the spoiled field is the sole reason for the
        // refusal.
        pk::CapsuleControllerDesc desc = Desc(0.0f);
        c.spoil(desc);
        EXPECT_EQ(manager->createController(desc), nullptr);
    }
    EXPECT_EQ(manager->getNbControllers(), 0u);
}
} // namespace
} // namespace kittest

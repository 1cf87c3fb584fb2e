/*
 * Mass, centre of mass and inertia computed from shapes are compared with closed formulas, first
 * on bare shapes and then through the calls that write the results to a body. Further tests step a
 * scene to see that bodies without gravity or under kinematic control stay where they are.
 * Principal axes may come back in another order, so inertia values are sorted before they are
 * compared one by one.
 */
#include <algorithm>
#include <cmath>
#include "External/PhysicsKit/MassProperties.h"
#include "External/PhysicsKit/Tests/KitFixture.h"

namespace kittest
{
using KitMass = KitTest;

TEST_F(KitMass, PrimitivesGetTheirExactInertiaPerUnitMass)
{
    const float pi = 3.14159265f;
    // Capsule of radius 0.5 and segment 1 along x: cylinder and two hemispheres.
    const float cylinder = pi * 0.25f * 1.0f, spheres = 4.0f / 3.0f * pi * 0.125f;
    // About the long axis a cylinder has r² / 2 = 0.125 and a sphere 2 r² / 5 = 0.1, weighted by
    // volume: about 0.115.
    const float capsuleAxial = (cylinder * 0.125f + spheres * 0.1f) / (cylinder + spheres);
    // Across it, the cylinder has r² / 4 + L² / 12. The hemispheres have 2 r² / 5 + (L / 2)² + 3 r
    // L / 8 = 0.1 + 0.25 + 0.1875. Weighted by volume this gives about 0.3025.
    const float capsuleAcross = (cylinder * (0.0625f + 1.0f / 12.0f) + spheres * (0.1f + 0.25f + 0.1875f)) / (cylinder + spheres);
    struct Case
    {
        pk::Geometry geometry;
        // Inertia for a mass of one. Boxes are given by half extents, so the second is 2 × 1 × 1
        // and has (1 + 1) / 12 = 1/6 about x and (4 + 1) / 12 = 1.25/3 about the others.
        pk::Vec3 expected;
    } cases[] = {
        {pk::Geometry::box(pk::Vec3(0.5f, 0.5f, 0.5f)), pk::Vec3(1.0f / 6.0f, 1.0f / 6.0f, 1.0f / 6.0f)},
        {pk::Geometry::box(pk::Vec3(1.0f, 0.5f, 0.5f)), pk::Vec3(0.5f / 3.0f, 1.25f / 3.0f, 1.25f / 3.0f)},
        {pk::Geometry::sphere(0.5f), pk::Vec3(0.1f, 0.1f, 0.1f)},
        {pk::Geometry::capsule(0.5f, 0.5f), pk::Vec3(capsuleAxial, capsuleAcross, capsuleAcross)},
    };
    for (const Case& c : cases)
    {
        pk::Shape* shape = physics->createShape(c.geometry, *material, pk::kSimulationShape);
        pk::MassProperties out;
        ASSERT_TRUE(pk::computeMassProperties(&shape, 1, 1.0f, nullptr, out));
        // The principal frame may order the axes differently: compare as a set of sorted values.
        float got[3] = {out.inertia.x, out.inertia.y, out.inertia.z}, want[3] = {c.expected.x, c.expected.y, c.expected.z};
        std::sort(got, got + 3);
        std::sort(want, want + 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(got[i], want[i], 1e-5f) << "geometry " << c.geometry.type;
        shape->release();
    }
}

TEST_F(KitMass, TwoBoxesShareTheirCentreAndOnlyTriggersGiveNothing)
{
    pk::RigidDynamic* body = physics->createRigidDynamic(pk::Transform());
    // Equal boxes at -1 and 3 put the shared centre at (-1 + 3) / 2 = 1, two units from each.
    for (float x : {-1.0f, 3.0f})
    {
        pk::Shape* shape = physics->createShape(pk::Geometry::box(pk::Vec3(0.5f, 0.5f, 0.5f)), *material, pk::kSimulationShape);
        shape->setLocalPose(pk::Transform(pk::Vec3(x, 0.0f, 0.0f)));
        body->attachShape(*shape);
    }
    ASSERT_TRUE(pk::setMassAndUpdateInertia(*body, 2.0f));
    EXPECT_NEAR(body->getCMassLocalPose().p.x, 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(body->getMass(), 2.0f);
    // Each box: own 1/6 plus 1 * 2^2 about the y and z axes through the shared centre.
    const pk::Vec3 inertia = body->getMassSpaceInertiaTensor();
    float values[3] = {inertia.x, inertia.y, inertia.z};
    std::sort(values, values + 3);
    // The x axis runs through both box centres, so no offset term is added to the smallest value.
    EXPECT_NEAR(values[0], 2.0f / 6.0f, 1e-4f);
    EXPECT_NEAR(values[2], 2.0f / 6.0f + 8.0f, 1e-4f);
    body->release();

    pk::RigidDynamic* triggers = physics->createRigidDynamic(pk::Transform());
    triggers->attachShape(*physics->createShape(pk::Geometry::sphere(1.0f), *material, pk::kTriggerShape | pk::kSceneQueryShape));
    // A trigger shape adds no mass, so the call reports failure and the tensor reads one.
    EXPECT_FALSE(pk::setMassAndUpdateInertia(*triggers, 1.0f));
    EXPECT_FLOAT_EQ(triggers->getMassSpaceInertiaTensor().x, 1.0f);
    triggers->release();
}

TEST_F(KitMass, WeightlessAndKinematicBodiesStayPutUntilReleased)
{
    MakeScene();
    pk::RigidDynamic* spinner = AddDynamic(pk::Geometry::box(pk::Vec3(0.5f, 0.5f, 0.5f)), pk::Vec3(0.0f, 10.0f, 0.0f));
    spinner->setGravityDisabled(true);
    pk::RigidDynamic* kinematic = AddDynamic(pk::Geometry::box(pk::Vec3(0.5f, 0.5f, 0.5f)), pk::Vec3(5.0f, 10.0f, 0.0f));
    kinematic->setKinematic(true);
    Step(0.02f, 20);
    EXPECT_NEAR(spinner->getGlobalPose().p.y, 10.0f, 1e-5f);
    EXPECT_NEAR(kinematic->getGlobalPose().p.y, 10.0f, 1e-5f);
    kinematic->setKinematic(false);
    Step(0.02f, 20);
    // Twenty steps of 0.02 drop a free body about 0.82 m, to roughly 9.18. The same fall would
    // have shown in the checks above.
    EXPECT_LT(kinematic->getGlobalPose().p.y, 9.5f);
}
} // namespace kittest

namespace kittest
{
TEST_F(KitMass, DensityWeighsTheSimulationShapesAndFallsBackWithoutVolume)
{
    MakeScene();
    pk::RigidDynamic* box = AddDynamic(pk::Geometry::box(pk::Vec3(0.5f, 1.0f, 1.5f)), pk::Vec3());
    EXPECT_TRUE(pk::updateMassAndInertia(*box, 2.0f));
    // The full size is 1 × 2 × 3, so a volume of 6 at density 2 weighs 12.
    EXPECT_NEAR(box->getMass(), 12.0f, 1e-4f);
    // Refused: nothing changes.
    EXPECT_FALSE(pk::updateMassAndInertia(*box, -1.0f));
    EXPECT_NEAR(box->getMass(), 12.0f, 1e-4f);

    pk::RigidDynamic* bare = physics->createRigidDynamic(pk::Transform());
    // A mass other than one, so that the fallback below is visible.
    bare->setMass(5.0f);
    EXPECT_FALSE(pk::updateMassAndInertia(*bare, 2.0f));
    // Unlike the refused density above, a body without volume is changed even though the call
    // returns false: mass and inertia both become one.
    EXPECT_EQ(bare->getMass(), 1.0f);
    EXPECT_EQ(bare->getMassSpaceInertiaTensor(), pk::Vec3(1.0f, 1.0f, 1.0f));
    bare->release();
}
} // namespace kittest

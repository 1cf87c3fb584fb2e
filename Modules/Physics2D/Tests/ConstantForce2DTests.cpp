/*
 * Checks that a constant force pushes its body on every fixed step for as long as it is enabled.
 * Pushed makes a body of mass 1 with the component, and FixedStep runs the behaviours' fixed
 * update before the simulation, so that forces are in place when velocities are worked out. With
 * gravity off, a change in velocity can be compared directly with force times 0.02 seconds.
 */
#include "Modules/Physics2D/Tests/Physics2DWorldFixture.h"

#include <cmath>
#include <limits>
#include "Modules/Physics2D/ConstantForce2D.h"
#include "Runtime/Objects/BehaviourManager.h"

namespace physics2dtests
{
namespace
{
class ConstantForces2D : public Physics2DWorld
{
protected:
    void SetUp() override
    {
        Physics2DWorld::SetUp();
        // Set in the settings and in the world that already exists, so both agree on zero gravity.
        settings->SetGravity(Vector2f(0.0f, 0.0f));
        manager->GetWorld()->SetGravity(Physics2DKit::b2Vec2(0.0f, 0.0f));
    }
    // A dynamic body of mass 1 with a constant force.
    ConstantForce2D& Pushed(GameObject*& out)
    {
        out = &Make("Pushed", Vector3f(), {Rigidbody2D::GetTypeStatic(), ConstantForce2D::GetTypeStatic()});
        Get<Rigidbody2D>(*out)->SetMass(1.0f);
        return *Get<ConstantForce2D>(*out);
    }
    // The fixed update of the behaviours, then the 2D step, as the player loop orders them.
    void FixedStep()
    {
        // Forces count only for the next simulation step, so this has to come before Simulate and
        // be repeated each time.
        GetFixedUpdateBehaviourManager()->Update();
        manager->Simulate(0.02f);
    }
};
} // namespace

TEST_F(ConstantForces2D, ForcesAndTorqueAccelerateTheBodyEveryFixedStep)
{
    GameObject* go = nullptr;
    ConstantForce2D& force = Pushed(go);
    Rigidbody2D& body = *Get<Rigidbody2D>(*go);
    ASSERT_TRUE(force.IsInFixedUpdateList());
    force.SetForce(Vector2f(0.0f, 10.0f));
    for (int step = 1; step <= 3; ++step)
    {
        FixedStep();
        // Each step adds 10 / 1 * 0.02 = 0.2, so the speed is 0.6 after three.
        EXPECT_NEAR(body.GetVelocity().y, 0.2f * float(step), 1e-4f) << step;
    }
    // Relative to a body turned by 90 degrees, +x pushes along world +y.
    force.SetForce(Vector2f());
    force.SetRelativeForce(Vector2f(1.0f, 0.0f));
    body.SetRotation(90.0f);
    // The body still moves from the first part, so only the difference counts: 1 * 0.02 = 0.02
    // along y.
    const Vector2f before = body.GetVelocity();
    FixedStep();
    EXPECT_NEAR(body.GetVelocity().x - before.x, 0.0f, 1e-4f);
    EXPECT_NEAR(body.GetVelocity().y - before.y, 0.02f, 1e-4f);

    // Disabled: no push from the next step; enabled again: back in the list.
    force.SetEnabled(false);
    EXPECT_FALSE(force.IsInFixedUpdateList());
    const Vector2f still = body.GetVelocity();
    FixedStep();
    EXPECT_NEAR(body.GetVelocity().y, still.y, 1e-6f);
    force.SetEnabled(true);
    EXPECT_TRUE(force.IsInFixedUpdateList());
}

TEST_F(ConstantForces2D, TorqueIsAppliedInRadiansAndNonFiniteValuesAreRepaired)
{
    GameObject* go = nullptr;
    ConstantForce2D& force = Pushed(go);
    Rigidbody2D& body = *Get<Rigidbody2D>(*go);
    force.SetTorque(180.0f);
    const float inertia = body.GetBody()->GetInertia();
    FixedStep();
    // A torque of 180 counts as pi, and the angular velocity is converted from degrees to match.
    // Dividing by the inertia gives the acceleration over one step.
    EXPECT_NEAR(body.GetAngularVelocity() * 0.017453292f, 3.1415927f / inertia * 0.02f, 1e-3f);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    force.SetForce(Vector2f(nan, 1.0f));
    force.SetRelativeForce(Vector2f(1.0f, std::numeric_limits<float>::infinity()));
    force.SetTorque(nan);
    // A single non-finite component clears the whole vector, so the valid y of 1 becomes 0 too.
    force.CheckConsistency();
    EXPECT_EQ(force.GetForce().x, 0.0f);
    EXPECT_EQ(force.GetForce().y, 0.0f);
    EXPECT_EQ(force.GetRelativeForce().y, 0.0f);
    EXPECT_EQ(force.GetTorque(), 0.0f);
}

TEST_F(ConstantForces2D, AGameObjectWithoutABodyIsLeftAlone)
{
    ConstantForce2D& force = *Get<ConstantForce2D>(Make("Alone", Vector3f(), {ConstantForce2D::GetTypeStatic()}));
    force.SetForce(Vector2f(1.0f, 1.0f));
    // There is no body to push, so getting through the step is the whole check.
    FixedStep();
    SUCCEED();
}
} // namespace physics2dtests

// Cars on the physics world: settling on the suspension, driving under motor torque, braking to
// a stop, and the wheel pose following the simulation.
#include <cmath>
#include "Modules/Vehicles/Tests/VehicleWorld.h"
#include "Runtime/Objects/Transform.h"

namespace vehicletests
{
namespace
{
class Driving : public VehicleWorld
{
};

// Adds up the contact force of the wheels that report a ground hit and counts them in grounded,
// which is reset first. A wheel in the air adds to neither.
float SumOfGroundForces(const Car& car, int& grounded)
{
    float sum = 0.0f;
    grounded = 0;
    for (WheelCollider* wheel : car.wheels)
    {
        WheelGroundHit hit;
        if (wheel->GetGroundHit(hit))
        {
            sum += hit.force;
            ++grounded;
        }
    }
    return sum;
}
} // namespace

TEST_F(Driving, ACarSettlesWithEveryWheelCarryingItsShareOfTheWeight)
{
    MakeGround();
    Car car = MakeCar(1500.0f, Vector3f(0.0f, 1.0f, 0.0f));
    StepSeconds(1.0f);
    int grounded = 0;
    const float sum = SumOfGroundForces(car, grounded);
    EXPECT_EQ(grounded, 4);
    // The weight is 1500 * 9.81 = 14715, and the 5 percent tolerance allows about 736 either way
    // for leftover suspension movement.
    EXPECT_NEAR(sum, 1500.0f * 9.81f, 0.05f * 1500.0f * 9.81f);
    for (WheelCollider* wheel : car.wheels)
    {
        EXPECT_TRUE(wheel->IsGrounded());
        // An even split of the mass: 1500 / 4 = 375 for each wheel.
        EXPECT_NEAR(wheel->GetSprungMass(), 375.0f, 1.0f);
    }
}

TEST_F(Driving, MotorTorqueDrivesTheCarForwardAndTheBrakeStopsIt)
{
    MakeGround();
    Car car = MakeCar(1500.0f, Vector3f(0.0f, 1.0f, 0.0f));
    StepSeconds(1.0f);
    for (int rear : {2, 3})
        car.wheels[rear]->SetMotorTorque(400.0f);
    StepSeconds(3.0f);
    const Vector3f velocity = car.body->GetVelocity();
    EXPECT_GT(velocity.z, 1.0f);
    // Equal torque on both rear wheels must not push the car sideways.
    EXPECT_LT(std::fabs(velocity.x), 0.1f);
    EXPECT_GT(car.wheels[2]->GetRpm(), 0.0f);
    EXPECT_FLOAT_EQ(car.wheels[2]->GetMotorTorque(), 400.0f);

    // The motor torque stays as set until changed, so it is cleared on the wheels along with
    // braking; otherwise the rear pair would drive against the brake.
    for (WheelCollider* wheel : car.wheels)
    {
        wheel->SetMotorTorque(0.0f);
        wheel->SetBrakeTorque(3000.0f);
    }
    StepSeconds(3.0f);
    EXPECT_LT(std::fabs(car.body->GetVelocity().z), 0.05f);
    // The body may still creep within its tolerance, but the braked wheel itself must have stopped
    // turning.
    EXPECT_FLOAT_EQ(car.wheels[2]->GetRpm(), 0.0f);
}

TEST_F(Driving, TheWorldPoseFollowsTheWheelDownToItsRestAndAlongTheRoad)
{
    MakeGround();
    Car car = MakeCar(1500.0f, Vector3f(0.0f, 1.0f, 0.0f));
    StepSeconds(1.0f);
    Vector3f position;
    Quaternionf rotation;
    car.wheels[0]->GetWorldPose(position, rotation);
    // The wheel stands on the ground: its centre one radius above it.
    EXPECT_NEAR(position.y, 0.5f, 0.02f);
    EXPECT_NEAR(position.x, -1.0f, 0.02f);
    car.wheels[2]->SetMotorTorque(400.0f);
    car.wheels[3]->SetMotorTorque(400.0f);
    StepSeconds(2.0f);
    Vector3f later;
    // The rotation is overwritten and not checked; only the position matters here.
    car.wheels[0]->GetWorldPose(later, rotation);
    const Vector3f chassis = TransformOf(*car.chassis).GetPosition();
    EXPECT_GT(later.z, position.z + 0.5f);
    // Subtracting the chassis position removes the distance driven, leaving the wheel's mounting
    // offset of 1.5 ahead of the chassis.
    EXPECT_NEAR(later.z - chassis.z, 1.5f, 0.05f);
}
} // namespace vehicletests

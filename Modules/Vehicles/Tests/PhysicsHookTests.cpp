// What the physics module tells the vehicles: shapes attached to a wheeled body, its mass, a
// collider going away under a wheel, the closest-point query refusing wheels, and the scene's vehicle
// data released under living bodies.
#include "Modules/Physics/PhysicsQuery.h"
#include "Modules/Vehicles/Tests/VehicleWorld.h"
#include "Modules/Vehicles/VehicleRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Testing/LogCapture.h"

namespace vehicletests
{
namespace
{
class PhysicsHooks : public VehicleWorld
{
};
} // namespace

TEST_F(PhysicsHooks, AShapeAddedToAWheeledBodyFlagsItsVehicleOnce)
{
    GameObject& body = Make("Body", Vector3f(0.0f, 2.0f, 0.0f), {Rigidbody::GetTypeStatic()});
    AddWheel(TransformOf(body), Vector3f(0.0f, 1.5f, 0.0f));
    Step();
    VehicleRegistry& registry = GetVehicleRegistry();
    EXPECT_EQ(registry.GetDirtyCount(), 0u);
    GetOrAddTestComponent(body, BoxCollider::GetTypeStatic());
    EXPECT_EQ(registry.GetDirtyCount(), 1u);
    Step();
    EXPECT_EQ(body.QueryComponent<BoxCollider>()->GetShape()->getQueryFilterData().word2 >> 16, 1u);
}

TEST_F(PhysicsHooks, TheBodysMassReachesTheSprungMasses)
{
    Car car = MakeCar(1500.0f, Vector3f(0.0f, 1.0f, 0.0f));
    car.body->SetMass(2000.0f);
    float sum = 0.0f;
    for (WheelCollider* wheel : car.wheels)
        sum += wheel->GetSprungMass();
    EXPECT_NEAR(sum, 2000.0f, 0.1f);
}

TEST_F(PhysicsHooks, DestroyingTheGroundUnderAWheelLeavesItInTheAir)
{
    GameObject& ground = MakeGround();
    Car car = MakeCar(1000.0f, Vector3f(0.0f, 1.0f, 0.0f));
    Step(10);
    ASSERT_TRUE(car.wheels[1]->IsGrounded());
    created.erase(std::find(created.begin(), created.end(), &ground));
    DestroyObjectChecked(&ground);
    WheelGroundHit hit;
    for (WheelCollider* wheel : car.wheels)
    {
        EXPECT_FALSE(wheel->IsGrounded());
        EXPECT_FALSE(wheel->GetGroundHit(hit));
    }
    Step();
    EXPECT_FALSE(car.wheels[1]->IsGrounded());
}

TEST_F(PhysicsHooks, DestroyingTheBodyTakesItsWheelsAndVehicleAlong)
{
    Car car = MakeCar(1000.0f, Vector3f(0.0f, 1.0f, 0.0f));
    ASSERT_EQ(GetVehicleRegistry().GetVehicleCount(), 1u);
    GameObject* chassis = car.chassis;
    for (WheelCollider* wheel : car.wheels)
        created.erase(std::find(created.begin(), created.end(), &wheel->GetGameObject()));
    created.erase(std::find(created.begin(), created.end(), chassis));
    DestroyObjectChecked(chassis);
    EXPECT_EQ(GetVehicleRegistry().GetVehicleCount(), 0u);
    // The flag the vehicle left is dropped by the next step.
    Step();
    EXPECT_FALSE(GetVehiclesInterface()->HasVehicleWork());
}

TEST_F(PhysicsHooks, ReleasingTheSceneDataDetachesEveryBodyBeforeItsVehicleGoes)
{
    Car car = MakeCar(1000.0f, Vector3f(0.0f, 1.0f, 0.0f));
    ASSERT_NE(car.body->vehicle, nullptr);
    // The scene's vehicle data goes and comes back while the body and its wheels live on.
    GetVehiclesInterface()->ReleaseVehicleSceneData();
    EXPECT_EQ(car.body->vehicle, nullptr);
    EXPECT_EQ(car.body->vehicleIndex, -1);
    GetVehiclesInterface()->CreateVehicleSceneData();
    Step();
    EXPECT_EQ(GetVehicleRegistry().GetVehicleCount(), 0u);
    // The wheels' clean-up, when the fixture destroys the car, finds no vehicle left to free.
}

TEST_F(PhysicsHooks, ClosestPointOnAWheelWarnsAndAnswersThePoint)
{
    Car car = MakeCar(1000.0f, Vector3f(0.0f, 1.0f, 0.0f));
    LogCapture log;
    const Vector3f point(3.0f, 4.0f, 5.0f);
    EXPECT_EQ(GetPhysicsQuery().ClosestPoint(*car.wheels[0], Vector3f(), Quaternionf(), point), point);
    EXPECT_TRUE(log.Contains("Physics.ClosestPoint can only be used with a BoxCollider, SphereCollider, CapsuleCollider and a convex MeshCollider."));
}
} // namespace vehicletests

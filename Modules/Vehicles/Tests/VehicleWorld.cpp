/*
 * Builds the scenes the vehicle tests run in, on top of the physics test world. Set-up installs
 * the vehicles interface and then starts physics, and tear-down goes the opposite way, so the
 * interface is still there while physics releases its scene. The builders return objects owned by
 * the test world, with wheels parented to their chassis.
 */
#include "Modules/Vehicles/Tests/VehicleWorld.h"

#include <cmath>
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Testing/Objects/SceneBuilding.h"

namespace vehicletests
{
void VehicleWorld::SetUp()
{
    InstallVehiclesInterfaceForTests();
    PhysicsWorld::SetUp();
}

void VehicleWorld::TearDown()
{
    PhysicsWorld::TearDown();
    RemoveVehiclesInterfaceForTests();
}

WheelCollider& VehicleWorld::AddWheel(Transform& parent, const Vector3f& position, const char* name)
{
    GameObject& go = Make(name, position, {WheelCollider::GetTypeStatic()}, &parent);
    return *go.QueryComponent<WheelCollider>();
}

Car VehicleWorld::MakeCar(float mass, const Vector3f& position)
{
    Car car;
    car.chassis = &Make("Chassis", position, {Rigidbody::GetTypeStatic()});
    car.body = car.chassis->QueryComponent<Rigidbody>();
    car.body->SetMass(mass);
    BoxCollider& box = static_cast<BoxCollider&>(GetOrAddTestComponent(*car.chassis, BoxCollider::GetTypeStatic()));
    box.SetSize(Vector3f(2.0f, 0.5f, 4.0f));
    Transform& transform = TransformOf(*car.chassis);
    // Positions are given in world space, so the chassis position is added to each corner.
    for (const Vector3f corner : {Vector3f(-1.0f, -0.4f, 1.5f), Vector3f(1.0f, -0.4f, 1.5f), Vector3f(-1.0f, -0.4f, -1.5f), Vector3f(1.0f, -0.4f, -1.5f)})
        car.wheels.push_back(&AddWheel(transform, position + corner));
    return car;
}

GameObject& VehicleWorld::MakeGround()
{
    GameObject& ground = Make("Ground", Vector3f(0.0f, -0.5f, 0.0f), {BoxCollider::GetTypeStatic()});
    ground.QueryComponent<BoxCollider>()->SetSize(Vector3f(400.0f, 1.0f, 400.0f));
    return ground;
}

void VehicleWorld::StepSeconds(float seconds)
{
    // Rounds to the nearest step, because 0.02 has no exact float form and cutting off the
    // fraction could lose a step.
    Step(int(std::lround(seconds / 0.02f)));
}
} // namespace vehicletests

#pragma once
// The physics test world with the vehicles interface installed before physics starts, so that
// the kit set-up, scene creation and release reach the module through the physics module's own
// calls; and a car builder: a box chassis on a body with wheel colliders as children.
#include <vector>
#include "Modules/Physics/PrimitiveColliders.h"
#include "Modules/Physics/Rigidbody.h"
#include "Modules/Physics/Tests/PhysicsWorldFixture.h"
#include "Modules/Vehicles/WheelCollider.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/VehiclesInterface.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Testing/Objects/SceneBuilding.h"

void InstallVehiclesInterfaceForTests();
void RemoveVehiclesInterfaceForTests();

namespace vehicletests
{
struct Car
{
    GameObject* chassis = nullptr;
    Rigidbody* body = nullptr;
    std::vector<WheelCollider*> wheels;
};

class VehicleWorld : public physicstests::PhysicsWorld
{
protected:
    void SetUp() override;
    void TearDown() override;
    // A wheel game object at the world position under the parent, with a wheel collider.
    WheelCollider& AddWheel(Transform& parent, const Vector3f& position, const char* name = "Wheel");
    // A chassis of the mass (a 2 x 0.5 x 4 box) at the position, with four wheels at its corners
    // (front two at +z), 0.4 below its centre.
    Car MakeCar(float mass, const Vector3f& position);
    // A static ground box whose top is at y = 0.
    GameObject& MakeGround();
    // Steps until the time passes (20 ms steps).
    void StepSeconds(float seconds);
};
} // namespace vehicletests

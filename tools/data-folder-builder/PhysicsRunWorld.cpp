/*
 * Builds a three-piece 3D physics scene in which a box falls through a trigger volume and lands on
 * a ground. Every piece starts as a positioned object with a sized box collider; the falling box
 * then gets a rigidbody and the zone its trigger flag, and both get a script. The first piece that
 * fails stops the rest.
 */
#include "tools/data-folder-builder/PhysicsRunWorld.h"
#include "Modules/Physics/PrimitiveColliders.h"
#include "Modules/Physics/Rigidbody.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Math/Vector3f.h"
#include "tools/data-folder-builder/PlacedObjects.h"

namespace databuilder
{
namespace
{
// Half the ground's height of 1 is added to the centre at -0.5, which puts its top at y = 0.
const Vector3f kGroundPosition(0.0f, -0.5f, 0.0f);
const Vector3f kGroundSize(10.0f, 1.0f, 10.0f);
const Vector3f kBoxPosition(0.0f, 3.0f, 0.0f);
const Vector3f kBoxSize(1.0f, 1.0f, 1.0f);
// Thin and wide, so the box passes through it whole and leaves it before landing.
const Vector3f kZonePosition(0.0f, 1.5f, 0.0f);
const Vector3f kZoneSize(3.0f, 0.2f, 3.0f);

// Returns the collider, from which callers reach the game object, or null if either could not be
// made.
BoxCollider* AddBox(FileUnderConstruction& level, const char* name, const Vector3f& position, const Vector3f& size)
{
    GameObject* go = AddPlacedObject(level, name, position);
    BoxCollider* collider = go != nullptr ? AddComponentTo<BoxCollider>(level, *go) : nullptr;
    if (collider != nullptr)
        collider->SetSize(size);
    return collider;
}

bool AddFallingBox(FileUnderConstruction& level)
{
    BoxCollider* collider = AddBox(level, "FallingBox", kBoxPosition, kBoxSize);
    if (collider == nullptr)
        return false;
    GameObject& box = collider->GetGameObject();
    Rigidbody* body = AddComponentTo<Rigidbody>(level, box);
    if (body == nullptr)
        return false;
    body->SetMass(1.0f);
    return AddScript(level, box, "FallingBoxScript");
}

bool AddTriggerZone(FileUnderConstruction& level)
{
    BoxCollider* collider = AddBox(level, "TriggerZone", kZonePosition, kZoneSize);
    if (collider == nullptr)
        return false;
    // A trigger reports overlaps but does not block; as a solid collider the zone would catch the
    // box in mid-air.
    collider->SetIsTrigger(true);
    return AddScript(level, collider->GetGameObject(), "TriggerZoneScript");
}
} // namespace

bool AddPhysicsRunWorld(FileUnderConstruction& level, const std::string&, int, std::vector<Object*>&)
{
    if (AddBox(level, "Ground", kGroundPosition, kGroundSize) != nullptr && AddFallingBox(level) && AddTriggerZone(level))
        return true;
    ErrorString("The data-folder builder cannot write the physics run's ground, box or trigger zone");
    return false;
}
}

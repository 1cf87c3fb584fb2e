/*
 * Builds the managed collision object for one receiver of a contact record. Classes and field
 * offsets are looked up first, and a failed lookup returns null before anything is allocated. The
 * contacts are then turned to the receiver's side and copied into a managed array, and the
 * object's fields are filled by writing at their offsets.
 */
#include "Modules/Physics/Scripting/CollisionScriptObject.h"

#include <cstring>
#include "Modules/Physics/Collider.h"
#include "Modules/Physics/PhysicsContactReporter.h"
#include "Modules/Physics/Rigidbody.h"
#include "Modules/Physics/Scripting/PhysicsBindingSupport.h"
#include "Modules/Physics/Scripting/PhysicsScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/MessageIdentifier.h"

namespace
{
// The managed contact record: point, normal, this collider's id, the other's id, separation.
struct ScriptContactPoint
{
    // The vectors sit at bytes 0 and 12, the ids at 24 and 28 and the separation at 32, 36 bytes
    // in all. The assertion checks only the total, so swapping two fields of equal size would
    // still compile and give scripts wrong values.
    Vector3f point;
    Vector3f normal;
    int32_t thisColliderInstanceID;
    int32_t otherColliderInstanceID;
    float separation;
};
static_assert(sizeof(ScriptContactPoint) == 36, "scripts read contacts with this layout");

InstanceID IdOf(const Object* object) { return object ? object->GetInstanceID() : kInstanceIDNone; }

// Offsets from the running runtime, by field name.
int32_t FieldOffset(ScriptingClassPtr klass, const char* name)
{
    // A missing field gives -1, because callers treat zero as a usable offset.
    ScriptingFieldPtr field = FindScriptingField(klass, name);
    return field ? GetScriptingFieldOffset(field) : -1;
}

} // namespace

ScriptingObjectPtr CreateCollisionScriptObject(const CollisionRecord& record)
{
    if (!IsPhysicsAssemblyLoaded())
        return nullptr;
    PhysicsScriptingClasses& classes = GetPhysicsScriptingClasses();
    if (!classes.collision || !classes.contactPoint)
        return nullptr;
    const int32_t impulse = FieldOffset(classes.collision, "m_Impulse");
    const int32_t relativeVelocity = FieldOffset(classes.collision, "m_RelativeVelocity");
    const int32_t rigidbody = FieldOffset(classes.collision, "m_Rigidbody");
    const int32_t collider = FieldOffset(classes.collision, "m_Collider");
    const int32_t contacts = FieldOffset(classes.collision, "m_Contacts");
    // One missing field gives up the whole conversion, since a negative offset would write in
    // front of the object.
    if (impulse < 0 || relativeVelocity < 0 || rigidbody < 0 || collider < 0 || contacts < 0)
        return nullptr;

    // View 0 receives as side A and any other view as side B.
    const bool sideA = record.view == 0;
    ScriptingArrayPtr points = CreateScriptingArray(classes.contactPoint, sizeof(ScriptContactPoint), int32_t(record.pointCount));
    for (uint32_t i = 0; i < record.pointCount; ++i)
    {
        const ContactPointRecord& source = record.points[i];
        ScriptContactPoint contact;
        contact.point = source.point;
        // Normals are stored for side A. A stored normal of (0, 1, 0) reaches side B as (0, -1,
        // 0), and the two collider ids swap with it, while point and separation are the same for
        // both.
        contact.normal = sideA ? source.normal : -source.normal;
        contact.thisColliderInstanceID = IdOf(sideA ? source.colliderA : source.colliderB);
        contact.otherColliderInstanceID = IdOf(sideA ? source.colliderB : source.colliderA);
        contact.separation = source.separation;
        // The element holds no object references, only floats and integer ids, so a byte copy is
        // enough.
        std::memcpy(GetScriptingArrayElementPtr(points, int32_t(i), sizeof(ScriptContactPoint)), &contact, sizeof(contact));
    }

    ScriptingObjectPtr collision = CreateScriptingObject(classes.collision);
    // The offsets are added to the object's own address, so each must come from this same class.
    char* base = reinterpret_cast<char*>(collision);
    const Vector3f velocity = record.RelativeVelocity();
    std::memcpy(base + impulse, &record.impulse, sizeof(Vector3f));
    std::memcpy(base + relativeVelocity, &velocity, sizeof(Vector3f));
    // References go through the runtime's store helper, unlike the plain vectors above, which are
    // copied as bytes.
    StoreScriptingReference(base + rigidbody, WrapObject(record.OtherBody()));
    StoreScriptingReference(base + collider, WrapObject(record.OtherCollider()));
    StoreScriptingReference(base + contacts, reinterpret_cast<ScriptingObjectPtr>(points));
    return collision;
}

void InstallCollisionScriptConversion()
{
    // Collision messages and controller hits have different parameter types, so each is registered
    // separately.
    SetScriptingCollisionParameterType(GetCollisionMessageParameterType());
    SetScriptingControllerHitParameterType(kOnControllerColliderHit.parameterType);
}

/*
 * Registers the joint classes with the class registry under the Tovan namespace.
 */
#include "Modules/Physics/PhysicsClasses.h"
#include "Modules/Physics/PrimitiveColliders.h"

namespace Tovan
{
// Joint is registered as abstract and the concrete kinds as sealed. The persistent IDs must stay
// unique and unchanged, because stored objects are recognised by them.
IMPLEMENT_OBJECT_CLASS(Joint, {.persistentTypeID = 57, .classNamespace = "Tovan", .isAbstract = true})
IMPLEMENT_OBJECT_CLASS(HingeJoint, {.persistentTypeID = 59, .classNamespace = "Tovan", .isSealed = true})
IMPLEMENT_OBJECT_CLASS(FixedJoint, {.persistentTypeID = 138, .classNamespace = "Tovan", .isSealed = true})
IMPLEMENT_OBJECT_CLASS(CharacterJoint, {.persistentTypeID = 144, .classNamespace = "Tovan", .isSealed = true})
IMPLEMENT_OBJECT_CLASS(SpringJoint, {.persistentTypeID = 145, .classNamespace = "Tovan", .isSealed = true})
IMPLEMENT_OBJECT_CLASS(ConfigurableJoint, {.persistentTypeID = 153, .classNamespace = "Tovan", .isSealed = true})
} // namespace Tovan

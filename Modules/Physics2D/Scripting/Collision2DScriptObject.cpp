/*
 * Turns a native contact report into a managed Collision2D object by writing straight into the
 * object's memory. The class and all six field offsets are looked up first, and a missing one ends
 * in a null result before any object is created. The report is then flattened into plain values,
 * which are copied to those offsets.
 */
#include "Modules/Physics2D/Scripting/Collision2DScriptObject.h"

#include <cstring>
#include "Modules/Physics2D/Contacts2D.h"
#include "Modules/Physics2D/Scripting/Physics2DScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingReflection.h"

namespace
{
// Answers -1 for a field the class lacks, which the caller tells apart from a real offset by its
// sign.
int32_t FieldOffset(ScriptingClassPtr klass, const char* name)
{
    ScriptingFieldPtr field = FindScriptingField(klass, name);
    return field ? GetScriptingFieldOffset(field) : -1;
}

} // namespace

ScriptingObjectPtr CreateCollision2DScriptObject(const ContactReport2D& report)
{
    if (!IsPhysics2DAssemblyLoaded())
        return nullptr;
    ScriptingClassPtr klass = GetPhysics2DScriptingClasses().collision2D;
    if (!klass)
    {
        ReportMissingPhysics2DClass("Collision2D");
        return nullptr;
    }
    // The managed record's fields in their order: the ids, the relative velocity and the flag.
    const char* const names[] = {"m_Collider", "m_OtherCollider", "m_Rigidbody", "m_OtherRigidbody", "m_RelativeVelocity", "m_Enabled"};
    int32_t offsets[6];
    // The position in the name list ties each offset to its copy below, so names and copies must
    // keep the same order.
    for (int i = 0; i < 6; ++i)
        if ((offsets[i] = FieldOffset(klass, names[i])) < 0)
        {
            ReportMissingPhysics2DClass("usable Collision2D");
            return nullptr;
        }
    Collision2DValues values;
    FillCollision2D(report, values);
    ScriptingObjectPtr collision = CreateScriptingObject(klass);
    // Offsets are added to the start of the object itself. The copied values are ids, a vector and
    // a flag, not managed references, so plain byte copies are enough.
    char* base = reinterpret_cast<char*>(collision);
    std::memcpy(base + offsets[0], &values.collider, sizeof(InstanceID));
    std::memcpy(base + offsets[1], &values.otherCollider, sizeof(InstanceID));
    std::memcpy(base + offsets[2], &values.rigidbody, sizeof(InstanceID));
    std::memcpy(base + offsets[3], &values.otherRigidbody, sizeof(InstanceID));
    std::memcpy(base + offsets[4], &values.relativeVelocity, sizeof(Vector2f));
    std::memcpy(base + offsets[5], &values.enabled, sizeof(int32_t));
    return collision;
}

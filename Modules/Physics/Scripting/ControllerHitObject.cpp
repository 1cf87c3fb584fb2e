#include "Modules/Physics/Scripting/ControllerHitObject.h"

#include <cstring>
#include "Modules/Physics/CharacterController.h"
#include "Modules/Physics/Scripting/PhysicsScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingWrappers.h"

namespace
{
uint64_t s_CreatedHitObjects = 0;

// Field offsets come from the running runtime by name, never from an assumed layout.
struct HitFieldOffsets
{
    ScriptingClassPtr klass = nullptr;
    int32_t controller = -1, collider = -1, point = -1, normal = -1, moveDirection = -1, moveLength = -1, push = -1;
    bool Complete() const { return controller >= 0 && collider >= 0 && point >= 0 && normal >= 0 && moveDirection >= 0 && moveLength >= 0 && push >= 0; }
};

int32_t OffsetOf(ScriptingClassPtr klass, const char* name)
{
    ScriptingFieldPtr field = FindScriptingField(klass, name);
    return field ? GetScriptingFieldOffset(field) : -1;
}

const HitFieldOffsets& OffsetsFor(ScriptingClassPtr klass)
{
    static HitFieldOffsets offsets;
    if (offsets.klass != klass)
    {
        offsets = HitFieldOffsets();
        offsets.klass = klass;
        offsets.controller = OffsetOf(klass, "m_Controller");
        offsets.collider = OffsetOf(klass, "m_Collider");
        offsets.point = OffsetOf(klass, "m_Point");
        offsets.normal = OffsetOf(klass, "m_Normal");
        offsets.moveDirection = OffsetOf(klass, "m_MoveDirection");
        offsets.moveLength = OffsetOf(klass, "m_MoveLength");
        offsets.push = OffsetOf(klass, "m_Push");
    }
    return offsets;
}

template<class T>
void WriteField(ScriptingObjectPtr object, int32_t offset, const T& value)
{
    std::memcpy(reinterpret_cast<char*>(object) + offset, &value, sizeof(T));
}
} // namespace

void* CreateControllerHitObject(CharacterController& controller, const ControllerHitRecord& record)
{
    if (!IsPhysicsAssemblyLoaded())
        return nullptr;
    ScriptingClassPtr klass = GetPhysicsScriptingClasses().controllerColliderHit;
    if (!klass)
        return nullptr;
    const HitFieldOffsets& offsets = OffsetsFor(klass);
    if (!offsets.Complete())
        return nullptr;
    ScriptingObjectPtr hit = CreateScriptingObject(klass);
    if (!hit)
        return nullptr;
    ++s_CreatedHitObjects;
    char* base = reinterpret_cast<char*>(hit);
    StoreScriptingReference(base + offsets.controller, GetScriptingWrapper(&controller));
    StoreScriptingReference(base + offsets.collider, GetScriptingWrapper(record.collider));
    WriteField(hit, offsets.point, record.point);
    WriteField(hit, offsets.normal, record.normal);
    WriteField(hit, offsets.moveDirection, record.moveDirection);
    WriteField(hit, offsets.moveLength, record.moveLength);
    WriteField(hit, offsets.push, int32_t(0));
    return hit;
}

uint64_t GetCreatedControllerHitObjectCount()
{
    return s_CreatedHitObjects;
}

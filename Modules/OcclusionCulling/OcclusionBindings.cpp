// Script entries of occlusion portals and areas. The portal's getter answers the stored flag, not
// the effective state: scripts see what they set even while the portal's game object is inactive.
#include "Modules/OcclusionCulling/OcclusionBindings.h"
#include "Modules/OcclusionCulling/OcclusionPortal.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingWrappers.h"

namespace
{
template<class T>
T& Self(ScriptingObjectPtr self)
{
    // A missing object and one of another type end in the same script exception. The cast below
    // relies on RaiseNullException not returning.
    Object* object = GetEngineObjectFromScriptingObject(self);
    if (object == nullptr || !object->Is<T>())
        RaiseNullException();
    return static_cast<T&>(*object);
}

void OcclusionArea_INTERNAL_get_center(ScriptingObjectPtr self, Vector3f* out)
{
    // Self runs before the pointer check, so a bad object raises even when there is nowhere to
    // write the answer.
    OcclusionArea& area = Self<OcclusionArea>(self);
    if (out != nullptr)
        *out = area.GetCenter();
}

void OcclusionArea_INTERNAL_set_center(ScriptingObjectPtr self, const Vector3f* value)
{
    OcclusionArea& area = Self<OcclusionArea>(self);
    if (value != nullptr)
        area.SetCenter(*value);
}

void OcclusionArea_INTERNAL_get_size(ScriptingObjectPtr self, Vector3f* out)
{
    OcclusionArea& area = Self<OcclusionArea>(self);
    if (out != nullptr)
        *out = area.GetSize();
}

void OcclusionArea_INTERNAL_set_size(ScriptingObjectPtr self, const Vector3f* value)
{
    OcclusionArea& area = Self<OcclusionArea>(self);
    if (value != nullptr)
        area.SetSize(*value);
}

bool OcclusionPortal_get_open(ScriptingObjectPtr self) { return Self<OcclusionPortal>(self).GetOpen(); }
void OcclusionPortal_set_open(ScriptingObjectPtr self, bool open) { Self<OcclusionPortal>(self).SetOpen(open); }

// Builds the script name and the function name from the same two words: OcclusionPortal and
// get_open give "OcclusionPortal::get_open" after the namespace, and the function
// OcclusionPortal_get_open. The cast drops the signature, so the compiler cannot notice when a
// function stops matching its script declaration.
#define OCCLUSION_CALL(klass, name) {"TovanEngine." #klass "::" #name, reinterpret_cast<const void*>(klass##_##name)}
// The null pair ends the table; registration gets no count, so it must stay last.
const InternalCallEntry kOcclusionCalls[] = {
    OCCLUSION_CALL(OcclusionArea, INTERNAL_get_center),
    OCCLUSION_CALL(OcclusionArea, INTERNAL_set_center),
    OCCLUSION_CALL(OcclusionArea, INTERNAL_get_size),
    OCCLUSION_CALL(OcclusionArea, INTERNAL_set_size),
    OCCLUSION_CALL(OcclusionPortal, get_open),
    OCCLUSION_CALL(OcclusionPortal, set_open),
    {nullptr, nullptr},
};
#undef OCCLUSION_CALL
} // namespace

void RegisterOcclusionBindings() { RegisterInternalCallBlock(kOcclusionCalls); }

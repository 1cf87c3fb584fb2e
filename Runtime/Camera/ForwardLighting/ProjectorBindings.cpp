// The projector's script properties. The float and orthographic setters run the projector's
// consistency rules; setting the material stores only the reference.
#include "Runtime/Camera/CameraBindingBlocks.h"
#include "Runtime/Camera/ForwardLighting/Projector.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/ShaderRuntime/Material.h"

namespace
{
// Every property goes through here. An object of another type is reported just like a missing one,
// and the type test has to come before the static_cast. The code after the test relies on
// RaiseNullException not returning, since object may be null there.
Projector& ProjectorReceiver(ScriptingObjectPtr self)
{
    Object* object = GetEngineObjectFromScriptingObject(self);
    if (object == nullptr || !object->Is<Projector>())
        RaiseNullException();
    return static_cast<Projector&>(*object);
}

float Projector_get_nearClipPlane(ScriptingObjectPtr self) { return ProjectorReceiver(self).GetNearClipPlane(); }
// The value read back can differ from the one set: a perspective projector given a near plane of 0
// answers 0.01, and its far plane may have moved as well.
void Projector_set_nearClipPlane(ScriptingObjectPtr self, float value) { ProjectorReceiver(self).SetNearClipPlane(value); }
float Projector_get_farClipPlane(ScriptingObjectPtr self) { return ProjectorReceiver(self).GetFarClipPlane(); }
void Projector_set_farClipPlane(ScriptingObjectPtr self, float value) { ProjectorReceiver(self).SetFarClipPlane(value); }
float Projector_get_fieldOfView(ScriptingObjectPtr self) { return ProjectorReceiver(self).GetFieldOfView(); }
void Projector_set_fieldOfView(ScriptingObjectPtr self, float value) { ProjectorReceiver(self).SetFieldOfView(value); }
float Projector_get_aspectRatio(ScriptingObjectPtr self) { return ProjectorReceiver(self).GetAspectRatio(); }
void Projector_set_aspectRatio(ScriptingObjectPtr self, float value) { ProjectorReceiver(self).SetAspectRatio(value); }
// The bool crosses the script boundary as one byte: the getter answers exactly 0 or 1, and the
// setter takes every non-zero byte as true.
uint8_t Projector_get_orthographic(ScriptingObjectPtr self) { return ProjectorReceiver(self).GetOrthographic() ? 1 : 0; }
void Projector_set_orthographic(ScriptingObjectPtr self, uint8_t value) { ProjectorReceiver(self).SetOrthographic(value != 0); }
float Projector_get_orthographicSize(ScriptingObjectPtr self) { return ProjectorReceiver(self).GetOrthographicSize(); }
void Projector_set_orthographicSize(ScriptingObjectPtr self, float value) { ProjectorReceiver(self).SetOrthographicSize(value); }
// The mask is signed on the script side and unsigned here; the casts keep the bits. A script value
// of -1 becomes 0xFFFFFFFF and ignores all 32 layers.
int32_t Projector_get_ignoreLayers(ScriptingObjectPtr self) { return int32_t(ProjectorReceiver(self).GetIgnoreLayers()); }
void Projector_set_ignoreLayers(ScriptingObjectPtr self, int32_t value) { ProjectorReceiver(self).SetIgnoreLayers(uint32_t(value)); }
ScriptingObjectPtr Projector_get_material(ScriptingObjectPtr self) { return GetScriptingWrapper(ProjectorReceiver(self).GetMaterial().Get()); }

// Null and objects that are not materials both clear the reference. A projector without a material
// stays listed under queue 2501, but FillRenderNode makes no node for it.
void Projector_set_material(ScriptingObjectPtr self, ScriptingObjectPtr value)
{
    // The receiver is resolved before the value is looked at, so a bad receiver raises its
    // exception and nothing is stored.
    Projector& projector = ProjectorReceiver(self);
    Object* object = GetEngineObjectFromScriptingObject(value);
    projector.SetMaterial(object != nullptr && object->Is<Material>() ? static_cast<Material*>(object) : nullptr);
}

// Script name and function pointer come from the same token, so a new property needs a function
// named Projector_ followed by exactly the name registered here.
#define PROJECTOR_CALL(name) {"TovanEngine.Projector::" #name, reinterpret_cast<const void*>(Projector_##name)}
// The pair of null pointers marks the end of the table, so new entries go before it.
const InternalCallEntry kProjectorCalls[] = {
    PROJECTOR_CALL(get_nearClipPlane),    PROJECTOR_CALL(set_nearClipPlane),    PROJECTOR_CALL(get_farClipPlane),
    PROJECTOR_CALL(set_farClipPlane),     PROJECTOR_CALL(get_fieldOfView),      PROJECTOR_CALL(set_fieldOfView),
    PROJECTOR_CALL(get_aspectRatio),      PROJECTOR_CALL(set_aspectRatio),      PROJECTOR_CALL(get_orthographic),
    PROJECTOR_CALL(set_orthographic),     PROJECTOR_CALL(get_orthographicSize), PROJECTOR_CALL(set_orthographicSize),
    PROJECTOR_CALL(get_ignoreLayers),     PROJECTOR_CALL(set_ignoreLayers),     PROJECTOR_CALL(get_material),
    PROJECTOR_CALL(set_material),         {nullptr, nullptr},
};
#undef PROJECTOR_CALL

}

void RegisterProjectorBindings()
{
    RegisterInternalCallBlock(kProjectorCalls);
}

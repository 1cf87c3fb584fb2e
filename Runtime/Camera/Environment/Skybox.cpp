// The skybox component: its stored form (the material reference after the behaviour part) and
// its script calls.
#include "Runtime/Camera/Environment/Skybox.h"
#include "Runtime/Camera/CameraBindingBlocks.h"
#include "Runtime/Camera/Environment/SkyboxMeshes.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/Transfer/Transfer.h"

// The skybox meshes live until engine clean-up, while the device still exists.
IMPLEMENT_OBJECT_CLASS(Skybox, {.persistentTypeID = 45, .callbacks = {.cleanup = ReleaseSkyboxMeshes}})

Material* Skybox::GetMaterial() const { return m_CustomSkybox.Get(); }
void Skybox::SetMaterial(Material* material) { m_CustomSkybox = PPtr<Material>(material); }

template<class TransferFunction>
void Skybox::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_CustomSkybox);
}
IMPLEMENT_TRANSFERS(Skybox)

namespace
{
// Turns the script receiver into a Skybox. Null and objects of another type both raise, and the
// type check is what makes the static_cast valid.
Skybox& SkyboxReceiver(ScriptingObjectPtr self)
{
    Object* object = GetEngineObjectFromScriptingObject(self);
    if (object == nullptr || !object->Is<Skybox>())
        RaiseNullException();
    return static_cast<Skybox&>(*object);
}

ScriptingObjectPtr Skybox_get_material(ScriptingObjectPtr self) { return GetScriptingWrapper(SkyboxReceiver(self).GetMaterial()); }

void Skybox_set_material(ScriptingObjectPtr self, ScriptingObjectPtr value)
{
    // The receiver is checked first, so a bad one raises before the value is looked at.
    Skybox& skybox = SkyboxReceiver(self);
    Object* object = GetEngineObjectFromScriptingObject(value);
    // Unlike the receiver, a bad value doesn't raise: null or an object that isn't a Material
    // clears the custom skybox. The null test has to come before the type test, which is called on
    // the object.
    skybox.SetMaterial(object != nullptr && object->Is<Material>() ? static_cast<Material*>(object) : nullptr);
}

// The null pair closes the table. The casts drop the signatures, so each function has to be kept
// in step with its script declaration by hand.
const InternalCallEntry kSkyboxCalls[] = {
    {"TovanEngine.Skybox::get_material", reinterpret_cast<const void*>(Skybox_get_material)},
    {"TovanEngine.Skybox::set_material", reinterpret_cast<const void*>(Skybox_set_material)},
    {nullptr, nullptr},
};

}

void RegisterSkyboxBindings()
{
    RegisterInternalCallBlock(kSkyboxCalls);
}

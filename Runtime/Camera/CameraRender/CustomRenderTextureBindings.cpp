// Script properties and requests of custom render textures. A null or destroyed receiver raises
// the null-reference exception before anything happens.
#include "Runtime/Camera/CameraBindingBlocks.h"
#include "Runtime/Graphics/Texture/CustomRenderTexture.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingWrappers.h"

namespace
{
// Turns the script object into the engine object behind it. The type test must come before the
// static_cast: an object of another type raises the same exception as a null one.
// RaiseNullException has to leave the function by not returning, because the next line
// dereferences the object.
CustomRenderTexture& Receiver(ScriptingObjectPtr self)
{
    Object* object = GetEngineObjectFromScriptingObject(self);
    if (object == nullptr || !object->Is<CustomRenderTexture>())
        RaiseNullException();
    return static_cast<CustomRenderTexture&>(*object);
}

ScriptingObjectPtr CRT_get_initializationTexture(ScriptingObjectPtr self) { return GetScriptingWrapper(Receiver(self).GetInitTextureRef().Get()); }
// The receiver is resolved before the value is looked at, so a bad receiver raises whatever value
// was passed.
void CRT_set_initializationTexture(ScriptingObjectPtr self, ScriptingObjectPtr value)
{
    CustomRenderTexture& texture = Receiver(self);
    Object* object = GetEngineObjectFromScriptingObject(value);
    // A null value, or an engine object that is not a texture, becomes a null reference instead of
    // an exception; assigning null from a script therefore clears the texture.
    texture.SetInitializationTexture(PPtr<Texture>(object != nullptr && object->Is<Texture>() ? static_cast<Texture*>(object) : nullptr));
}
int32_t CRT_get_initializationSource(ScriptingObjectPtr self) { return Receiver(self).GetInitSource(); }
void CRT_set_initializationSource(ScriptingObjectPtr self, int32_t value) { Receiver(self).SetInitializationSource(value); }
// The colour is written straight through the script's pointer, so the script's struct must have
// the memory layout of ColorRGBAf.
void CRT_INTERNAL_get_initializationColor(ScriptingObjectPtr self, ColorRGBAf* value) { *value = Receiver(self).GetInitColor(); }
void CRT_INTERNAL_set_initializationColor(ScriptingObjectPtr self, const ColorRGBAf* value) { Receiver(self).SetInitializationColor(*value); }
int32_t CRT_get_updateMode(ScriptingObjectPtr self) { return Receiver(self).GetUpdateMode(); }
// Like the other integer settings here, the value is handed on unchanged; refusing or limiting a
// number is up to CustomRenderTexture.
void CRT_set_updateMode(ScriptingObjectPtr self, int32_t value) { Receiver(self).SetUpdateMode(value); }
int32_t CRT_get_initializationMode(ScriptingObjectPtr self) { return Receiver(self).GetInitializationMode(); }
void CRT_set_initializationMode(ScriptingObjectPtr self, int32_t value) { Receiver(self).SetInitializationMode(value); }
int32_t CRT_get_updateZoneSpace(ScriptingObjectPtr self) { return Receiver(self).GetUpdateZoneSpace(); }
void CRT_set_updateZoneSpace(ScriptingObjectPtr self, int32_t value) { Receiver(self).SetUpdateZoneSpace(value); }
int32_t CRT_get_shaderPass(ScriptingObjectPtr self) { return int32_t(Receiver(self).GetShaderPass()); }
// The script side is signed and the texture side unsigned: -1 arrives at SetShaderPass as
// 4294967295, and the getter's cast turns that number back into -1.
void CRT_set_shaderPass(ScriptingObjectPtr self, int32_t value) { Receiver(self).SetShaderPass(uint32_t(value)); }
uint32_t CRT_get_cubemapFaceMask(ScriptingObjectPtr self) { return Receiver(self).GetCubemapFaceMask(); }
void CRT_set_cubemapFaceMask(ScriptingObjectPtr self, uint32_t value) { Receiver(self).SetCubemapFaceMask(value); }
uint8_t CRT_get_doubleBuffered(ScriptingObjectPtr self) { return Receiver(self).GetDoubleBuffered() ? 1 : 0; }
// Booleans cross as one byte. Any non-zero byte counts as true (2 sets it just as 1 does), while
// the getters return exactly 0 or 1.
void CRT_set_doubleBuffered(ScriptingObjectPtr self, uint8_t value) { Receiver(self).SetDoubleBuffered(value != 0); }
uint8_t CRT_get_wrapUpdateZones(ScriptingObjectPtr self) { return Receiver(self).GetWrapUpdateZones() ? 1 : 0; }
void CRT_set_wrapUpdateZones(ScriptingObjectPtr self, uint8_t value) { Receiver(self).SetWrapUpdateZones(value != 0); }
void CRT_ClearUpdateZones(ScriptingObjectPtr self) { Receiver(self).ClearUpdateZones(); }
void CRT_Update(ScriptingObjectPtr self, int32_t count) { Receiver(self).Update(count); }
void CRT_Initialize(ScriptingObjectPtr self) { Receiver(self).Initialize(); }

// Replaces the zones from a script array; a null array and an empty one both reach SetUpdateZones
// as a null pointer with count 0.
void CRT_SetUpdateZonesInternal(ScriptingObjectPtr self, ScriptingArrayPtr zones)
{
    CustomRenderTexture& texture = Receiver(self);
    const int32_t count = zones != nullptr ? GetScriptingArrayLength(zones) : 0;
    // Element 0 is asked for only when there is one. The pointer leads into the script array's own
    // storage, read with a stride of sizeof(UpdateZoneInfo), so the script's struct must match
    // that type field for field.
    const UpdateZoneInfo* first = count > 0 ? static_cast<const UpdateZoneInfo*>(GetScriptingArrayElementPtr(zones, 0, sizeof(UpdateZoneInfo))) : nullptr;
    texture.SetUpdateZones(first, count);
}

// The name is used twice: Update gives the script name "TovanEngine.CustomRenderTexture::Update"
// and the function CRT_Update, so a function cannot be renamed alone. The cast drops the
// signature, and the compiler will not notice when it differs from the script's declaration.
#define CRT_CALL(name) {"TovanEngine.CustomRenderTexture::" #name, reinterpret_cast<const void*>(CRT_##name)}
// The null pair closes the table; new entries go before it.
const InternalCallEntry kCustomRenderTextureCalls[] = {
    CRT_CALL(get_initializationTexture), CRT_CALL(set_initializationTexture), CRT_CALL(get_initializationSource),
    CRT_CALL(set_initializationSource),  CRT_CALL(INTERNAL_get_initializationColor), CRT_CALL(INTERNAL_set_initializationColor),
    CRT_CALL(get_updateMode),            CRT_CALL(set_updateMode),            CRT_CALL(get_initializationMode),
    CRT_CALL(set_initializationMode),    CRT_CALL(get_updateZoneSpace),       CRT_CALL(set_updateZoneSpace),
    CRT_CALL(get_shaderPass),            CRT_CALL(set_shaderPass),            CRT_CALL(get_cubemapFaceMask),
    CRT_CALL(set_cubemapFaceMask),       CRT_CALL(get_doubleBuffered),        CRT_CALL(set_doubleBuffered),
    CRT_CALL(get_wrapUpdateZones),       CRT_CALL(set_wrapUpdateZones),       CRT_CALL(SetUpdateZonesInternal),
    CRT_CALL(ClearUpdateZones),          CRT_CALL(Update),                    CRT_CALL(Initialize),
    {nullptr, nullptr},
};
#undef CRT_CALL

}

// The functions above have internal linkage, so scripts reach them only through this table.
void RegisterCustomRenderTextureBindings()
{
    RegisterInternalCallBlock(kCustomRenderTextureCalls);
}

// The lens flare's script properties: each setter stores the value and, while the flare is
// registered, sends its registration again.
#include "Runtime/Camera/HalosAndFlares/Flare.h"
#include "Runtime/Camera/HalosAndFlares/LensFlare.h"
#include "Runtime/Camera/HalosAndFlares/LensFlareBindings.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrappers.h"

namespace
{
// Turns a script object into its lens flare. A missing engine object and one of another class both
// raise the null exception; the cast below relies on that call not returning.
LensFlare& LensFlareReceiver(ScriptingObjectPtr self)
{
    Object* object = GetEngineObjectFromScriptingObject(self);
    if (object == nullptr || !object->Is<LensFlare>())
        RaiseNullException();
    return static_cast<LensFlare&>(*object);
}

float LensFlare_get_brightness(ScriptingObjectPtr self) { return LensFlareReceiver(self).GetBrightness(); }
void LensFlare_set_brightness(ScriptingObjectPtr self, float value) { LensFlareReceiver(self).SetBrightness(value); }
float LensFlare_get_fadeSpeed(ScriptingObjectPtr self) { return LensFlareReceiver(self).GetFadeSpeed(); }
void LensFlare_set_fadeSpeed(ScriptingObjectPtr self, float value) { LensFlareReceiver(self).SetFadeSpeed(value); }
// Colours cross the script boundary through a pointer to the caller's value, in both directions.
void LensFlare_INTERNAL_get_color(ScriptingObjectPtr self, ColorRGBAf* value) { *value = LensFlareReceiver(self).GetColor(); }
void LensFlare_INTERNAL_set_color(ScriptingObjectPtr self, const ColorRGBAf* value) { LensFlareReceiver(self).SetColor(*value); }
// Resolving loads the asset when it is not in memory yet; id 0 gives null.
ScriptingObjectPtr LensFlare_get_flare(ScriptingObjectPtr self)
{
    Flare* flare = LensFlareReceiver(self).GetFlare().Get();
    return flare != nullptr ? GetScriptingWrapper(flare) : nullptr;
}

// The receiver is checked first, so a bad one raises before the new value is looked at. A value
// that has no engine object or isn't a Flare clears the reference instead of raising.
void LensFlare_set_flare(ScriptingObjectPtr self, ScriptingObjectPtr value)
{
    LensFlare& source = LensFlareReceiver(self);
    Object* object = GetEngineObjectFromScriptingObject(value);
    source.SetFlare(object != nullptr && object->Is<Flare>() ? object->GetInstanceID() : kInstanceIDNone);
}

// Builds the script name and the function from one token: get_flare gives
// "TovanEngine.LensFlare::get_flare" and LensFlare_get_flare. The cast drops the signature, so the
// compiler can't check it against the script declaration.
#define LENS_FLARE_CALL(name) {"TovanEngine.LensFlare::" #name, reinterpret_cast<const void*>(LensFlare_##name)}
// New calls go before the null pair that closes the table.
const InternalCallEntry kLensFlareCalls[] = {
    LENS_FLARE_CALL(get_brightness),     LENS_FLARE_CALL(get_fadeSpeed),      LENS_FLARE_CALL(get_flare),
    LENS_FLARE_CALL(INTERNAL_get_color), LENS_FLARE_CALL(INTERNAL_set_color), LENS_FLARE_CALL(set_brightness),
    LENS_FLARE_CALL(set_fadeSpeed),      LENS_FLARE_CALL(set_flare),          {nullptr, nullptr},
};
#undef LENS_FLARE_CALL
}

void RegisterLensFlareBindings()
{
    RegisterInternalCallBlock(kLensFlareCalls);
}

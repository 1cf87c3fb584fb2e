// Script calls of Gradient, a handle class: the managed object owns one gradient record through
// its native-pointer field, made by Init and freed by Cleanup. Cleanup clears the field, so a
// later call raises "GetRef" instead of reaching freed memory. Bad key arrays are logged, never
// raised, and leave the old keys.
#include "Runtime/Animation/Gradient.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/Bindings/BindingReceivers.h"
#include "Runtime/Mono/Bindings/CurveScriptObjects.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptHeldRecords.h"
#include "Runtime/Mono/ScriptingObjects.h"

// Script arrays are read and written through pointers to these structs. A colour key is four
// colour floats and a time, 5 * 4 = 20 bytes; an alpha key is an alpha and a time, 2 * 4 = 8.
static_assert(sizeof(GradientColorKey) == 20 && sizeof(GradientAlphaKey) == 8, "script gradient keys are read bit for bit");

namespace
{
// The memory label has to match the one used in Gradient_Init and CreateScriptGradient, where the
// records are made.
void DeleteGradientRecord(void* gradient)
{
    TOVAN_DELETE(static_cast<Gradient*>(gradient), kMemScriptingNativeRuntime);
}

// The one set of live records, selected by its delete function. Init and CreateScriptGradient add
// to it, Cleanup removes from it, and the runtime's shutdown frees what is left.
ScriptHeldRecords& HeldGradients() { return ScriptHeldRecordsOf<&DeleteGradientRecord>(); }

Gradient& GradientRecord(ScriptingObjectPtr self)
{
    // Resolving only notes a failure in pending; RaisePending has to come before the dereference,
    // because record is not usable after a failure.
    PendingScriptingException pending;
    void* record = ResolveHandleReceiver(self, pending);
    RaisePending(pending);
    return *static_cast<Gradient*>(record);
}

// The keys of a script array, or null after logging why they cannot be taken.
template<class Key>
const Key* ReadGradientKeys(ScriptingArrayPtr keys, const char* kind, int32_t& count)
{
    count = 0;
    if (keys == nullptr)
    {
        ErrorStringFormat("SetKeys: Invalid input %sKey array", kind);
        return nullptr;
    }
    count = GetScriptingArrayLength(keys);
    // An array that is too long is refused whole, not cut to the first kMaxKeys entries.
    if (count > Gradient::kMaxKeys)
    {
        ErrorStringFormat("Max number of %s keys is %d (given %d)", kind[0] == 'C' ? "color" : "alpha", Gradient::kMaxKeys, count);
        return nullptr;
    }
    // An empty array is valid input, while null means failure to the callers. It therefore yields
    // the address of a dummy key with count 0, and no element address is taken from an array that
    // has none. Otherwise the pointer leads into the script array itself, not to a copy.
    static const Key kNone = {};
    return count > 0 ? static_cast<const Key*>(GetScriptingArrayElementPtr(keys, 0, int32_t(sizeof(Key)))) : &kNone;
}

void Gradient_Init(ScriptingObjectPtr self)
{
    if (self == nullptr)
        RaiseNullReferenceException("GetRef");
    // A second Init on the same object keeps the record it already has; replacing it would drop
    // the field's only pointer to the old one.
    if (GetScriptingObjectCachedPtr(self) == nullptr)
        HeldGradients().AdoptFor(self, TOVAN_NEW(Gradient, kMemScriptingNativeRuntime)());
}

// Runs on the finalizer thread too; the field is cleared before the record goes, and a record
// the runtime's shutdown already freed is left alone.
void Gradient_Cleanup(ScriptingObjectPtr self)
{
    if (self == nullptr)
        return;
    Gradient* gradient = static_cast<Gradient*>(GetScriptingObjectCachedPtr(self));
    if (gradient == nullptr)
        return;
    // With the field cleared, a repeated Cleanup returns at the null test above. Remove then tells
    // whether the record was still held, which keeps it from being freed twice.
    SetScriptingObjectCachedPtr(self, nullptr);
    if (HeldGradients().Remove(gradient))
        DeleteGradientRecord(gradient);
}

void Gradient_INTERNAL_CALL_Evaluate(ScriptingObjectPtr self, float time, ColorRGBAf* out) { *out = GradientRecord(self).Evaluate(time); }

ScriptingArrayPtr Gradient_get_colorKeys(ScriptingObjectPtr self)
{
    const Gradient& gradient = GradientRecord(self);
    const int32_t count = gradient.GetNumColorKeys();
    ScriptingArrayPtr keys = CreateScriptingArray(GetCoreScriptingClasses().Class(kCoreGradientColorKey), int32_t(sizeof(GradientColorKey)), count);
    // If the array could not be created, nothing is stored and null is returned.
    for (int32_t i = 0; i < count && keys != nullptr; ++i)
    {
        // Times are stored as whole numbers from 0 to 65535 and scripts see them as 0 to 1: a
        // stored 13107 is reported as 13107 / 65535 = 0.2.
        const ColorRGBAf& c = gradient.GetKey(i);
        // Alpha lives in the alpha keys; a colour key reports it opaque.
        *static_cast<GradientColorKey*>(GetScriptingArrayElementPtr(keys, i, int32_t(sizeof(GradientColorKey)))) =
            GradientColorKey{ColorRGBAf(c.r, c.g, c.b, 1.0f), float(gradient.GetColorTime(i)) / 65535.0f};
    }
    return keys;
}

ScriptingArrayPtr Gradient_get_alphaKeys(ScriptingObjectPtr self)
{
    const Gradient& gradient = GradientRecord(self);
    const int32_t count = gradient.GetNumAlphaKeys();
    ScriptingArrayPtr keys = CreateScriptingArray(GetCoreScriptingClasses().Class(kCoreGradientAlphaKey), int32_t(sizeof(GradientAlphaKey)), count);
    // Colour key i and alpha key i share slot i of the gradient, but each kind has its own count
    // and times, so only the alpha of the slot is taken here.
    for (int32_t i = 0; i < count && keys != nullptr; ++i)
        *static_cast<GradientAlphaKey*>(GetScriptingArrayElementPtr(keys, i, int32_t(sizeof(GradientAlphaKey)))) =
            GradientAlphaKey{gradient.GetKey(i).a, float(gradient.GetAlphaTime(i)) / 65535.0f};
    return keys;
}

void Gradient_set_colorKeys(ScriptingObjectPtr self, ScriptingArrayPtr keys)
{
    int32_t count = 0;
    // The array is checked before the receiver, so a bad array is logged and the call ends without
    // looking at self.
    const GradientColorKey* colors = ReadGradientKeys<GradientColorKey>(keys, "Color", count);
    if (colors != nullptr)
        GradientRecord(self).SetColorKeys(colors, count);
}

void Gradient_set_alphaKeys(ScriptingObjectPtr self, ScriptingArrayPtr keys)
{
    int32_t count = 0;
    const GradientAlphaKey* alphas = ReadGradientKeys<GradientAlphaKey>(keys, "Alpha", count);
    if (alphas != nullptr)
        GradientRecord(self).SetAlphaKeys(alphas, count);
}

// Both arrays are checked before the gradient is touched, so a bad alpha array also keeps the new
// colours out. If both are bad, only the colour problem is logged.
void Gradient_SetKeys(ScriptingObjectPtr self, ScriptingArrayPtr colorKeys, ScriptingArrayPtr alphaKeys)
{
    int32_t colorCount = 0;
    int32_t alphaCount = 0;
    const GradientColorKey* colors = ReadGradientKeys<GradientColorKey>(colorKeys, "Color", colorCount);
    if (colors == nullptr)
        return;
    const GradientAlphaKey* alphas = ReadGradientKeys<GradientAlphaKey>(alphaKeys, "Alpha", alphaCount);
    if (alphas == nullptr)
        return;
    GradientRecord(self).SetKeys(colors, colorCount, alphas, alphaCount);
}

int32_t Gradient_get_mode(ScriptingObjectPtr self) { return int32_t(GradientRecord(self).GetMode()); }
void Gradient_set_mode(ScriptingObjectPtr self, int32_t mode) { GradientRecord(self).SetMode(GradientMode(mode)); }

// One word makes both the script name and the native: Init gives "TovanEngine.Gradient::Init" and
// Gradient_Init, so renaming a native here also changes the name that scripts bind to.
#define GRADIENT_CALL(name) {"TovanEngine.Gradient::" #name, reinterpret_cast<const void*>(Gradient_##name)}
const InternalCallEntry kGradientCalls[] = {
    GRADIENT_CALL(Init),
    GRADIENT_CALL(Cleanup),
    GRADIENT_CALL(INTERNAL_CALL_Evaluate),
    GRADIENT_CALL(get_colorKeys),
    GRADIENT_CALL(set_colorKeys),
    GRADIENT_CALL(get_alphaKeys),
    GRADIENT_CALL(set_alphaKeys),
    GRADIENT_CALL(get_mode),
    GRADIENT_CALL(set_mode),
    GRADIENT_CALL(SetKeys),
    {nullptr, nullptr},
};
#undef GRADIENT_CALL
}

ScriptingObjectPtr CreateScriptGradient(const Gradient* source)
{
    ScriptingObjectPtr object = CreateScriptingObject(GetCoreScriptingClasses().Class(kCoreGradient));
    // The record is made only once the object exists, so a failed creation leaves no record
    // without an owner.
    if (object != nullptr)
        HeldGradients().AdoptFor(object, source != nullptr ? TOVAN_NEW(Gradient, kMemScriptingNativeRuntime)(*source)
                                                           : TOVAN_NEW(Gradient, kMemScriptingNativeRuntime)());
    return object;
}

void ReleaseScriptGradientsAtShutdown()
{
    ReleaseScriptHeldRecordsAtShutdown(HeldGradients());
}

void RegisterGradientBindings()
{
    RegisterInternalCallBlock(kGradientCalls);
    // Frees nothing at this point: it arranges for the records still held to be released when the
    // runtime shuts down.
    ReleaseScriptGradientsAtShutdown();
}

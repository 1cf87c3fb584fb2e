// Script calls of SphericalHarmonicsL2 (value calls on the caller's 27 coefficients), the light
// probe group's stubs and the realtime GI debug visualisation, which this player does not have:
// its calls do nothing and answer false or 0.
#include "Runtime/Camera/CameraBindingBlocks.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace
{
// The pointer leads to the caller's own struct, so the change is made in place and nothing is
// returned.
void SH_INTERNAL_CALL_ClearInternal(SphericalHarmonicsL2* sh)
{
    RaiseNullReferenceIfNull(sh);
    sh->Clear();
}

void SH_INTERNAL_CALL_AddAmbientLightInternal(const ColorRGBAf* color, SphericalHarmonicsL2* sh)
{
    RaiseNullReferenceIfNull(color);
    RaiseNullReferenceIfNull(sh);
    sh->AddAmbientLight(*color);
}

void SH_INTERNAL_CALL_AddDirectionalLightInternal(const Vector3f* direction, const ColorRGBAf* color, SphericalHarmonicsL2* sh)
{
    RaiseNullReferenceIfNull(direction);
    RaiseNullReferenceIfNull(color);
    RaiseNullReferenceIfNull(sh);
    sh->AddDirectionalLight(*direction, *color);
}

// Fills results[i] for directions[i]. The arrays are checked before the coefficients, and the
// order decides which exception a script sees when several arguments are wrong.
void SH_Evaluate(const SphericalHarmonicsL2* sh, ScriptingArrayPtr directions, ScriptingArrayPtr results)
{
    if (directions == nullptr)
        RaiseArgumentNullException("directions");
    if (results == nullptr)
        RaiseArgumentNullException("results");
    const int32_t count = GetScriptingArrayLength(directions);
    // Leaves before the lengths are compared: 0 directions with 5 results is accepted and the
    // results stay untouched.
    if (count == 0)
        return;
    if (count != GetScriptingArrayLength(results))
        RaiseArgumentException("Length of the directions array and the results array must match.");
    RaiseNullReferenceIfNull(sh);
    // Works directly in the managed arrays, so Vector3f and ColorRGBAf must match the managed
    // layouts. The count is at least 1 here, so element 0 exists in both.
    sh->Evaluate(static_cast<const Vector3f*>(GetScriptingArrayElementPtr(directions, 0, int32_t(sizeof(Vector3f)))), count,
                 static_cast<ColorRGBAf*>(GetScriptingArrayElementPtr(results, 0, int32_t(sizeof(ColorRGBAf)))));
}

// Answers a new empty array and not null, so scripts can loop over it without a check.
ScriptingArrayPtr LightProbeGroup_get_probePositions(ScriptingObjectPtr)
{
    return CreateScriptingArray(GetCoreScriptingClasses().Class(kCoreVector3), int32_t(sizeof(Vector3f)), 0);
}
// The positions are dropped; the getter stays empty after a set.
void LightProbeGroup_set_probePositions(ScriptingObjectPtr, ScriptingArrayPtr) {}

// SH_CALL(Evaluate) pairs "TovanEngine.Rendering.SphericalHarmonicsL2::Evaluate" with SH_Evaluate,
// so functions must keep the prefix and the script method's name.
#define SH_CALL(name) {"TovanEngine.Rendering.SphericalHarmonicsL2::" #name, reinterpret_cast<const void*>(SH_##name)}
#define GROUP_CALL(name) {"TovanEngine.LightProbeGroup::" #name, reinterpret_cast<const void*>(LightProbeGroup_##name)}
const InternalCallEntry kSphericalHarmonicsCalls[] = {
    SH_CALL(INTERNAL_CALL_ClearInternal),
    SH_CALL(INTERNAL_CALL_AddAmbientLightInternal),
    SH_CALL(INTERNAL_CALL_AddDirectionalLightInternal),
    SH_CALL(Evaluate),
    GROUP_CALL(get_probePositions),
    GROUP_CALL(set_probePositions),
    {nullptr, nullptr},
};
#undef GROUP_CALL
#undef SH_CALL
}

void RegisterSphericalHarmonicsBindings()
{
    RegisterInternalCallBlock(kSphericalHarmonicsCalls);
}

/*
 * Turns script objects into native systems, refuses modes outside the script range and narrows
 * floats to whole numbers. ResolveAndSyncParticleSystem goes through ResolveParticleSystem, so a
 * missing system raises before any wait for jobs. CheckedModuleOwner makes the same lookup but
 * raises with the module owner message, and it does not wait.
 */
#include "Modules/ParticleSystem/ScriptBindings/ParticleBindingFrame.h"

#include "Modules/ParticleSystem/Core/ParticleSystemManager.h"
#include "Modules/ParticleSystem/Internal/CheckedConversion.h"
#include "Runtime/Mono/Bindings/BindingReceivers.h"
#include "Runtime/Mono/ScriptingExceptions.h"

const char kParticleModuleOwnerMessage[] = "Do not create your own module instances, get them from a ParticleSystem instance";

ParticleSystem& ResolveParticleSystem(ScriptingObjectPtr system)
{
    ParticleSystem* native = FindParticleSystem(system);
    if (native == nullptr)
        RaiseNullException();
    return *native;
}

ParticleSystem& ResolveAndSyncParticleSystem(ScriptingObjectPtr system)
{
    ParticleSystem& native = ResolveParticleSystem(system);
    native.SyncJobs(true);
    return native;
}

ParticleSystem& CheckedModuleOwner(ScriptingObjectPtr system)
{
    ParticleSystem* native = FindParticleSystem(system);
    if (native == nullptr)
        RaiseNullReferenceException("%s", kParticleModuleOwnerMessage);
    return *native;
}

void CheckScriptCurveMode(const ScriptMinMaxCurve& value)
{
    if (!IsScriptCurveMode(value.mode))
        RaiseArgumentException("Curve mode %d is not one of 0 (constant) to 3 (random between two constants)", value.mode);
}

void CheckScriptGradientMode(const ScriptMinMaxGradient& value)
{
    if (!IsScriptGradientMode(value.mode))
        RaiseArgumentException("Gradient mode %d is not one of 0 (colour) to 4 (random colour)", value.mode);
}

int32_t ScriptFloatToInt32(float value)
{
    int32_t out = 0;
    if (TruncateToInt32(value, out))
        return out;
    // NaN has to be caught before the sign test: NaN < 0 is false, so it would otherwise come out
    // as INT32_MAX.
    if (value != value)
        return 0;
    // 3e9 ends as INT32_MAX and -3e9 as INT32_MIN.
    return value < 0.0f ? INT32_MIN : INT32_MAX;
}

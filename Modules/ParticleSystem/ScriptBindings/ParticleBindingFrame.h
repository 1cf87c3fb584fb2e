#pragma once
// The steps every particle script call is made of. A raise unwinds past native frames without
// running destructors, so each helper that may raise does so before the call has allocated or
// written anything.
//
// Call families:
// - component calls resolve the system (a NullReferenceException with an empty message when it is
//   gone) and wait for its update and render jobs;
// - module scalar getters answer zero for a module value that has no system and never wait;
// - module curve and colour getters, and every module setter, refuse a module value without a
//   system with a NullReferenceException that says how to get one;
// - every module setter waits for the jobs before its first write (the update job reads all of
//   these settings) and leaves the script-change flag set after it.
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleSystemManager.h"
#include "Modules/ParticleSystem/ScriptBindings/ParticleScriptValues.h"
#include <cstring>
#include "Runtime/Mono/ScriptingObjectLayout.h"
#include "Runtime/Mono/ScriptingRuntimeTypes.h"

extern const char kParticleModuleOwnerMessage[];

// The system behind a script ParticleSystem object; null when either is missing. Inline, as every
// call starts here: the native pointer is the wrapper's first field.
inline ParticleSystem* FindParticleSystem(ScriptingObjectPtr system)
{
    if (system == nullptr)
        return nullptr;
    ParticleSystem* native = nullptr;
    std::memcpy(&native, reinterpret_cast<const char*>(system) + kScriptingCachedPtrOffset, sizeof(native));
    return native;
}
// Component receiver: raises the empty NullReferenceException when the system is missing.
ParticleSystem& ResolveParticleSystem(ScriptingObjectPtr system);
// Component receiver that also waits for the system's jobs.
ParticleSystem& ResolveAndSyncParticleSystem(ScriptingObjectPtr system);
// The owner of a module value; raises the module owner exception when it has none.
ParticleSystem& CheckedModuleOwner(ScriptingObjectPtr system);

// Whether a write has anything to wait for: the system's own update job or a geometry batch that
// still reads particle buffers.
inline bool ModuleWriteMustWait(const ParticleSystem& system)
{
    if (system.IsJobPending())
        return true;
    const ParticleSystemManager* manager = GetParticleSystemManagerPtr();
    return manager != nullptr && manager->HasRenderWork();
}

// The first and last steps of a module setter. Always inline, as scripts write settings many
// times a frame: an idle system is written without the full sync and without a call.
[[gnu::always_inline]] inline ParticleSystem& BeginModuleWrite(ScriptingObjectPtr system)
{
    ParticleSystem* native = FindParticleSystem(system);
    if (native == nullptr)
        return CheckedModuleOwner(system);
    if (ModuleWriteMustWait(*native))
        native->SyncJobs(true);
    return *native;
}
inline void EndModuleWrite(ParticleSystem& system) { system.GetState().proceduralInvalidated = true; }

// A float setting that scripts read or write as a whole number: truncated toward zero, NaN as 0
// and values past the 32-bit range as its ends (a plain conversion of those is undefined).
int32_t ScriptFloatToInt32(float value);

// Raise an ArgumentException for a mode scripts may not set; return otherwise.
void CheckScriptCurveMode(const ScriptMinMaxCurve& value);
void CheckScriptGradientMode(const ScriptMinMaxGradient& value);


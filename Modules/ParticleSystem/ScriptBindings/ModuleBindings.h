#pragma once
// The script calls of the main, emission and shape modules, as registration blocks in table order.
#include <cstdint>
#include "Modules/ParticleSystem/ScriptBindings/ParticleScriptValues.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"

// A burst as scripts see it: the repeat count is the native cycle count less one.
struct ScriptBurst
{
    float time;
    int32_t padding;
    ScriptMinMaxCurve count;
    int32_t repeatCount;
    float repeatInterval;
};
static_assert(sizeof(ScriptBurst) == 48, "scripts exchange bursts as 48-byte records");

const InternalCallEntry* GetMainModuleBindingBlock();
const InternalCallEntry* GetEmissionModuleBindingBlock();
const InternalCallEntry* GetShapeModuleBindingBlock();
const InternalCallEntry* GetCustomDataModuleBindingBlock();
const InternalCallEntry* GetTriggerModuleBindingBlock();
const InternalCallEntry* GetSubEmittersModuleBindingBlock();
const InternalCallEntry* GetCollisionModuleBindingBlock();
const InternalCallEntry* GetTextureSheetAnimationModuleBindingBlock();
const InternalCallEntry* GetLightsModuleBindingBlock();
const InternalCallEntry* GetTrailModuleBindingBlock();
const InternalCallEntry* GetNoiseModuleBindingBlock();
const InternalCallEntry* GetVelocityOverLifetimeModuleBindingBlock();
const InternalCallEntry* GetLimitVelocityOverLifetimeModuleBindingBlock();
const InternalCallEntry* GetInheritVelocityModuleBindingBlock();
const InternalCallEntry* GetForceOverLifetimeModuleBindingBlock();
const InternalCallEntry* GetExternalForcesModuleBindingBlock();
const InternalCallEntry* GetColorOverLifetimeModuleBindingBlock();
const InternalCallEntry* GetColorBySpeedModuleBindingBlock();
const InternalCallEntry* GetSizeOverLifetimeModuleBindingBlock();
const InternalCallEntry* GetSizeBySpeedModuleBindingBlock();
const InternalCallEntry* GetRotationOverLifetimeModuleBindingBlock();
const InternalCallEntry* GetRotationBySpeedModuleBindingBlock();

// The burst a read answers for an index: clamped into [0, count - 1]; count must be positive.
int32_t ClampedBurstIndex(int32_t index, int32_t count);

void EmissionModule_INTERNAL_CALL_GetBurst(ScriptingObjectPtr self, int32_t index, ScriptBurst* out);
// An index outside the eight-entry table raises "index (%d) is out of bounds (0-7)".
void EmissionModule_INTERNAL_CALL_SetBurst(ScriptingObjectPtr self, int32_t index, const ScriptBurst* value);

#include "Runtime/Shaders/ShaderTimeParams.h"
#include <cmath>
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Math/Vector4f.h"

namespace
{
struct ShaderTimeHooks
{
    CurrentBuiltinValuesQuery currentBuiltinValues;
    ShaderTimeQuery shaderTime;
};
ShaderTimeHooks s_ShaderTimeHooks = {};
const HookSlotName kShaderTimeHooksSlots[] = {
    HOOK_SLOT(ShaderTimeHooks, currentBuiltinValues),
    HOOK_SLOT(ShaderTimeHooks, shaderTime)
};
RegisterHookTable s_ShaderTimeHooksRegistration("ShaderTimeHooks", s_ShaderTimeHooks, kShaderTimeHooksSlots);

// Deltas outside this range would make the reciprocals useless (or infinite at 0).
const float kMinShaderDeltaTime = 0.005f;
const float kMaxShaderDeltaTime = 0.2f;
const float kShaderPi = 3.1415927f;

float ClampDelta(float dt)
{
    // NaN counts as below the range.
    if (!(dt >= kMinShaderDeltaTime))
        return kMinShaderDeltaTime;
    if (dt > kMaxShaderDeltaTime)
        return kMaxShaderDeltaTime;
    return dt;
}
}

void SetCurrentBuiltinValuesQuery(CurrentBuiltinValuesQuery query)
{
    InstallOrClearHook(s_ShaderTimeHooks.currentBuiltinValues, query);
}

void SetShaderTimeQuery(ShaderTimeQuery query)
{
    InstallOrClearHook(s_ShaderTimeHooks.shaderTime, query);
}

void SetTimeShaderParams(float time)
{
    BuiltinShaderValueWriter* values = s_ShaderTimeHooks.currentBuiltinValues != nullptr ? s_ShaderTimeHooks.currentBuiltinValues() : nullptr;
    if (values == nullptr)
        return;
    ShaderTimeValues clocks;
    if (s_ShaderTimeHooks.shaderTime != nullptr)
        s_ShaderTimeHooks.shaderTime(clocks);
    float t = time;
    if (!(t >= 0.0f))
        t = float(clocks.timeSinceLevelLoad);
    float dt = ClampDelta(clocks.deltaTime);
    float sdt = ClampDelta(clocks.smoothDeltaTime);

    values->SetBuiltinVector(kShaderVecTime, Vector4f(0.05f * t, t, 2.0f * t, 3.0f * t));
    values->SetBuiltinVector(kShaderVecSinTime, Vector4f(std::sin(0.125f * t), std::sin(0.25f * t), std::sin(0.5f * t), std::sin(t)));
    values->SetBuiltinVector(kShaderVecCosTime, Vector4f(std::cos(0.125f * t), std::cos(0.25f * t), std::cos(0.5f * t), std::cos(t)));
    values->SetBuiltinVector(kShaderVecPiTime, Vector4f(std::fmod(t, kShaderPi), std::fmod(2.0f * t, kShaderPi), std::fmod(3.0f * t, kShaderPi), std::fmod(4.0f * t, kShaderPi)));
    values->SetBuiltinVector(kShaderVecDeltaTime, Vector4f(dt, 1.0f / dt, sdt, 1.0f / sdt));
    values->MarkBuiltinValuesChanged();
}

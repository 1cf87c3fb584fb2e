#include "Runtime/Shaders/ShaderTimeParams.h"
#include <bit>
#include <cmath>
#include <cstdint>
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

// The sine, cosine and remainder rows of the time last written on this thread. A camera's render
// sets the time up several times a frame with the same clock, and the twelve transcendental
// calls are most of the cost of a set-up.
struct TimeRows
{
    bool valid = false;
    uint32_t timeBits = 0;
    Vector4f sinTime;
    Vector4f cosTime;
    Vector4f piTime;
};
thread_local TimeRows t_LastTimeRows;

const TimeRows& RowsForTime(float t)
{
    TimeRows& rows = t_LastTimeRows;
    // Compared by bits: -0 and +0 give rows of different signs.
    const uint32_t bits = std::bit_cast<uint32_t>(t);
    if (rows.valid && rows.timeBits == bits)
        return rows;
    rows.sinTime = Vector4f(std::sin(0.125f * t), std::sin(0.25f * t), std::sin(0.5f * t), std::sin(t));
    rows.cosTime = Vector4f(std::cos(0.125f * t), std::cos(0.25f * t), std::cos(0.5f * t), std::cos(t));
    rows.piTime = Vector4f(std::fmod(t, kShaderPi), std::fmod(2.0f * t, kShaderPi), std::fmod(3.0f * t, kShaderPi), std::fmod(4.0f * t, kShaderPi));
    rows.timeBits = bits;
    rows.valid = true;
    return rows;
}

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
    const TimeRows& rows = RowsForTime(t);
    values->SetBuiltinVector(kShaderVecSinTime, rows.sinTime);
    values->SetBuiltinVector(kShaderVecCosTime, rows.cosTime);
    values->SetBuiltinVector(kShaderVecPiTime, rows.piTime);
    values->SetBuiltinVector(kShaderVecDeltaTime, Vector4f(dt, 1.0f / dt, sdt, 1.0f / sdt));
    values->MarkBuiltinValuesChanged();
}

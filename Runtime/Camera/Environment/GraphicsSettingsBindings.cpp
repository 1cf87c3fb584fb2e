// Script calls of the static GraphicsSettings (sorting, light units, per-tier shader defines,
// built-in shader modes and shaders, the render pipeline asset), ColorUtility's colour parsing
// and the player connection's file send, which this player does not have.
#include "Runtime/Camera/CameraBindingBlocks.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/Bindings/ScriptingStringArgument.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/ShaderRuntime/Shader.h"

namespace
{
// The settings object is looked up afresh on each call, so no binding keeps a reference to it from
// one script call to the next.
GraphicsSettings& Settings() { return GetGraphicsSettings(); }

int32_t GS_get_transparencySortMode() { return Settings().GetTransparencySortMode(); }
void GS_set_transparencySortMode(int32_t mode)
{
    // Assigning the mode already in force skips the setter, so whatever work the setter does
    // happens only on a real change.
    if (mode != Settings().GetTransparencySortMode())
        Settings().SetTransparencySortMode(mode);
}
void GS_INTERNAL_get_transparencySortAxis(Vector3f* out) { *out = Settings().GetTransparencySortAxis(); }
void GS_INTERNAL_set_transparencySortAxis(const Vector3f* axis)
{
    // The comparison is exact, component by component, so even the smallest change of one
    // component reaches the setter. An equal axis leaves the settings untouched.
    const Vector3f& current = Settings().GetTransparencySortAxis();
    if (axis->x != current.x || axis->y != current.y || axis->z != current.z)
        Settings().SetTransparencySortAxis(*axis);
}

// Booleans cross the script boundary as one byte: getters answer exactly 0 or 1, and setters take
// every non-zero byte as true.
uint8_t GS_get_lightsUseLinearIntensity() { return Settings().GetLightsUseLinearIntensity() ? 1 : 0; }
void GS_set_lightsUseLinearIntensity(uint8_t value) { Settings().SetLightsUseLinearIntensity(value != 0); }
uint8_t GS_get_lightsUseColorTemperature() { return Settings().GetLightsUseColorTemperature() ? 1 : 0; }
void GS_set_lightsUseColorTemperature(uint8_t value) { Settings().SetLightsUseColorTemperature(value != 0); }

// Word (tier + define / 32) of the three per-tier define words, bit (define mod 32). Any word
// outside the three would be read past them: it answers false.
uint8_t GS_HasShaderDefineImpl(int32_t tier, int32_t define)
{
    // The sum is made in 64 bits so that extreme script arguments cannot overflow before the range
    // check. Tier 1 with define 37 gives word 1 + 1 = 2 and bit 5; tier 2 with define 37 gives
    // word 3 and is turned away.
    const int64_t word = int64_t(tier) + int64_t(define) / 32;
    if (word < 0 || word > 2)
        return 0;
    const uint32_t bit = uint32_t(define) & 31u;
    return (Settings().GetCurrentShaderDefines().defines[word] >> bit & 1u) != 0 ? 1 : 0;
}

// Kinds outside 1 to 7 reach the first record.
BuiltinShaderSettings& BuiltinShader(int32_t kind) { return Settings().GetBuiltinShaderSettings(kind >= 1 && kind <= 7 ? kind : 1); }

// The kind goes through BuiltinShader, so kind 9 reads the same record as kind 1. The setter below
// follows the same rule, and there an unknown kind overwrites record 1.
int32_t GS_GetShaderMode(int32_t kind) { return BuiltinShader(kind).m_Mode; }
void GS_SetShaderMode(int32_t kind, int32_t mode) { BuiltinShader(kind).m_Mode = mode; }
ScriptingObjectPtr GS_GetCustomShader(int32_t kind)
{
    // The stored reference is resolved here, and one that yields no shader is answered with null
    // instead of a wrapper.
    Shader* shader = BuiltinShader(kind).m_Shader.Get();
    return shader != nullptr ? GetScriptingWrapper(shader) : nullptr;
}
void GS_SetCustomShader(int32_t kind, ScriptingObjectPtr shader)
{
    // Only the instance id is stored; the shader itself is resolved later, in GS_GetCustomShader.
    BuiltinShader(kind).m_Shader = PPtr<Shader>::FromInstanceID(GetInstanceIDFromScriptingObject(shader));
}

ScriptingObjectPtr GS_get_INTERNAL_renderPipelineAsset()
{
    const InstanceID asset = Settings().GetCustomRenderPipeline();
    // The pipeline asset is held as an id, and the "none" id answers null without a lookup.
    return asset != kInstanceIDNone ? InstanceIDToScriptingObject(asset) : nullptr;
}
void GS_set_INTERNAL_renderPipelineAsset(ScriptingObjectPtr asset) { Settings().SetCustomRenderPipeline(GetInstanceIDFromScriptingObject(asset)); }
ScriptingObjectPtr GS_GetGraphicsSettings() { return GetScriptingWrapper(&Settings()); }

// The colour is written whatever the outcome: opaque white when the text gives none.
uint8_t ColorUtility_DoTryParseHtmlColor(ScriptingStringPtr html, ColorRGBA32* color)
{
    // This check has to come before anything else because the result is written through the
    // pointer on every path, including a null text.
    RaiseNullReferenceIfNull(color);
    ColorRGBA32 parsed(255, 255, 255, 255);
    bool ok = false;
    if (html != nullptr)
    {
        // The wrapper holds the text of the script string for this block only, so the parser is
        // given its own core::string copy.
        ScriptingStringArgumentText text(html);
        ok = ParseHtmlColor(core::string(text.c_str()), parsed);
    }
    *color = parsed;
    return ok ? 1 : 0;
}

// Both arguments are ignored; the entry in the table below still gives the script call a function
// to reach.
void PlayerConnection_SendFile(ScriptingStringPtr, ScriptingArrayPtr) {}

// One name supplies both the script method and the C++ function, so GS_CALL(GetShaderMode) needs a
// GS_GetShaderMode above. The cast drops the signature: the compiler cannot notice a parameter
// list that differs from the script declaration.
#define GS_CALL(name) {"TovanEngine.Rendering.GraphicsSettings::" #name, reinterpret_cast<const void*>(GS_##name)}
// The pair of nulls closes the table, so new entries belong above it.
const InternalCallEntry kGraphicsSettingsCalls[] = {
    GS_CALL(get_INTERNAL_renderPipelineAsset),
    GS_CALL(get_lightsUseColorTemperature),
    GS_CALL(get_lightsUseLinearIntensity),
    GS_CALL(get_transparencySortMode),
    GS_CALL(GetCustomShader),
    GS_CALL(GetGraphicsSettings),
    GS_CALL(GetShaderMode),
    GS_CALL(HasShaderDefineImpl),
    GS_CALL(INTERNAL_get_transparencySortAxis),
    GS_CALL(INTERNAL_set_transparencySortAxis),
    GS_CALL(set_INTERNAL_renderPipelineAsset),
    GS_CALL(set_lightsUseColorTemperature),
    GS_CALL(set_lightsUseLinearIntensity),
    GS_CALL(set_transparencySortMode),
    GS_CALL(SetCustomShader),
    GS_CALL(SetShaderMode),
    {"TovanEngine.ColorUtility::DoTryParseHtmlColor", reinterpret_cast<const void*>(ColorUtility_DoTryParseHtmlColor)},
    {"TovanEngine.Diagnostics.PlayerConnection::SendFile", reinterpret_cast<const void*>(PlayerConnection_SendFile)},
    {nullptr, nullptr},
};
#undef GS_CALL
}

void RegisterGraphicsSettingsBindings()
{
    RegisterInternalCallBlock(kGraphicsSettingsCalls);
}

#include "Runtime/Camera/CameraRender/ScriptTextureDraws.h"
#include "Runtime/Core/Hooks/HookTables.h"

namespace
{
constexpr ScriptTextureDrawHooks MakeNullScriptTextureDrawHooks()
{
    ScriptTextureDrawHooks hooks{};
    hooks.drawGUITexture = NULL_HOOK(ScriptTextureDrawHooks, drawGUITexture);
    return hooks;
}
constexpr ScriptTextureDrawHooks kNullScriptTextureDrawHooks = MakeNullScriptTextureDrawHooks();
ScriptTextureDrawHooks s_ScriptTextureDrawHooks = kNullScriptTextureDrawHooks;
const HookSlotName kScriptTextureDrawHooksSlots[] = {
    HOOK_SLOT(ScriptTextureDrawHooks, drawGUITexture),
};
RegisterHookTable s_ScriptTextureDrawHooksRegistration("ScriptTextureDrawHooks", s_ScriptTextureDrawHooks, kScriptTextureDrawHooksSlots,
                                                       &kNullScriptTextureDrawHooks);

// Border sizes count in texels of the source: one per border pixel.
const float kScriptBorderScale = 1.0f;
}

ScriptTextureDrawHooks& GetScriptTextureDrawHooks() { return s_ScriptTextureDrawHooks; }

void DrawScriptTexture(const ScriptDrawTextureArguments& arguments, Texture* texture, Material* material)
{
    s_ScriptTextureDrawHooks.drawGUITexture(arguments.screenRect, texture, arguments.sourceRect, arguments.leftBorder, arguments.rightBorder,
                                            arguments.topBorder, kScriptBorderScale, arguments.bottomBorder, arguments.packedColor, material,
                                            arguments.pass);
}

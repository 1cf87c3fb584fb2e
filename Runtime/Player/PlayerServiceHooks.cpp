#include "Runtime/Player/PlayerServiceHooks.h"
#include "Runtime/Core/Hooks/HookTables.h"

namespace
{
constexpr PlayerRenderHooks MakeNullPlayerRenderHooks()
{
    PlayerRenderHooks hooks{};
    hooks.processMainThreadShaders = NULL_HOOK(PlayerRenderHooks, processMainThreadShaders);
    hooks.updateProceduralMaterials = NULL_HOOK(PlayerRenderHooks, updateProceduralMaterials);
    hooks.initializeGraphicsGlobals = NULL_HOOK(PlayerRenderHooks, initializeGraphicsGlobals);
    hooks.cleanupGraphicsGlobals = NULL_HOOK(PlayerRenderHooks, cleanupGraphicsGlobals);
    hooks.releaseMaterialCaches = NULL_HOOK(PlayerRenderHooks, releaseMaterialCaches);
    hooks.releaseTextResources = NULL_HOOK(PlayerRenderHooks, releaseTextResources);
    return hooks;
}

constexpr PlayerSceneHooks MakeNullPlayerSceneHooks()
{
    PlayerSceneHooks hooks{};
    hooks.flushPendingSceneOperations = NULL_HOOK(PlayerSceneHooks, flushPendingSceneOperations);
    return hooks;
}

// The display list and the prefs are the executable's own and stay without a null object, so
// that a player that forgets them is named by the start-up check.
constexpr PlayerModuleHooks MakeNullPlayerModuleHooks()
{
    PlayerModuleHooks hooks{};
    hooks.invokeOnBeforeRender = NULL_HOOK(PlayerModuleHooks, invokeOnBeforeRender);
    hooks.completeWebDownloads = NULL_HOOK(PlayerModuleHooks, completeWebDownloads);
    hooks.setModulesPaused = NULL_HOOK(PlayerModuleHooks, setModulesPaused);
    hooks.createScriptingTypeTable = NULL_HOOK(PlayerModuleHooks, createScriptingTypeTable);
    hooks.shutdownBehaviour = NULL_HOOK(PlayerModuleHooks, shutdownBehaviour);
    return hooks;
}

constexpr PlayerRenderHooks kNullPlayerRenderHooks = MakeNullPlayerRenderHooks();
constexpr PlayerSceneHooks kNullPlayerSceneHooks = MakeNullPlayerSceneHooks();
constexpr PlayerModuleHooks kNullPlayerModuleHooks = MakeNullPlayerModuleHooks();

PlayerRenderHooks s_RenderHooks = kNullPlayerRenderHooks;
PlayerSceneHooks s_SceneHooks = kNullPlayerSceneHooks;
PlayerModuleHooks s_ModuleHooks = kNullPlayerModuleHooks;

const HookSlotName kPlayerRenderHooksSlots[] = {
    HOOK_SLOT(PlayerRenderHooks, processMainThreadShaders),
    HOOK_SLOT(PlayerRenderHooks, updateProceduralMaterials),
    HOOK_SLOT(PlayerRenderHooks, initializeGraphicsGlobals),
    HOOK_SLOT(PlayerRenderHooks, cleanupGraphicsGlobals),
    HOOK_SLOT(PlayerRenderHooks, releaseMaterialCaches),
    HOOK_SLOT(PlayerRenderHooks, releaseTextResources),
};
const HookSlotName kPlayerSceneHooksSlots[] = {
    HOOK_SLOT(PlayerSceneHooks, flushPendingSceneOperations),
};
const HookSlotName kPlayerModuleHooksSlots[] = {
    HOOK_SLOT(PlayerModuleHooks, invokeOnBeforeRender),
    HOOK_SLOT(PlayerModuleHooks, completeWebDownloads),
    HOOK_SLOT(PlayerModuleHooks, setModulesPaused),
    HOOK_SLOT(PlayerModuleHooks, createScriptingTypeTable),
    HOOK_SLOT(PlayerModuleHooks, initDisplayList),
    HOOK_SLOT(PlayerModuleHooks, syncPlayerPrefs),
    HOOK_SLOT(PlayerModuleHooks, shutdownBehaviour),
};
RegisterHookTable s_PlayerRenderHooksRegistration("PlayerRenderHooks", s_RenderHooks, kPlayerRenderHooksSlots, &kNullPlayerRenderHooks);
RegisterHookTable s_PlayerSceneHooksRegistration("PlayerSceneHooks", s_SceneHooks, kPlayerSceneHooksSlots, &kNullPlayerSceneHooks);
RegisterHookTable s_PlayerModuleHooksRegistration("PlayerModuleHooks", s_ModuleHooks, kPlayerModuleHooksSlots, &kNullPlayerModuleHooks);
}

PlayerRenderHooks& GetPlayerRenderHooks() { return s_RenderHooks; }
PlayerSceneHooks& GetPlayerSceneHooks() { return s_SceneHooks; }
PlayerModuleHooks& GetPlayerModuleHooks() { return s_ModuleHooks; }

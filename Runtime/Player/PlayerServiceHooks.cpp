#include "Runtime/Player/PlayerServiceHooks.h"

static PlayerRenderHooks s_RenderHooks;
static PlayerSceneHooks s_SceneHooks;
static PlayerModuleHooks s_ModuleHooks;

void SetPlayerRenderHooks(const PlayerRenderHooks& hooks) { s_RenderHooks = hooks; }
const PlayerRenderHooks& GetPlayerRenderHooks() { return s_RenderHooks; }
void SetPlayerSceneHooks(const PlayerSceneHooks& hooks) { s_SceneHooks = hooks; }
const PlayerSceneHooks& GetPlayerSceneHooks() { return s_SceneHooks; }
void SetPlayerModuleHooks(const PlayerModuleHooks& hooks) { s_ModuleHooks = hooks; }
const PlayerModuleHooks& GetPlayerModuleHooks() { return s_ModuleHooks; }

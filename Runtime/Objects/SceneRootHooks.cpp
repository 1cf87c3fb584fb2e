/*
 * Holds the one static table of scene root hooks, registers its five slots by name, and hands out
 * a mutable reference through which callers read or set them.
 */
#include "Runtime/Objects/SceneRootHooks.h"
#include "Runtime/Core/Hooks/HookTables.h"

namespace
{
SceneRootHooks s_SceneRootHooks;
const HookSlotName kSceneRootHooksSlots[] = {
    HOOK_SLOT(SceneRootHooks, getScene),
    HOOK_SLOT(SceneRootHooks, removeFromScene),
    HOOK_SLOT(SceneRootHooks, addRootTransform),
    HOOK_SLOT(SceneRootHooks, becameRoot),
    HOOK_SLOT(SceneRootHooks, leftRoots),
};
RegisterHookTable s_SceneRootHooksRegistration("SceneRootHooks", s_SceneRootHooks, kSceneRootHooksSlots);
}

SceneRootHooks& GetSceneRootHooks()
{
    return s_SceneRootHooks;
}

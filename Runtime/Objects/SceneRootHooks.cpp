#include "Runtime/Objects/SceneRootHooks.h"

SceneRootHooks& GetSceneRootHooks()
{
    static SceneRootHooks s_Hooks;
    return s_Hooks;
}

#pragma once
// The navigation module's script call blocks, registered in this order by the module's
// internal-call stage: navmesh data with the navmesh statics, navmesh paths, agents, obstacles,
// then off-mesh links, then the build entry points. Each block ends with a null entry.
#include "Runtime/Mono/ScriptingRuntimeTypes.h"

struct InternalCallEntry;

namespace Tovan
{
struct NavMeshPath;

// The native path behind a script NavMeshPath given as an argument; a null path, or one whose
// native path is gone, raises NullReferenceException "(null)".
NavMeshPath& NavMeshPathArgument(ScriptingObjectPtr path);

const InternalCallEntry* GetNavMeshDataInternalCalls();
const InternalCallEntry* GetNavMeshPathInternalCalls();
const InternalCallEntry* GetNavMeshAgentInternalCalls();
const InternalCallEntry* GetNavMeshObstacleInternalCalls();
const InternalCallEntry* GetOffMeshLinkInternalCalls();
const InternalCallEntry* GetNavMeshBuilderInternalCalls();

void RegisterNavMeshDataBindings();
void RegisterNavMeshPathBindings();
void RegisterNavMeshAgentBindings();
void RegisterNavMeshObstacleBindings();
void RegisterOffMeshLinkBindings();
void RegisterNavMeshBuilderBindings();
// The internal-call stage of the module: the blocks above in their order.
void RegisterAIInternalCalls();
} // namespace Tovan

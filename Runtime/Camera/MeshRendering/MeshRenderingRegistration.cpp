// The mesh-drawing code's place in the player: the mesh, skinned mesh, line, trail and billboard
// renderers' render-node fills, registered once the runtime is up (they name shader keywords).
// The batched vertex transform is a hook, filled by the camera library's wiring row.
#include "Runtime/Camera/MeshRendering/BillboardNodes.h"
#include "Runtime/Camera/MeshRendering/LineRendererNodes.h"
#include "Runtime/Camera/MeshRendering/MeshNodeBatching.h"
#include "Runtime/Camera/MeshRendering/MeshRendererNodes.h"
#include "Runtime/Camera/MeshRendering/SkinnedMeshRendererNodes.h"
#include "Runtime/Camera/MeshRendering/TrailRendererNodes.h"
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"

namespace
{
// After the render manager, whose preparation the fills plug into.
const int32_t kMeshRenderingInitializeOrder = 11;

void InitializeMeshRendering(void*)
{
    RegisterMeshRendererNodeCallbacks();
    RegisterSkinnedMeshRendererNodeCallbacks();
    RegisterLineRendererNodeCallbacks();
    RegisterTrailRendererNodeCallbacks();
    RegisterBillboardNodeCallbacks();
}

void CleanupMeshRendering(void*)
{
    UnregisterMeshRendererNodeCallbacks();
    UnregisterSkinnedMeshRendererNodeCallbacks();
    UnregisterLineRendererNodeCallbacks();
    UnregisterTrailRendererNodeCallbacks();
    UnregisterBillboardNodeCallbacks();
}

RegisterRuntimeInitializeAndCleanup s_MeshRenderingRegistration(InitializeMeshRendering, CleanupMeshRendering, kMeshRenderingInitializeOrder);
}

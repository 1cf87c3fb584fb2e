#include "Runtime/Camera/MeshRendering/MeshRenderingNodeFills.h"
#include "Runtime/Camera/MeshRendering/BillboardNodes.h"
#include "Runtime/Camera/MeshRendering/LineRendererNodes.h"
#include "Runtime/Camera/MeshRendering/MeshRendererNodes.h"
#include "Runtime/Camera/MeshRendering/SkinnedMeshRendererNodes.h"
#include "Runtime/Camera/MeshRendering/TrailRendererNodes.h"

void RegisterMeshRenderingNodeFills()
{
    RegisterMeshRendererNodeCallbacks();
    RegisterSkinnedMeshRendererNodeCallbacks();
    RegisterLineRendererNodeCallbacks();
    RegisterTrailRendererNodeCallbacks();
    RegisterBillboardNodeCallbacks();
}

void UnregisterMeshRenderingNodeFills()
{
    UnregisterMeshRendererNodeCallbacks();
    UnregisterSkinnedMeshRendererNodeCallbacks();
    UnregisterLineRendererNodeCallbacks();
    UnregisterTrailRendererNodeCallbacks();
    UnregisterBillboardNodeCallbacks();
}

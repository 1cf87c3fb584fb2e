/*
 * Adds and removes the render-node fills of the mesh, line and trail renderers as one matched pair
 * of calls, so what the first registers the second takes away.
 */
#include "Runtime/Camera/MeshRendering/MeshRenderingNodeFills.h"
#include "Runtime/Camera/MeshRendering/LineRendererNodes.h"
#include "Runtime/Camera/MeshRendering/MeshRendererNodes.h"
#include "Runtime/Camera/MeshRendering/TrailRendererNodes.h"

void RegisterMeshRenderingNodeFills()
{
    RegisterMeshRendererNodeCallbacks();
    RegisterLineRendererNodeCallbacks();
    RegisterTrailRendererNodeCallbacks();
}

void UnregisterMeshRenderingNodeFills()
{
    UnregisterMeshRendererNodeCallbacks();
    UnregisterLineRendererNodeCallbacks();
    UnregisterTrailRendererNodeCallbacks();
}

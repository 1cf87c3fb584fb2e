#pragma once
// The render-node fills of the renderers that draw meshes, lines, trails and billboards, which
// plug into the render manager's preparation: the render manager registers them when it is made
// and removes them when it is destroyed.
void RegisterMeshRenderingNodeFills();
void UnregisterMeshRenderingNodeFills();

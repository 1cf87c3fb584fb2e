#pragma once
// Render nodes of MeshRenderer (renderer type 1): the fills of the render-node preparation, in
// their job and main-thread forms, and the single-renderer fill. A node carries a
// MeshRenderingData taken from the preparation's page block, draws through DrawMeshNode, draws in
// batches through the mesh-node batching and releases its record through ReleaseMeshNode.
//
// The job form never uploads a mesh or loads a material: a renderer whose mesh (or additional
// streams mesh) is dirty, or whose materials are not ready, is deferred to the main thread.
#include <cstdint>
#include "Runtime/Camera/RenderNodePrepare.h"

class Mesh;
class MeshRenderer;
struct MeshRenderingData;

// A MeshRenderingData's bytes in the preparation's page block (rounded up to 8).
extern const uint32_t kMeshRenderingDataBytes;

// Runs the mesh's pre-render hook and uploads what is dirty; nothing for null.
void RefreshMesh(Mesh* mesh);
// The record with one reference on each item of both meshes (additional may be null); no extra
// buffers.
void InitMeshRenderingData(MeshRenderingData& data, Mesh& mesh, Mesh* additional, int32_t rendererInstanceID);

void PrepareMeshRendererNodesJob(RenderNodePrepareContext& context);
void PrepareMeshRendererNodesMainThread(RenderNodePrepareContext& context);
// The node index, or -1 without a cached mesh or when the node could not be filled. Uploads
// dirty meshes first; the node flags stay as the base fill leaves them.
int32_t AddMeshRendererAsRenderNode(BaseRenderer& renderer, RenderNode* nodes, const NodeFillRequest& request);

// Registers both fills for type 1 and the single-renderer fill; the second removes them.
void RegisterMeshRendererNodeCallbacks();
void UnregisterMeshRendererNodeCallbacks();

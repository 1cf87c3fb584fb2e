#pragma once
// Render nodes of SkinnedMeshRenderer (renderer type 2). Each visible skinned renderer is filled
// on the main thread: a renderer that missed the frame's skinning step is skinned first. The node
// carries a MeshRenderingData whose extra buffers are the current and the previous skinned
// buffers; the current one replaces the mesh's first stream when drawn.
#include <cstdint>

class BaseRenderer;
class RenderNodeQueue;
struct NodeFillRequest;
struct RenderNode;
struct RenderNodeDrawArgs;

// The node index, or -1 without a mesh or when the renderer cannot be skinned.
int32_t AddSkinnedMeshRendererAsRenderNode(BaseRenderer& renderer, RenderNode* nodes, const NodeFillRequest& request);
// One sub-mesh of the skinned mesh; an index past the last sub-mesh draws the last one.
void DrawSkinnedMeshNode(const RenderNodeQueue& queue, uint32_t nodeIndex, const RenderNodeDrawArgs& args);

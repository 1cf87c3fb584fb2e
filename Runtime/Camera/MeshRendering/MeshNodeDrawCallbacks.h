#pragma once
// The draw and clean-up callbacks of render nodes that carry a MeshRenderingData as their custom
// data (mesh renderers, mesh-drawing intermediate renderers, terrain; skinned renderers share the
// clean-up). They run on the thread that draws the nodes.
#include <cstdint>

class RenderNodeQueue;
struct RenderNodeDrawArgs;

// One sub-mesh (args.subMesh) of the node's mesh with the node's own properties; nothing when the
// record's buffers cannot be had.
void DrawMeshNode(const RenderNodeQueue& queue, uint32_t nodeIndex, const RenderNodeDrawArgs& args);
// Gives back every reference the node's MeshRenderingData holds.
void ReleaseMeshNode(RenderNodeQueue& queue, uint32_t nodeIndex);

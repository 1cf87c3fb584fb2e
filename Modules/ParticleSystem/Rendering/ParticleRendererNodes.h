#pragma once
// Render nodes of particle renderers (renderer type 8): the fills of the render-node preparation
// in their main-thread and job forms, the single-renderer fill, and the draw callbacks chosen by
// render mode and sprite-mask interaction. A node's custom data is a ParticleNodeData copied from
// the renderer into the preparation's pages.
//
// Particle nodes carry the renderer's vertex-stream hash as their batch key and its sorting fudge
// as their sorting bias, so only nodes with equal layouts meet in one batched call; the callbacks
// still split a batch wherever the stride, the chunk or the property sheet changes, because one
// dynamic-buffer draw reads every part with the first part's stride and the sheet set last.
#include <cstdint>
#include "Runtime/Camera/RenderNodePrepare.h"

class RenderNodeQueue;
class ParticleSystemRenderer;
struct DeviceStencilState;
struct RenderNode;
struct RenderNodeDrawArgs;
typedef void (*RenderNodeDrawCallback)(const RenderNodeQueue& queue, uint32_t nodeIndex, const RenderNodeDrawArgs& args);
typedef void (*RenderNodeBatchedDrawCallback)(const RenderNodeQueue& queue, const uint32_t* nodeIndices, uint32_t nodeCount, const RenderNodeDrawArgs& args);

void PrepareParticleRendererNodesMainThread(RenderNodePrepareContext& context);
void PrepareParticleRendererNodesJob(RenderNodePrepareContext& context);
// The node index, or -1 when the renderer gets no node.
int32_t AddParticleRendererAsRenderNode(BaseRenderer& renderer, RenderNode* nodes, const NodeFillRequest& request);
// The node's particle fields after its base data and materials; false when the pages have no room.
[[nodiscard]] bool FinishParticleRendererNode(RenderNode& node, const ParticleSystemRenderer& renderer, PageBlock& pageBlock);

// The draw callbacks of a render mode and mask interaction (one out of range draws as 0).
RenderNodeDrawCallback GetParticleDrawCallback(int32_t renderMode, int32_t maskInteraction);
RenderNodeBatchedDrawCallback GetParticleBatchedDrawCallback(int32_t renderMode, int32_t maskInteraction);

// The particle renderers' table of mask stencil states, made with the device.
void CreateParticleMaskStencilStates();
void ClearParticleMaskStencilStates();
const DeviceStencilState* GetParticleMaskStencilState(int32_t maskInteraction);

void RegisterParticleRendererNodeCallbacks();
void UnregisterParticleRendererNodeCallbacks();

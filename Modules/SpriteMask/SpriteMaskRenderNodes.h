#pragma once
// Render nodes of SpriteMask (renderer type 10): every visible mask gives two nodes over its
// sprite's mesh, the back one raising the stencil where the sprite is drawn and the front one
// lowering it again, each sorting by its own entry. Masks are always prepared on the main thread
// (the job side defers them). The nodes draw through the sprite node's draw with no colour
// writes from the mask shader and the stencil state of their end.
#include <cstdint>
#include "Runtime/Sprites/SpriteRenderNodes.h"

struct DeviceStencilState;

struct SpriteMaskRenderNodeData
{
    // First, so the sprite node's draw and release read the record as their own.
    SpriteRenderNodeData sprite;
    // 1 for the back (incrementing) node, 0 for the front (decrementing) one.
    uint8_t increment;

    static void Draw(const RenderNodeQueue& queue, uint32_t nodeIndex, const RenderNodeDrawArgs& args);
};

void PrepareSpriteMaskRenderNodesJob(RenderNodePrepareContext& context);
void PrepareSpriteMaskRenderNodesMainThread(RenderNodePrepareContext& context);
// The front node alone, for drawing the mask outside the culling path; -1 without a sprite.
int32_t AddSpriteMaskAsRenderNode(BaseRenderer& renderer, RenderNode* nodes, const NodeFillRequest& request);
void RegisterSpriteMaskRenderNodeCallbacks();
void UnregisterSpriteMaskRenderNodeCallbacks();

// The two mask-writing states (always passing, increment- or decrement-saturate on pass), made
// through the calling thread's device when missing; forgotten when the device goes.
void CreateSpriteMaskWriteStates();
void ForgetSpriteMaskWriteStates();
const DeviceStencilState* GetSpriteMaskWriteState(bool increment);
// Graphics are up: the write states and the mask material from "Sprites/Mask".
void OnSpriteMaskGraphicsInitialized();

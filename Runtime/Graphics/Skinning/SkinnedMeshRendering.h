#pragma once
// The skinning module: its start-up and clean-up (run by the skinned renderer's class
// registration) and the frame's skinning step, which skins every visible skinned renderer into its
// own vertex buffer before the frame renders.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"

class SkinnedMeshRenderer;

// The player-loop slot of the skinning step: after the late updates and the renderer updates,
// before the frame renders.
const int32_t kSkinningPlayerLoopSlot = 89;

void InitializeSkinning();
void CleanupSkinning();
// The player-loop step: skins the visible renderers when rendering runs and the device can draw.
void UpdateSkinnedMeshes();
// Prepares every renderer; GPU records go to the device (the last one runs the device's queue),
// the others map their output buffers, are skinned on jobs and end their writes. Answers how many
// renderers were skinned.
uint32_t SkinSkinnedMeshRenderers(SkinnedMeshRenderer* const* renderers, uint32_t count);

// The cloth's part of the frame. Collecting empties out, then prepares every visible renderer with
// a cloth and appends it. The cloth pass skins those renderers into their CPU vertex arrays on jobs
// and hands each one's vertices to its cloth in order; it appends them to skinned when given and
// answers how many it skinned.
void CollectClothRenderers(dynamic_array<SkinnedMeshRenderer*>& out);
uint32_t SkinClothRenderers(dynamic_array<SkinnedMeshRenderer*>* skinned);
// The same over renderers collected before, without asking the manager: what the cloth's job runs
// while the main thread may add and remove renderers.
uint32_t SkinClothRenderers(SkinnedMeshRenderer* const* renderers, uint32_t count, dynamic_array<SkinnedMeshRenderer*>* skinned);

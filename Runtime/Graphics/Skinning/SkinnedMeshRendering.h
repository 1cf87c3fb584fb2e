#pragma once
// The skinning module: its start-up and clean-up (run by the skinned renderer's class
// registration) and the frame's skinning step, which skins every visible skinned renderer into its
// own vertex buffer before the frame renders.
#include <cstdint>

class SkinnedMeshRenderer;

// The player-loop slot of the skinning step: after the late updates and the renderer updates,
// before the frame renders.
const int32_t kSkinningPlayerLoopSlot = 88;

void InitializeSkinning();
void CleanupSkinning();
// The player-loop step: skins the visible renderers when rendering runs and the device can draw.
void UpdateSkinnedMeshes();
// Prepares every renderer, maps each one's output buffer, skins them on jobs and ends the writes.
// Answers how many renderers were skinned.
uint32_t SkinSkinnedMeshRenderers(SkinnedMeshRenderer* const* renderers, uint32_t count);

#pragma once
// The skinned mesh renderer's script entries, and the skinning library's row of the engine's
// wiring list, which adds their registration to the runtime's start-up.
void RegisterSkinnedMeshRendererBindings();

void InstallSkinningBindingBlocks();
void RemoveSkinningBindingBlocks();

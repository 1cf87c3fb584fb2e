#pragma once
// What makes a procedural material generate, stop or change how it generates: rebuild requests,
// the first rebuild of a copy (textures of its own), freezing, the "$time" animation and the
// rebuild of every material after a global texture reload.
//
// Threads: main thread. Internal paths skip frozen materials silently; only script entry points
// refuse them with an error.
class ProceduralMaterial;

void RequestRebuild(ProceduralMaterial& material);
void PrepareOutputTextures(ProceduralMaterial& material);
// RequestRebuild, then a wait for the material's generation (the main thread's share done meanwhile).
void RebuildTexturesImmediately(ProceduralMaterial& material);
// Waits, releases the source data and the engine handle, and freezes; a frozen material is kept.
void FreezeAndReleaseSourceData(ProceduralMaterial& material);
void UpdateAnimationTime(ProceduralMaterial& material, float time);
// After every other texture was unloaded and reloaded (mip limit, device reload).
void RebuildAllMaterials(bool unload, bool reload);
bool IsLoadTimeGenerated(const ProceduralMaterial& material);
void SetLoadTimeGenerated(ProceduralMaterial& material, bool generated);
// Clears every input's cached bit and queues the clear-cache request.
void ClearProceduralCache(ProceduralMaterial& material);
// The text of the error a script call on a frozen material raises.


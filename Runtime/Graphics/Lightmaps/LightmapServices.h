#pragma once
// Connects the scene-level lightmap settings to textures, renderers and the scene events: the
// texture resolution of the render snapshot, the load hook of the scene load operation and the
// unload and active-scene callbacks. One entry of the engine's wiring list.
void InstallLightmapServices();
void RemoveLightmapServices();

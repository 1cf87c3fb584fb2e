#pragma once
// The light pre-pass path's connection into the forward loop (rendering path 2). The engine's
// wiring list calls these once.
void InstallDeferredLightingWiring();
void RemoveDeferredLightingWiring();

#pragma once

// The camera library's connections between its own parts and into the tables of the layers below
// (the forward loop's lights, skybox and image effects, light probes, light render events,
// projector and intermediate render nodes, the shadow passes' billboard views), and its script binding blocks. The engine's wiring list calls these once.
void InstallCameraRenderingWiring();
void RemoveCameraRenderingWiring();

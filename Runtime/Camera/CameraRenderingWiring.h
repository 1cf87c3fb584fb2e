#pragma once

// The camera library's connections into the tables of the layers below (the lights' halo, flare
// and render-event entries, grab passes and texture blits, projector and intermediate render nodes,
// the graphics settings' pipeline clean-up, ...) and its script binding blocks, with those of its
// sub-folders. The engine's wiring list calls these once.
void InstallCameraRenderingWiring();
void RemoveCameraRenderingWiring();

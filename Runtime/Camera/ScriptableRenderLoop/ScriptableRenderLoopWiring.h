#pragma once
// The scriptable render pipeline's connections into the layers below: the materials' pipeline
// default material, the graphics settings' pipeline clean-up, the device's pass inputs and the
// script calls (the render manager and camera renders call the pipeline hand-off directly). The engine's wiring list calls these once.
void InstallScriptableRenderLoopWiring();
void RemoveScriptableRenderLoopWiring();

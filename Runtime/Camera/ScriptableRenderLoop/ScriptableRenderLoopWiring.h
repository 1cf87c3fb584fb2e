#pragma once
// The scriptable render pipeline's connections into the layers below: the camera rendering's
// pipeline hand-off, the materials' pipeline default material, the graphics settings' pipeline
// clean-up and the script calls. The engine's wiring list calls these once.
void InstallScriptableRenderLoopWiring();
void RemoveScriptableRenderLoopWiring();

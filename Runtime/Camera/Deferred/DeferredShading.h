#pragma once
// The deferred shading path of one camera. The geometry phase draws every opaque object once into
// the G-buffer (surface attributes in up to five colour targets, with depth and stencil); the
// reflections and then the lights are accumulated in screen space into G-buffer 3, and a final
// pass moves the result into the camera's target (an HDR target is G-buffer 3 itself and needs
// none). Objects this path cannot draw go back to the forward loop, which draws them afterwards.
//
// Main thread, against its graphics device.
#include "Runtime/Camera/RenderLoops/ForwardRenderObject.h"
#include "Runtime/Core/Containers/DynamicArray.h"

class ForwardRenderLoop;
struct CullResults;
struct PrePassOutputs;

// The whole path for the loop's camera. `opaque` is sorted in place; `forward` receives the
// objects the forward loop must draw. Without the built-in deferred shader nothing is drawn.
void RenderDeferredShading(ForwardRenderLoop& loop, CullResults& results, dynamic_array<ForwardRenderObject>& opaque,
                           dynamic_array<ForwardRenderObject>& forward, PrePassOutputs& out);

// The material made from the built-in deferred shader setting, or null when the setting gives
// none with both passes.
class Material;
Material* GetDeferredShadingMaterial();

// Forgets the cached built-in materials (engine clean-up, tests).
void ResetDeferredShadingMaterials();

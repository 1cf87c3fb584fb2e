#pragma once
// The Renderer class's animation bindings: material slots (object-reference curves), per-renderer
// material properties (float curves) and the receive-shadows switch. Created when the animation
// module is present, by the renderer's class initialisation, and freed by its clean-up.
#include <cstdint>

class AnimatedRendererAccess;
class Object;

const int32_t kRendererMaterialSlotBindingIndex = 21;
const int32_t kRendererMaterialPropertyBindingIndex = 22;
const int32_t kRendererReceiveShadowsBindingIndex = 26;

namespace RendererAnimationBindings
{
void Initialize();
void Cleanup();
// Whether the bindings were created (the animation module was present).
bool IsRegistered();
}

// The material animation handlers' view of the renderer that target is, valid until the next call
// on the same thread; null when target is not a renderer.
AnimatedRendererAccess* AnimatedRendererOf(Object& target);

// 1 when the renderer receives shadows, else 0.
float GetReceiveShadowsForCurve(Object& renderer);
// Any value away from zero (beyond 0.001 either way) turns receiving on; NaN turns it off.
void SetReceiveShadowsFromCurve(Object& renderer, float value);

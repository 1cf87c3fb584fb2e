#pragma once
// The binding table through which animation curves drive a light's settings by their stored
// names ("m_Color.r", "m_Intensity", "m_Shadows.m_Bias" ...). Every write goes through the light's
// own change path, so data shared with other lights is copied first and derived values follow.
#include <cstdint>

class GenericPropertyBinding;

// The slot of lights in the animation module's table of class bindings.
const int32_t kLightAnimationBindingIndex = 25;

// Builds the table and hands it to the animation module; without the module nothing happens.
void RegisterLightAnimationBindings();
void UnregisterLightAnimationBindings();
// Null while not registered.
GenericPropertyBinding* GetLightAnimationBindings();

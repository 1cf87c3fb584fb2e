#pragma once
// A camera's image effects: each effect reads the picture and writes it into a temporary render
// texture ("ImageEffects Temp") that the next one reads, the last writing into the destination.
// Main thread.
#include <cstdint>
#include "Runtime/Camera/CameraMessages.h"
#include "Runtime/Core/Containers/DynamicArray.h"

class RenderTexture;
struct CameraStackRenderingState;
struct ShaderPassContext;

// A temporary of the current camera target's full size; null when the pool cannot make one.
RenderTexture* GetImageEffectsTemp(bool hdr);
// A temporary like the texture, single-sampled, in the camera target format.
RenderTexture* GetImageEffectsTempLike(const RenderTexture& like, bool hdr);

// Runs the effects from source into destination (null: the back buffer). Without effects the
// source is copied. When a temporary cannot be made the chain ends there, with a warning given
// once, and the picture so far is copied into the destination.
void RenderImageEffects(ShaderPassContext& context, RenderTexture* source, RenderTexture* destination, const dynamic_array<ImageEffectEntry>& effects);
// The opaque effects on the stack's intermediate; answers the stack's target texture.
RenderTexture* RenderOpaqueImageEffects(ShaderPassContext& context, const ImageEffectList* effects, CameraStackRenderingState& stack);
// The other effects from the intermediate into the current camera's target; answers the final
// target for the last camera of the stack, the stack's target texture otherwise.
RenderTexture* RenderFinalImageEffects(ShaderPassContext& context, const ImageEffectList* effects, CameraStackRenderingState& stack);

#pragma once
// What the phases of one deferred shading render share. Filled by the path's driver and the
// classification of its objects; the G-buffer, reflection, lighting and final passes read it.
// Main thread.
#include <cstdint>
#include "Runtime/Camera/Deferred/LightPrePassStencil.h"
#include "Runtime/Camera/Deferred/PrePassContext.h"
#include "Runtime/Camera/Deferred/PrePassRenderLoop.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/Vector4f.h"

class Material;
class RenderTexture;

enum GBufferSlot : int32_t
{
    kGBufferAlbedo = 0,
    kGBufferSpecular = 1,
    kGBufferNormals = 2,
    kGBufferLight = 3,
    kGBufferShadowMask = 4,
    kGBufferCount = 5,
};

// Flag bits per object.
enum DeferredObjectFlags : uint8_t
{
    kDeferredObjectInShadowDistance = 1,
    kDeferredObjectToForward = 2,
};

// Shadow-mask modes: 1 writes the mask into G-buffer 4, 2 (too few render targets) sends every
// object with a baked lightmap to the forward loop.
enum DeferredShadowMaskMode : int32_t
{
    kDeferredShadowMaskNone = 0,
    kDeferredShadowMaskGBuffer = 1,
    kDeferredShadowMaskForward = 2,
};

struct DeferredShadingContext
{
    PrePassContext pass;
    // The driver's opaque list, sorted in place; one flag byte per object.
    ForwardRenderObject* objects = nullptr;
    uint32_t count = 0;
    dynamic_array<uint8_t> flags;
    dynamic_array<int16_t> subShaders;
    // The box around shadow receivers within the shadow distance; `present` tells that one of
    // them went to the forward loop, which reads the shadow maps again.
    PrePassReceivers receivers;
    LayerStencilChannels channels;
    int32_t shadowMaskMode = kDeferredShadowMaskNone;
    // The main light is mixed: lightmapped and probe-lit objects are lit forward.
    bool mainLightMixed = false;
    bool reflections = false;
    Material* shadingMaterial = nullptr;
    Material* reflectionsMaterial = nullptr;
    RenderTexture* gbuffer[kGBufferCount] = {};
    int32_t targetCount = 0;

    DeferredShadingContext() : flags(kMemTempJobAlloc), subShaders(kMemTempJobAlloc) {}
};

// Marks each sorted object: within the shadow distance, handed to `forward`; grows the receiver
// bounds and gives stencil channels to the layers of G-buffer objects that lights exclude.
void ClassifyDeferredObjects(DeferredShadingContext& context, uint32_t layersExcludedByLights, dynamic_array<ForwardRenderObject>& forward);
// Creates, binds and clears the G-buffer and draws the objects into it; false (logged) when the
// pool could not give a G-buffer: nothing is drawn then.
bool RenderGBuffer(DeferredShadingContext& context);
// The G-buffer stencil reference of an object: 128, 64 unless lightmapped or probe-lit, 32
// beyond the shadow distance, and its layer's channel bit.
uint32_t GetGBufferStencilReference(const DeferredShadingContext& context, uint32_t object);

// Every visible light into G-buffer 3, between camera events 6 and 7.
void RenderDeferredLighting(DeferredShadingContext& context, const Vector4f& fade);
// G-buffer 3 into the camera target with pass 1 of the shading material (non-HDR cameras).
void RenderDeferredFinalPass(DeferredShadingContext& context);

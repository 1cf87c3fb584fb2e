#pragma once
// Steps both deferred paths take alike: the per-render context, the frame's fade and ambient
// values, the depth texture, and the drawing of every visible light with the state they share.
// Main thread.
#include <cstdint>
#include "Runtime/Camera/RenderLoops/ForwardRenderObject.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/Vector4f.h"

class Camera;
class ForwardRenderLoop;
class GfxDevice;
class Material;
struct ActiveLight;
struct CullResults;
struct DeviceStencilState;
struct LayerStencilChannels;
struct LightBufferState;
struct PrePassContext;
struct PrePassOutputs;
struct PrePassReceivers;
struct ShaderPassContext;

PrePassContext MakePrePassContext(ForwardRenderLoop& loop, CullResults& results, Camera& camera, ShaderPassContext& passContext);
// The light-map fade vector of the frame (shadow strength 1), also set whole as
// "tovan_LightmapFade", with the shadow fade centre and type.
Vector4f SetupDeferredFadeValues(const ForwardRenderLoop& loop, GfxDevice& device);
// "tovan_Ambient" from the scene's ambient sky colour, linearised in linear colour space.
void SetupDeferredAmbient(GfxDevice& device);
// Test off, masks 255, comparison always, every operation keep.
const DeviceStencilState* CreateDisabledStencilState(GfxDevice& device);
// The main light of the cull, or null.
const ActiveLight* MainLightOf(const PrePassContext& context);
// Whether the light is a directional one that casts shadows: its shadows need the depth of the
// forward objects too.
bool IsDirectionalWithShadows(const ActiveLight* light);
// Widens the shadow receivers' box by a small margin on every side, unless it holds no receiver.
void AddReceiverBoundsMargin(PrePassReceivers& receivers);
// The depth of the forward objects added to the target's depth, then the resolved depth texture.
void MakeDeferredDepthTexture(const PrePassContext& context, const ForwardRenderObject* objects, uint32_t count,
                              const dynamic_array<ForwardRenderObject>& leftovers, const ActiveLight* mainLight, PrePassOutputs& out);
// The lighting state of a phase: the quality level's shadow values, the tier's cascades, the
// disabled stencil state.
void InitLightBufferState(const PrePassContext& context, Material& material, const LayerStencilChannels& channels, const PrePassReceivers& receivers,
                          const Vector4f& fade, LightBufferState& state);
// Every visible light but the main light in order, then the main light.
void DrawVisibleLights(const PrePassContext& context, LightBufferState& state);

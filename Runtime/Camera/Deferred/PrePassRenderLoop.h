#pragma once
// The light pre-pass path of one camera: the opaque objects are drawn three times over one sorted
// list. The base pass writes normals and specular power into "Deferred NormalsSpec" with the
// camera's depth and stencil; the lighting pass accumulates every visible light into
// "Light Buffer" from the normals and depth; the final pass draws each object again into the
// camera target, reading the lights through "_LightBuffer". Objects whose shader has no
// sub-shader for this path go back to the forward loop, which draws them afterwards.
//
// Main thread, against its graphics device.
#include <cstdint>
#include <limits>
#include "Runtime/Camera/RenderLoops/ForwardRenderObject.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Geometry/MinMaxAABB.h"

class ForwardRenderLoop;
class RenderTexture;
struct ActiveLight;
struct CullResults;
struct LayerStencilChannels;
struct PrePassContext;

inline constexpr float kPrePassInfinity = std::numeric_limits<float>::infinity();

struct PrePassOutputs
{
    RenderTexture* depthTexture = nullptr;
    RenderTexture* depthNormalsTexture = nullptr;
    // The depth texture was made by this path.
    bool depthFromDeferred = false;
};

// Shadow receivers met by the base pass and the world box around them (starts empty: minimum
// +infinity, maximum -infinity).
struct PrePassReceivers
{
    bool present = false;
    MinMaxAABB bounds = MinMaxAABB(Vector3f(kPrePassInfinity, kPrePassInfinity, kPrePassInfinity), Vector3f(-kPrePassInfinity, -kPrePassInfinity, -kPrePassInfinity));

    bool IsEmpty() const { return bounds.m_Min.x > bounds.m_Max.x; }
};

// The whole path for the loop's camera. `opaque` is sorted in place; `leftovers` receives the
// objects the forward loop must draw.
void DoPrePassRenderLoop(ForwardRenderLoop& loop, CullResults& results, dynamic_array<ForwardRenderObject>& opaque,
                         dynamic_array<ForwardRenderObject>& leftovers, PrePassOutputs& out);

// The normals buffer, or null when the pool had none: every object then goes to `leftovers`.
RenderTexture* RenderPrePassBasePass(const PrePassContext& context, const ForwardRenderObject* objects, uint32_t count,
                                     const LayerStencilChannels& channels, dynamic_array<ForwardRenderObject>& leftovers, PrePassReceivers& receivers);
// Draws the objects' final passes into the camera target; without a light buffer they read the
// built-in white texture (black in HDR).
void RenderPrePassFinalPass(const PrePassContext& context, const ForwardRenderObject* objects, uint32_t count, RenderTexture* lightBuffer);

// Forgets the cached built-in materials (engine clean-up, tests).
void ResetPrePassMaterials();

#pragma once
// The camera depth and depth-normals textures of the deferred paths, derived from what those paths
// draw anyway instead of extra passes: the camera depth resolved into "Deferred Depth" (or, on
// "OpenGL ES 2", the base pass drawn again into "Deferred BasePassDepth"), the forward leftovers
// added to the depth through their shadow-caster passes, and "Camera DepthNormals" blitted from
// the normals buffer and the depth. Main thread.
#include <cstdint>
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"

class RenderTexture;
struct ForwardRenderObject;
struct PrePassContext;

// Renderers "OpenGL Core", "OpenGL ES 3" and Vulkan only; others leave the outputs untouched.
void ResolveDeferredDepthTexture(const PrePassContext& context, RenderTexture*& depthTexture, bool& madeHere);
// The base pass's objects drawn again into a depth texture, without batching.
RenderTexture* RenderBasePassDepth(const PrePassContext& context, const ForwardRenderObject* objects, uint32_t count);
// Adds the forward objects to the given surfaces' depth; unless `allObjects`, only those that
// receive shadows and whose shader has a shadow-caster pass.
void RenderForwardObjectsDepth(const PrePassContext& context, const ForwardRenderObject* objects, uint32_t count, RenderTexture* owner,
                               RenderSurfaceHandle color, RenderSurfaceHandle depth, bool allObjects);
// The encoded depth and normals, or null (every time, silently) without the built-in shader.
RenderTexture* CombineDepthNormalsTexture(const PrePassContext& context);
// Forgets the depth-normals material (engine clean-up, tests).
void ResetDepthNormalsMaterial();

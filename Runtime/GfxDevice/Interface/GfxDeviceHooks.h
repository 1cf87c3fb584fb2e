#pragma once
// What the device layer asks of areas above it (textures, render textures, shaders, plug-ins,
// the player loop). Those areas install the hooks when they start; a missing hook does nothing.
#include <cstdint>
#include "Runtime/Core/Containers/String.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"

struct CountedRenderResource;
struct SkinningKernelDispatch;
class GfxDevice;

struct GfxDeviceHooks
{
    // Binds a texture under a global shader property (render-pass inputs).
    void (*setGlobalTexture)(int32_t propertyName, TextureID texture, int dimension);
    // Binds the back buffer as render target (render texture "none", mip 0, face -1, slice 0).
    void (*activateBackBuffer)();
    void (*createRenderTextureIdMap)();
    void (*destroyRenderTextureIdMap)();
    // Applies pass `pass` of the built-in clear shader; false when the shader is missing or has not
    // exactly eight passes. channelMask receives the channels the pass reads.
    bool (*applyInternalClearPass)(int pass, uint32_t* channelMask);
    // Calls visit for every loaded native plug-in's render-event function, in load order.
    void (*forEachPluginRenderEvent)(void (*visit)(RenderPluginEventFunc function, void* context), void* context);
    // Whether the address lies in the code of a native plug-in the player loaded: callbacks that
    // scripts hand over are called on the render thread only then.
    bool (*isNativePluginAddress)(const void* address);
    // The player settings' graphics-jobs flag (false without player settings).
    bool (*graphicsJobsEnabled)();
    // The player settings' "disableDepthAndStencilBuffers" (false without player settings).
    bool (*depthAndStencilDisabled)();
    // A device's start (0) and shutdown (1), with its renderer type, for the device-event
    // listeners and native plug-ins.
    void (*dispatchDeviceEvent)(int32_t event, int32_t renderer);
    // The per-user folder under which the devices keep their program and pipeline caches (the
    // player's temporary cache path); while empty no cache file is read or written.
    core::string (*cacheFolder)();
    void (*reloadAllTextures)();
    void (*recreateAllRenderTextures)();
    // Every skinned renderer gives up its device skinning objects and buffers, then all make them
    // anew (after the device lost its resources).
    void (*recreateAllGpuSkinningResources)();
    // Sets the vertex count and binds the buffers of one kernel of the built-in skinning compute
    // shader, then dispatches it on the calling thread's device; false (nothing dispatched) when
    // the shader cannot be had.
    bool (*dispatchSkinningKernel)(const SkinningKernelDispatch& dispatch);
    // Frees the owned array of shared texture data before the record itself is freed.
    void (*destroySharedTextureData)(CountedRenderResource& data);
    // Releases a shader sub-program's GPU program and parameter tables and deletes it.
    void (*destroySubProgram)(ShaderSubProgram* subProgram);
    // Forgets every cached vertex declaration: they belong to the device being destroyed.
    void (*clearVertexDeclarationCaches)();
    // The texture uploads' per-frame step on the device that owns the real device: finished reads,
    // uploads inside the time slice, new reads; stops after the texture stopTexture (0: none).
    void (*asyncResourceUpload)(GfxDevice& device, int timeSliceMs, int bufferSizeMB, TextureID stopTexture);
    // Runs that step until the queued upload of the texture has finished.
    void (*syncAsyncResourceUpload)(GfxDevice& device, TextureID texture);
};

// The installed hooks; assign fields directly at start.
GfxDeviceHooks& GetGfxDeviceHooks();
// Destroys a sub-program through the installed hook; nothing for null or without a hook.
void DestroySubProgramThroughHooks(ShaderSubProgram* subProgram);

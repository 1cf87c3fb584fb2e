#pragma once
// What command-buffer execution asks of areas that sit above it or do not exist yet: the
// camera's blits and the script compute-buffer table. Every hook is optional:
// unset ones make the command that needs them do nothing (a compute-buffer handle nothing can
// resolve counts as stale). Main thread only.
#include <cstdint>
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"

class GfxBuffer;
class RenderTexture;
class Shader;
class SharedMaterialData;
struct ShaderPassContext;

struct CommandBufferHooks
{
    // The plain blit with scale and offset; a null destination is the back buffer.
    void (*blit)(ShaderPassContext& context, RenderTexture* source, RenderTexture* destination, int32_t slice, const float scale[2],
                 const float offset[2]) = nullptr;
    void (*blitWithMaterial)(ShaderPassContext& context, RenderTexture* source, RenderTexture* destination, int32_t slice, SharedMaterialData& material,
                             const char* name, Shader* shader, int32_t pass, int32_t flags) = nullptr;
    // The device compute buffer of a script handle (its id, and its buffer for indirect draws);
    // false for a handle that is stale or forged.
    bool (*resolveComputeBuffer)(uint32_t handle, ComputeBufferID& id, GfxBuffer*& buffer) = nullptr;
};
CommandBufferHooks& GetCommandBufferHooks();

// Whether the address lies inside a native plug-in the player loaded. Plug-ins are never
// unloaded while the player runs, so an address accepted once stays valid.
bool IsAddressInNativePlugin(const void* address);

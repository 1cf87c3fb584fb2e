#pragma once
// What command-buffer execution asks of higher areas: the compute buffers scripts own. Unset, a
// recorded compute buffer nothing can resolve counts as stale. Main thread only.
#include <cstdint>
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"

class GfxBuffer;

struct CommandBufferHooks
{
    // The live compute buffer recorded by its device id (the id, and its buffer for indirect
    // draws); false for an id whose buffer was released, or that no buffer had.
    bool (*resolveComputeBuffer)(uint32_t handle, ComputeBufferID& id, GfxBuffer*& buffer) = nullptr;
};
CommandBufferHooks& GetCommandBufferHooks();


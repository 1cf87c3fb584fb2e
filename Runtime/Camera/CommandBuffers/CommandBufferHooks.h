#pragma once
// What command-buffer execution asks of areas that do not exist yet: the script compute-buffer
// table. Unset, a compute-buffer handle nothing can resolve counts as stale. Main thread only.
#include <cstdint>
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"

class GfxBuffer;

struct CommandBufferHooks
{
    // The device compute buffer of a script handle (its id, and its buffer for indirect draws);
    // false for a handle that is stale or forged.
    bool (*resolveComputeBuffer)(uint64_t handle, ComputeBufferID& id, GfxBuffer*& buffer) = nullptr;
};
CommandBufferHooks& GetCommandBufferHooks();


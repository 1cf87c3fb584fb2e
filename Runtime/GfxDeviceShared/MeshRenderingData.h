#pragma once
// The record a mesh render node carries: counted references that keep the drawn mesh's data, GPU
// buffers and optional extra device buffers alive while the node exists. The renderers fill it
// (taking the references) and give the references back with Release from their render-node
// clean-up, on whichever thread that runs.
//
// Every counted object begins with CountedRenderResource: its memory label and a reference count
// changed atomically. The object is destroyed exactly once, by the caller whose decrement brings
// the count to 0.
#include <atomic>
#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"

class GfxBuffer;

struct CountedRenderResource
{
    MemLabelIdentifier label;
    std::atomic<int32_t> refCount;
};

// A counted holder of one device buffer (null when it holds none).
struct CountedGfxBufferHolder : CountedRenderResource
{
    GfxBuffer* buffer;
};

// The type-specific clean-up of the counted objects, installed by the mesh and device layers. Each
// runs before the object's memory is freed under its label; a null hook means nothing to clean up.
struct MeshRenderingReleaseHooks
{
    // Frees the shared mesh data's owned arrays and destroys its vertex data.
    void (*destroySharedMeshData)(CountedRenderResource& data);
    // The GPU buffer set's clean-up step.
    void (*destroyMeshBuffers)(CountedRenderResource& buffers);
    // The calling thread's graphics device deletes the buffer.
    void (*deleteDeviceBuffer)(GfxBuffer& buffer);
};

MeshRenderingReleaseHooks& GetMeshRenderingReleaseHooks();

// Drops `count` references in one step (null is ignored); the caller whose drop brings the count
// to 0 runs destroy (when given) and frees the object under its label, as the last of `count`
// single drops would.
void ReleaseCountedRenderResource(CountedRenderResource* resource, void (*destroy)(CountedRenderResource&), int32_t count = 1);
// Drops `count` references on the holder (null is ignored); the last one deletes its device buffer.
void ReleaseGfxBufferHolder(CountedGfxBufferHolder* holder, int32_t count = 1);

// References taken one after another, most often on the same object (the nodes of renderers that
// share a mesh): a run of takes on one object is added to its count in one step, when another
// object is taken and at Flush. Until the flush the object's owner must hold a reference of its
// own, and nothing may decide anything from the count.
struct CountedReferenceRun
{
    CountedRenderResource* resource = nullptr;
    int32_t count = 0;

    // Counts one reference on `taken` (null is ignored) and returns it.
    CountedRenderResource* Take(CountedRenderResource* taken)
    {
        if (taken != resource)
        {
            Flush();
            resource = taken;
        }
        count += taken != nullptr ? 1 : 0;
        return taken;
    }
    // Adds the counted references to the object's count.
    void Flush()
    {
        if (count != 0)
            resource->refCount.fetch_add(count, std::memory_order_relaxed);
        count = 0;
    }
};

struct MeshRenderingData
{
    CountedRenderResource* sharedMeshData;
    CountedRenderResource* additionalSharedMeshData; // mesh supplying additional vertex streams, or null
    CountedRenderResource* gpuBuffers;
    CountedRenderResource* additionalGpuBuffers; // or null
    int32_t value; // kept for the node's users
    CountedGfxBufferHolder* firstExtraBuffer; // or null
    CountedGfxBufferHolder* secondExtraBuffer; // or null

    // Gives every held reference back, `count` times over (the records of `count` nodes holding
    // the same references): shared data, then GPU buffers, then the extra buffers. The pointers
    // are left as they were; the record must not be released twice.
    void Release(int32_t count = 1);
    // True when both hold the same objects (whatever their values).
    bool HoldsSameReferences(const MeshRenderingData& other) const
    {
        return sharedMeshData == other.sharedMeshData && additionalSharedMeshData == other.additionalSharedMeshData && gpuBuffers == other.gpuBuffers &&
               additionalGpuBuffers == other.additionalGpuBuffers && firstExtraBuffer == other.firstExtraBuffer && secondExtraBuffer == other.secondExtraBuffer;
    }
};

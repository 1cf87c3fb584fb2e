#pragma once
// The records compute work passes through the device interface: a kernel's program source, what
// reflecting its program finds (uniforms, constant buffers, storage buffers, textures, images,
// thread-group size), the resources bound for one dispatch and a kernel's constant buffers.
#include <cstddef>
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"

// The kernel's stored program: OpenGL devices read the GLSL text, the Vulkan device the bytes
// (its SPIR-V module).
struct ComputeProgramCode
{
    const char* source = nullptr;  // GLSL text, zero-terminated
    const uint8_t* bytes = nullptr;
    size_t size = 0;
};

// Uniform value types.
enum ComputeUniformType : int32_t
{
    kComputeUniformFloat = 0,
    kComputeUniformInt = 1,
    kComputeUniformUInt = 2,
};

struct ComputeUniformDesc
{
    int32_t nameId = -1;
    int32_t type = kComputeUniformFloat;
    int32_t location = -1;
    int32_t arraySize = 1;
    int32_t columns = 1;
    int32_t rows = 1;
};

// An append/counter binding; -1 in either field means none.
struct ComputeCounterBinding
{
    int32_t binding = -1;
    int32_t offset = -1;
};

struct ComputeNamedBinding
{
    int32_t nameId = -1;
    int32_t binding = -1;
};

struct ComputeConstantBufferDesc
{
    int32_t nameId = -1;
    int32_t byteSize = 0;
};

// What a kernel's program exposes. ResolveComputeProgramResources fills it (create mode) or
// re-binds its entries by name (update mode).
struct ComputeKernelResources
{
    dynamic_array<ComputeUniformDesc> uniforms;
    dynamic_array<ComputeConstantBufferDesc> constantBuffers;
    dynamic_array<ComputeNamedBinding> buffers;
    dynamic_array<ComputeCounterBinding> counters;  // one per entry of buffers
    dynamic_array<ComputeNamedBinding> textures;
    dynamic_array<ComputeNamedBinding> images;
    int32_t threadGroupSize[3] = {0, 0, 0};
};

// Storage-buffer bindings: a plain index binds the buffer for shader storage; bit 31 binds its
// texture-buffer view as a sampled texture, bit 30 as an image; this value binds no buffer.
const int32_t kComputeNoBufferBinding = 0x7FFFFFFF;

struct ComputeTextureResource
{
    TextureID texture = 0;
    int32_t dimension = 2;   // 2 2D, 3 3D, 4 cube, 5 2D array, 6 cube array
    int32_t unit = 0;
    int32_t samplerKey = -1;
};

struct ComputeBufferResource
{
    ComputeBufferID buffer = 0;
    int32_t binding = kComputeNoBufferBinding;
    ComputeCounterBinding counter;
};

// A random-write resource: a negative binding names a texture (the unit without the top bit),
// any other a compute buffer.
struct ComputeImageResource
{
    int32_t id = 0;
    int32_t binding = 0;
    ComputeCounterBinding counter;
};

// The resources one dispatch reads and writes.
struct ComputeResourceBindings
{
    dynamic_array<ComputeTextureResource> textures;
    dynamic_array<ComputeBufferResource> buffers;
    dynamic_array<ComputeImageResource> images;
};

const int kMaxComputeConstantBuffers = 16;

// A kernel's constant buffers: ids from CreateComputeConstantBuffers, and for an update the
// bytes (each buffer's at its offset), the dirty buffers and the uniform-buffer bindings.
struct ComputeConstantBufferSet
{
    int32_t count = 0;
    ComputeBufferID ids[kMaxComputeConstantBuffers] = {};
    uint32_t sizes[kMaxComputeConstantBuffers] = {};
    uint32_t offsets[kMaxComputeConstantBuffers] = {};
    int32_t bindings[kMaxComputeConstantBuffers] = {};
    uint32_t dirtyMask = 0;
    const uint8_t* data = nullptr;
};

#pragma once
// The data of a compute-shader asset: for each graphics API and level it was compiled for, one
// variant holding the kernels (program code, resource bindings, thread-group size) and the
// constant buffers the kernels share. These records are both the in-memory and, field for field,
// the stored form. Names are property-name ids in memory and text when stored.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Shaders/FastPropertyName.h"

// A variant holds at most this many constant buffers and a kernel at most this many entries in
// each resource list: the runtime state has room for that many and no more.
const int kMaxComputeShaderSlots = 16;
// The largest constant buffer (4096 four-component vectors), the most any device binds.
const int32_t kMaxComputeConstantBufferBytes = 65536;

struct ComputeBufferCounter
{
    int32_t bindpoint = -1;
    int32_t offset = -1;
    DECLARE_SERIALIZE_NO_PPTR(ComputeBufferCounter)
};

// One named binding of a kernel: a constant buffer, a texture or a buffer.
struct ComputeShaderResource
{
    FastPropertyName name;
    FastPropertyName generatedName;
    int32_t bindPoint = 0;
    ComputeBufferCounter counter;
    DECLARE_SERIALIZE_NO_PPTR(ComputeShaderResource)
};

struct ComputeShaderBuiltinSampler
{
    uint32_t sampler = 0;   // packed sampler state; its low 16 bits are used
    int32_t bindPoint = 0;  // 0..65535: it shares one word with the sampler at run time
    DECLARE_SERIALIZE_NO_PPTR(ComputeShaderBuiltinSampler)
};

struct ComputeShaderKernel
{
    FastPropertyName name;
    dynamic_array<ComputeShaderResource> cbs;
    dynamic_array<ComputeShaderResource> textures;
    dynamic_array<ComputeShaderBuiltinSampler> builtinSamplers;
    dynamic_array<ComputeShaderResource> inBuffers;
    dynamic_array<ComputeShaderResource> outBuffers;
    dynamic_array<uint8_t> code = dynamic_array<uint8_t>(kMemDynamicArray);   // for OpenGL, the program's source text
    uint32_t threadGroupSize[3] = {0, 0, 0};
    DECLARE_SERIALIZE_NO_PPTR(ComputeShaderKernel)
};

struct ComputeShaderParam
{
    FastPropertyName name;
    int32_t type = 0;        // the compiler's type code, stored unchanged
    int32_t offset = 0;      // bytes from the start of the constant buffer
    int32_t arraySize = 0;   // 0 or less: not an array
    int32_t rowCount = 0;    // above 1: a matrix
    int32_t colCount = 0;
    DECLARE_SERIALIZE_NO_PPTR(ComputeShaderParam)
};

struct ComputeShaderCB
{
    FastPropertyName name;
    int32_t byteSize = 0;
    dynamic_array<ComputeShaderParam> params;
    DECLARE_SERIALIZE_NO_PPTR(ComputeShaderCB)
};

struct ComputeShaderVariant
{
    int32_t targetRenderer = 0;
    int32_t targetLevel = 0;   // OpenGL renderers: 1..4 ES levels, 5..12 core levels
    dynamic_array<ComputeShaderKernel> kernels;
    dynamic_array<ComputeShaderCB> constantBuffers;
    bool resourcesResolved = false;   // false: the OpenGL device rebuilds the resource lists
    DECLARE_SERIALIZE_NO_PPTR(ComputeShaderVariant)
};

// The bytes a value of the param may occupy: array elements and matrix columns take 16 bytes
// each, a single scalar or vector 4 bytes per component. 64-bit: stored counts are not trusted.
int64_t ComputeParamRoom(const ComputeShaderParam& param);

// Why a variant cannot be used, or null when it can: negative sizes, constant buffers above
// kMaxComputeConstantBufferBytes, more than kMaxComputeShaderSlots constant buffers or list
// entries, params reaching past their buffer's byteSize, bind points of 65536 or more (in a
// variant for the Vulkan renderer, binding words past set 3).
const char* FindComputeVariantFault(const ComputeShaderVariant& variant);

#pragma once
// The fixed records of the client's compute, read-back and grab commands: writer (ClientCompute.cpp)
// and reader (WorkerComputeCommands.cpp) share these layouts. Addresses point at the caller's
// arguments, which stay alive because the caller waits for the worker.
#include <cstdint>

class ImageReference;
struct ComputeProgramCode;
struct ComputeProgramHandle;
struct ComputeKernelResources;
struct ComputeConstantBufferSet;

struct ClientRenderSurface;

struct GrabRecord
{
    ClientRenderSurface* color;
    ClientRenderSurface* depth;
    int32_t x, y, width, height;
};

struct ComputeBufferReadRecord
{
    int32_t buffer;
    uint32_t reserved;
    void* destination;
    uint64_t size;
    uint64_t offset;
};

struct ImageReadbackRecord
{
    ImageReference* image;
    uint8_t* result;   // the client's one-byte answer
    int32_t x, y, width, height, destinationX, destinationY;
};

struct ComputeProgramCreateRecord
{
    const ComputeProgramCode* code;
    ComputeProgramHandle* program;   // the client's answer
};

struct ComputeResolveRecord
{
    void* program;
    ComputeKernelResources* kernel;
    uint32_t update;
    uint32_t reserved;
};

struct ConstantBufferSetRecord
{
    ComputeConstantBufferSet* buffers;
    const uint32_t* sizes;   // creation only
    int32_t count;           // creation only
    int32_t reserved;
};

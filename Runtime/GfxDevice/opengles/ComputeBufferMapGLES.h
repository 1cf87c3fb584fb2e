#pragma once
// The GL device's compute lookups by id: compute-buffer records and compute constant buffers.
#include <cstdint>
#include <map>

struct ComputeBufferRecordGLES;
class DataBufferGLES;

struct ComputeBufferMapGLES
{
    std::map<int32_t, ComputeBufferRecordGLES*> records;
    std::map<int32_t, DataBufferGLES*> constantBuffers;
};

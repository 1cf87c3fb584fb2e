#pragma once
// The base of a device's GPU program: what the device interface needs to hold and delete one.
// Program kinds, parameters and creation belong to the shader program code built on it.
#include <cstdint>

class GpuProgram
{
public:
    GpuProgram() = default;
    virtual ~GpuProgram() = default;
    GpuProgram(const GpuProgram&) = delete;
    GpuProgram& operator=(const GpuProgram&) = delete;
};

#pragma once
// What a compute module declares, read from its SPIR-V: every descriptor it binds (set, binding,
// Vulkan descriptor type, the name scripts know it by), the members of its uniform blocks with
// their offsets, and its local size. The compute program builds its layouts from this when it
// is made, and the shader packer names the kernel's bindings with it.
//
// Modules come from shader data: word counts, ids and member numbers are checked, and a module
// that does not parse (or uses descriptor arrays, which the programs do not bind) answers false.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

// Scalar kinds of a block member.
enum SpirvScalarKind : uint32_t
{
    kSpirvFloat = 0,
    kSpirvInt = 1,
    kSpirvBool = 2,
    kSpirvUInt = 3,
};

struct SpirvBlockMember
{
    core::string name;
    uint32_t offset = 0;
    uint32_t kind = kSpirvFloat;
    uint32_t rows = 1;        // above 1: a matrix of that many rows
    uint32_t columns = 1;     // a vector's components, a matrix's columns
    uint32_t arraySize = 0;   // 0: not an array
};

struct SpirvDescriptor
{
    // A block's type name for uniform and storage blocks ("buffer buf { ... }" is "buf"), the
    // variable's own name otherwise.
    core::string name;
    uint32_t set = 0;
    uint32_t binding = 0;
    uint32_t type = 0;   // VkDescriptorType; uniform blocks as VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER
    // Uniform blocks: the bytes they span, rounded up to 16, and their members.
    uint32_t blockSize = 0;
    dynamic_array<SpirvBlockMember> members = dynamic_array<SpirvBlockMember>(kMemTempAlloc);
};

struct SpirvComputeReflection
{
    dynamic_array<SpirvDescriptor> descriptors = dynamic_array<SpirvDescriptor>(kMemTempAlloc);
    uint32_t localSize[3] = {0, 0, 0};
};

[[nodiscard]] bool ReflectSpirvModule(const uint32_t* words, size_t wordCount, SpirvComputeReflection& out);

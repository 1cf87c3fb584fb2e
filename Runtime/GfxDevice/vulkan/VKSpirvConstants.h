#pragma once
// The SPIR-V words the device's module readers look at: the header, the opcodes, decorations and
// storage classes they act on (values of the SPIR-V format).
#include <cstdint>

namespace spirv
{
const uint32_t kMagic = 0x07230203u;
const uint32_t kHeaderWords = 5;

enum : uint32_t
{
    kOpName = 5,
    kOpMemberName = 6,
    kOpExecutionMode = 16,
    kOpTypeBool = 20,
    kOpTypeInt = 21,
    kOpTypeFloat = 22,
    kOpTypeVector = 23,
    kOpTypeMatrix = 24,
    kOpTypeImage = 25,
    kOpTypeSampler = 26,
    kOpTypeSampledImage = 27,
    kOpTypeArray = 28,
    kOpTypeRuntimeArray = 29,
    kOpTypeStruct = 30,
    kOpTypePointer = 32,
    kOpConstant = 43,
    kOpFunction = 54,
    kOpVariable = 59,
    kOpAccessChain = 65,
    kOpDecorate = 71,
    kOpMemberDecorate = 72,
};

enum : uint32_t
{
    kDecorationBlock = 2,
    kDecorationBufferBlock = 3,
    kDecorationArrayStride = 6,
    kDecorationMatrixStride = 7,
    kDecorationBinding = 33,
    kDecorationDescriptorSet = 34,
    kDecorationOffset = 35,
};

enum : uint32_t
{
    kStorageUniformConstant = 0,
    kStorageUniform = 2,
    kStoragePushConstant = 9,
    kStorageStorageBuffer = 12,
};

const uint32_t kExecutionModeLocalSize = 17;
const uint32_t kDimBuffer = 5;
}

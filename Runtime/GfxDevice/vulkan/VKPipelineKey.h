#pragma once
// The raw-byte record that selects a graphics pipeline of a program: everything that changes the
// pipeline and nothing that Vulkan can change without one (viewport, scissor and stencil
// reference are dynamic state). Hashed (XXH32) and compared as a whole, so every byte no field
// covers stays zero for the key's life: the render state zeroes the record once and its setters
// write fields only.
#include <cstddef>
#include <cstdint>
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/vulkan/VKRenderPassDescription.h"

class GpuProgramVK;
struct VKBlendState;
struct VKDepthState;
struct VKRasterState;
struct VKStencilState;

const uint32_t kVKVertexStreamCount = 8;

// The device's vertex declaration of a draw: one object per distinct layout, so keys compare it
// by address. Bit c of the mask: channel c is supplied.
struct VKVertexDeclaration
{
    VertexChannelLayout layout;
    uint32_t channelMask;
};

// Topology codes of the key, as the device interface gives them.
enum VKTopology : uint8_t
{
    kVKTopologyTriangles = 0,
    kVKTopologyTriangleStrip = 1,
    kVKTopologyQuads = 2,
    kVKTopologyLines = 3,
    kVKTopologyLineStrip = 4,
    kVKTopologyPoints = 5,
};

// Mode bits: 0-3 the subpass index, 4 inverted culling, 5 winding flip, 6 per-draw winding flip,
// 7 wireframe.
const uint8_t kVKModeSubpassMask = 0x0F;
const uint8_t kVKModeInvertCulling = 1 << 4;
const uint8_t kVKModeWindingFlip = 1 << 5;
const uint8_t kVKModeDrawWindingFlip = 1 << 6;
const uint8_t kVKModeWireframe = 1 << 7;
// The forced cull mode that leaves the raster state's mode in force.
const uint8_t kVKNoForcedCull = 255;

struct VKPipelineKey
{
    const GpuProgramVK* program;
    uint16_t strides[kVKVertexStreamCount];   // 0 for streams not used
    const VKVertexDeclaration* vertexDeclaration;   // null for draws without vertex buffers
    const VKBlendState* blend;
    const VKRasterState* raster;
    const VKDepthState* depth;
    const VKStencilState* stencil;
    RenderPassDescription renderPass;   // the compatible description of the current pass
    uint8_t zero0[2];
    float depthBiasOffset;
    float slopeDepthBiasOffset;
    uint32_t zero1;
    uint64_t specializationMask;   // bit k: the result of the program's k-th expression
    uint8_t forcedCullMode;   // kVKNoForcedCull, or 0 none, 1 front, 2 back
    uint8_t topology;
    uint8_t modeBits;
    uint8_t renderPassBits;   // bits 0-2 belong to the render state
    uint32_t zero2;
};
static_assert(offsetof(VKPipelineKey, renderPass) == 64 && offsetof(VKPipelineKey, depthBiasOffset) == 500 &&
                  offsetof(VKPipelineKey, specializationMask) == 512 && offsetof(VKPipelineKey, forcedCullMode) == 520,
    "the key's fields sit at fixed offsets");
static_assert(sizeof(VKPipelineKey) == 528, "the key is hashed and compared as 528 raw bytes");

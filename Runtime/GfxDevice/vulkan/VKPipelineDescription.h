#pragma once
// A pipeline key turned into a complete VkGraphicsPipelineCreateInfo. The engine renders with
// reversed depth: depth comparisons are mirrored (stencil ones are not) and depth-bias factors
// negated. Viewport, scissor and stencil reference are dynamic states of every pipeline.
//
// Vertex input: one per-vertex binding for stream 0 and each following stream while its stride
// is non-zero; one attribute per channel the program reads, at the program's location for it;
// channels the declaration lacks read default values from one extra binding of stride 0 and
// per-instance rate, whose buffer (kVKDefaultVertexValues) the draw binds.
#include <cstdint>
#include "Runtime/GfxDevice/vulkan/VKHeaders.h"
#include "Runtime/GfxDevice/vulkan/VKPipelineKey.h"
#include "Runtime/GfxDevice/vulkan/GpuProgramsVK.h"

class VKRenderPassCache;

const uint32_t kVKMaxPipelineBindings = 9;
const uint32_t kVKMaxPipelineAttributes = 9;
const uint32_t kVKMaxBlendAttachments = 9;

// The default values missing channels read: white colour, normal (0, 0, 1), tangent (1, 0, 0, 1)
// and zeros for every other channel, as four floats each.
const uint32_t kVKDefaultVertexValuesSize = 64;
extern const float kVKDefaultVertexValues[16];
uint32_t DefaultVertexValueOffset(uint32_t channel);

// Every structure the create info points to, in one block.
struct VKPipelineBuildRecord
{
    VkPipelineShaderStageCreateInfo stages[5];
    // The stages' specialization tables over this pipeline's own constant values, so that
    // creations of one program's pipelines with other masks never share the values.
    VkSpecializationInfo specializations[5];
    uint32_t specializationValues[kVKMaxSpecializationConstants];
    VkVertexInputBindingDescription bindings[kVKMaxPipelineBindings];
    VkVertexInputAttributeDescription attributes[kVKMaxPipelineAttributes];
    VkPipelineVertexInputStateCreateInfo vertexInput;
    VkPipelineInputAssemblyStateCreateInfo inputAssembly;
    VkPipelineTessellationStateCreateInfo tessellation;
    VkPipelineViewportStateCreateInfo viewport;
    VkPipelineRasterizationStateCreateInfo rasterization;
    VkPipelineMultisampleStateCreateInfo multisample;
    VkPipelineDepthStencilStateCreateInfo depthStencil;
    VkPipelineColorBlendAttachmentState blendAttachments[kVKMaxBlendAttachments];
    VkPipelineColorBlendStateCreateInfo colorBlend;
    VkDynamicState dynamicStates[3];
    VkPipelineDynamicStateCreateInfo dynamic;
    VkGraphicsPipelineCreateInfo info;
};

// Fills the zeroed record from the key (the key's program must be set) and answers its create
// info. The specialization constants are the bits of the key's mask, in the record; the program
// is only read.
const VkGraphicsPipelineCreateInfo& FillGraphicsPipelineCreateInfo(VKPipelineBuildRecord& record, const VKPipelineKey& key, VKRenderPassCache& passes);

VkCompareOp DepthCompareToVk(uint8_t compare);
VkCompareOp StencilCompareToVk(uint8_t compare);
VkPrimitiveTopology TopologyToVk(uint8_t topology, bool tessellation);
VkBlendFactor BlendFactorToVk(uint8_t factor);
VkStencilOp StencilOpToVk(uint8_t operation);
// Engine mask bits 1 alpha, 2 blue, 4 green, 8 red.
VkColorComponentFlags ColorWriteMaskToVk(uint8_t mask);

/*
 * Translates a pipeline key, which combines a program, render states, a vertex layout and a render
 * pass, into the VkGraphicsPipelineCreateInfo that Vulkan expects. FillGraphicsPipelineCreateInfo
 * drives the work: it sets up the shader stages and the small fixed structures itself and calls
 * one Fill helper each for vertex input, rasterization, depth-stencil and blending. The helpers
 * write into the caller's VKPipelineBuildRecord, and the create info points back into that record,
 * so it must stay in place until the pipeline is made. Fields that are not written keep their
 * earlier value, so the record has to arrive zeroed. State codes go through lookup tables with a
 * fallback for codes out of range.
 */
#include "Runtime/GfxDevice/vulkan/VKPipelineDescription.h"

#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/vulkan/GpuProgramsVK.h"
#include "Runtime/GfxDevice/vulkan/VKFormats.h"
#include "Runtime/GfxDevice/vulkan/VKRenderStateCache.h"
#include "Runtime/Shaders/GraphicsCaps.h"

// Four groups of four floats, 16 bytes each, for vertex channels the mesh does not supply.
// DefaultVertexValueOffset returns byte offsets into this layout, so the two must change together.
const float kVKDefaultVertexValues[16] = {1, 1, 1, 1, 0, 0, 1, 0, 1, 0, 0, 1, 0, 0, 0, 0};

// Gives the byte offset of a channel's default: channel 1 gives 16, float index 4, hence (0, 0, 1,
// 0).
uint32_t DefaultVertexValueOffset(uint32_t channel)
{
    switch (channel)
    {
        case 2: return 0;    // colour
        case 1: return 16;   // normal
        case 7: return 32;   // tangent
        // Every other channel reads the last group, all zeros.
        default: return 48;
    }
}

namespace
{
// Colour operations 5 to 20 are logic operations and index kLogicOps after subtracting 5, so the
// range must match the table's 16 entries. Code 7, for example, selects entry 2, VK_LOGIC_OP_COPY.
const uint8_t kBlendOpLogicFirst = 5;
const uint8_t kBlendOpLogicLast = 20;
const uint32_t kNoVertexStrideLimit = 0xFFFFFFFFu;

const VkLogicOp kLogicOps[] = {VK_LOGIC_OP_CLEAR, VK_LOGIC_OP_SET, VK_LOGIC_OP_COPY, VK_LOGIC_OP_COPY_INVERTED, VK_LOGIC_OP_NO_OP,
    VK_LOGIC_OP_INVERT, VK_LOGIC_OP_AND, VK_LOGIC_OP_NAND, VK_LOGIC_OP_OR, VK_LOGIC_OP_NOR, VK_LOGIC_OP_XOR, VK_LOGIC_OP_EQUIVALENT,
    VK_LOGIC_OP_AND_REVERSE, VK_LOGIC_OP_AND_INVERTED, VK_LOGIC_OP_OR_REVERSE, VK_LOGIC_OP_OR_INVERTED};

// Covers the arithmetic codes 0 to 4. A logic code that gets here, because the device lacks logic
// operations, becomes a plain add.
VkBlendOp BlendOpToVk(uint8_t operation)
{
    static const VkBlendOp kOps[] = {VK_BLEND_OP_ADD, VK_BLEND_OP_SUBTRACT, VK_BLEND_OP_REVERSE_SUBTRACT, VK_BLEND_OP_MIN, VK_BLEND_OP_MAX};
    return operation < 5 ? kOps[operation] : VK_BLEND_OP_ADD;
}

const GraphicsCaps* Caps()
{
    return GetGraphicsCapsIfCreated();
}

// Without created caps or limits it returns the largest 32-bit value, so no stride is ever
// reported as too large.
uint32_t MaxVertexInputBindingStride()
{
    const GraphicsCaps* caps = Caps();
    const VkPhysicalDeviceLimits* limits = caps != nullptr ? static_cast<const VkPhysicalDeviceLimits*>(caps->vk.vkLimits) : nullptr;
    return limits != nullptr ? limits->maxVertexInputBindingStride : kNoVertexStrideLimit;
}

void FillVertexInputState(VKPipelineBuildRecord& record, const VKPipelineKey& key, const GpuProgramVK& program)
{
    VkPipelineVertexInputStateCreateInfo& input = record.vertexInput;
    input.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
    input.pVertexBindingDescriptions = record.bindings;
    input.pVertexAttributeDescriptions = record.attributes;
    const VKVertexDeclaration* declaration = key.vertexDeclaration;
    // A draw without a declaration gets no bindings or attributes; the two pointers are set but
    // the counts stay at the record's zero.
    if (declaration == nullptr)
        return;
    const uint32_t limit = MaxVertexInputBindingStride();
    uint32_t bindingCount = 0;
    // Stream 0 is bound even with stride 0; the first later stream with stride 0 ends the list.
    // Bindings therefore have no gaps, and a stream's number equals its binding number. Strides of
    // 32, 0 and 16 bind stream 0 alone.
    for (uint32_t stream = 0; stream < kVKVertexStreamCount && (stream == 0 || key.strides[stream] != 0); ++stream)
    {
        const uint32_t stride = key.strides[stream];
        if (stride > limit)
            PrintConsole("Error: Vertex input binding stride (%d) is above the device limit (%d)\n", int(stride), int(limit));
        record.bindings[bindingCount++] = VkVertexInputBindingDescription{stream, stride, VK_VERTEX_INPUT_RATE_VERTEX};
    }
    // The first binding number after the real streams: with two streams bound, the defaults use
    // binding 2. Whoever records the draw has to bind the default values at that same number.
    const uint32_t defaultBinding = bindingCount;
    bool usesDefaults = false;
    uint32_t attributeCount = 0;
    for (uint32_t channel = 0; channel < uint32_t(kShaderChannelCount) && attributeCount < kVKMaxPipelineAttributes; ++channel)
    {
        // Only channels the program reads take an attribute slot; what else the mesh holds is left
        // out.
        if ((program.GetVertexChannelMask() & (1u << channel)) == 0)
            continue;
        VkVertexInputAttributeDescription& attribute = record.attributes[attributeCount++];
        attribute.location = uint32_t(program.channelTexcoordBindings[channel]);
        const ChannelInfo& info = declaration->layout.channels[channel];
        // The channel must be in the mesh and its stream must have been bound above. A channel in
        // a stream that the loop did not reach takes the default, since an attribute may not name
        // a missing binding.
        if ((declaration->channelMask & (1u << channel)) != 0 && info.stream < bindingCount)
        {
            attribute.binding = info.stream;
            attribute.format = VertexFormatToVkFormat(info.format, info.dimension);
            attribute.offset = info.offset;
        }
        else
        {
            attribute.binding = defaultBinding;
            attribute.format = VK_FORMAT_R32G32B32A32_SFLOAT;
            attribute.offset = DefaultVertexValueOffset(channel);
            usesDefaults = true;
        }
    }
    // A stride of 0 makes every vertex and instance read the same 16 bytes, so one small buffer
    // serves draws of any length. The binding is added only when some attribute uses it.
    if (usesDefaults)
        record.bindings[bindingCount++] = VkVertexInputBindingDescription{defaultBinding, 0, VK_VERTEX_INPUT_RATE_INSTANCE};
    input.vertexBindingDescriptionCount = bindingCount;
    input.vertexAttributeDescriptionCount = attributeCount;
}

void FillRasterizationState(VKPipelineBuildRecord& record, const VKPipelineKey& key)
{
    VkPipelineRasterizationStateCreateInfo& raster = record.rasterization;
    raster.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
    raster.lineWidth = 1.0f;
    raster.polygonMode = (key.modeBits & kVKModeWireframe) != 0 ? VK_POLYGON_MODE_LINE : VK_POLYGON_MODE_FILL;
    // Each source of mirroring reverses the winding once, so only the parity matters: one or three
    // flips give counter-clockwise front faces, while none or two keep clockwise.
    const uint32_t flips = ((key.modeBits & kVKModeInvertCulling) != 0) + ((key.modeBits & kVKModeWindingFlip) != 0) +
                           ((key.modeBits & kVKModeDrawWindingFlip) != 0);
    raster.frontFace = flips % 2 == 0 ? VK_FRONT_FACE_CLOCKWISE : VK_FRONT_FACE_COUNTER_CLOCKWISE;
    // A forced cull mode overrides the raster state; with neither, the mode is 0 and nothing is
    // culled.
    int32_t cull = key.forcedCullMode != kVKNoForcedCull ? key.forcedCullMode : (key.raster != nullptr ? key.raster->desc.cullMode : 0);
    raster.cullMode = cull == 1 ? VK_CULL_MODE_FRONT_BIT : cull == 2 ? VK_CULL_MODE_BACK_BIT : VK_CULL_MODE_NONE;
    const float bias = key.raster != nullptr ? float(key.raster->desc.depthBias) : 0.0f;
    const float slope = key.raster != nullptr ? key.raster->desc.slopeScaledDepthBias : 0.0f;
    // Turning clipping off in the state means clamping in Vulkan. Without a raster state, clamping
    // stays off.
    raster.depthClampEnable = key.raster != nullptr && key.raster->desc.depthClip == 0 ? VK_TRUE : VK_FALSE;
    raster.depthBiasEnable = VK_TRUE;
    // Both factors are negated to match the reversed comparisons of DepthCompareToVk. A state bias
    // of 1 with a key offset of 2 gives -3. Bias is enabled for all pipelines, and zero factors
    // then have no effect.
    raster.depthBiasConstantFactor = -(bias + key.depthBiasOffset);
    raster.depthBiasSlopeFactor = -(slope + key.slopeDepthBiasOffset);
}

void FillDepthStencilState(VKPipelineBuildRecord& record, const VKPipelineKey& key)
{
    VkPipelineDepthStencilStateCreateInfo& state = record.depthStencil;
    state.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;
    state.maxDepthBounds = 1.0f;
    // Without a depth state the test stays off, and with it depth writes.
    if (key.depth != nullptr)
    {
        state.depthTestEnable = VK_TRUE;
        state.depthWriteEnable = key.depth->desc.write != 0 ? VK_TRUE : VK_FALSE;
        state.depthCompareOp = DepthCompareToVk(key.depth->desc.compareFunction);
    }
    else
        state.depthCompareOp = VK_COMPARE_OP_ALWAYS;
    // Builds one face's operations. A null description gives a face that always passes and keeps
    // the stored value. The reference value is absent because it is dynamic state.
    auto face = [](const GfxStencilFaceDesc* desc, uint8_t readMask, uint8_t writeMask) {
        VkStencilOpState op = {};
        op.compareOp = desc != nullptr ? StencilCompareToVk(desc->compareFunction) : VK_COMPARE_OP_ALWAYS;
        op.passOp = desc != nullptr ? StencilOpToVk(desc->passOperation) : VK_STENCIL_OP_KEEP;
        op.failOp = desc != nullptr ? StencilOpToVk(desc->failOperation) : VK_STENCIL_OP_KEEP;
        op.depthFailOp = desc != nullptr ? StencilOpToVk(desc->depthFailOperation) : VK_STENCIL_OP_KEEP;
        op.compareMask = readMask;
        op.writeMask = writeMask;
        return op;
    };
    if (key.stencil != nullptr)
    {
        const GfxStencilStateDesc& desc = key.stencil->desc;
        state.stencilTestEnable = desc.enabled != 0 ? VK_TRUE : VK_FALSE;
        // Both faces share one pair of masks, since the description has no separate ones per face.
        state.front = face(&desc.front, desc.readMask, desc.writeMask);
        state.back = face(&desc.back, desc.readMask, desc.writeMask);
    }
    else
    {
        state.front = face(nullptr, 255, 255);
        state.back = face(nullptr, 255, 255);
    }
}

void FillColorBlendState(VKPipelineBuildRecord& record, const VKPipelineKey& key, uint32_t subpass)
{
    VkPipelineColorBlendStateCreateInfo& blend = record.colorBlend;
    blend.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
    blend.logicOp = VK_LOGIC_OP_NO_OP;
    for (float& constant : blend.blendConstants)
        constant = 1.0f;
    // A subpass index outside the pass gives no entry and a count of 0, so the loop below never
    // dereferences the null pointer.
    const RenderPassSubpassEntry* entry = subpass < key.renderPass.subpassCount ? &key.renderPass.subpasses[subpass] : nullptr;
    const uint32_t count = entry != nullptr ? (entry->colorCount < kVKMaxBlendAttachments ? entry->colorCount : kVKMaxBlendAttachments) : 0;
    blend.attachmentCount = count;
    blend.pAttachments = record.blendAttachments;
    const GraphicsCaps* caps = Caps();
    for (uint32_t i = 0; i < count; ++i)
    {
        VkPipelineColorBlendAttachmentState& attachment = record.blendAttachments[i];
        // Complete values for a target without a blend state: all four channels written and
        // blending off. The later steps overwrite them only when the key has a state.
        attachment.srcColorBlendFactor = attachment.dstColorBlendFactor = VK_BLEND_FACTOR_ONE;
        attachment.srcAlphaBlendFactor = attachment.dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
        attachment.colorBlendOp = attachment.alphaBlendOp = VK_BLEND_OP_ADD;
        attachment.colorWriteMask = 0xF;
        if (key.blend == nullptr)
            continue;
        const GfxBlendStateDesc& desc = key.blend->desc;
        // Per-target settings need both the state's request and device support; otherwise all
        // attachments use target 0, as do attachments beyond the description's target count.
        const bool separate = desc.separateTargetBlend != 0 && caps != nullptr && caps->hasPerTargetBlending;
        const GfxBlendTargetDesc& target = desc.targets[separate && i < uint32_t(kBlendDescTargetCount) ? i : 0];
        attachment.colorWriteMask = ColorWriteMaskToVk(target.writeMask);
        if (target.colorOperation >= kBlendOpLogicFirst && target.colorOperation <= kBlendOpLogicLast && caps != nullptr &&
            caps->hasBlendLogicOperations)
        {
            // Vulkan has one logic operation for the whole pipeline, not one per attachment, so
            // the last target that asks for one decides. Its blend factors are skipped, as
            // blending does not apply when a logic operation is on.
            blend.logicOpEnable = VK_TRUE;
            blend.logicOp = kLogicOps[target.colorOperation - kBlendOpLogicFirst];
            continue;
        }
        attachment.srcColorBlendFactor = BlendFactorToVk(target.sourceColor);
        attachment.dstColorBlendFactor = BlendFactorToVk(target.destinationColor);
        attachment.srcAlphaBlendFactor = BlendFactorToVk(target.sourceAlpha);
        attachment.dstAlphaBlendFactor = BlendFactorToVk(target.destinationAlpha);
        attachment.colorBlendOp = BlendOpToVk(target.colorOperation);
        attachment.alphaBlendOp = BlendOpToVk(target.alphaOperation);
        // Codes 1 and 0 are the factors one and zero. For an add this is source × 1 + destination
        // × 0, the source itself, so blending can stay off and the destination need not be read.
        const bool opaque = target.sourceColor == 1 && target.destinationColor == 0 && target.sourceAlpha == 1 && target.destinationAlpha == 0;
        if (opaque)
            continue;
        attachment.blendEnable = VK_TRUE;
        // Goes from the subpass's colour index to the attachment's slot in the pass to find the
        // format. A slot out of range counts as format 0.
        const uint8_t slot = entry->colors[i];
        const uint32_t format = slot < kVKMaxRenderPassAttachments ? key.renderPass.attachments[slot].format : 0;
        // Enabling blending on a format without this feature is invalid in Vulkan, so the pipeline
        // is made without blending and the console tells which format was affected.
        if (format < kVKFormatInfoCount && (VKFormatInfoTable[format].optimalTilingFeatures & VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BLEND_BIT) == 0)
        {
            PrintConsole("Vulkan: Blending not supported for format %d\n", int(format));
            attachment.blendEnable = VK_FALSE;
        }
    }
}
} // namespace

// Less and greater are swapped compared with StencilCompareToVk: code 2 gives GREATER here and
// LESS there, and code 4 GREATER_OR_EQUAL against LESS_OR_EQUAL. This fits a depth range in which
// nearer means larger. The equality, never and always codes are the same in both.
VkCompareOp DepthCompareToVk(uint8_t compare)
{
    static const VkCompareOp kOps[] = {VK_COMPARE_OP_ALWAYS, VK_COMPARE_OP_NEVER, VK_COMPARE_OP_GREATER, VK_COMPARE_OP_EQUAL,
        VK_COMPARE_OP_GREATER_OR_EQUAL, VK_COMPARE_OP_LESS, VK_COMPARE_OP_NOT_EQUAL, VK_COMPARE_OP_LESS_OR_EQUAL, VK_COMPARE_OP_ALWAYS};
    return compare < 9 ? kOps[compare] : VK_COMPARE_OP_ALWAYS;
}

VkCompareOp StencilCompareToVk(uint8_t compare)
{
    static const VkCompareOp kOps[] = {VK_COMPARE_OP_ALWAYS, VK_COMPARE_OP_NEVER, VK_COMPARE_OP_LESS, VK_COMPARE_OP_EQUAL,
        VK_COMPARE_OP_LESS_OR_EQUAL, VK_COMPARE_OP_GREATER, VK_COMPARE_OP_NOT_EQUAL, VK_COMPARE_OP_GREATER_OR_EQUAL, VK_COMPARE_OP_ALWAYS};
    return compare < 9 ? kOps[compare] : VK_COMPARE_OP_ALWAYS;
}

// Tessellation stages accept only patches, so the key's topology then sets just the number of
// control points. Without them, codes 0 and 2 both draw triangle lists.
VkPrimitiveTopology TopologyToVk(uint8_t topology, bool tessellation)
{
    if (tessellation)
        return VK_PRIMITIVE_TOPOLOGY_PATCH_LIST;
    static const VkPrimitiveTopology kTopologies[] = {VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP,
        VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST, VK_PRIMITIVE_TOPOLOGY_LINE_LIST, VK_PRIMITIVE_TOPOLOGY_LINE_STRIP, VK_PRIMITIVE_TOPOLOGY_POINT_LIST};
    return topology < 6 ? kTopologies[topology] : VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
}

// The table follows the engine's numbering, which differs from the order of Vulkan's enum, so a
// code cannot simply be cast.
VkBlendFactor BlendFactorToVk(uint8_t factor)
{
    static const VkBlendFactor kFactors[] = {VK_BLEND_FACTOR_ZERO, VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_DST_COLOR, VK_BLEND_FACTOR_SRC_COLOR,
        VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR, VK_BLEND_FACTOR_SRC_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR, VK_BLEND_FACTOR_DST_ALPHA,
        VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA, VK_BLEND_FACTOR_SRC_ALPHA_SATURATE, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA};
    return factor < 11 ? kFactors[factor] : VK_BLEND_FACTOR_ONE;
}

VkStencilOp StencilOpToVk(uint8_t operation)
{
    static const VkStencilOp kOps[] = {VK_STENCIL_OP_KEEP, VK_STENCIL_OP_ZERO, VK_STENCIL_OP_REPLACE, VK_STENCIL_OP_INCREMENT_AND_CLAMP,
        VK_STENCIL_OP_DECREMENT_AND_CLAMP, VK_STENCIL_OP_INVERT, VK_STENCIL_OP_INCREMENT_AND_WRAP, VK_STENCIL_OP_DECREMENT_AND_WRAP};
    return operation < 8 ? kOps[operation] : VK_STENCIL_OP_KEEP;
}

// The engine's mask has red in the highest bit and Vulkan's has it in the lowest, so the bits are
// mapped one by one. Mask 14 (8 + 4 + 2) writes red, green and blue but not alpha.
VkColorComponentFlags ColorWriteMaskToVk(uint8_t mask)
{
    return ((mask & 8) ? VK_COLOR_COMPONENT_R_BIT : 0) | ((mask & 4) ? VK_COLOR_COMPONENT_G_BIT : 0) | ((mask & 2) ? VK_COLOR_COMPONENT_B_BIT : 0) |
           ((mask & 1) ? VK_COLOR_COMPONENT_A_BIT : 0);
}

// Needs a non-null program in the key. The returned reference is the record's own info, valid as
// long as the record is, and copying the record would leave the copy's pointers aimed at the
// original.
const VkGraphicsPipelineCreateInfo& FillGraphicsPipelineCreateInfo(VKPipelineBuildRecord& record, const VKPipelineKey& key, VKRenderPassCache& passes)
{
    const GpuProgramVK& program = *key.program;
    // Has to precede the stage loop's use of these values, since the specialization data of each
    // stage points at this one array.
    program.FillSpecializationValues(key.specializationMask, record.specializationValues);
    const uint32_t subpass = key.modeBits & kVKModeSubpassMask;
    const bool tessellation = program.HasStage(kVKStageHull) || program.HasStage(kVKStageDomain);
    // Also false for a subpass index outside the pass, which the blend helper likewise treats as
    // having no colour.
    const bool hasColor = subpass < key.renderPass.subpassCount && key.renderPass.subpasses[subpass].colorCount != 0;

    VkGraphicsPipelineCreateInfo& info = record.info;
    info.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
    info.layout = program.GetPipelineLayout();
    info.renderPass = passes.GetRenderPass(key.renderPass);
    info.subpass = subpass;
    info.basePipelineIndex = -1;
    uint32_t stageCount = 0;
    for (int32_t stage = 0; stage < kVKStageCount; ++stage)
    {
        if (!program.HasStage(stage))
            continue;
        // With no colour target the fragment stage is dropped, unless the program's flag says it
        // must stay. stageCount does not advance for a skipped stage, so the arrays stay dense.
        if (stage == kVKStageFragment && !hasColor && (program.GetFragmentFlags() & kVKProgramKeepsFragmentStage) == 0)
            continue;
        VkPipelineShaderStageCreateInfo& created = record.stages[stageCount];
        created = program.GetStageCreateInfo(stage);
        if (created.pSpecializationInfo != nullptr)
        {
            // The program's specialization info is copied so that its data pointer can be aimed at
            // the values for this key without altering the program, which other keys may share.
            // The map entries still belong to the program, which must therefore outlive the create
            // info.
            record.specializations[stageCount] = *created.pSpecializationInfo;
            record.specializations[stageCount].pData = record.specializationValues;
            created.pSpecializationInfo = &record.specializations[stageCount];
        }
        ++stageCount;
    }
    info.stageCount = stageCount;
    info.pStages = record.stages;

    FillVertexInputState(record, key, program);
    info.pVertexInputState = &record.vertexInput;

    record.inputAssembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
    record.inputAssembly.topology = TopologyToVk(key.topology, tessellation);
    info.pInputAssemblyState = &record.inputAssembly;
    if (tessellation)
    {
        static const uint32_t kControlPoints[] = {3, 0, 4, 2, 0, 1};
        record.tessellation.sType = VK_STRUCTURE_TYPE_PIPELINE_TESSELLATION_STATE_CREATE_INFO;
        // For example, code 0 makes patches of 3 points, code 2 of 4 and code 3 of 2; codes from 6
        // up use 3.
        record.tessellation.patchControlPoints = key.topology < 6 ? kControlPoints[key.topology] : 3;
        info.pTessellationState = &record.tessellation;
    }

    record.viewport.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
    // Only the counts are given. The rectangles and the stencil reference are dynamic, so changing
    // them needs no new pipeline, but the command buffer must set all three before drawing.
    record.viewport.viewportCount = 1;
    record.viewport.scissorCount = 1;
    info.pViewportState = &record.viewport;
    record.dynamicStates[0] = VK_DYNAMIC_STATE_VIEWPORT;
    record.dynamicStates[1] = VK_DYNAMIC_STATE_SCISSOR;
    record.dynamicStates[2] = VK_DYNAMIC_STATE_STENCIL_REFERENCE;
    record.dynamic.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
    record.dynamic.dynamicStateCount = 3;
    record.dynamic.pDynamicStates = record.dynamicStates;
    info.pDynamicState = &record.dynamic;

    record.multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
    // The low three bits hold the sample count as a power of two: 0 gives 1 sample, 2 gives 4 and
    // 3 gives 8. Attachment 0 speaks for the whole pass.
    record.multisample.rasterizationSamples = ToVkSampleCount(1 << (key.renderPass.attachments[0].samples & 7));
    record.multisample.minSampleShading = 1.0f;
    record.multisample.alphaToCoverageEnable = key.blend != nullptr && key.blend->desc.alphaToMask != 0 ? VK_TRUE : VK_FALSE;
    info.pMultisampleState = &record.multisample;

    FillRasterizationState(record, key);
    info.pRasterizationState = &record.rasterization;
    FillDepthStencilState(record, key);
    info.pDepthStencilState = &record.depthStencil;
    FillColorBlendState(record, key, subpass);
    info.pColorBlendState = &record.colorBlend;
    return info;
}

/*
 * Turns the SPIR-V of a compute kernel into the Vulkan objects its dispatches use.
 * CreateComputeProgramVK runs CreateLayouts, which reflects the copied words and hands the layouts
 * to the descriptor-set cache base, then CreateModule; if either fails the program is deleted.
 * GetPipeline later joins the module and the pipeline layout, so it needs both steps done before
 * it.
 */
#include "Runtime/GfxDevice/vulkan/ComputeProgramVK.h"
#include <cstring>
#include "Runtime/GfxDevice/vulkan/VKErrors.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.h"
#include "Runtime/GfxDevice/vulkan/VKProgramHelpers.h"
#include "Runtime/GfxDevice/vulkan/VKSpirvReflection.h"

namespace
{
const char kComputeSourcePath[] = "Runtime/GfxDevice/vulkan/ComputeProgramVK";
}

ComputeProgramVK::ComputeProgramVK(VkDevice device, const void* spirv, size_t size) : VKDescriptorSetCache(device), m_Device(device)
{
    // Input too short for one word leaves m_Spirv empty, which CreateModule refuses. Bytes after
    // the last whole word are dropped.
    if (spirv != nullptr && size >= 4)
    {
        m_Spirv.resize_uninitialized(size / 4);
        memcpy(m_Spirv.data(), spirv, m_Spirv.size() * 4);
    }
}

ComputeProgramVK::~ComputeProgramVK()
{
    if (m_Device == VK_NULL_HANDLE)
        return;
    // Vulkan forbids destroying a pipeline that submitted work still uses.
    vkDeviceWaitIdle(m_Device);
    if (m_Pipeline != VK_NULL_HANDLE)
        vkDestroyPipeline(m_Device, m_Pipeline, nullptr);
    DestroyLayouts(m_Device);
    if (m_Module != VK_NULL_HANDLE)
        vkDestroyShaderModule(m_Device, m_Module, nullptr);
}

bool ComputeProgramVK::CreateModule()
{
    if (m_Spirv.empty() || m_Device == VK_NULL_HANDLE)
        return false;
    m_Module = CreateShaderModule(m_Device, m_Spirv.data(), m_Spirv.size() * 4);
    return m_Module != VK_NULL_HANDLE;
}

bool ComputeProgramVK::CreateLayouts()
{
    SpirvComputeReflection reflection;
    // All refusals happen before the first Vulkan object is made, so returning false leaves
    // nothing to undo.
    if (!ReflectSpirvModule(m_Spirv.data(), m_Spirv.size(), reflection))
        return false;
    VkDescriptorSetLayoutBinding bindings[kDescriptorSetsPerProgram][kBindingsPerSet];
    uint32_t bindingCounts[kDescriptorSetsPerProgram] = {};
    int32_t types[kDescriptorSetsPerProgram][kBindingsPerSet];
    // Bytes of 0xFF make each entry -1, the mark of an undeclared binding that the duplicate test
    // below and GetBindingType rely on.
    memset(types, 0xFF, sizeof(types));
    int32_t highestSet = -1;
    for (const SpirvDescriptor& descriptor : reflection.descriptors)
    {
        // The range tests come first because they guard the array index after them. A second
        // descriptor on the same set and binding is refused.
        if (descriptor.set >= kDescriptorSetsPerProgram || descriptor.binding >= kBindingsPerSet || types[descriptor.set][descriptor.binding] != -1)
            return false;
        // Constant buffers move through the uniform ring: their offset is given at bind time.
        const VkDescriptorType type =
            descriptor.type == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER ? VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC : VkDescriptorType(descriptor.type);
        types[descriptor.set][descriptor.binding] = int32_t(type);
        // Entries are packed from the front: bindings 0 and 5 of a set fill entries 0 and 1, with
        // a count of 2.
        bindings[descriptor.set][bindingCounts[descriptor.set]++] =
            VkDescriptorSetLayoutBinding{descriptor.binding, type, 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr};
        if (int32_t(descriptor.set) > highestSet)
            highestSet = int32_t(descriptor.set);
    }
    // Every set up to the highest gets a layout: Vulkan takes no null layout in a pipeline layout.
    VkDescriptorSetLayout layouts[kDescriptorSetsPerProgram] = {};
    // A module using sets 0 and 2 gets three layouts, the one for set 1 with no bindings. Without
    // descriptors highestSet stays -1, the loop is skipped and the pipeline layout has no sets.
    for (int32_t set = 0; set <= highestSet; ++set)
    {
        const uint32_t count = bindingCounts[set];
        SortLayoutBindings(bindings[set], bindings[set] + count, 64);
        layouts[set] = CreateSetLayout(m_Device, count != 0 ? bindings[set] : nullptr, count, kComputeSourcePath, __LINE__);
        DescriptorTypeCounts counts;
        uint32_t highestBinding = 0;
        for (uint32_t i = 0; i < count; ++i)
        {
            // Uniform buffers are counted under the dynamic type chosen above, the type their
            // layout really has.
            counts.count[bindings[set][i].descriptorType] += 1;
            if (bindings[set][i].binding > highestBinding)
                highestBinding = bindings[set][i].binding;
        }
        SetSetLayout(uint32_t(set), layouts[set], types[set], counts, highestBinding);
    }
    VkPipelineLayoutCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    info.setLayoutCount = uint32_t(highestSet + 1);
    info.pSetLayouts = layouts;
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
    const VkResult result = vkCreatePipelineLayout(m_Device, &info, nullptr, &pipelineLayout);
    if (result != VK_SUCCESS)
        ReportVulkanError(result, kComputeSourcePath, __LINE__);
    SetPipelineLayout(pipelineLayout, uint32_t(highestSet + 1));
    return true;
}

VkPipeline ComputeProgramVK::GetPipeline()
{
    // Answers the kept pipeline, or null while the module or the pipeline layout is absent.
    if (m_Pipeline != VK_NULL_HANDLE || m_Module == VK_NULL_HANDLE || GetPipelineLayout() == VK_NULL_HANDLE)
        return m_Pipeline;
    VkComputePipelineCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO;
    info.stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    info.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    info.stage.module = m_Module;
    // The kernel's entry point must be named main in the module.
    info.stage.pName = "main";
    info.layout = GetPipelineLayout();
    info.basePipelineIndex = -1;
    const VkResult result = vkCreateComputePipelines(m_Device, VK_NULL_HANDLE, 1, &info, nullptr, &m_Pipeline);
    if (result != VK_SUCCESS)
    {
        ReportVulkanError(result, kComputeSourcePath, __LINE__);
        // Keeps a failed creation from looking like a finished pipeline; the next call tries
        // again.
        m_Pipeline = VK_NULL_HANDLE;
    }
    return m_Pipeline;
}

ComputeProgramVK* CreateComputeProgramVK(VkDevice device, const void* spirv, size_t size)
{
    // A SPIR-V module starts with a five-word header, 20 bytes, and consists of whole 32-bit
    // words.
    if (spirv == nullptr || size < 20 || size % 4 != 0)
        return nullptr;
    // Made with new: the device deletes its programs as it made them.
    ComputeProgramVK* program = new ComputeProgramVK(device, spirv, size);
    // The module's declarations are read first: bytes that are no module never reach the driver.
    if (!program->CreateLayouts() || !program->CreateModule())
    {
        // The destructor releases whatever was made before the failure, skipping a module or
        // pipeline that is still null.
        delete program;
        return nullptr;
    }
    return program;
}

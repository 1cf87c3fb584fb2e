#pragma once
// The Vulkan form of a compute kernel: its SPIR-V module, the descriptor-set layouts and pipeline
// layout the module declares, and its compute pipeline. The layouts are built when the program is
// made, from the module's own descriptor declarations (every set below the highest used one gets
// a layout, an empty one where the module binds nothing), so every dispatch binds into the same,
// complete layout whatever it binds; the pipeline is made at the first dispatch and kept.
//
// Its descriptor-set cache hands out the sets of its dispatches and forgets those that name
// destroyed buffers and views.
//
// Threads: made, dispatched and destroyed on the thread that owns the main device.
#include <cstddef>
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/vulkan/VKDescriptorSetCache.h"

class ComputeProgramVK : public VKDescriptorSetCache
{
public:
    // Copies the module's bytes; nothing is created yet.
    ComputeProgramVK(VkDevice device, const void* spirv, size_t size);
    // Waits for the device to be idle, then destroys what the program made, telling the
    // listeners of each set layout.
    ~ComputeProgramVK() override;

    // True when the shader module exists.
    bool CreateModule();
    // The set layouts and the pipeline layout from the module's declarations; false (nothing
    // made) when the module does not reflect or binds past 4 sets of 16 bindings.
    bool CreateLayouts();
    // Made on the first call; null when creation failed (reported).
    VkPipeline GetPipeline();

    VkShaderModule GetModule() const { return m_Module; }
    // A VkDescriptorType, -1 for a binding the module does not declare.
    int32_t GetBindingType(uint32_t set, uint32_t binding) const { return GetSetBindingTypes(set)[binding]; }
    // The frame of its last dispatch (0: never dispatched).
    uint64_t GetLastDispatchFence() const { return m_LastDispatchFence; }
    void SetLastDispatchFence(uint64_t fence) { m_LastDispatchFence = fence; }
    // True the first time only: a dispatch missing a binding is reported once per program.
    bool TakeMissingBindingReport()
    {
        const bool first = !m_MissingBindingReported;
        m_MissingBindingReported = true;
        return first;
    }

private:
    VkDevice m_Device;
    dynamic_array<uint32_t> m_Spirv = dynamic_array<uint32_t>(kMemGfxDevice);
    VkShaderModule m_Module = VK_NULL_HANDLE;
    VkPipeline m_Pipeline = VK_NULL_HANDLE;
    uint64_t m_LastDispatchFence = 0;
    bool m_MissingBindingReported = false;
};

// A program with its module and layouts, or null (nothing left behind) when the bytes are no
// usable compute module.
ComputeProgramVK* CreateComputeProgramVK(VkDevice device, const void* spirv, size_t size);

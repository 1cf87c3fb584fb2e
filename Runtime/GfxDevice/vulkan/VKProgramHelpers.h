#pragma once
// Small operations that program creation, pipeline creation and command recording share: the
// escaped Base64 text shader data carries in parameter names, the order of set-layout bindings,
// shader modules, the copy and reset of query results, and the two process-wide values pipeline
// creation uses.
#include <cstddef>
#include "Runtime/Core/Containers/String.h"
#include "Runtime/GfxDevice/vulkan/VKHeaders.h"

// "X" escapes the characters Base64 needs but names cannot hold: "XA" is "+", "XB" "/", "XC" "=",
// "X" before anything else is that character. Malformed input gives what decoded before it ended.
core::string DecodeEscapedBase64(const core::string& text);

// Ascending by binding number; not stable. The budget bounds the depth of partitioning before the
// rest is heap-sorted.
void SortLayoutBindings(VkDescriptorSetLayoutBinding* first, VkDescriptorSetLayoutBinding* last, int depthBudget);

// Null when creation fails.
VkShaderModule CreateShaderModule(VkDevice device, const void* code, size_t size);

// A failure is reported under the caller's file and line; the handle Vulkan left is returned.
VkDescriptorSetLayout CreateSetLayout(VkDevice device, const VkDescriptorSetLayoutBinding* bindings, uint32_t count, const char* file, int line);

// Each query's 64-bit result followed by its availability, 16 bytes a query from offset 0; the
// queries are reset afterwards.
void CopyAndResetQueryResults(VkCommandBuffer cmd, VkQueryPool pool, uint32_t count, VkBuffer destination);

// Set on the thread that creates or destroys the device; read without a lock by pipeline creation.
void SetPipelineDevice(VkDevice device);
VkDevice GetPipelineDevice();
void SetPipelineCacheHandle(VkPipelineCache cache);
VkPipelineCache GetPipelineCacheHandle();

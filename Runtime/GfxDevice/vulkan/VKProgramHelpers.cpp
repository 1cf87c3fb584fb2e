/*
 * Decodes escaped Base64 into bytes, sorts descriptor bindings in place, wraps a few Vulkan calls
 * and holds two process-wide handles. Decoding takes two passes, first removing the escapes and
 * then gathering digits into 24-bit groups. The sort partitions around a sampled pivot, turns to
 * heap sort once its budget is spent and finishes short ranges by insertion. The handles are
 * atomics that setters store with release and getters load with acquire; storing one takes no
 * ownership of the Vulkan object.
 */
#include "Runtime/GfxDevice/vulkan/VKProgramHelpers.h"
#include <algorithm>
#include <atomic>
#include "Runtime/GfxDevice/vulkan/VKErrors.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.h"

namespace
{
std::atomic<VkDevice> s_PipelineDevice{VK_NULL_HANDLE};
std::atomic<VkPipelineCache> s_PipelineCache{VK_NULL_HANDLE};

int Base64Digit(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// A literal X must itself be escaped, so "QXXXC" becomes "QX=". An X that ends the text has
// nothing to escape and is dropped.
core::string Unescape(const core::string& text)
{
    core::string plain(kMemTempAlloc);
    plain.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        char c = text[i];
        if (c == 'X')
        {
            if (++i == text.size())
                break;
            c = text[i];
            c = c == 'A' ? '+' : c == 'B' ? '/' : c == 'C' ? '=' : c;
        }
        plain.push_back(c);
    }
    return plain;
}

bool BindingLess(const VkDescriptorSetLayoutBinding& a, const VkDescriptorSetLayoutBinding& b)
{
    return a.binding < b.binding;
}

// Returns a pointer to the element with the middle binding number: for 7, 2, 5 both tests against
// the first fail, 2 is below 5, and the third is returned.
VkDescriptorSetLayoutBinding* MedianOfThree(VkDescriptorSetLayoutBinding* a, VkDescriptorSetLayoutBinding* b,
    VkDescriptorSetLayoutBinding* c)
{
    if (BindingLess(*a, *b))
        return BindingLess(*b, *c) ? b : (BindingLess(*a, *c) ? c : a);
    return BindingLess(*a, *c) ? a : (BindingLess(*b, *c) ? c : b);
}

const ptrdiff_t kInsertionSortBelow = 32;
const ptrdiff_t kSimplePivotUpTo = 65;
}

core::string DecodeEscapedBase64(const core::string& text)
{
    const core::string plain = Unescape(text);
    core::string bytes(kMemString);
    uint32_t group = 0;
    int digits = 0;
    // The end of the text acts like "=": a partial group gives what its digits hold.
    auto endGroup = [&]() -> bool {
        // Two digits hold one whole byte and three hold two: "QUI=" fills the group to 0x414200
        // and gives 0x41, 0x42. A single digit has only six bits, so it is dropped and decoding
        // goes on after the "=".
        if (digits >= 2)
        {
            bytes.push_back(char(group >> 16));
            if (digits == 3)
                bytes.push_back(char(group >> 8));
            return true;
        }
        group = 0;
        digits = 0;
        return false;
    };
    for (size_t i = 0; i < plain.size(); ++i)
    {
        const char c = plain[i];
        if (c == '=')
        {
            if (endGroup())
                return bytes;
            continue;
        }
        const int digit = Base64Digit(c);
        // Characters outside the alphabet are skipped without ending the group.
        if (digit < 0)
            continue;
        // The first digit lands in bits 18 to 23 and each later one six bits lower, so a full
        // group reads as three bytes from the top.
        group |= uint32_t(digit) << (18 - 6 * digits);
        if (++digits == 4)
        {
            bytes.push_back(char(group >> 16));
            bytes.push_back(char(group >> 8));
            bytes.push_back(char(group));
            group = 0;
            digits = 0;
        }
    }
    // Text without padding ends here, so "QUI" decodes just like "QUI=".
    endGroup();
    return bytes;
}

void SortLayoutBindings(VkDescriptorSetLayoutBinding* first, VkDescriptorSetLayoutBinding* last, int depthBudget)
{
    while (last - first >= kInsertionSortBelow)
    {
        if (depthBudget <= 0)
        {
            std::make_heap(first, last, BindingLess);
            std::sort_heap(first, last, BindingLess);
            return;
        }
        const ptrdiff_t n = last - first;
        VkDescriptorSetLayoutBinding* middle = first + n / 2;
        VkDescriptorSetLayoutBinding* pivot;
        if (n <= kSimplePivotUpTo)
            pivot = MedianOfThree(first, middle, last - 1);
        else
        {
            const ptrdiff_t step = n / 8;
            // The median of three medians, over nine samples spread across the range: for 80
            // elements, those at 0, 10, 20, then 30, 40, 50, then 59, 69, 79.
            pivot = MedianOfThree(MedianOfThree(first, first + step, first + 2 * step),
                MedianOfThree(middle - step, middle, middle + step), MedianOfThree(last - 1 - 2 * step, last - 1 - step, last - 1));
        }
        // The number is copied because partitioning moves elements, after which the pointer may
        // name another binding.
        const uint32_t pivotBinding = pivot->binding;
        VkDescriptorSetLayoutBinding* split = std::partition(first, last,
            [pivotBinding](const VkDescriptorSetLayoutBinding& b) { return b.binding < pivotBinding; });
        // Bindings equal to the pivot are already in place and belong to neither side. Each round
        // therefore removes at least one element, even when all numbers are the same.
        VkDescriptorSetLayoutBinding* equalEnd = std::partition(split, last,
            [pivotBinding](const VkDescriptorSetLayoutBinding& b) { return b.binding == pivotBinding; });
        // About three quarters of the budget survives a round: 8 goes to 6, 4, 3, 1 and 0,
        // allowing five partitionings before heap sort.
        depthBudget = depthBudget / 2 + depthBudget / 4;
        // Recursing into the shorter side and looping on the longer keeps the stack depth
        // logarithmic.
        if (split - first < last - equalEnd)
        {
            SortLayoutBindings(first, split, depthBudget);
            first = equalEnd;
        }
        else
        {
            SortLayoutBindings(equalEnd, last, depthBudget);
            last = split;
        }
    }
    for (VkDescriptorSetLayoutBinding* i = first + 1; i < last; ++i)
    {
        const VkDescriptorSetLayoutBinding value = *i;
        VkDescriptorSetLayoutBinding* j = i;
        for (; j > first && value.binding < (j - 1)->binding; --j)
            *j = *(j - 1);
        *j = value;
    }
}

// Vulkan needs the size in bytes to be a multiple of four and the code aligned for 32-bit words.
// Unlike CreateSetLayout, a failure is not reported here.
VkShaderModule CreateShaderModule(VkDevice device, const void* code, size_t size)
{
    VkShaderModuleCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    info.codeSize = size;
    info.pCode = static_cast<const uint32_t*>(code);
    VkShaderModule module = VK_NULL_HANDLE;
    if (vkCreateShaderModule(device, &info, nullptr, &module) != VK_SUCCESS)
        return VK_NULL_HANDLE;
    return module;
}

VkDescriptorSetLayout CreateSetLayout(VkDevice device, const VkDescriptorSetLayoutBinding* bindings, uint32_t count, const char* file, int line)
{
    VkDescriptorSetLayoutCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    info.bindingCount = count;
    info.pBindings = bindings;
    VkDescriptorSetLayout layout = VK_NULL_HANDLE;
    const VkResult result = vkCreateDescriptorSetLayout(device, &info, nullptr, &layout);
    if (result != VK_SUCCESS)
        ReportVulkanError(result, file, line);
    return layout;
}

// Both commands must be recorded outside a render pass, and the copy must come first because the
// reset discards the results. Without a wait flag, a query that is not finished gets availability
// 0 and no result. The destination needs 16 bytes for each query, so query 3 starts at byte 48.
void CopyAndResetQueryResults(VkCommandBuffer cmd, VkQueryPool pool, uint32_t count, VkBuffer destination)
{
    vkCmdCopyQueryPoolResults(cmd, pool, 0, count, destination, 0, 16, VK_QUERY_RESULT_64_BIT | VK_QUERY_RESULT_WITH_AVAILABILITY_BIT);
    vkCmdResetQueryPool(cmd, pool, 0, count);
}

void SetPipelineDevice(VkDevice device) { s_PipelineDevice.store(device, std::memory_order_release); }
VkDevice GetPipelineDevice() { return s_PipelineDevice.load(std::memory_order_acquire); }
void SetPipelineCacheHandle(VkPipelineCache cache) { s_PipelineCache.store(cache, std::memory_order_release); }
VkPipelineCache GetPipelineCacheHandle() { return s_PipelineCache.load(std::memory_order_acquire); }

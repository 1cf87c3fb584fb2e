#pragma once
// What a descriptor set holds, as the key its program's cache finds the set by: the descriptor
// info of each binding in the form vkUpdateDescriptorSets takes, the set layout, which bindings
// are described and with which descriptor types. Only the first keyLength bytes (the infos up to
// the layout's highest binding) are hashed and compared, so keys are built from zeroed memory.
#include <cstddef>
#include <cstdint>
#include "Runtime/GfxDevice/vulkan/VKHeaders.h"

const uint32_t kDescriptorSetsPerProgram = 4;
const uint32_t kBindingsPerSet = 16;
const uint32_t kDescriptorTypeCount = 11;   // VkDescriptorType 0 (sampler) to 10 (input attachment)

// How many descriptors of each VkDescriptorType one set of a layout takes.
struct DescriptorTypeCounts
{
    uint32_t count[kDescriptorTypeCount] = {};
};

// 24 bytes: a VkDescriptorBufferInfo, a VkDescriptorImageInfo or a VkBufferView in the first 8.
union DescriptorInfo
{
    VkDescriptorBufferInfo buffer;
    VkDescriptorImageInfo image;
    VkBufferView texelView;
    uint8_t bytes[24];
};
static_assert(sizeof(DescriptorInfo) == 24, "descriptor infos are 24 bytes");

struct DescriptorSetKey
{
    DescriptorInfo infos[kBindingsPerSet];
    VkDescriptorSetLayout layout;
    uint16_t bindingMask;   // bit b: binding b is described
    uint16_t keyLength;     // 24 x (highest binding + 1): the leading bytes that matter
    uint32_t hash;          // 0: the map hashes the key itself
    uint8_t types[kBindingsPerSet];   // the layout's VkDescriptorType of each described binding
};
static_assert(sizeof(DescriptorSetKey) == 416, "descriptor-set keys are 416 bytes");
static_assert(offsetof(DescriptorSetKey, layout) == 384 && offsetof(DescriptorSetKey, types) == 400, "key layout");

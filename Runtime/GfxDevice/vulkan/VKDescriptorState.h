#pragma once
// Which resource is bound at which binding of which descriptor set, for one pipeline bind point,
// turned into vkCmdBindDescriptorSets and vkCmdPushConstants when a draw or dispatch is recorded.
// Binds compare before they dirty anything; a changed set is described by a key and fetched from
// the bound program's cache, which hands back the set it already wrote for the same contents.
// Dynamic uniform buffers enter the key at offset 0, so a constant buffer moving in the upload
// ring changes only its dynamic offset, not its set.
//
// Belongs to one device object and is used only by the thread recording with it: no locks.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/vulkan/VKDescriptorSetKey.h"

class VKBufferResource;
class VKCommandBuffer;
class VKDescriptorSetCache;
class VKImage;
class VKSampler;
class VKTexture;

// The word every bind operation receives:
//   bits 0-15 binding (0-15), 16-22 set (0-3), 23-24 BindBuffer's texel view kind (0: the buffer
//   itself), 25 writable (storage rather than uniform texel buffer), 26-30 stages (vertex,
//   fragment, hull, domain, geometry; none: compute), 31 image random-write target (callers').
namespace DescriptorBindingWord
{
inline uint32_t Binding(uint32_t word) { return word & 0xFFFF; }
inline uint32_t Set(uint32_t word) { return (word >> 16) & 0x7F; }
inline uint32_t TexelViewKind(uint32_t word) { return (word >> 23) & 3; }
inline bool Writable(uint32_t word) { return (word & (1u << 25)) != 0; }
VkPipelineStageFlags PipelineStages(uint32_t word);
VkShaderStageFlags ShaderStages(uint32_t word);
}

struct VKDescriptorBinding
{
    uint32_t kind = 0;   // the VkDescriptorType it was bound as
    VkPipelineStageFlags stages = 0;
    DescriptorInfo info = {};
};

struct VKDescriptorSetState
{
    VKDescriptorBinding bindings[kBindingsPerSet];
    VkDescriptorSetLayout layout = VK_NULL_HANDLE;
    uint32_t highestBinding = 0;
    const DescriptorTypeCounts* typeCounts = nullptr;
    const int32_t* bindingTypes = nullptr;   // a VkDescriptorType per binding, -1 for none
    VkDescriptorSet cached = VK_NULL_HANDLE;
    uint32_t validMask = 0;
    uint32_t dirty = kRebuild;

    static constexpr uint32_t kCurrent = 0;
    static constexpr uint32_t kRebuild = 2;

    void InvalidateUniformBuffers();
    void InvalidateResources();
    void Invalidate();
};

class VKDescriptorState
{
public:
    explicit VKDescriptorState(VkPipelineBindPoint bindPoint);
    // Everything but the bind point.
    VKDescriptorState& operator=(const VKDescriptorState& other);

    void Reset();
    void SetSetLayout(uint32_t set, VkDescriptorSetLayout layout, const int32_t* bindingTypes, const DescriptorTypeCounts* counts,
        uint32_t highestBinding);
    void SetPipelineLayout(VkPipelineLayout layout, uint32_t setCount);
    void SetPushConstantWord(int32_t word) { m_PushConstantWord = word; }

    // A word equal to the push-constant word only records the data and its range as push constants.
    void BindUniformBuffer(const VkDescriptorBufferInfo& info, uint32_t word, const void* data);
    // The buffer itself as a storage buffer, or its texel view (bits 23-24) as a texel buffer.
    void BindBuffer(VKBufferResource& buffer, uint32_t word, VKCommandBuffer* cmd);
    // The texture's image sampled in the word's stages with the sampler, taken for cmd: an
    // attachment not yet in the sampling layout is moved there, and image and sampler are stamped
    // with cmd's fence. False, nothing bound, when the image cannot be sampled there (none, or a
    // transition would fall inside a render pass).
    bool BindTexture(const VKTexture& texture, uint32_t word, VKSampler& sampler, VKCommandBuffer& cmd);
    // The image written in the word's stages, moved to the general layout and stamped.
    bool BindStorageImage(VKImage& image, uint32_t word, VKCommandBuffer& cmd);
    // Image bindings from a descriptor already prepared for the use.
    void BindTexture(const VkDescriptorImageInfo& info, uint32_t word);
    void BindStorageImage(const VkDescriptorImageInfo& info, uint32_t word);
    void BindInputAttachment(const VkDescriptorImageInfo& info, uint32_t word);

    void InvalidateUniformBuffers();
    void InvalidateResources();
    // A new render pass or command buffer: every set is bound again at the next apply, with the
    // bindings it holds.
    void InvalidateSets();

    // Records the sets that need binding, consecutive ones in one call, then the push constants.
    void Apply(VkCommandBuffer cmd, VKDescriptorSetCache& cache);

    const VKDescriptorSetState& GetSet(uint32_t set) const { return m_Sets[set]; }
    // False, with the first such place, when a texture the layouts declare has nothing bound: a
    // descriptor written without an image is invalid in Vulkan.
    bool HasEveryTexture(uint32_t& set, uint32_t& binding) const;
    uint32_t GetTouchedMask() const { return m_Touched; }

private:
    // Touched bit, then compare (compareBytes of the info) and store.
    void Bind(uint32_t word, uint32_t kind, const DescriptorInfo& info, size_t compareBytes, bool storeStagesFirst);
    void Flush(VkCommandBuffer cmd);

    VKDescriptorSetState m_Sets[kDescriptorSetsPerProgram];
    uint32_t m_Touched = 0;
    uint32_t m_SetCount = 0;
    VkPipelineLayout m_PipelineLayout = VK_NULL_HANDLE;
    VkPipelineBindPoint m_BindPoint;
    int32_t m_PushConstantWord = -1;
    const void* m_PushConstantData = nullptr;
    uint32_t m_PushConstantSize = 0;
    dynamic_array<uint32_t> m_DynamicOffsets = dynamic_array<uint32_t>(kMemGfxDevice);
    dynamic_array<VkDescriptorSet> m_PendingSets{kMemGfxDevice};
    dynamic_array<uint32_t> m_PendingFirstOffset = dynamic_array<uint32_t>(kMemGfxDevice);
    dynamic_array<uint32_t> m_PendingOffsetCount = dynamic_array<uint32_t>(kMemGfxDevice);
    uint32_t m_FirstSet = 0;
    DescriptorSetKey m_Key;   // rebuilt in place by Apply
};

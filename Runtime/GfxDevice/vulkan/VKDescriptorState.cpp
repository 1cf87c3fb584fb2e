/*
 * Keeps what is bound per descriptor set and turns it into Vulkan bind calls when a draw or
 * dispatch is recorded. Resource binds end in Bind, which compares the new info with the stored
 * one and, on a difference, stores it and marks the set for rebuilding. Apply walks the sets in
 * order, builds a key for those that are not current, asks the cache for a matching set and lets
 * Flush record runs of neighbours. The layouts must be given before Apply, since they decide which
 * bindings enter the key and as what type. Push constants bypass the sets and are recorded last.
 */
#include "Runtime/GfxDevice/vulkan/VKDescriptorState.h"
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/vulkan/VKBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKDescriptorSetCache.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.h"
#include "Runtime/GfxDevice/vulkan/VKImageUse.h"

namespace
{
// Bit 26 stands for entry 0 of both tables below and bit 30 for entry 4, so the two must keep the
// same order.
const uint32_t kStageBitsShift = 26;
const VkPipelineStageFlags kPipelineStages[5] = {VK_PIPELINE_STAGE_VERTEX_SHADER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT,
    VK_PIPELINE_STAGE_TESSELLATION_CONTROL_SHADER_BIT, VK_PIPELINE_STAGE_TESSELLATION_EVALUATION_SHADER_BIT,
    VK_PIPELINE_STAGE_GEOMETRY_SHADER_BIT};
const VkShaderStageFlags kShaderStages[5] = {VK_SHADER_STAGE_VERTEX_BIT, VK_SHADER_STAGE_FRAGMENT_BIT,
    VK_SHADER_STAGE_TESSELLATION_CONTROL_BIT, VK_SHADER_STAGE_TESSELLATION_EVALUATION_BIT, VK_SHADER_STAGE_GEOMETRY_BIT};

// BindUniformBuffer stores the plain kind even where the layout declares a dynamic one, because
// Apply goes by the layout's type.
bool IsUniformBufferKind(uint32_t kind)
{
    return kind == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER || kind == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC;
}

// Binding words are checked once, when the program is made; here a bad one is a caller's fault.
bool ValidWord(uint32_t word)
{
    // The word has room for bindings and sets beyond the arrays. Bind drops the word on a false
    // result, which keeps its indexing in range.
    const bool valid = DescriptorBindingWord::Binding(word) < kBindingsPerSet && DescriptorBindingWord::Set(word) < kDescriptorSetsPerProgram;
    Assert(valid);
    return valid;
}
}

namespace
{
// Bits 26-30 through the table; no bit means compute.
template <class Flags>
Flags StagesOf(uint32_t word, const Flags (&table)[5], Flags compute)
{
    // A word with bits 26 and 27 set gathers entries 0 and 1, vertex and fragment. A word such as
    // 0x00010002 has none of the five bits and gets the compute flag.
    Flags stages = 0;
    for (uint32_t i = 0; i < 5; ++i)
        if (word & (1u << (kStageBitsShift + i)))
            stages |= table[i];
    return stages != 0 ? stages : compute;
}
}

VkPipelineStageFlags DescriptorBindingWord::PipelineStages(uint32_t word)
{
    return StagesOf<VkPipelineStageFlags>(word, kPipelineStages, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT);
}

VkShaderStageFlags DescriptorBindingWord::ShaderStages(uint32_t word)
{
    return StagesOf<VkShaderStageFlags>(word, kShaderStages, VK_SHADER_STAGE_COMPUTE_BIT);
}

// A cleared valid bit makes the next Bind at that place store its info even when it equals the old
// one. The cached set and dirty state are untouched, so this alone does not make Apply rebuild the
// set.
void VKDescriptorSetState::InvalidateUniformBuffers()
{
    for (uint32_t b = 0; b < kBindingsPerSet; ++b)
        if (IsUniformBufferKind(bindings[b].kind))
            validMask &= ~(1u << b);
}

// After this HasEveryTexture reports the declared textures as missing until they are bound again.
void VKDescriptorSetState::InvalidateResources()
{
    for (uint32_t b = 0; b < kBindingsPerSet; ++b)
        if (!IsUniformBufferKind(bindings[b].kind))
            validMask &= ~(1u << b);
}

void VKDescriptorSetState::Invalidate()
{
    cached = VK_NULL_HANDLE;
    dirty = kRebuild;
    validMask = 0;
}

VKDescriptorState::VKDescriptorState(VkPipelineBindPoint bindPoint) : m_BindPoint(bindPoint)
{
    std::memset(&m_Key, 0, sizeof(m_Key));
    m_DynamicOffsets.reserve(48);
    // At most one entry per set can be pending, so this capacity is enough for the three arrays.
    m_PendingSets.reserve(kDescriptorSetsPerProgram);
    m_PendingFirstOffset.reserve(kDescriptorSetsPerProgram);
    m_PendingOffsetCount.reserve(kDescriptorSetsPerProgram);
}

// m_Key is left out because Apply clears and refills the parts it uses. The push-constant pointer
// is copied, not the bytes behind it, so both objects then read the same memory.
VKDescriptorState& VKDescriptorState::operator=(const VKDescriptorState& other)
{
    if (this == &other)
        return *this;
    for (uint32_t s = 0; s < kDescriptorSetsPerProgram; ++s)
        m_Sets[s] = other.m_Sets[s];
    m_Touched = other.m_Touched;
    m_SetCount = other.m_SetCount;
    m_PipelineLayout = other.m_PipelineLayout;
    m_PushConstantWord = other.m_PushConstantWord;
    m_PushConstantData = other.m_PushConstantData;
    m_PushConstantSize = other.m_PushConstantSize;
    m_DynamicOffsets.assign(other.m_DynamicOffsets.begin(), other.m_DynamicOffsets.end());
    m_PendingSets.assign(other.m_PendingSets.begin(), other.m_PendingSets.end());
    m_PendingFirstOffset.assign(other.m_PendingFirstOffset.begin(), other.m_PendingFirstOffset.end());
    m_PendingOffsetCount.assign(other.m_PendingOffsetCount.begin(), other.m_PendingOffsetCount.end());
    m_FirstSet = other.m_FirstSet;
    return *this;
}

void VKDescriptorState::Reset()
{
    m_SetCount = 0;
    m_Touched = 0;
    // Must become null: SetPipelineLayout returns early for the layout it already has, and
    // m_SetCount would then stay 0 and Apply would bind nothing.
    m_PipelineLayout = VK_NULL_HANDLE;
    m_PushConstantWord = -1;
    for (VKDescriptorSetState& set : m_Sets)
    {
        set.cached = VK_NULL_HANDLE;
        set.dirty = VKDescriptorSetState::kRebuild;
        set.validMask = 0;
    }
}

void VKDescriptorState::SetSetLayout(uint32_t set, VkDescriptorSetLayout layout, const int32_t* bindingTypes,
    const DescriptorTypeCounts* counts, uint32_t highestBinding)
{
    Assert(set < kDescriptorSetsPerProgram);
    if (set >= kDescriptorSetsPerProgram)
        return;
    VKDescriptorSetState& state = m_Sets[set];
    // A different layout needs a set allocated for it even when the bindings are equal; the same
    // layout keeps the cached set.
    if (state.layout != layout)
    {
        state.cached = VK_NULL_HANDLE;
        state.dirty = VKDescriptorSetState::kRebuild;
    }
    state.layout = layout;
    // Kept by pointer, so the array must outlive later calls of Apply and HasEveryTexture, and
    // must have entries up to highestBinding.
    state.bindingTypes = bindingTypes;
    state.typeCounts = counts;
    // Clamped because the loops run up to and including this value: with 16 bindings, 20 becomes
    // 15.
    state.highestBinding = highestBinding < kBindingsPerSet ? highestBinding : kBindingsPerSet - 1;
}

void VKDescriptorState::SetPipelineLayout(VkPipelineLayout layout, uint32_t setCount)
{
    if (layout == m_PipelineLayout)
        return;
    m_PipelineLayout = layout;
    m_SetCount = setCount < kDescriptorSetsPerProgram ? setCount : kDescriptorSetsPerProgram;
    // Sets bound under one pipeline layout need not stay valid under another, so they are all
    // fetched and bound again.
    for (VKDescriptorSetState& set : m_Sets)
    {
        set.cached = VK_NULL_HANDLE;
        set.dirty = VKDescriptorSetState::kRebuild;
    }
}

// With storeStagesFirst the stages are updated even when the resource is unchanged; without it an
// equal bind leaves the earlier stages in place.
void VKDescriptorState::Bind(uint32_t word, uint32_t kind, const DescriptorInfo& info, size_t compareBytes, bool storeStagesFirst)
{
    if (!ValidWord(word))
        return;
    const uint32_t setIndex = DescriptorBindingWord::Set(word);
    const uint32_t binding = DescriptorBindingWord::Binding(word);
    // Apply skips sets without this bit and does not clear it; Reset does.
    m_Touched |= 1u << setIndex;
    VKDescriptorSetState& set = m_Sets[setIndex];
    VKDescriptorBinding& entry = set.bindings[binding];
    const VkPipelineStageFlags stages = DescriptorBindingWord::PipelineStages(word);
    if (storeStagesFirst)
        entry.stages = stages;
    // The valid bit is tested as well because an invalidated binding still holds its old info,
    // which could match.
    if ((set.validMask & (1u << binding)) != 0 && entry.kind == kind && std::memcmp(&entry.info, &info, compareBytes) == 0)
        return;
    set.validMask |= 1u << binding;
    entry.kind = kind;
    entry.stages = stages;
    entry.info = info;
    set.cached = VK_NULL_HANDLE;
    set.dirty = VKDescriptorSetState::kRebuild;
}

void VKDescriptorState::BindUniformBuffer(const VkDescriptorBufferInfo& info, uint32_t word, const void* data)
{
    // The pointer is read later, in Apply, so the data must stay in place until then. No set is
    // touched on this path.
    if (m_PushConstantWord != -1 && int32_t(word) == m_PushConstantWord)
    {
        m_PushConstantData = data;
        m_PushConstantSize = uint32_t(info.range);
        return;
    }
    // Moving a buffer from offset 256 to 512 changes the compared bytes and dirties the set. If
    // the layout's type is dynamic, Apply still builds the same key and only the dynamic offset
    // differs.
    DescriptorInfo entry = {};
    entry.buffer = info;
    // The range is not compared: the same buffer at the same offset is the same binding.
    Bind(word, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, entry, offsetof(VkDescriptorBufferInfo, range), true);
}

void VKDescriptorState::BindBuffer(VKBufferResource& buffer, uint32_t word, VKCommandBuffer* cmd)
{
    // Done even if the binding proves unchanged, because this command buffer uses the buffer too.
    if (cmd != nullptr)
        buffer.Stamp(cmd->GetFenceValue());
    DescriptorInfo entry = {};
    const uint32_t viewKind = DescriptorBindingWord::TexelViewKind(word);
    if (viewKind != 0)
    {
        entry.texelView = buffer.GetTexelView(int32_t(viewKind));
        const uint32_t kind = DescriptorBindingWord::Writable(word) ? VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER : VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER;
        Bind(word, kind, entry, sizeof(VkBufferView), false);
        return;
    }
    entry.buffer = VkDescriptorBufferInfo{buffer.GetBuffer(), 0, buffer.GetSize()};
    Bind(word, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, entry, sizeof(DescriptorInfo), false);
}

void VKDescriptorState::BindTexture(const VkDescriptorImageInfo& info, uint32_t word)
{
    DescriptorInfo entry = {};
    entry.image = info;
    Bind(word, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, entry, sizeof(DescriptorInfo), false);
}

void VKDescriptorState::BindStorageImage(const VkDescriptorImageInfo& info, uint32_t word)
{
    DescriptorInfo entry = {};
    entry.image = info;
    Bind(word, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, entry, sizeof(DescriptorInfo), false);
}

bool VKDescriptorState::BindTexture(const VKTexture& texture, uint32_t word, VKSampler& sampler, VKCommandBuffer& cmd)
{
    VkDescriptorImageInfo info;
    // Runs before the comparison in Bind, since an image that is already bound may still need its
    // transition and fence stamp for this command buffer.
    if (!UseImageForSampling(info, texture, cmd, DescriptorBindingWord::PipelineStages(word), sampler))
        return false;
    BindTexture(info, word);
    return true;
}

bool VKDescriptorState::BindStorageImage(VKImage& image, uint32_t word, VKCommandBuffer& cmd)
{
    VkDescriptorImageInfo info;
    if (!UseImageForStorage(info, image, cmd, DescriptorBindingWord::PipelineStages(word)))
        return false;
    BindStorageImage(info, word);
    return true;
}

void VKDescriptorState::BindInputAttachment(const VkDescriptorImageInfo& info, uint32_t word)
{
    DescriptorInfo entry = {};
    // Input attachments use no sampler; keeping it would make two infos differ that describe the
    // same binding.
    entry.image = VkDescriptorImageInfo{VK_NULL_HANDLE, info.imageView, info.imageLayout};
    Bind(word, VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT, entry, sizeof(DescriptorInfo), false);
}

void VKDescriptorState::InvalidateUniformBuffers()
{
    for (VKDescriptorSetState& set : m_Sets)
        set.InvalidateUniformBuffers();
}

void VKDescriptorState::InvalidateResources()
{
    for (VKDescriptorSetState& set : m_Sets)
        set.InvalidateResources();
}

// The cached handle may stay, because Apply skips a set only when it is also marked current.
void VKDescriptorState::InvalidateSets()
{
    for (VKDescriptorSetState& set : m_Sets)
        set.dirty = VKDescriptorSetState::kRebuild;
}

// Goes by the declared bindings, so it also covers sets that nothing was bound to. The outputs are
// left alone when the answer is true.
bool VKDescriptorState::HasEveryTexture(uint32_t& set, uint32_t& binding) const
{
    for (uint32_t s = 0; s < m_SetCount; ++s)
    {
        const VKDescriptorSetState& state = m_Sets[s];
        if (state.bindingTypes == nullptr)
            continue;
        for (uint32_t b = 0; b <= state.highestBinding && b < kBindingsPerSet; ++b)
        {
            if (state.bindingTypes[b] != VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER || (state.validMask & (1u << b)) != 0)
                continue;
            set = s;
            binding = b;
            return false;
        }
    }
    return true;
}

// m_FirstSet must still be the index of the first pending set; the caller moves it on afterwards.
// Offsets are cleared along with the sets, since Vulkan expects exactly one per dynamic descriptor
// in the call.
void VKDescriptorState::Flush(VkCommandBuffer cmd)
{
    if (!m_PendingSets.empty())
        vkCmdBindDescriptorSets(cmd, m_BindPoint, m_PipelineLayout, m_FirstSet, uint32_t(m_PendingSets.size()), m_PendingSets.data(),
            uint32_t(m_DynamicOffsets.size()), m_DynamicOffsets.empty() ? nullptr : m_DynamicOffsets.data());
    m_DynamicOffsets.clear();
    m_PendingSets.clear();
    m_PendingFirstOffset.clear();
    m_PendingOffsetCount.clear();
}

void VKDescriptorState::Apply(VkCommandBuffer cmd, VKDescriptorSetCache& cache)
{
    m_DynamicOffsets.clear();
    m_PendingSets.clear();
    m_PendingFirstOffset.clear();
    m_PendingOffsetCount.clear();
    m_FirstSet = 0;
    // One call can bind only consecutive sets. If 0, 1 and 3 need binding and 2 is current,
    // reaching 2 records 0 and 1, m_FirstSet becomes 3, and the last Flush records set 3.
    for (uint32_t s = 0; s < m_SetCount; ++s)
    {
        VKDescriptorSetState& set = m_Sets[s];
        if ((m_Touched & (1u << s)) == 0 || (set.cached != VK_NULL_HANDLE && set.dirty == VKDescriptorSetState::kCurrent) ||
            set.bindingTypes == nullptr)
        {
            Flush(cmd);
            m_FirstSet = s + 1;
            continue;
        }
        // Only the infos up to the highest binding and the fields after them take part; the rest
        // of the reused key is never read.
        DescriptorSetKey& key = m_Key;
        const size_t keyLength = sizeof(DescriptorInfo) * (set.highestBinding + 1);
        // The key still holds the previous set's contents. They must go, because bindingMask is
        // built with |= and some types below leave their info at zero.
        std::memset(&key, 0, keyLength);
        std::memset(&key.layout, 0, sizeof(DescriptorSetKey) - offsetof(DescriptorSetKey, layout));
        key.layout = set.layout;
        key.keyLength = uint16_t(keyLength);
        const uint32_t firstOffset = uint32_t(m_DynamicOffsets.size());
        // Ends once no valid binding is left at b or above: with a valid mask of 0b0101 it handles
        // 0, 1 and 2 and stops at 3, even if highestBinding is 7.
        for (uint32_t b = 0; b <= set.highestBinding && (set.validMask >> b) != 0; ++b)
        {
            const int32_t type = set.bindingTypes[b];
            if (type < 0)
                continue;
            key.bindingMask |= uint16_t(1u << b);
            key.types[b] = uint8_t(type);
            const VKDescriptorBinding& entry = set.bindings[b];
            switch (type)
            {
                // These types are noted in the mask and the type list, but no info is filled in
                // for them.
                case VK_DESCRIPTOR_TYPE_SAMPLER:
                case VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE:
                case VK_DESCRIPTOR_TYPE_STORAGE_BUFFER_DYNAMIC:
                    break;
                case VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER:
                case VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER:
                    key.infos[b].texelView = entry.info.texelView;
                    break;
                // Sets and bindings are walked upwards, which is the order in which Vulkan assigns
                // dynamic offsets. A buffer at offset 4096 enters the key with offset 0 and adds
                // 4096 to the list.
                case VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC:
                    key.infos[b].buffer = VkDescriptorBufferInfo{entry.info.buffer.buffer, 0, entry.info.buffer.range};
                    m_DynamicOffsets.push_back(uint32_t(entry.info.buffer.offset));
                    break;
                default:
                    key.infos[b] = entry.info;
                    break;
            }
        }
        const VkDescriptorSet descriptorSet = cache.GetDescriptorSet(s, key);
        if (descriptorSet == VK_NULL_HANDLE)
        {
            // No set could be had: what was gathered for it is dropped and it stays dirty.
            m_DynamicOffsets.resize_uninitialized(firstOffset);
            // The sets gathered before the failed one are recorded now, and the next run starts
            // after the gap.
            Flush(cmd);
            m_FirstSet = s + 1;
            continue;
        }
        set.dirty = VKDescriptorSetState::kCurrent;
        set.cached = descriptorSet;
        m_PendingSets.push_back(descriptorSet);
        m_PendingFirstOffset.push_back(firstOffset);
        m_PendingOffsetCount.push_back(uint32_t(m_DynamicOffsets.size()) - firstOffset);
    }
    // The last run has no skipped set behind it that would flush it.
    Flush(cmd);
    // Recorded even when no set changed, as nothing here tracks whether the bytes behind the
    // pointer did.
    if (m_PushConstantWord != -1 && m_PushConstantData != nullptr && m_PushConstantSize != 0)
        vkCmdPushConstants(cmd, m_PipelineLayout, DescriptorBindingWord::ShaderStages(uint32_t(m_PushConstantWord)), 0,
            m_PushConstantSize, m_PushConstantData);
}

/*
 * Turns a shader blob and its parameter tables into a program that owns Vulkan modules, layouts
 * and pipelines, and frees it once the GPU is done. CreateGpuProgramVK checks capabilities,
 * decodes each present stage into a module, passes the modules to a GpuProgramVK and calls
 * CreateLayouts. That parses the specialization expressions first, then gathers bindings from the
 * tables, and creates Vulkan layouts last, so bad tables fail before any layout exists.
 * GetPipeline later makes pipelines on demand. Stage create infos point into the program's own
 * members, so a program must stay at one address.
 */
#include "Runtime/GfxDevice/vulkan/GpuProgramsVK.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <xxhash.h>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/vulkan/Smolv.h"
#include "Runtime/GfxDevice/vulkan/VKDescriptorState.h"
#include "Runtime/GfxDevice/vulkan/VKErrors.h"
#include "Runtime/GfxDevice/vulkan/VKFence.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.h"
#include "Runtime/GfxDevice/vulkan/VKPipelineDescription.h"
#include "Runtime/GfxDevice/vulkan/VKProgramHelpers.h"
#include "Runtime/GfxDevice/vulkan/VKResourceListener.h"
#include "Runtime/GfxDevice/vulkan/VKSpirvPushConstants.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/Expression/Expression.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
const char kProgramSourcePath[] = "Runtime/GfxDevice/vulkan/GpuProgramsVK";
const uint32_t kCapsGeometryShaders = 0x1000u;
// Two bits: the hull and domain stages are accepted when both are set, so the test compares the
// masked value with the whole constant instead of with zero.
const uint32_t kCapsTessellation = 0x30000u;
const uint32_t kCapsCubemapArrays = 0x2000u;
const int32_t kCubemapArrayDimension = 6;

// Indexed by VKShaderStage, whose order differs from that of Vulkan's stage bits: fragment comes
// second here, and hull and domain map to tessellation control and evaluation.
const VkShaderStageFlagBits kStageFlags[kVKStageCount] = {VK_SHADER_STAGE_VERTEX_BIT, VK_SHADER_STAGE_FRAGMENT_BIT,
    VK_SHADER_STAGE_TESSELLATION_CONTROL_BIT, VK_SHADER_STAGE_TESSELLATION_EVALUATION_BIT, VK_SHADER_STAGE_GEOMETRY_BIT};

// Copies the bytes because a blob offset need not be aligned for a direct uint32_t read. There is
// no bounds check: the caller must know that offset + 4 lies inside the blob.
uint32_t ReadU32(const uint8_t* bytes, size_t offset)
{
    uint32_t value;
    memcpy(&value, bytes + offset, 4);
    return value;
}

// Falls back to 256, the largest alignment Vulkan lets a device require, when no limits are known.
// Zero becomes 1 because the rounding in CreateLayouts computes ~(alignment - 1), which for zero
// would turn every size into 0.
uint32_t UniformBufferAlignment()
{
    const GraphicsCaps* caps = GetGraphicsCapsIfCreated();
    const VkPhysicalDeviceLimits* limits = caps != nullptr ? static_cast<const VkPhysicalDeviceLimits*>(caps->vk.vkLimits) : nullptr;
    const uint32_t alignment = limits != nullptr ? uint32_t(limits->minUniformBufferOffsetAlignment) : 256u;
    return alignment != 0 ? alignment : 1u;
}

// Without device limits this answers 128 bytes, the push-constant size every Vulkan device must
// offer.
uint32_t MaxPushConstantsSize()
{
    const GraphicsCaps* caps = GetGraphicsCapsIfCreated();
    const VkPhysicalDeviceLimits* limits = caps != nullptr ? static_cast<const VkPhysicalDeviceLimits*>(caps->vk.vkLimits) : nullptr;
    return limits != nullptr ? limits->maxPushConstantsSize : 128u;
}

// Zero when the caps do not exist yet, which makes CreateGpuProgramVK refuse cubemap arrays,
// tessellation and geometry stages.
uint32_t ShaderCaps()
{
    const GraphicsCaps* caps = GetGraphicsCapsIfCreated();
    return caps != nullptr ? caps->shaderCaps : 0u;
}

// The result has no device and no modules, so its destructor makes no Vulkan calls.
GpuProgramVK* UnsupportedProgram()
{
    return new GpuProgramVK(true);
}

// Runs under the program's map mutex, so one program's pipelines are made one at a time.
VkPipeline CreatePipeline(const VKPipelineKey& key, void* context)
{
    // Must stay alive until vkCreateGraphicsPipelines returns, since the create info is filled
    // with its help and Vulkan reads it during that call.
    VKPipelineBuildRecord record;
    memset(&record, 0, sizeof(record));
    const VkGraphicsPipelineCreateInfo& info = FillGraphicsPipelineCreateInfo(record, key, *static_cast<VKRenderPassCache*>(context));
    VkPipeline pipeline = VK_NULL_HANDLE;
    const VkResult result = vkCreateGraphicsPipelines(GetPipelineDevice(), GetPipelineCacheHandle(), 1, &info, nullptr, &pipeline);
    if (result != VK_SUCCESS)
    {
        PrintConsole("Vulkan: could not create a pipeline object [%d]\n", int(result));
        return VK_NULL_HANDLE;
    }
    return pipeline;
}

// A failure is reported with the line that names which layout it was, and the handle Vulkan
// left is kept.
} // namespace

// Reads the stage's offset and size from the header table, so the blob must hold at least the 44
// header bytes: the last stage, 4, has its offset at byte 36 and its size at byte 40. A true
// result with empty words tells the caller to skip the stage.
bool DecodeVulkanProgramStage(const uint8_t* blob, uint32_t blobSize, int32_t stage, dynamic_array<uint32_t>& words)
{
    words.clear();
    const uint32_t offset = ReadU32(blob, 4 + 8 * size_t(stage));
    const uint32_t size = ReadU32(blob, 8 + 8 * size_t(stage));
    if (offset == 0 || size == 0)
        return true;
    // The offset is tested first so that the subtraction cannot wrap. With a 100-byte blob and
    // offset 90, a size of 20 exceeds the 10 bytes left and is refused, without forming a sum that
    // could overflow.
    if (offset > blobSize || size > blobSize - offset)
        return false;
    const uint32_t decoded = SmolvDecodedSize(blob + offset, size);
    // Every word after the module header takes at least one byte of the stream: a larger size
    // is a damaged stream, refused before anything is allocated for it.
    if (decoded == 0 || decoded % 4 != 0 || uint64_t(decoded) > 4 * (uint64_t(size) + 5))
        return true;
    words.resize_uninitialized(decoded / 4);
    // A failed decode may leave partial output, so the words are dropped and the stage counts as
    // absent.
    if (!SmolvDecode(blob + offset, size, words.data(), decoded))
        words.clear();
    return true;
}

// Packs the binding word's fields into the layout the header describes. A word with stage bit 27,
// set 1 and binding 3, its other flags clear, gives 2 << 1, 1 << 9 and 3 << 16, together 0x30204.
FramebufferInputBinding MakeFramebufferInputBinding(uint32_t word)
{
    return (word >> 31) | ((word >> 26) & 0x1F) << 1 | ((word >> 25) & 1) << 6 | ((word >> 23) & 3) << 7 | (DescriptorBindingWord::Set(word) & 0x7F) << 9 |
           DescriptorBindingWord::Binding(word) << 16;
}

// Takes over the modules, which the destructor destroys. The stage infos are copied shallowly, so
// their pName must outlive the program. The name filter has 2^6 = 64 bits, hence two words;
// m_NameFilterBits and the word count must change together.
GpuProgramVK::GpuProgramVK(VkDevice device, const VkPipelineShaderStageCreateInfo (&stages)[kVKStageCount], const VkShaderModule (&modules)[kVKStageCount],
    uint32_t fragmentFlags, int32_t pushConstantWord)
    : VKDescriptorSetCache(device), m_Empty(false), m_Device(device), m_FragmentFlags(fragmentFlags), m_NameFilterBits(6)
{
    m_NameFilter.resize_initialized(2, 0);
    memcpy(m_Stages, stages, sizeof(m_Stages));
    memcpy(m_Modules, modules, sizeof(m_Modules));
    SetPushConstantWord(pushConstantWord);
}

// Passing false gives an empty program that is not marked unsupported, as for a blob too short to
// hold a header. Its filter is 2^5 = 32 bits, one word.
GpuProgramVK::GpuProgramVK(bool unsupported) : VKDescriptorSetCache(VK_NULL_HANDLE), m_Empty(true), m_Device(VK_NULL_HANDLE), m_FragmentFlags(0), m_NameFilterBits(5)
{
    m_NameFilter.resize_initialized(1, 0);
    notSupported = unsupported;
}

// Destroys layouts and pipelines at once, so GPU work using them must have completed;
// ReleaseGpuProgramWhenUnused provides that wait.
GpuProgramVK::~GpuProgramVK()
{
    for (Expression*& expression : m_Expressions)
    {
        TOVAN_DELETE(expression, kMemGfxDevice);
        expression = nullptr;
    }
    if (!m_Empty && m_Device != VK_NULL_HANDLE)
    {
        for (VkShaderModule module : m_Modules)
            if (module != VK_NULL_HANDLE)
                vkDestroyShaderModule(m_Device, module, nullptr);
        DestroyLayouts(m_Device);
        const VkDevice pipelineDevice = GetPipelineDevice();
        // The pipelines were created on the device GetPipelineDevice names, so that one is
        // preferred, with the program's own device as fallback when it is null.
        m_Pipelines.DestroyAll(pipelineDevice != VK_NULL_HANDLE ? pipelineDevice : m_Device);
    }
}

// The render pass cache travels through the map as the untyped context that CreatePipeline casts
// back, so the two must agree on its type.
VkPipeline GpuProgramVK::GetPipeline(const VKPipelineKey& key, VKRenderPassCache& passes)
{
    return m_Pipelines.FindOrCreate(key, &CreatePipeline, &passes, GetMainReleaseQueue());
}

// Needs m_Expressions already sized and every id checked below the constant count, as
// CreateLayouts does before the call. It parses all expressions, then builds the variable list,
// then the per-stage Vulkan tables.
void GpuProgramVK::AddSpecializationConstants(const GpuProgramParameters& parameters)
{
    for (const gpuprogramtables::SpecConstantParameter& constant : parameters.specConstants)
    {
        const uint32_t id = DescriptorBindingWord::Binding(constant.bindingWord);
        // The expression's source text is carried in the property name itself, as escaped base64.
        const core::string source = DecodeEscapedBase64(core::string(FastPropertyName(constant.nameId).GetName()));
        Expression* expression = TOVAN_NEW(Expression, kMemGfxDevice)(source, kMemGfxDevice);
        expression->Parse(&m_VariableNames, nullptr);
        // The slot starts out null; when two constants share an id, the later expression replaces
        // the earlier one, which is freed here.
        TOVAN_DELETE(m_Expressions[id], kMemGfxDevice);
        m_Expressions[id] = expression;
        for (int32_t stage = 0; stage < kVKStageCount; ++stage)
            if ((constant.bindingWord >> (26 + stage)) & 1)
                m_StageSpecMasks[stage] |= uint64_t(1) << (id % 64);
    }
    // Runs after the last parse, because all expressions add their variables to the one name
    // table. Each variable starts unresolved until MatchSpecVariables finds a buffer member for
    // it.
    for (size_t index = 0; index < m_VariableNames.size(); ++index)
    {
        const int32_t name = FastPropertyName::FromName(m_VariableNames[index].c_str()).index;
        m_SpecVariables.push_back(SpecConstantVariable{name, -1, -1, int32_t(index), kSpecValueUnresolved, 0});
        // Keeps the low bits of the hash as a position in the filter: 37 lands in word 1, bit 5.
        // MatchSpecVariables must hash with the same seed and mask, or it would skip names that
        // are present.
        const uint32_t bit = XXH32(&name, sizeof(name), kStateHashSeed) & ((1u << m_NameFilterBits) - 1);
        m_NameFilter[bit / 32] |= 1u << (bit % 32);
    }
    const size_t constantCount = parameters.specConstants.size();
    if (constantCount == 0)
        return;
    for (int32_t stage = 0; stage < kVKStageCount; ++stage)
    {
        if (m_StageSpecMasks[stage] == 0)
            continue;
        for (uint32_t c = 0; c < 64; ++c)
            if ((m_StageSpecMasks[stage] >> c) & 1)
                m_SpecEntries[stage].push_back(VkSpecializationMapEntry{c, 4 * c, 4});
        VkSpecializationInfo& info = m_SpecInfos[stage];
        info.mapEntryCount = uint32_t(m_SpecEntries[stage].size());
        // Taken after the last push_back, since growing the array could move its storage and leave
        // this pointer dangling.
        info.pMapEntries = m_SpecEntries[stage].data();
        info.dataSize = 4 * constantCount;
        info.pData = nullptr;
        m_Stages[stage].pSpecializationInfo = &info;
    }
}

// Ties expression variables to the place their value has in this buffer. CreateLayouts calls it
// for each buffer in turn, so if several hold a member of the same name, the last one that fits
// wins.
void GpuProgramVK::MatchSpecVariables(const ConstantBufferInfo& buffer, int32_t bufferIndex, uint32_t size)
{
    for (const ValueParameter& member : buffer.valueParameters)
    {
        const uint32_t bit = XXH32(&member.nameId, sizeof(member.nameId), kStateHashSeed) & ((1u << m_NameFilterBits) - 1);
        // A clear bit proves that no variable has this name and saves the search. A set bit may be
        // a hash collision, so the ids are still compared below.
        if ((m_NameFilter[bit / 32] & (1u << (bit % 32))) == 0)
            continue;
        for (SpecConstantVariable& variable : m_SpecVariables)
        {
            if (variable.name != member.nameId)
                continue;
            // Read back into a 16-byte value slot at draw time: at most four components,
            // all inside the buffer.
            const uint32_t count = member.columns;
            // Testing count first keeps 4 * count small. In a 32-byte buffer, four components at
            // offset 12 end at 28 and are accepted; at offset 20 they would end at 36, and the
            // variable keeps its previous state.
            if (count <= 4 && member.index >= 0 && uint64_t(member.index) + 4 * count <= size)
            {
                variable.constantBuffer = bufferIndex;
                variable.offset = member.index;
                variable.componentCount = int32_t(count);
                // Other member types leave kind as it was, even though the location has been
                // stored.
                if (member.type == 0)
                    variable.kind = kSpecValueFloat;
                else if (member.type == 1 || member.type == 5)
                    variable.kind = kSpecValueInt;
                else if (member.type == 2)
                    variable.kind = kSpecValueBool;
            }
            break;
        }
    }
}

// Expects bindings already range-checked by CreateLayouts, because binding numbers index the types
// array directly.
void GpuProgramVK::CreateSetAndPipelineLayouts(SetBindings (&sets)[kDescriptorSetsPerProgram], const VkPushConstantRange& pushRange)
{
    int32_t highestSet = -1;
    VkDescriptorSetLayout layouts[kDescriptorSetsPerProgram] = {};
    for (uint32_t set = 0; set < kDescriptorSetsPerProgram; ++set)
    {
        SetBindings& entry = sets[set];
        if (entry.bindings.empty())
            continue;
        SortLayoutBindings(entry.bindings.begin(), entry.bindings.end(), 64);
        layouts[set] = CreateSetLayout(m_Device, entry.bindings.data(), uint32_t(entry.bindings.size()), kProgramSourcePath, 740);
        // One slot per possible binding number, with -1 for numbers the set does not use.
        int32_t types[kBindingsPerSet];
        for (int32_t& type : types)
            type = -1;
        DescriptorTypeCounts counts;
        for (const VkDescriptorSetLayoutBinding& binding : entry.bindings)
        {
            types[binding.binding] = int32_t(binding.descriptorType);
            counts.count[binding.descriptorType] += 1;
        }
        SetSetLayout(set, layouts[set], types, counts, entry.highest);
        highestSet = int32_t(set);
    }
    // Vulkan matches set numbers to positions in pSetLayouts, so gaps need an empty layout. If
    // sets 0 and 2 have bindings, set 1 gets one here and the pipeline layout counts three sets.
    // With no bindings at all, highestSet stays -1 and the count is 0.
    for (int32_t set = 0; set < highestSet; ++set)
    {
        if (layouts[set] != VK_NULL_HANDLE)
            continue;
        layouts[set] = CreateSetLayout(m_Device, nullptr, 0, kProgramSourcePath, 767);
        int32_t types[kBindingsPerSet];
        for (int32_t& type : types)
            type = -1;
        SetSetLayout(uint32_t(set), layouts[set], types, DescriptorTypeCounts(), 0);
    }
    VkPipelineLayoutCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    info.setLayoutCount = uint32_t(highestSet + 1);
    info.pSetLayouts = layouts;
    info.pushConstantRangeCount = GetPushConstantWord() != -1 ? 1 : 0;
    info.pPushConstantRanges = &pushRange;
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
    const VkResult result = vkCreatePipelineLayout(m_Device, &info, nullptr, &pipelineLayout);
    if (result != VK_SUCCESS)
        ReportVulkanError(result, kProgramSourcePath, 799);
    SetPipelineLayout(pipelineLayout, uint32_t(highestSet + 1));
}

// Call it once per program: the buffer size total and the variable and entry lists are added to,
// not reset. channelTexcoordBindings must be filled beforehand, since the vertex channel mask is
// read from it.
bool GpuProgramVK::CreateLayouts(const GpuProgramParameters& parameters)
{
    for (uint64_t& mask : m_StageSpecMasks)
        mask = 0;
    const size_t constantCount = parameters.specConstants.size();
    // Ids index the expression and value arrays and name a bit of the pipeline key's mask.
    if (constantCount > kVKMaxSpecializationConstants)
        return false;
    for (const gpuprogramtables::SpecConstantParameter& constant : parameters.specConstants)
        if (DescriptorBindingWord::Binding(constant.bindingWord) >= constantCount)
            return false;
    m_Expressions.resize_initialized(constantCount, nullptr);
    m_SpecConstantCount = constantCount;
    AddSpecializationConstants(parameters);

    SetBindings sets[kDescriptorSetsPerProgram];
    bool fits = true;
    // Files one binding under its set. An out-of-range word only clears fits, so the walk goes on
    // and the failure is returned before any Vulkan layout is created.
    auto addBinding = [&](uint32_t word, VkDescriptorType type) {
        const uint32_t set = DescriptorBindingWord::Set(word);
        const uint32_t binding = DescriptorBindingWord::Binding(word);
        if (set >= kDescriptorSetsPerProgram || binding >= kBindingsPerSet)
        {
            fits = false;
            return;
        }
        sets[set].bindings.push_back(VkDescriptorSetLayoutBinding{binding, type, 1, DescriptorBindingWord::ShaderStages(word), nullptr});
        if (binding > sets[set].highest)
            sets[set].highest = binding;
    };

    const uint32_t alignment = UniformBufferAlignment();
    VkPushConstantRange pushRange = {};
    const int32_t pushWord = GetPushConstantWord();
    for (size_t k = 0; k < parameters.constantBuffers.size(); ++k)
    {
        const ConstantBufferInfo& buffer = parameters.constantBuffers[k];
        const uint32_t size = uint32_t(buffer.size > 0 ? buffer.size : 0);
        // Rounds each buffer up to the alignment, which must be a power of two: at 256, a size of
        // 100 counts as 256 and 260 as 512, while an empty buffer adds nothing.
        m_TotalConstantBufferSize += (size + alignment - 1) & ~(alignment - 1);
        // Done before the push-constant test so that variables in the push block are resolved as
        // well.
        MatchSpecVariables(buffer, int32_t(k), size);
        const uint32_t word = uint32_t(buffer.bindPoint);
        // The buffer whose set and binding match the block rewritten in the fragment stage becomes
        // the push-constant range and gets no descriptor. The local pushWord keeps the comparison
        // steady after the stored word is replaced.
        if (pushWord != -1 && DescriptorBindingWord::Binding(word) == DescriptorBindingWord::Binding(uint32_t(pushWord)) &&
            DescriptorBindingWord::Set(word) == DescriptorBindingWord::Set(uint32_t(pushWord)))
        {
            SetPushConstantWord(int32_t(word));
            m_PushBufferIndex = int32_t(k);
            pushRange.stageFlags = DescriptorBindingWord::ShaderStages(word);
            pushRange.offset = 0;
            pushRange.size = size;
        }
        else
            addBinding(word, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC);
    }
    for (const BufferParameter& buffer : parameters.bufferParameters)
    {
        const uint32_t word = uint32_t(buffer.index);
        addBinding(word, DescriptorBindingWord::TexelViewKind(word) == 0 ? VK_DESCRIPTOR_TYPE_STORAGE_BUFFER : VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER);
    }
    m_InputAttachments.clear();
    for (const gpuprogramtables::TextureParameter& texture : parameters.textureParameters)
    {
        const uint32_t word = uint32_t(texture.index);
        const char* name = FastPropertyName(texture.nameId).GetName();
        // A null name counts as length 0, so the length test below rejects it before strstr could
        // read it.
        const size_t length = name != nullptr ? strlen(name) : 0;
        if (length < 15 || strstr(name, "hlslcc_fbinput") == nullptr)
        {
            addBinding(word, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER);
            continue;
        }
        addBinding(word, VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT);
        // Index 15 is the character after the marker when one character precedes it:
        // "_hlslcc_fbinput3" yields '3'. Without a digit from 0 to 8 the texture keeps its
        // descriptor binding but gets no numbered entry.
        const char digit = length > 15 ? name[15] : '\0';
        if (digit < '0' || digit > '8')
            continue;
        const size_t number = size_t(digit - '0');
        if (m_InputAttachments.empty())
            m_InputAttachments.reserve(8);
        if (m_InputAttachments.size() <= number)
            m_InputAttachments.resize_initialized(number + 1, kNoFramebufferInput);
        m_InputAttachments[number] = MakeFramebufferInputBinding(word);
    }
    for (const gpuprogramtables::UAVParameter& uav : parameters.uavParameters)
    {
        const uint32_t word = uint32_t(uav.index);
        // The texel-view kind is tested first, so a word that also passes the Writable test still
        // becomes a texel buffer. A word that passes neither stays a storage image.
        VkDescriptorType type = VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
        if (DescriptorBindingWord::TexelViewKind(word) != 0)
            type = VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER;
        else if (DescriptorBindingWord::Writable(word))
            type = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
        addBinding(word, type);
        // originalIndex indexes an array of eight words, so a value outside 0 to 7 makes the whole
        // program unsupported.
        if (uav.originalIndex < 0 || uav.originalIndex >= int32_t(kVKRandomWriteSlots))
        {
            fits = false;
            continue;
        }
        m_RandomWriteWords[uav.originalIndex] = word;
    }
    if (!fits)
        return false;

    CreateSetAndPipelineLayouts(sets, pushRange);

    // One bit per bound vertex channel: bindings on channels 0 and 3 alone give the mask 9.
    m_VertexChannelMask = 0;
    for (int32_t channel = 0; channel < kVertexChannelBindingCount; ++channel)
        if (channelTexcoordBindings[channel] >= 0)
            m_VertexChannelMask |= 1u << channel;
    return true;
}

// Works in two phases: until the program object exists, each failure must destroy the modules made
// so far; afterwards the program owns them and a failure just sets notSupported.
GpuProgram* CreateGpuProgramVK(const uint8_t* blob, uint32_t blobSize, CreateGpuProgramOutput& output)
{
    // The size test also guarantees that the flags and the stage table can be read without further
    // checks.
    if (blob == nullptr || blobSize < kVulkanProgramBlobHeaderBytes)
        return new GpuProgramVK(false);
    const uint32_t shaderCaps = ShaderCaps();
    if ((shaderCaps & kCapsCubemapArrays) == 0)
        for (const gpuprogramtables::TextureParameter& texture : output.serializedParameters.textureParameters)
            if (texture.dimension == kCubemapArrayDimension)
                return UnsupportedProgram();
    const uint32_t flags = ReadU32(blob, 0);
    const GraphicsCaps* caps = GetGraphicsCapsIfCreated();
    if ((flags & kVKProgramWritesClipDistance) != 0 && (caps == nullptr || !caps->vk.hasClipDistance))
        return UnsupportedProgram();

    const VkDevice device = GetPipelineDevice();
    VkPipelineShaderStageCreateInfo stages[kVKStageCount] = {};
    VkShaderModule modules[kVKStageCount] = {};
    int32_t pushWord = -1;
    dynamic_array<uint32_t> words(kMemTempAlloc);
    for (int32_t stage = 0; stage < kVKStageCount; ++stage)
    {
        bool usable = DecodeVulkanProgramStage(blob, blobSize, stage, words);
        if (usable && words.empty())
            continue;
        // Rewrites the decoded words in place, so it has to come before the module is created from
        // them. pushWord stays -1 when the device mode is off or there is no fragment stage.
        if (usable && stage == kVKStageFragment && caps != nullptr && caps->vk.pushConstantMode != 0)
            pushWord = RewriteUniformBlockAsPushConstants(words, MaxPushConstantsSize(), nullptr);
        if (stage == kVKStageHull || stage == kVKStageDomain)
            usable = usable && (shaderCaps & kCapsTessellation) == kCapsTessellation;
        if (stage == kVKStageGeometry)
            usable = usable && (shaderCaps & kCapsGeometryShaders) != 0;
        if (usable)
            modules[stage] = CreateShaderModule(device, words.data(), words.size() * 4);
        if (!usable || modules[stage] == VK_NULL_HANDLE)
        {
            // The current stage has no module at this point, either because it was refused or
            // because creation failed, so the cleanup stops before it.
            for (int32_t earlier = 0; earlier < stage; ++earlier)
                if (modules[earlier] != VK_NULL_HANDLE)
                    vkDestroyShaderModule(device, modules[earlier], nullptr);
            return UnsupportedProgram();
        }
        VkPipelineShaderStageCreateInfo& info = stages[stage];
        info.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
        info.stage = kStageFlags[stage];
        info.module = modules[stage];
        // A string literal lives as long as the process, so the pointer stays valid in the
        // program's copy of the stage info.
        info.pName = "main";
    }

    GpuProgramVK* program = new GpuProgramVK(device, stages, modules, flags, pushWord);
    GpuProgramParameters* parameters = CreateGpuProgramParameters(output);
    parameters->CopyTablesFrom(output.serializedParameters);
    // Has to precede CreateLayouts, which derives the vertex channel mask from these bindings.
    memcpy(program->channelTexcoordBindings, output.channelTexcoordBindings, sizeof(program->channelTexcoordBindings));
    if (!program->CreateLayouts(*parameters))
        program->notSupported = true;
    return program;
}

namespace
{
// A deleted program waiting in the release queue for the last fence it was recorded with.
class RetiredGpuProgram : public VKDeferredRelease
{
public:
    // Copies the program's last-use fence value to the queued object, so the wait is for the
    // program's own work.
    explicit RetiredGpuProgram(GpuProgramVK* program) : m_Program(program) { VKResourceUse::SetLastUse(*GetLastUseFence(), program->GetLastUse()); }
    // Deleting the queue entry is what deletes the program. The class owns it, and copying is
    // disabled because two copies would delete it twice.
    ~RetiredGpuProgram() override { delete m_Program; }
    RetiredGpuProgram(const RetiredGpuProgram&) = delete;
    RetiredGpuProgram& operator=(const RetiredGpuProgram&) = delete;

private:
    GpuProgramVK* m_Program;
};
}

void ReleaseGpuProgramWhenUnused(GpuProgramVK* program)
{
    if (program == nullptr)
        return;
    // A program last used at fence 12 waits while 11 is completed and is deleted once 12 is. One
    // that was never stamped has last use 0 and passes at once. Without a queue there is nowhere
    // to wait, so deletion is immediate.
    if (program->GetLastUse() <= VKFencePool::GetCompletedCount() || GetMainReleaseQueue() == nullptr)
    {
        delete program;
        return;
    }
    ReleaseWhenUnused(TOVAN_NEW(RetiredGpuProgram, kMemGfxDevice)(program));
}

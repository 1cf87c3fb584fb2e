#pragma once
// The Vulkan form of one compiled shader variant: up to five SPIR-V stages with their modules,
// the descriptor-set layouts and pipeline layout its parameters need (through its descriptor-set
// cache), an optional push-constant block, the input attachments it reads, and specialization
// constants whose 0-or-1 values come from expressions over its constant-buffer values, so one
// variant yields a pipeline per combination of results. Pipelines are kept in its map.
//
// Program blob (little-endian, outside bytes: every offset and size is checked against it):
//   0         u32 flags: bit 2 writes clip distances, bits 0-1 keep the fragment stage in
//             passes without colour attachments
//   4 + 8i    u32 offset of stage i's stream (0: absent), i = vertex, fragment, hull, domain, geometry
//   8 + 8i    u32 its size
//   44        the streams, each the compact SPIR-V of Smolv.h
//
// Threads: created and destroyed on the device's thread; pipelines may be asked for from any
// recording thread; parameters are applied by the thread recording with the device.
#include <atomic>
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/Interface/GpuProgram.h"
#include "Runtime/GfxDevice/Interface/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Interface/ParameterValueBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKDeferredRelease.h"
#include "Runtime/GfxDevice/vulkan/VKDescriptorSetCache.h"
#include "Runtime/GfxDevice/vulkan/VKPipelineMap.h"
#include "Runtime/Shaders/Expression/VariableNameTable.h"

class Expression;
class VKConstantBufferSet;
class VKRenderPassCache;

enum VKShaderStage : int32_t
{
    kVKStageVertex = 0,
    kVKStageFragment = 1,
    kVKStageHull = 2,
    kVKStageDomain = 3,
    kVKStageGeometry = 4,
    kVKStageCount = 5,
};

const uint32_t kVulkanProgramBlobHeaderBytes = 44;
const uint32_t kVKProgramWritesClipDistance = 1u << 2;
const uint32_t kVKProgramKeepsFragmentStage = 3u;
const uint32_t kVKMaxSpecializationConstants = 64;
const uint32_t kVKMaxInputAttachments = 9;
const uint32_t kVKRandomWriteSlots = 8;

// Value kinds of a specialization variable, as the expression language types them.
enum SpecConstantValueKind : int32_t
{
    kSpecValueUnresolved = 0,
    kSpecValueBool = 1,
    kSpecValueInt = 2,
    kSpecValueFloat = 3,
};

struct SpecConstantVariable
{
    int32_t name;             // property name id
    int32_t constantBuffer;   // -1 until resolved
    int32_t offset;           // byte offset in that buffer, -1 until resolved
    int32_t variableIndex;
    int32_t kind;             // SpecConstantValueKind
    int32_t componentCount;   // 0-4
};

// An input attachment a fragment stage reads: bit 0 the binding word's bit 31, 1-5 its stages,
// 6 its bit 25, 7-8 its bits 23-24, 9-15 the set, 16-31 the binding. kNoFramebufferInput marks a
// number no texture names.
typedef uint32_t FramebufferInputBinding;
const FramebufferInputBinding kNoFramebufferInput = 0xFFFFFFFFu;
FramebufferInputBinding MakeFramebufferInputBinding(uint32_t word);
inline uint32_t FramebufferInputSet(FramebufferInputBinding input) { return (input >> 9) & 0x7F; }
inline uint32_t FramebufferInputBindingNumber(FramebufferInputBinding input) { return input >> 16; }

// Where parameter application hands textures and buffer parameters: the device's binding code.
class VKParameterTargets
{
public:
    virtual ~VKParameterTargets() = default;
    virtual void SetTextures(const GfxTextureBinding* textures, uint32_t count) = 0;
    // A buffer parameter's binding word and the buffer's id; ids the store lacks are skipped.
    virtual void BindBufferParameter(uint32_t word, int32_t bufferId) = 0;
};

class GpuProgramVK : public GpuProgram, public VKDescriptorSetCache
{
public:
    GpuProgramVK(VkDevice device, const VkPipelineShaderStageCreateInfo (&stages)[kVKStageCount], const VkShaderModule (&modules)[kVKStageCount],
        uint32_t fragmentFlags, int32_t pushConstantWord);
    // A program without stages or device; notSupported is stored in the base.
    explicit GpuProgramVK(bool notSupported);
    ~GpuProgramVK() override;

    // Derives the layouts and specialization tables from the parameter tables; false (the
    // program is then unsupported) for ids, bindings or sets beyond the program's tables.
    bool CreateLayouts(const GpuProgramParameters& parameters);

    // Writes the values of the stream into the constant buffers, hands textures and buffers to
    // the targets and evaluates the specialization expressions into mask.
    void ApplyParameters(const GpuProgramParameters& parameters, VKConstantBufferSet& buffers, uint64_t fenceValue, const uint8_t* values,
        VKParameterTargets* targets, uint64_t& mask);
    // The specialization constant values of a pipeline made with `mask`: constant k is bit k,
    // written to values[0 .. GetSpecializationConstantCount() - 1]. The stages' create infos name
    // the constants' entries without values (pData null): each pipeline creation points them at
    // values of its own, as creations of several masks may run at once.
    void FillSpecializationValues(uint64_t mask, uint32_t* values) const;
    size_t GetSpecializationConstantCount() const { return m_SpecConstantCount; }

    // The pipeline of the key, made on first request through the device-wide pipeline cache; null
    // when it could not be made (reported once).
    VkPipeline GetPipeline(const VKPipelineKey& key, VKRenderPassCache& passes);

    bool IsEmptyProgram() const { return m_Empty; }
    bool HasStage(int32_t stage) const { return m_Modules[stage] != VK_NULL_HANDLE; }
    const VkPipelineShaderStageCreateInfo& GetStageCreateInfo(int32_t stage) const { return m_Stages[stage]; }
    VkShaderModule GetModule(int32_t stage) const { return m_Modules[stage]; }
    uint32_t GetFragmentFlags() const { return m_FragmentFlags; }
    uint32_t GetVertexChannelMask() const { return m_VertexChannelMask; }
    uint32_t GetTotalConstantBufferSize() const { return m_TotalConstantBufferSize; }
    const uint32_t* GetRandomWriteWords() const { return m_RandomWriteWords; }
    const dynamic_array<FramebufferInputBinding>& GetInputAttachments() const { return m_InputAttachments; }
    const dynamic_array<SpecConstantVariable>& GetSpecializationVariables() const { return m_SpecVariables; }
    size_t GetExpressionCount() const { return m_Expressions.size(); }
    uint64_t GetStageSpecializationMask(int32_t stage) const { return m_StageSpecMasks[stage]; }
    int32_t GetPushConstantBufferIndex() const { return m_PushBufferIndex; }
    VKPipelineMap& GetPipelineMap() { return m_Pipelines; }
    // True the first time only: a draw missing a texture is reported once per program (graphics
    // jobs draw with the program on several threads).
    bool TakeMissingTextureReport() { return !m_MissingTextureReported.exchange(true, std::memory_order_relaxed); }
    // The fence value of the newest command buffer a draw with the program was recorded into:
    // the program and its pipelines must outlive that work.
    void StampLastUse(uint64_t fenceValue) { VKResourceUse::SetLastUse(m_LastUse, fenceValue); }
    uint64_t GetLastUse() const { return VKResourceUse::GetLastUse(m_LastUse); }

private:
    // The bindings of one set while the layouts are derived.
    struct SetBindings
    {
        dynamic_array<VkDescriptorSetLayoutBinding> bindings{kMemTempAlloc};
        uint32_t highest = 0;
    };
    void AddSpecializationConstants(const GpuProgramParameters& parameters);
    // The steps of CreateLayouts: the specialization variables whose values the buffer (of size
    // bytes) holds, then the set layouts of the bindings (empty sets below the highest one
    // included) and the pipeline layout over them.
    void MatchSpecVariables(const ConstantBufferInfo& buffer, int32_t bufferIndex, uint32_t size);
    void CreateSetAndPipelineLayouts(SetBindings (&sets)[kDescriptorSetsPerProgram], const VkPushConstantRange& pushRange);

    bool m_Empty;
    VkDevice m_Device;
    VkShaderModule m_Modules[kVKStageCount] = {};
    VkPipelineShaderStageCreateInfo m_Stages[kVKStageCount] = {};
    uint32_t m_RandomWriteWords[kVKRandomWriteSlots] = {};
    uint32_t m_VertexChannelMask = 0;
    uint32_t m_FragmentFlags;
    VKPipelineMap m_Pipelines;
    uint32_t m_TotalConstantBufferSize = 0;
    int32_t m_PushBufferIndex = -1;
    size_t m_SpecConstantCount = 0;
    dynamic_array<VkSpecializationMapEntry> m_SpecEntries[kVKStageCount];
    VkSpecializationInfo m_SpecInfos[kVKStageCount] = {};
    uint64_t m_StageSpecMasks[kVKStageCount] = {};
    dynamic_array<FramebufferInputBinding> m_InputAttachments = dynamic_array<FramebufferInputBinding>(kMemGfxDevice);
    dynamic_array<SpecConstantVariable> m_SpecVariables{kMemGfxDevice};
    VariableNameTable m_VariableNames{kMemGfxDevice};
    dynamic_array<Expression*> m_Expressions{kMemGfxDevice};
    uint32_t m_NameFilterBits;
    dynamic_array<uint32_t> m_NameFilter = dynamic_array<uint32_t>(kMemGfxDevice);
    std::atomic<bool> m_MissingTextureReported{false};
    uint64_t m_LastUse = 0;
};

// Stage i's stream of a blob of at least the table's size decoded into words: empty when the
// stage is absent or does not decode; false when the table reaches outside the blob.
bool DecodeVulkanProgramStage(const uint8_t* blob, uint32_t blobSize, int32_t stage, dynamic_array<uint32_t>& words);

// The factory of program type 25: never null; a program this device cannot run comes back with
// notSupported set, and creation makes the program's parameter tables in the output. Programs
// are made with new and deleted by their owner, as every back end's are.
GpuProgram* CreateGpuProgramVK(const uint8_t* blob, uint32_t blobSize, CreateGpuProgramOutput& output);

// Deletes the program once the work recorded with it has completed: at once when none is in
// flight, else through the main release queue.
void ReleaseGpuProgramWhenUnused(GpuProgramVK* program);

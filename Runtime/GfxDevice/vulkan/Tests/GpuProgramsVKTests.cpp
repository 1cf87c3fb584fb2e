/*
 * Checks how Vulkan GPU programs are built from a blob and its parameter description, and how they
 * take parameter values at draw time. The first fixture compiles two tiny shaders into a blob;
 * tests add parameters to the output structure and then create the program, which reads them from
 * there. The second fixture adds the allocator, release queue, upload ring and constant buffers
 * that applying values needs. Its tests feed a value stream through ApplyParameters, then look at
 * the buffer bytes, the specialization mask and the constants derived from that mask.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include "Runtime/GfxDevice/Interface/GpuProgramParameters.h"
#include "Runtime/GfxDevice/vulkan/GpuProgramsVK.h"
#include "Runtime/GfxDevice/vulkan/Tests/VulkanProgramBlobs.h"
#include "Runtime/GfxDevice/vulkan/Tests/VulkanTestSupport.h"
#include "Runtime/GfxDevice/vulkan/VKBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKConstantBufferSet.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKFence.h"
#include "Runtime/GfxDevice/vulkan/VKMappedRange.h"
#include "Runtime/GfxDevice/vulkan/VKPipelineDescription.h"
#include "Runtime/GfxDevice/vulkan/VKRenderPassDescription.h"
#include "Runtime/GfxDevice/vulkan/VKProgramHelpers.h"
#include "Runtime/GfxDevice/vulkan/VKUploadRing.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Testing/GLES/ParameterValueStreamBuilder.h"

namespace
{
// Neither shader declares a resource, so the layouts the tests look at come from the parameters
// they add, not from the SPIR-V.
const char kVertexSource[] = "#version 450\nlayout(location = 0) in vec4 position;\nvoid main() { gl_Position = position; }\n";
const char kFragmentSource[] = "#version 450\nlayout(location = 0) out vec4 color;\nvoid main() { color = vec4(1.0); }\n";

// Stages bits of a binding word: vertex and fragment.
const uint32_t kVertexAndFragment = (1u << 26) | (1u << 27);
// Packs the binding into the low 16 bits and the set above it, with both stage bits on: Word(2, 3)
// is 0x0C020003.
uint32_t Word(uint32_t set, uint32_t binding)
{
    return kVertexAndFragment | set << 16 | binding;
}

// File-level because the replacement functions are plain Vulkan callbacks. They carry over between
// tests, so a test zeroes them before it installs the callbacks.
int s_ModuleCreations = 0;
int s_ModuleDestructions = 0;
// Have to be read from the global pointers before those are replaced; read afterwards, they would
// point at the replacements, which would then call themselves.
PFN_vkCreateShaderModule s_RealCreateModule = nullptr;
PFN_vkDestroyShaderModule s_RealDestroyModule = nullptr;

VKAPI_ATTR VkResult VKAPI_CALL CreateModuleFailingSecond(VkDevice device, const VkShaderModuleCreateInfo* info, const VkAllocationCallbacks* a, VkShaderModule* module)
{
    // Only call number two fails. The first reaches the real driver, so there is a live module
    // that the failure path has to give back.
    if (++s_ModuleCreations == 2)
    {
        *module = VK_NULL_HANDLE;
        return VK_ERROR_OUT_OF_HOST_MEMORY;
    }
    return s_RealCreateModule(device, info, a, module);
}

VKAPI_ATTR void VKAPI_CALL CountingDestroyModule(VkDevice device, VkShaderModule module, const VkAllocationCallbacks* a)
{
    // Calls with a null handle count too, so the expected totals also show that no needless
    // destroy is made.
    ++s_ModuleDestructions;
    s_RealDestroyModule(device, module, a);
}

class ProgramsOnLavapipe : public VulkanContextOnLavapipe
{
protected:
    // Without a context the rest of the setup is left out, so derived fixtures test m_Context
    // again before they use the device.
    void SetUp() override
    {
        FastPropertyName::InitializeRegistry();
        VulkanContextOnLavapipe::SetUp();
        if (m_Context == nullptr)
            return;
        SetPipelineDevice(m_Context->device);
        m_Blob = MakeProgramBlob(0, {CompileGlslToSpirv("vert", kVertexSource), CompileGlslToSpirv("frag", kFragmentSource)});
    }
    void TearDown() override
    {
        SetPipelineDevice(VK_NULL_HANDLE);
        VulkanContextOnLavapipe::TearDown();
    }
    // The caller owns the program. Parameters have to be in m_Output before this call, and what
    // creation hands back is found there afterwards.
    std::unique_ptr<GpuProgramVK> Create(const std::vector<uint8_t>& blob)
    {
        GpuProgram* program = CreateGpuProgramVK(blob.data(), uint32_t(blob.size()), m_Output);
        return std::unique_ptr<GpuProgramVK>(static_cast<GpuProgramVK*>(program));
    }
    std::vector<uint8_t> m_Blob;
    CreateGpuProgramOutput m_Output;
};
} // namespace

TEST_F(ProgramsOnLavapipe, BlobShorterThanItsTableGivesAnEmptySupportedProgram)
{
    // Too short a blob is not treated as an error: the caller still gets an object, one that is
    // empty and yet reports itself supported.
    const std::vector<uint8_t> blob(40, 0);
    std::unique_ptr<GpuProgramVK> program = Create(blob);
    EXPECT_TRUE(program->IsEmptyProgram());
    EXPECT_TRUE(program->IsSupported());
}

TEST_F(ProgramsOnLavapipe, SetsWithoutBindingsBelowTheHighestGetEmptyLayouts)
{
    // Only sets 0 and 2 are used. A Vulkan pipeline layout takes its set layouts as an array
    // indexed by set number, so set 1 needs a real layout too, one whose binding types are all -1.
    m_Output.serializedParameters.AddTextureParameter("_First", int32_t(Word(0, 0)), -1, 2, nullptr);
    m_Output.serializedParameters.AddTextureParameter("_Third", int32_t(Word(2, 3)), -1, 2, nullptr);
    std::unique_ptr<GpuProgramVK> program = Create(m_Blob);
    ASSERT_TRUE(program->IsSupported());
    EXPECT_EQ(program->GetSetCount(), 3u);
    EXPECT_NE(program->GetSetLayout(1), VK_NULL_HANDLE);
    for (uint32_t binding = 0; binding < kBindingsPerSet; ++binding)
        EXPECT_EQ(program->GetSetBindingTypes(1)[binding], -1);
    EXPECT_EQ(program->GetSetBindingTypes(2)[3], VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER);
    EXPECT_EQ(program->GetHighestBinding(2), 3u);
    EXPECT_NE(program->GetPipelineLayout(), VK_NULL_HANDLE);
    EXPECT_TRUE(program->HasStage(kVKStageVertex));
    EXPECT_TRUE(program->HasStage(kVKStageFragment));
}

TEST_F(ProgramsOnLavapipe, FramebufferInputsAreNamedByTheCharacterAfterTheirPrefix)
{
    struct Case
    {
        const char* name;
        VkDescriptorType type;
        int32_t record;   // index of the framebuffer-input record, -1 none
    };
    // The three outcomes: index 1 gives an input attachment recorded in slot 1; the bare prefix
    // has no index and stays an ordinary sampled texture; index 9 still gets the attachment type
    // but leaves no record.
    const Case cases[] = {
        {"hlslcc_fbinput_1", VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT, 1},
        {"hlslcc_fbinput", VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, -1},
        {"hlslcc_fbinput_9", VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT, -1},
    };
    for (const Case& c : cases)
    {
        // A fresh output for each case, since parameters added to a shared one would pile up at
        // the same binding.
        CreateGpuProgramOutput output;
        // Fragment stage only, set 0, binding 2. Vulkan lets no other stage read input
        // attachments.
        output.serializedParameters.AddTextureParameter(c.name, int32_t(1u << 27 | 2u), -1, 2, nullptr);
        std::unique_ptr<GpuProgramVK> program(static_cast<GpuProgramVK*>(CreateGpuProgramVK(m_Blob.data(), uint32_t(m_Blob.size()), output)));
        ASSERT_TRUE(program->IsSupported()) << c.name;
        EXPECT_EQ(program->GetSetBindingTypes(0)[2], int32_t(c.type)) << c.name;
        const dynamic_array<FramebufferInputBinding>& inputs = program->GetInputAttachments();
        if (c.record < 0)
        {
            // Passes for an empty list as well as for one filled with the no-input marker; either
            // means nothing was recorded.
            for (FramebufferInputBinding input : inputs)
                EXPECT_EQ(input, kNoFramebufferInput) << c.name;
            continue;
        }
        ASSERT_GT(inputs.size(), size_t(c.record)) << c.name;
        EXPECT_EQ(FramebufferInputSet(inputs[size_t(c.record)]), 0u);
        EXPECT_EQ(FramebufferInputBindingNumber(inputs[size_t(c.record)]), 2u);
        // The record sits at its own index, so slot 0 before it holds the marker rather than a
        // shifted entry.
        EXPECT_EQ(inputs[0], kNoFramebufferInput);
    }
}

TEST_F(ProgramsOnLavapipe, FailedFragmentModuleDestroysTheVertexModule)
{
    s_ModuleCreations = 0;
    s_ModuleDestructions = 0;
    // Saved before the two scoped replacements below take over the global pointers.
    s_RealCreateModule = vkCreateShaderModule;
    s_RealDestroyModule = vkDestroyShaderModule;
    ScopedVulkanFunction<PFN_vkCreateShaderModule> create(vkCreateShaderModule, &CreateModuleFailingSecond);
    ScopedVulkanFunction<PFN_vkDestroyShaderModule> destroy(vkDestroyShaderModule, &CountingDestroyModule);
    std::unique_ptr<GpuProgramVK> program = Create(m_Blob);
    EXPECT_FALSE(program->IsSupported());
    EXPECT_EQ(s_ModuleCreations, 2);
    // One destroy for the vertex module and none for the fragment module, which never existed.
    EXPECT_EQ(s_ModuleDestructions, 1);
    // The failed program must not hold on to the module it already destroyed; a second destroy on
    // deletion would raise the count to 2.
    program.reset();
    EXPECT_EQ(s_ModuleDestructions, 1);
}

TEST_F(ProgramsOnLavapipe, TablesReachingPastTheBlobOrTheLayoutsGiveUnsupportedPrograms)
{
    std::vector<uint8_t> pastEnd = m_Blob;
    // Four bytes before the end is still inside the blob, so a check of the start alone would let
    // this through; it is the stage's extent that reaches past.
    SetStageTableWord(pastEnd, kVKStageFragment, false, uint32_t(m_Blob.size()) - 4);
    EXPECT_FALSE(Create(pastEnd)->IsSupported());
    std::vector<uint8_t> hugeSize = m_Blob;
    // Close to 2^32, so adding it to an offset in 32 bits wraps round: 64 + 0xFFFFFFF0 gives 48,
    // which would look as if it fits.
    SetStageTableWord(hugeSize, kVKStageVertex, true, 0xFFFFFFF0u);
    EXPECT_FALSE(Create(hugeSize)->IsSupported());

    struct Case
    {
        const char* what;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*add)(GpuProgramParameters&);
    };
    // Each case breaks one limit and leaves the rest valid, so a failure points at a single check.
    // Constant ids count from 0 and must lie below the number of constants: with one constant, id
    // 1 is already out.
    const Case cases[] = {
        {"binding 16", [](GpuProgramParameters& p) { p.AddTextureParameter("_Tex", int32_t(Word(0, 16)), -1, 2, nullptr); }},
        {"set 4", [](GpuProgramParameters& p) { p.AddConstantBuffer("Cb", 16, int32_t(Word(4, 0)), kConstantBufferOrdinary); }},
        {"constant id 1 of one constant", [](GpuProgramParameters& p) { p.specConstants.push_back({FastPropertyName::FromName("dHJ1ZQXCXC").index, kVertexAndFragment | 1u}); }},
        {"random-write slot 8", [](GpuProgramParameters& p) { p.AddUAVParameter("_Out", int32_t(Word(0, 1)), 8, nullptr); }},
    };
    for (const Case& c : cases)
    {
        CreateGpuProgramOutput output;
        c.add(output.serializedParameters);
        std::unique_ptr<GpuProgramVK> program(static_cast<GpuProgramVK*>(CreateGpuProgramVK(m_Blob.data(), uint32_t(m_Blob.size()), output)));
        EXPECT_FALSE(program->IsSupported()) << c.what;
    }
}

namespace
{
// A program with one 128-byte constant buffer and four specialization constants over _A and _B.
class ProgramParametersOnLavapipe : public ProgramsOnLavapipe
{
protected:
    // Parameters go in before Create, and Prepare comes last because it needs the created
    // parameters and the program's total buffer size.
    void SetUp() override
    {
        ProgramsOnLavapipe::SetUp();
        if (m_Context == nullptr)
            return;
        VKFencePool::Initialize(m_Context->device, 3);
        m_Allocator = std::make_unique<VKBufferAllocator>(m_Context->physicalDevice, m_Context->device, nullptr);
        m_Queue = std::make_unique<VKReleaseQueue>(m_Context->device);
        m_Allocator->SetReleaseQueue(m_Queue.get());
        m_Ring = std::make_unique<VKUploadRing>(*m_Allocator, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, 4096, false, 256, 0, nullptr);
        m_Buffers = std::make_unique<VKConstantBufferSet>(*m_Ring, 256);

        GpuProgramParameters& p = m_Output.serializedParameters;
        // The arguments after each name are the byte offset, array length, type (1 for integers)
        // and component count. _Beyond is placed to overrun on purpose: four floats from 120 end
        // at 136 in a 128-byte buffer.
        const int32_t cb = p.AddConstantBuffer("Params", 128, int32_t(Word(0, 0)), kConstantBufferOrdinary);
        p.AddVectorParameter("_IntVec", 0, 0, 1, 4, cb, nullptr);
        p.AddVectorParameter("_Scalars", 16, 3, 0, 1, cb, nullptr);
        p.AddVectorParameter("_F3", 64, 2, 0, 3, cb, nullptr);
        p.AddVectorParameter("_A", 96, 0, 0, 1, cb, nullptr);
        p.AddVectorParameter("_B", 100, 0, 1, 1, cb, nullptr);
        p.AddVectorParameter("_Beyond", 120, 0, 0, 4, cb, nullptr);
        const char* expressions[] = {"_A > 0.5", "_A > 2.0", "_B == 3", "_A > 5.0"};
        // The expression text travels as an encoded property name. The id is both the constant's
        // number and the expression's bit in the mask, so the order of the list above matters to
        // the tests.
        for (uint32_t id = 0; id < 4; ++id)
            p.specConstants.push_back({FastPropertyName::FromName(EscapedBase64(expressions[id]).c_str()).index, kVertexAndFragment | id});
        m_Program = Create(m_Blob);
        ASSERT_TRUE(m_Program->IsSupported());
        m_Parameters = m_Output.createdParameters;
        ASSERT_NE(m_Parameters, nullptr);
        m_Buffers->Prepare(1, *m_Parameters, m_Program->GetTotalConstantBufferSize());
    }
    // Users go before what they use: the constant buffers refer to the ring, and the ring to the
    // allocator. The base class comes last because the fence pool still needs the device.
    void TearDown() override
    {
        if (m_Context != nullptr)
        {
            m_Program.reset();
            m_Buffers.reset();
            m_Ring.reset();
            m_Queue.reset();
            m_Allocator.reset();
            VKFencePool::DestroyAll(m_Context->device);
        }
        ProgramsOnLavapipe::TearDown();
    }
    template <class T>
    T At(size_t offset) const
    {
        T value;
        // Copied rather than read through a cast pointer, so any offset and type can be read
        // without alignment or aliasing trouble.
        memcpy(&value, m_Buffers->GetBuffer(0).data + offset, sizeof(T));
        return value;
    }

    std::unique_ptr<VKBufferAllocator> m_Allocator;
    std::unique_ptr<VKReleaseQueue> m_Queue;
    std::unique_ptr<VKUploadRing> m_Ring;
    std::unique_ptr<VKConstantBufferSet> m_Buffers;
    std::unique_ptr<GpuProgramVK> m_Program;
    GpuProgramParameters* m_Parameters = nullptr;
};
} // namespace

TEST_F(ProgramParametersOnLavapipe, ValuesLandAtTheirOffsetsInTheirShape)
{
    ParameterValueStreamBuilder values(*m_Parameters);
    // Values enter as floats and are converted for an integer parameter by dropping the fraction:
    // 1.7 becomes 1 and -1.7 becomes -1, not -2.
    values.Add(0, "_IntVec", {1.7f, -1.7f, 2.0f, 0.0f}, 1);
    values.Add(0, "_Scalars", {5, 6, 7}, 3);
    // Each float3 takes four floats in the stream; the 99s mark the fourth ones, so a stray copy
    // shows.
    values.Add(0, "_F3", {1, 2, 3, 99, 4, 5, 6, 99}, 2);
    ASSERT_NE(m_Buffers->GetBuffer(0).data, nullptr);
    // The fill pattern tells bytes that were written as zero from bytes that were not touched,
    // which the checks at 44 and 52 rely on.
    memset(m_Buffers->GetBuffer(0).data, 0xEE, 128);
    uint64_t mask = 0;
    m_Program->ApplyParameters(*m_Parameters, *m_Buffers, 1, values.Bytes(), nullptr, mask);

    EXPECT_EQ(At<int32_t>(0), 1);
    EXPECT_EQ(At<int32_t>(4), -1);
    EXPECT_EQ(At<int32_t>(8), 2);
    EXPECT_EQ(At<int32_t>(12), 0);
    // Three scalars: 36 bytes from 16, the values 16 bytes apart and zeros between.
    EXPECT_EQ(At<float>(16), 5.0f);
    EXPECT_EQ(At<float>(32), 6.0f);
    EXPECT_EQ(At<float>(48), 7.0f);
    EXPECT_EQ(At<uint32_t>(20), 0u);
    EXPECT_EQ(At<uint32_t>(44), 0u);
    EXPECT_EQ(At<uint32_t>(52), 0xEEEEEEEEu);
    // float3[2]: 28 bytes, the first padded to 16 (its fourth float written as given), the second 12.
    EXPECT_EQ(At<float>(64), 1.0f);
    EXPECT_EQ(At<float>(80), 4.0f);
    EXPECT_EQ(At<float>(88), 6.0f);
    EXPECT_EQ(At<uint32_t>(92), 0xEEEEEEEEu);
}

TEST_F(ProgramParametersOnLavapipe, ValueReachingPastItsBufferIsSkipped)
{
    ParameterValueStreamBuilder values(*m_Parameters);
    // The value that doesn't fit comes first in the stream, so the check on _A also shows that
    // reading goes on correctly after a skip.
    values.Add(0, "_Beyond", {1, 2, 3, 4}, 1);
    values.Add(0, "_A", {9}, 1);
    memset(m_Buffers->GetBuffer(0).data, 0, 128);
    uint64_t mask = 0;
    m_Program->ApplyParameters(*m_Parameters, *m_Buffers, 1, values.Bytes(), nullptr, mask);
    // Starts after _A and _B. Offsets 120 to 127 lie inside the buffer and still stay zero: the
    // value is dropped whole, not cut to fit.
    for (size_t offset = 104; offset < 128; offset += 4)
        EXPECT_EQ(At<uint32_t>(offset), 0u) << offset;
    EXPECT_EQ(At<float>(96), 9.0f);
}

TEST_F(ProgramParametersOnLavapipe, ExpressionsOverBufferValuesMakeTheMaskAndItsConstants)
{
    EXPECT_EQ(m_Program->GetExpressionCount(), 4u);
    EXPECT_EQ(m_Program->GetStageSpecializationMask(kVKStageVertex), 0xFu);
    ParameterValueStreamBuilder values(*m_Parameters);
    values.Add(0, "_A", {1.0f}, 1);
    values.Add(0, "_B", {3.0f}, 1);
    // Starts with unrelated bits set to show that the call replaces the mask instead of adding to
    // it.
    uint64_t mask = 0xFF00;
    m_Program->ApplyParameters(*m_Parameters, *m_Buffers, 1, values.Bytes(), nullptr, mask);
    // With _A = 1 and _B = 3, expressions 0 and 2 hold and 1 and 3 don't, giving binary 0101.
    EXPECT_EQ(mask, 5u);

    ASSERT_EQ(m_Program->GetSpecializationConstantCount(), 4u);
    // Filled with 9 so that an entry left unwritten can't pass for a 0.
    uint32_t constants[4] = {9, 9, 9, 9};
    m_Program->FillSpecializationValues(mask, constants);
    EXPECT_EQ(constants[0], 1u);
    EXPECT_EQ(constants[1], 0u);
    EXPECT_EQ(constants[2], 1u);
    EXPECT_EQ(constants[3], 0u);
    const VkSpecializationInfo* info = m_Program->GetStageCreateInfo(kVKStageFragment).pSpecializationInfo;
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->mapEntryCount, 4u);
    EXPECT_EQ(info->dataSize, 16u);
    // The program's own create info describes the four constants but carries no values, because
    // these depend on the mask of each pipeline.
    EXPECT_EQ(info->pData, nullptr);
}

// Each pipeline's create info carries the constants of its own key: one filled later for another
// mask (as another recording thread may) leaves an earlier one's values as they were.
TEST_F(ProgramParametersOnLavapipe, EachPipelineCreateInfoKeepsTheConstantsOfItsOwnMask)
{
    VKRenderPassCache passes(VK_NULL_HANDLE);
    // Binary 0101 and 1010 differ in every bit, so values leaking from one record into the other
    // would show in each constant.
    const uint64_t masks[2] = {0x5, 0xA};
    VKPipelineBuildRecord records[2];
    const VkGraphicsPipelineCreateInfo* infos[2];
    // Both records are filled before either is checked; checking inside this loop would miss a
    // later fill overwriting an earlier one.
    for (int r = 0; r < 2; ++r)
    {
        VKPipelineKey key;
        // Clears the whole key, so fields the test doesn't set are zero rather than stack
        // leftovers.
        memset(&key, 0, sizeof(key));
        key.program = m_Program.get();
        key.specializationMask = masks[r];
        memset(&records[r], 0, sizeof(records[r]));
        infos[r] = &FillGraphicsPipelineCreateInfo(records[r], key, passes);
    }
    for (int r = 0; r < 2; ++r)
    {
        ASSERT_GE(infos[r]->stageCount, 1u);
        for (uint32_t s = 0; s < infos[r]->stageCount; ++s)
        {
            const VkSpecializationInfo* info = infos[r]->pStages[s].pSpecializationInfo;
            ASSERT_NE(info, nullptr);
            EXPECT_EQ(info->mapEntryCount, 4u);
            EXPECT_EQ(info->dataSize, 16u);
            const uint32_t* values = static_cast<const uint32_t*>(info->pData);
            // Constant k is bit k of the record's own mask.
            for (uint32_t k = 0; k < 4; ++k)
                EXPECT_EQ(values[k], uint32_t((masks[r] >> k) & 1)) << "record " << r << " stage " << s << " constant " << k;
        }
    }
}

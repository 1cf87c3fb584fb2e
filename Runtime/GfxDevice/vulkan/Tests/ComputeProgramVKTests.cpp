// Compute programs on lavapipe under the validation layer: layouts taken from the module, the
// buffers a dispatch binds written by the GPU, counters one binding after their buffer, and the
// module reflection the packer shares.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/Interface/ComputeTypes.h"
#include "Runtime/GfxDevice/vulkan/ComputeProgramVK.h"
#include "Runtime/GfxDevice/vulkan/Tests/VulkanDeviceOnLavapipe.h"
#include "Runtime/GfxDevice/vulkan/Tests/VulkanProgramBlobs.h"
#include "Runtime/GfxDevice/vulkan/VKSpirvReflection.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
const int32_t kComputeBufferKind = 1 << 2;
const int32_t kCounterBufferKind = 1 << 5;
const int32_t kIndirectArgumentsKind = 1 << 6;

// The set goes in the high half and the binding in the low half: Word(2, 5) is 0x00020005.
uint32_t Word(uint32_t set, uint32_t binding) { return (set << 16) | binding; }

// Holds the programs and buffers a test makes, so that TearDown can release them even when an
// assertion ends the test early.
class ComputeOnLavapipe : public DeviceOnLavapipe
{
protected:
    void SetUp() override
    {
        DeviceOnLavapipe::SetUp();
        // A skipped base set-up leaves no device to configure, which is why the tests begin by
        // checking m_Device for null.
        if (!IsSkipped())
            MakeDeviceWithWindow(false, 16, 16);
    }
    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            // Taken by reference because DestroyComputeProgram clears the object in the handle it
            // is given.
            for (ComputeProgramHandle& program : m_Programs)
                m_Device->DestroyComputeProgram(program);
            for (GfxBuffer* buffer : m_Buffers)
                m_Device->DeleteGpuBuffer(buffer);
            // Programs and buffers go first, while the device that has to release them still
            // exists; the base class takes its own turn last.
            m_Device->FinishRendering();
        }
        DeviceOnLavapipe::TearDown();
    }
    // The handle is recorded even when creation failed, so callers assert on its object before
    // they dispatch.
    ComputeProgramHandle MakeProgram(const std::string& source)
    {
        const std::vector<uint32_t> spirv = CompileGlslToSpirv("comp", source);
        ComputeProgramCode code;
        // The bytes belong to the local vector and are gone once this method returns; only the
        // handle outlives it. The size is in bytes, hence four times the word count.
        code.bytes = reinterpret_cast<const uint8_t*>(spirv.data());
        code.size = spirv.size() * 4;
        m_Programs.push_back(m_Device->CreateComputeProgram(code));
        return m_Programs.back();
    }
    // A buffer of 64 words, all `fill`.
    ComputeBufferID MakeBuffer(int32_t kind, uint32_t fill)
    {
        GfxBufferDesc desc;
        desc.size = 64 * sizeof(uint32_t);
        desc.kind = kind;
        desc.stride = 4;
        // Tests work with the id alone; the GfxBuffer pointer is kept just for TearDown.
        desc.bufferId = m_Device->CreateComputeBufferID();
        m_Buffers.push_back(m_Device->CreateGpuBuffer(desc, nullptr, 0));
        std::vector<uint32_t> values(64, fill);
        m_Device->SetComputeBufferData(desc.bufferId, values.data(), values.size() * 4, 0);
        return desc.bufferId;
    }
    std::vector<uint32_t> Read(ComputeBufferID buffer)
    {
        // The filler makes a read-back that delivers nothing show up as a mismatch rather than as
        // plausible zeros.
        std::vector<uint32_t> values(64, 0xDEADu);
        m_Device->GetComputeBufferData(buffer, values.data(), values.size() * 4, 0);
        return values;
    }
    // Random-write buffers under their binding words, as the compute shader asset binds them.
    void BindBuffers(const std::vector<std::pair<ComputeBufferID, uint32_t>>& buffers)
    {
        ComputeResourceBindings bindings;
        for (const auto& [buffer, word] : buffers)
        {
            // Buffers travel in the images list. Their binding word leaves the top bit clear,
            // whereas the render texture test sets that bit for a texture.
            ComputeImageResource& image = bindings.images.emplace_back();
            image.id = int32_t(buffer);
            image.binding = int32_t(word);
        }
        m_Device->UpdateComputeResources(bindings);
    }

    std::vector<ComputeProgramHandle> m_Programs;
    std::vector<GfxBuffer*> m_Buffers;
};

// The expected content of a 64-word buffer: Multiples(10) is 0, 10, up to 630, and Multiples(1, 1)
// is 1 to 64.
std::vector<uint32_t> Multiples(uint32_t factor, uint32_t plus = 0)
{
    std::vector<uint32_t> values(64);
    for (uint32_t i = 0; i < 64; ++i)
        values[i] = factor * i + plus;
    return values;
}

// Runs one group of 64 invocations, one for each word of the buffer, with the factor coming from a
// constant buffer in set 1 and the output in set 0.
TEST_F(ComputeOnLavapipe, DispatchWritesTheConstantTimesTheIndexIntoTheBoundBuffer)
{
    if (m_Device == nullptr)
        return;
    const ComputeProgramHandle program = MakeProgram(R"(#version 450
layout(local_size_x = 64) in;
layout(std140, set = 1, binding = 0) uniform Params { uint factor; };
layout(std430, set = 0, binding = 0) buffer buf { uint values[]; };
void main() { values[gl_GlobalInvocationID.x] = factor * gl_GlobalInvocationID.x; }
)");
    ASSERT_NE(program.object, nullptr);
    // The fill of 7 is odd, so no word can pass for an even multiple unless the dispatch wrote it.
    const ComputeBufferID buffer = MakeBuffer(kComputeBufferKind, 7);

    ComputeConstantBufferSet constants;
    // One constant buffer of 16 bytes, of which the shader reads the first four as factor.
    const uint32_t sizes[1] = {16};
    m_Device->CreateComputeConstantBuffers(1, sizes, constants);
    uint8_t data[16] = {};
    const uint32_t factor = 2;
    memcpy(data, &factor, 4);
    // The set points at the local array, so changing the factor later takes a memcpy and another
    // update call, with no new pointer. The array has to outlive both updates.
    constants.data = data;
    constants.bindings[0] = int32_t(Word(1, 0));
    m_Device->UpdateComputeConstantBuffers(constants);
    BindBuffers({{buffer, Word(0, 0)}});
    m_Device->DispatchComputeProgram(program, 1, 1, 1);
    EXPECT_EQ(Read(buffer), Multiples(2));

    // New constant data reaches the next dispatch.
    const uint32_t three = 3;
    memcpy(data, &three, 4);
    m_Device->UpdateComputeConstantBuffers(constants);
    BindBuffers({{buffer, Word(0, 0)}});
    m_Device->DispatchComputeProgram(program, 1, 1, 1);
    // The buffer still held multiples of 2 before this dispatch, so multiples of 3 show that the
    // second upload was used and not the first.
    EXPECT_EQ(Read(buffer), Multiples(3));
    m_Device->DestroyComputeConstantBuffers(constants);
}

// The arguments sit at a nonzero offset so that the test also covers the byte offset passed to the
// indirect dispatch.
TEST_F(ComputeOnLavapipe, AnIndirectDispatchTakesItsGroupCountsFromTheArgumentsBuffer)
{
    if (m_Device == nullptr)
        return;
    const ComputeProgramHandle program = MakeProgram(R"(#version 450
layout(local_size_x = 16) in;
layout(std430, binding = 0) buffer buf { uint values[]; };
void main() { values[gl_GlobalInvocationID.x] = 2u * gl_GlobalInvocationID.x; }
)");
    ASSERT_NE(program.object, nullptr);
    const ComputeBufferID buffer = MakeBuffer(kComputeBufferKind, 1);
    const ComputeBufferID arguments = MakeBuffer(kIndirectArgumentsKind, 0);
    // Groups (4, 1, 1) at byte 8; an id the device does not hold dispatches nothing.
    const uint32_t groups[3] = {4, 1, 1};
    // The words become 0, 0, 4, 1, 1. A dispatch that ignored the offset would read the group
    // counts (0, 0, 4), run nothing and leave the ones in place.
    m_Device->SetComputeBufferData(arguments, groups, sizeof(groups), 8);
    BindBuffers({{buffer, Word(0, 0)}});
    // The buffer is bound properly here, so the unknown arguments id is the one reason for the
    // dispatch to do nothing.
    m_Device->DispatchComputeProgramIndirect(program, arguments + 1000, 8);
    EXPECT_EQ(Read(buffer), std::vector<uint32_t>(64, 1u));
    BindBuffers({{buffer, Word(0, 0)}});
    // Four groups of 16 invocations cover all 64 words.
    m_Device->DispatchComputeProgramIndirect(program, arguments, 8);
    EXPECT_EQ(Read(buffer), Multiples(2));
}

// The shader appends through an atomic counter that the test never binds by hand: it names the
// items buffer alone and expects the device to put that buffer's counter at binding 1.
TEST_F(ComputeOnLavapipe, ACounterIsBoundOneBindingAfterItsBuffer)
{
    if (m_Device == nullptr)
        return;
    const ComputeProgramHandle program = MakeProgram(R"(#version 450
layout(local_size_x = 16) in;
layout(std430, binding = 0) buffer items { uint values[]; };
layout(std430, binding = 1) buffer itemsCounter { uint count; };
void main() { values[atomicAdd(count, 1u)] = 10u * gl_GlobalInvocationID.x; }
)");
    ASSERT_NE(program.object, nullptr);
    const ComputeBufferID items = MakeBuffer(kCounterBufferKind, 0);
    const ComputeBufferID copied = MakeBuffer(kComputeBufferKind, 0);
    // atomicAdd returns the value before the addition, so slots start at the counter's value.
    // Starting anywhere above 0 would push the last writes beyond the 64 words.
    m_Device->SetComputeBufferCounterValue(items, 0);
    BindBuffers({{items, Word(0, 0)}});
    m_Device->DispatchComputeProgram(program, 4, 1, 1);
    // Byte 8 is word 2 of the destination, which is the element checked next; 4 groups of 16
    // invocations make the count 64.
    m_Device->CopyComputeBufferCount(items, copied, 8);
    EXPECT_EQ(Read(copied)[2], 64u);
    std::vector<uint32_t> values = Read(items);
    // Which invocation gets which slot depends on scheduling, so the values are compared as a
    // sorted set. A slot written twice or missed would still show as a wrong value.
    std::sort(values.begin(), values.end());
    EXPECT_EQ(values, Multiples(10));
}

// Vulkan pipeline layouts list their sets by position from 0, so a shader using set 2 alone still
// needs layouts for sets 0 and 1.
TEST_F(ComputeOnLavapipe, AProgramOfSetTwoHasEmptyLayoutsBelowAndEachDispatchWritesItsOwnBuffers)
{
    if (m_Device == nullptr)
        return;
    const ComputeProgramHandle program = MakeProgram(R"(#version 450
layout(local_size_x = 64) in;
layout(std430, set = 2, binding = 0) buffer buf { uint values[]; };
void main() { values[gl_GlobalInvocationID.x] = 2u * gl_GlobalInvocationID.x; }
)");
    ASSERT_NE(program.object, nullptr);
    // The downcast reaches the layout queries of the Vulkan class, which the handle's object
    // pointer does not offer directly.
    const ComputeProgramVK& vulkan = *static_cast<const ComputeProgramVK*>(program.object);
    ASSERT_EQ(vulkan.GetSetCount(), 3u);
    for (uint32_t set = 0; set < 3; ++set)
    {
        // Sets 0 and 1 declare nothing, yet they must have a real layout object and not a null
        // handle.
        EXPECT_NE(vulkan.GetSetLayout(set), VkDescriptorSetLayout(VK_NULL_HANDLE)) << set;
        // A binding the shader does not declare reports -1; the single storage buffer at set 2,
        // binding 0 is the exception.
        for (uint32_t binding = 0; binding < kBindingsPerSet; ++binding)
            EXPECT_EQ(vulkan.GetBindingType(set, binding), set == 2 && binding == 0 ? VK_DESCRIPTOR_TYPE_STORAGE_BUFFER : -1) << set << " " << binding;
    }
    // An index past the last set answers with a null handle.
    EXPECT_EQ(vulkan.GetSetLayout(3), VkDescriptorSetLayout(VK_NULL_HANDLE));

    // The first dispatch binds set 2 only; the second binds a buffer in set 0 too (which the
    // program does not read) and a new one in set 2, which must be the one written.
    const ComputeBufferID first = MakeBuffer(kComputeBufferKind, 5);
    BindBuffers({{first, Word(2, 0)}});
    m_Device->DispatchComputeProgram(program, 1, 1, 1);
    EXPECT_EQ(Read(first), Multiples(2));

    const ComputeBufferID unread = MakeBuffer(kComputeBufferKind, 5);
    const ComputeBufferID second = MakeBuffer(kComputeBufferKind, 5);
    BindBuffers({{unread, Word(0, 0)}, {second, Word(2, 0)}});
    m_Device->DispatchComputeProgram(program, 1, 1, 1);
    EXPECT_EQ(Read(second), Multiples(2));
    // The fives prove that the buffer bound in the unused set was left alone.
    EXPECT_EQ(Read(unread), std::vector<uint32_t>(64, 5u));
}

// Leaves a gap at set 1 and uses nonzero bindings, so a mix-up between position in the list and
// set or binding number would send the output to the wrong place.
TEST_F(ComputeOnLavapipe, AProgramOfSetsZeroAndTwoWritesTheBuffersOfEachDispatch)
{
    if (m_Device == nullptr)
        return;
    const ComputeProgramHandle program = MakeProgram(R"(#version 450
layout(local_size_x = 64) in;
layout(std430, set = 0, binding = 3) buffer low { uint lowValues[]; };
layout(std430, set = 2, binding = 5) buffer high { uint highValues[]; };
void main()
{
    lowValues[gl_GlobalInvocationID.x] = gl_GlobalInvocationID.x + 1u;
    highValues[gl_GlobalInvocationID.x] = 2u * gl_GlobalInvocationID.x;
}
)");
    ASSERT_NE(program.object, nullptr);
    for (int round = 0; round < 2; ++round)
    {
        // New buffers in each round: if the second dispatch still used the descriptors of the
        // first, these would keep their nines and both comparisons would fail.
        const ComputeBufferID low = MakeBuffer(kComputeBufferKind, 9);
        const ComputeBufferID high = MakeBuffer(kComputeBufferKind, 9);
        BindBuffers({{low, Word(0, 3)}, {high, Word(2, 5)}});
        m_Device->DispatchComputeProgram(program, 1, 1, 1);
        EXPECT_EQ(Read(low), Multiples(1, 1)) << round;
        EXPECT_EQ(Read(high), Multiples(2)) << round;
    }
}

// A render texture made for random writes is a storage image of its kernel, and samples what
// the kernel wrote.
TEST_F(ComputeOnLavapipe, ARandomWriteRenderTextureTakesWhatTheKernelStores)
{
    if (m_Device == nullptr)
        return;
    const ComputeProgramHandle program = MakeProgram(R"(#version 450
layout(local_size_x = 8, local_size_y = 8) in;
layout(rgba8, set = 0, binding = 2) uniform writeonly image2D target;
void main() { imageStore(target, ivec2(gl_GlobalInvocationID.xy), vec4(vec2(gl_GlobalInvocationID.xy) / 7.0, 1.0, 1.0)); }
)");
    ASSERT_NE(program.object, nullptr);
    const uint32_t kRandomWrite = 16;
    RenderSurfaceHandle surface = m_Device->CreateRenderColorSurface(m_Device->CreateTextureID(), 8, 8, 1, 1, 2, 0, kRandomWrite);
    ASSERT_NE(surface, nullptr);
    ComputeResourceBindings bindings;
    ComputeImageResource& image = bindings.images.emplace_back();
    image.id = int32_t(surface->textureID);
    // The top bit marks the id as a texture's, giving 0x80000002 for set 0, binding 2.
    image.binding = int32_t(0x80000000u | Word(0, 2));
    m_Device->UpdateComputeResources(bindings);
    m_Device->DispatchComputeProgram(program, 1, 1, 1);

    // A second kernel samples the texture (handed back for sampling after the first dispatch)
    // texel by texel into a buffer.
    const ComputeProgramHandle reader = MakeProgram(R"(#version 450
layout(local_size_x = 8, local_size_y = 8) in;
layout(set = 0, binding = 0) uniform sampler2D source;
layout(std430, set = 0, binding = 1) buffer texels { uint values[]; };
void main()
{
    ivec2 at = ivec2(gl_GlobalInvocationID.xy);
    values[at.y * 8 + at.x] = packUnorm4x8(texelFetch(source, at, 0));
}
)");
    ASSERT_NE(reader.object, nullptr);
    const ComputeBufferID texels = MakeBuffer(kComputeBufferKind, 0);
    ComputeResourceBindings reading;
    // Sampled textures have a list of their own, but unit uses the same packing of set and binding
    // as the buffers.
    ComputeTextureResource& texture = reading.textures.emplace_back();
    texture.texture = surface->textureID;
    texture.unit = int32_t(Word(0, 0));
    ComputeImageResource& output = reading.images.emplace_back();
    output.id = int32_t(texels);
    output.binding = int32_t(Word(0, 1));
    m_Device->UpdateComputeResources(reading);
    m_Device->DispatchComputeProgram(reader, 1, 1, 1);
    // packUnorm4x8 puts red in the lowest byte, then green, blue and alpha. Texel (x, y) is word y
    // * 8 + x.
    const std::vector<uint32_t> values = Read(texels);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
        {
            const uint32_t texel = values[size_t(y * 8 + x)];
            // Column 3 stores 3/7, which is 109.3 on the 0 to 255 scale, so the 8-bit value can
            // only be near it; the tolerance of 1 absorbs the rounding.
            EXPECT_NEAR(double(texel & 0xFF), 255.0 * x / 7.0, 1.0) << x << "," << y;
            EXPECT_NEAR(double((texel >> 8) & 0xFF), 255.0 * y / 7.0, 1.0) << x << "," << y;
            // Blue and alpha were both stored as 1.0, which fills the upper two bytes exactly.
            EXPECT_EQ(texel >> 16, 0xFFFFu) << x << "," << y;
        }
    // Copied out first so that nothing reads the surface after it has been destroyed.
    const TextureID id = surface->textureID;
    m_Device->DestroyRenderSurface(surface);
    m_Device->DeleteTexture(id);
}

// A shader unloaded in the frame that dispatched it: the recorded dispatch still runs whole.
TEST_F(ComputeOnLavapipe, AProgramDestroyedRightAfterItsDispatchLetsTheDispatchFinish)
{
    if (m_Device == nullptr)
        return;
    ComputeProgramHandle program = MakeProgram(R"(#version 450
layout(local_size_x = 64) in;
layout(std430, binding = 0) buffer buf { uint values[]; };
void main() { values[gl_GlobalInvocationID.x] = 2u * gl_GlobalInvocationID.x; }
)");
    // The test destroys this program itself. The fixture's copy of the handle would still hold the
    // object, and TearDown would destroy it a second time.
    m_Programs.pop_back();
    ASSERT_NE(program.object, nullptr);
    const ComputeBufferID buffer = MakeBuffer(kComputeBufferKind, 0);
    BindBuffers({{buffer, Word(0, 0)}});
    m_Device->DispatchComputeProgram(program, 1, 1, 1);
    // No read or wait comes between the dispatch and this call, so the program goes away while its
    // work may still be pending.
    m_Device->DestroyComputeProgram(program);
    EXPECT_EQ(program.object, nullptr);
    // The read-back needs the results of the dispatch, so full multiples of 2 show that it ran to
    // its end without the handle.
    EXPECT_EQ(Read(buffer), Multiples(2));
}

// A buffer released by a script leaves its binding empty: Vulkan must not run the dispatch.
TEST_F(ComputeOnLavapipe, ADispatchMissingABindingItsKernelReadsIsSkippedWithOneWarning)
{
    if (m_Device == nullptr)
        return;
    const ComputeProgramHandle program = MakeProgram(R"(#version 450
layout(local_size_x = 64) in;
layout(std430, binding = 0) buffer first { uint firstValues[]; };
layout(std430, binding = 1) buffer second { uint secondValues[]; };
void main() { firstValues[gl_GlobalInvocationID.x] = secondValues[gl_GlobalInvocationID.x] = 1u; }
)");
    ASSERT_NE(program.object, nullptr);
    const ComputeBufferID buffer = MakeBuffer(kComputeBufferKind, 4);
    LogCapture log;
    for (int round = 0; round < 2; ++round)
    {
        // The offset id belongs to no buffer, so binding 1 stays empty while binding 0 is filled
        // correctly.
        BindBuffers({{buffer, Word(0, 0)}, {buffer + 1000, Word(0, 1)}});
        m_Device->DispatchComputeProgram(program, 1, 1, 1);
    }
    // Two skipped dispatches must leave a single line, so a kernel run every frame does not flood
    // the log.
    EXPECT_EQ(log.Count("nothing bound at set 0 binding 1"), 1u) << log.All();
    // A dispatch that ran would have stored ones; the fours show that both rounds were skipped
    // whole.
    EXPECT_EQ(Read(buffer), std::vector<uint32_t>(64, 4u));
}

// Creation has to fail with a logged message and a null object, and dispatching that null program
// must then do nothing.
TEST_F(ComputeOnLavapipe, BytesThatAreNoUsableModuleMakeNoProgramAndDispatchNothing)
{
    if (m_Device == nullptr)
        return;
    // The size and magic cases start from this working module, so each fails for the one thing
    // changed in it.
    const std::vector<uint32_t> valid = CompileGlslToSpirv("comp", "#version 450\nlayout(local_size_x = 1) in;\nvoid main() {}\n");
    // Set 4 and binding 16 are legal in SPIR-V and compile normally, so the refusal has to come
    // from the device's own limits.
    const std::vector<uint32_t> farSet = CompileGlslToSpirv("comp", R"(#version 450
layout(local_size_x = 1) in;
layout(std430, set = 4, binding = 0) buffer buf { uint values[]; };
void main() { values[0] = 1u; }
)");
    const std::vector<uint32_t> farBinding = CompileGlslToSpirv("comp", R"(#version 450
layout(local_size_x = 1) in;
layout(std430, set = 0, binding = 16) buffer buf { uint values[]; };
void main() { values[0] = 1u; }
)");
    std::vector<uint32_t> badMagic = valid;
    // Flips the lowest bit, turning 0x07230203 into 0x07230202.
    badMagic[0] ^= 1;
    struct Case
    {
        const char* what;
        const std::vector<uint32_t>* words;
        // In bytes and apart from the vector, so that a case can announce a length that is not a
        // multiple of 4.
        size_t size;
    };
    const std::vector<uint32_t> empty;
    const Case cases[] = {
        {"nothing", &empty, 0},
        {"a size that is no whole word", &valid, valid.size() * 4 - 1},
        {"a wrong magic number", &badMagic, badMagic.size() * 4},
        {"set 4", &farSet, farSet.size() * 4},
        {"binding 16", &farBinding, farBinding.size() * 4},
    };
    for (const Case& test : cases)
    {
        // A new capture for each case, or the message logged for an earlier one would satisfy the
        // check.
        LogCapture log;
        ComputeProgramCode code;
        code.bytes = reinterpret_cast<const uint8_t*>(test.words->data());
        code.size = test.size;
        ComputeProgramHandle program = m_Device->CreateComputeProgram(code);
        EXPECT_EQ(program.object, nullptr) << test.what;
        EXPECT_TRUE(log.Contains("no usable SPIR-V compute module")) << test.what;
        m_Device->DispatchComputeProgram(program, 1, 1, 1);
    }
}

// Every prefix of a module and every word flipped: reflection answers without reading outside it.
TEST(SpirvReflection, TruncatedOrCorruptedModulesAreReadSafely)
{
    const std::vector<uint32_t> module = CompileGlslToSpirv("comp", R"(#version 450
layout(local_size_x = 4, local_size_y = 2) in;
layout(std140, binding = 1) uniform Params { float scale; vec4 tint; };
layout(std430, binding = 0) buffer buf { float values[]; };
void main() { values[gl_GlobalInvocationID.x] = scale * tint.x; }
)");
    ASSERT_FALSE(module.empty());
    for (size_t length = 0; length < module.size(); ++length)
    {
        // Each prefix gets its own allocation. A read past its end then leaves the block, where a
        // memory checker can notice it, and does not land on the module's remaining words.
        std::vector<uint32_t> prefix(module.begin(), module.begin() + ptrdiff_t(length));
        // The answer is ignored: a damaged module may be accepted or refused, and the test asks
        // only that the call returns.
        SpirvComputeReflection reflection;
        (void)ReflectSpirvModule(prefix.data(), prefix.size(), reflection);
    }
    for (size_t at = 0; at < module.size(); ++at)
    {
        std::vector<uint32_t> changed = module;
        // Inverting a word damages opcode and word count together: 0x0004003B, a four-word
        // instruction, becomes 0xFFFBFFC4, which claims 65531 words.
        changed[at] = ~changed[at];
        SpirvComputeReflection reflection;
        (void)ReflectSpirvModule(changed.data(), changed.size(), reflection);
    }
}

// A module defines each id once: a later instruction that defines a variable's id again (here a
// constant whose value word would stand in the variable's record as its pointer type) refuses
// the module instead of sending the reader far past its id table.
TEST(SpirvReflection, AModuleThatDefinesAnIdAgainIsRefused)
{
    const std::vector<uint32_t> module = CompileGlslToSpirv("comp", R"(#version 450
layout(local_size_x = 1) in;
layout(std430, binding = 0) buffer buf { float values[]; };
void main() { values[gl_GlobalInvocationID.x] = 1.0; }
)");
    ASSERT_FALSE(module.empty());
    SpirvComputeReflection reflection;
    // The untouched module must be accepted first; otherwise the refusals below would prove
    // nothing about the repeated id.
    ASSERT_TRUE(ReflectSpirvModule(module.data(), module.size(), reflection));
    const uint32_t kOpConstant = 43, kOpVariable = 59, kOpFunction = 54;
    uint32_t variable = 0, type = 0;
    size_t function = 0;
    // Instructions start after the five header words, and the high half of each first word gives
    // the step to the next. Stopping at the first function keeps the search among module-scope
    // declarations, so the variable found is a global one.
    for (size_t at = 5; at < module.size() && function == 0; at += module[at] >> 16)
    {
        const uint32_t op = module[at] & 0xFFFFu;
        if (op == kOpVariable && variable == 0)
        {
            // OpVariable carries its result type in word 1 and its result id in word 2.
            type = module[at + 1];
            variable = module[at + 2];
        }
        if (op == kOpFunction)
            function = at;
    }
    ASSERT_NE(variable, 0u);
    ASSERT_NE(function, 0u);
    // Covers both a second definition of the variable and one of the pointer type it refers to.
    for (uint32_t redefined : {variable, type})
    {
        std::vector<uint32_t> changed = module;
        // A complete OpConstant of four words: the count and opcode, the result type, the result
        // id and the value. The value is huge so that mistaking it for an id would reach far
        // outside a table sized by the id bound.
        const uint32_t constant[] = {(4u << 16) | kOpConstant, type, redefined, 0x7FFFFFF0u};
        // Inserting just before the first function puts the constant after the original
        // definitions, which makes it the repeated one, and still among the global declarations.
        // Working on a copy keeps the function index valid for the next round.
        changed.insert(changed.begin() + ptrdiff_t(function), std::begin(constant), std::end(constant));
        EXPECT_FALSE(ReflectSpirvModule(changed.data(), changed.size(), reflection)) << redefined;
    }
}

// One shader declares a uniform block, a storage buffer, a sampled texture and a storage image, so
// a single reflection can be checked for descriptor types, positions, names and block layout.
TEST(SpirvReflection, BlocksBuffersImagesAndTheLocalSizeAreFound)
{
    const std::vector<uint32_t> module = CompileGlslToSpirv("comp", R"(#version 450
layout(local_size_x = 8, local_size_y = 4, local_size_z = 2) in;
layout(std140, set = 1, binding = 2) uniform Globals { float scale; int count; vec3 offset; mat4 transform; vec4 weights[3]; };
layout(std430, set = 0, binding = 0) buffer buf { uint values[]; };
layout(set = 0, binding = 3) uniform sampler2D source;
layout(rgba8, set = 0, binding = 5) uniform writeonly image2D target;
void main()
{
    vec4 v = texture(source, vec2(0.5)) * scale + transform[1] + weights[2];
    values[gl_GlobalInvocationID.x] = uint(count) + uint(offset.y);
    imageStore(target, ivec2(gl_GlobalInvocationID.xy), v);
}
)");
    ASSERT_FALSE(module.empty());
    SpirvComputeReflection reflection;
    ASSERT_TRUE(ReflectSpirvModule(module.data(), module.size(), reflection));
    // The three sizes differ, so swapped axes would be caught.
    EXPECT_EQ(reflection.localSize[0], 8u);
    EXPECT_EQ(reflection.localSize[1], 4u);
    EXPECT_EQ(reflection.localSize[2], 2u);

    struct Expected
    {
        const char* name;
        uint32_t set, binding, type;
    };
    const Expected expected[] = {
        {"Globals", 1, 2, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER},
        {"buf", 0, 0, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER},
        {"source", 0, 3, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER},
        {"target", 0, 5, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE},
    };
    // The count is checked as well, since the search by name below would not notice an extra
    // descriptor.
    ASSERT_EQ(reflection.descriptors.size(), std::size(expected));
    for (const Expected& want : expected)
    {
        // Looking up by name keeps the test independent of the order in which reflection lists the
        // descriptors.
        auto found = std::find_if(reflection.descriptors.begin(), reflection.descriptors.end(),
            [&](const SpirvDescriptor& d) { return d.name == want.name; });
        ASSERT_NE(found, reflection.descriptors.end()) << want.name;
        EXPECT_EQ(found->set, want.set) << want.name;
        EXPECT_EQ(found->binding, want.binding) << want.name;
        EXPECT_EQ(found->type, want.type) << want.name;
    }

    // std140: scale 0, count 4, offset 16 (a vec3 aligned to 16), transform 32, weights 96, 3 x 16 bytes.
    const SpirvDescriptor& globals =
        *std::find_if(reflection.descriptors.begin(), reflection.descriptors.end(), [](const SpirvDescriptor& d) { return d.name == "Globals"; });
    // The three weights start at 96 and take 48 bytes, which ends the block at 144.
    EXPECT_EQ(globals.blockSize, 144u);
    struct Member
    {
        const char* name;
        uint32_t offset, kind, rows, columns, arraySize;
    };
    // A vector counts as one row, so the vec3 is 1 by 3 and a scalar is 1 by 1. An arraySize of 0
    // means the member is no array, while weights gives its 3 elements.
    const Member members[] = {
        {"scale", 0, kSpirvFloat, 1, 1, 0},
        {"count", 4, kSpirvInt, 1, 1, 0},
        {"offset", 16, kSpirvFloat, 1, 3, 0},
        {"transform", 32, kSpirvFloat, 4, 4, 0},
        {"weights", 96, kSpirvFloat, 1, 4, 3},
    };
    // Members are compared by position, so they must come in declaration order. Stopping on a
    // wrong count also keeps the loop from indexing past the shorter list.
    ASSERT_EQ(globals.members.size(), std::size(members));
    for (size_t i = 0; i < std::size(members); ++i)
    {
        const SpirvBlockMember& member = globals.members[i];
        EXPECT_EQ(member.name, members[i].name);
        EXPECT_EQ(member.offset, members[i].offset) << members[i].name;
        EXPECT_EQ(member.kind, members[i].kind) << members[i].name;
        EXPECT_EQ(member.rows, members[i].rows) << members[i].name;
        EXPECT_EQ(member.columns, members[i].columns) << members[i].name;
        EXPECT_EQ(member.arraySize, members[i].arraySize) << members[i].name;
    }
}
} // namespace

// Compute shaders on the recording device: the variant choice, kernel lookups, values copied into
// the constant buffers, per-kernel bindings, dispatch with its dirty bits and refusals, and the
// refusal of data that would write past the runtime state.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include "Runtime/GfxDeviceShared/RendererType.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/ShaderRuntime/ComputeBuffer.h"
#include "Runtime/ShaderRuntime/ComputeShader.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Shaders/ShaderRuntimeTestSupport.h"

namespace
{
// Only the address matters: a handle holding it is not null, so the kernel counts as having a
// program. The tests never read the value.
int s_ProgramObject = 0;

FastPropertyName N(const char* text)
{
    return FastPropertyName::FromName(text);
}

// Both name members get the same text and the counter stays default, so entries from here differ
// only in name and bind point.
ComputeShaderResource Resource(const char* name, int32_t bindPoint)
{
    return ComputeShaderResource{N(name), N(name), bindPoint, ComputeBufferCounter()};
}

// The offset counts bytes from the start of the constant buffer. An array size of 0 means a single
// value, and one row makes it a scalar or vector: 0, 1, 2 is a two-float vector and 0, 4, 4 a
// matrix.
ComputeShaderParam Param(const char* name, int32_t offset, int32_t arraySize, int32_t rows, int32_t columns)
{
    return ComputeShaderParam{N(name), 0, offset, arraySize, rows, columns};
}

// Nothing here compares the params with the byte size or refuses a negative one, which lets the
// refusal test build impossible layouts with the same helper.
ComputeShaderCB Buffer(const char* name, int32_t byteSize, std::vector<ComputeShaderParam> params)
{
    ComputeShaderCB buffer;
    buffer.name = N(name);
    buffer.byteSize = byteSize;
    for (const ComputeShaderParam& param : params)
        buffer.params.push_back(param);
    return buffer;
}

// The code "broken" makes the device answer a null program.
ComputeShaderKernel Kernel(const char* name, std::vector<const char*> buffers = {}, const char* code = "void main() {}")
{
    ComputeShaderKernel kernel;
    kernel.name = N(name);
    // A buffer's bind point is its place in the list, so {"A", "B"} binds A at 0 and B at 1. The
    // names must match those of the variant's constant buffers for the kernel to use them.
    for (size_t i = 0; i < buffers.size(); ++i)
        kernel.cbs.push_back(Resource(buffers[i], int32_t(i)));
    // The bytes are stored without the terminating zero, so an empty string gives an empty code
    // array rather than one zero byte.
    kernel.code.assign(reinterpret_cast<const uint8_t*>(code), reinterpret_cast<const uint8_t*>(code) + strlen(code));
    kernel.threadGroupSize[0] = 64;
    kernel.threadGroupSize[1] = kernel.threadGroupSize[2] = 1;
    return kernel;
}

ComputeShaderVariant Variant(int32_t renderer, int32_t level, std::vector<ComputeShaderKernel> kernels, std::vector<ComputeShaderCB> buffers = {})
{
    ComputeShaderVariant variant;
    variant.targetRenderer = renderer;
    variant.targetLevel = level;
    // Marks the resource lists as complete, so the buffers and bindings given here stay in force.
    // The OpenGL test sets it back to false to have the device describe them instead.
    variant.resourcesResolved = true;
    for (ComputeShaderKernel& kernel : kernels)
        variant.kernels.push_back(kernel);
    for (ComputeShaderCB& buffer : buffers)
        variant.constantBuffers.push_back(buffer);
    return variant;
}

// Installs a recording device as both the global and the thread's device, and keeps what the tests
// make so that TearDown can destroy it. Tests change the renderer, the caps or the device's
// answers first, then call Load, then look at the shader and the recorded calls.
class ComputeShaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        shaderruntimetests::EnsureShaderObjectModel();
        SetGfxDevice(&device);
        SetThreadGfxDevice(&device);
        // The caps are global. This copy is taken before the compute bit is set, and putting it
        // back also undoes the levels and feature bits that single tests change.
        savedCaps = GetGraphicsCaps();
        GetGraphicsCaps().shaderCaps |= GraphicsCaps::kShaderFeatureCompute;
        device.SetRenderer(kGfxRendererVulkan);
        device.answers.CreateComputeProgram = [](const ComputeProgramCode& code) {
            ComputeProgramHandle handle;
            // A null object stands for a program that could not be made. The shader still loads,
            // but dispatching that kernel is refused as invalid.
            handle.object = strcmp(code.source, "broken") == 0 ? nullptr : &s_ProgramObject;
            return handle;
        };
    }
    void TearDown() override
    {
        // Shaders and buffers go first, while the device they were made on is still installed; the
        // caps and device pointers are reset after that.
        for (ComputeShader* shader : shaders)
            DestroySingleObject(shader);
        for (ComputeBuffer* buffer : buffers)
            TOVAN_DELETE(buffer, kMemGfxDevice);
        GetGraphicsCaps() = savedCaps;
        SetThreadGfxDevice(nullptr);
        SetGfxDevice(nullptr);
    }
    // Fills a new shader the way loaded data would and wakes it. The name is set before waking
    // because load errors quote it. The calls made while loading are then cleared, so a test sees
    // just what it causes itself.
    ComputeShader* Load(std::vector<ComputeShaderVariant> variants)
    {
        ComputeShader* shader = NewObject<ComputeShader>();
        shaders.push_back(shader);
        shader->SetName("Test/Compute");
        for (ComputeShaderVariant& variant : variants)
            shader->GetVariants().push_back(variant);
        shader->AwakeFromLoad(kDidLoadFromDisk);
        device.ClearCalls();
        return shader;
    }
    // One kernel binding "Globals" (128 bytes, one param of the given shape at offset 16).
    ComputeShader* LoadWithParam(int32_t arraySize, int32_t rows, int32_t columns)
    {
        // Starting the param at 16 leaves bytes in front of it in which a write at the wrong
        // offset would show. The largest param used takes 64 bytes and ends at 80, well inside the
        // 128.
        return Load({Variant(kGfxRendererVulkan, 0, {Kernel("Main", {"Globals"})}, {Buffer("Globals", 128, {Param("value", 16, arraySize, rows, columns)})})});
    }

    RecordingGfxDevice device;
    GraphicsCaps savedCaps;
    std::vector<ComputeShader*> shaders;
    std::vector<ComputeBuffer*> buffers;
};
}

// The choice is the highest stored level that does not exceed the running one: at level 8 with 5,
// 7 and 10 stored, 10 is too high and 7 beats 5. With no match, the shader still works but has no
// kernels.
TEST_F(ComputeShaderTest, PicksTheVariantOfTheRunningLevelOrTheHighestBelowIt)
{
    struct Case
    {
        int32_t renderer, level;
        std::vector<int32_t> levels;
        int32_t chosen;   // -1: none fits and an empty variant is added
    };
    const Case cases[] = {
        {kGfxRendererOpenGLCore, 8, {5, 7, 10}, 7},
        {kGfxRendererOpenGLCore, 10, {5, 7, 10}, 10},
        {kGfxRendererOpenGLES3x, 3, {2, 4}, 2},
        {kGfxRendererOpenGLES3x, 3, {5}, -1},   // a core level is no candidate on ES
        {kGfxRendererOpenGLCore, 8, {10}, -1},
    };
    for (const Case& c : cases)
    {
        // Renderer and level are set before the shader is loaded, since they decide which variant
        // is picked.
        device.SetRenderer(c.renderer);
        GetGraphicsCaps().gl.glLevel = c.level;
        std::vector<ComputeShaderVariant> variants;
        // Each variant has a single kernel named after its level, so finding "L7" proves that the
        // level 7 variant is active.
        for (int32_t level : c.levels)
            variants.push_back(Variant(c.renderer, level, {Kernel(("L" + std::to_string(level)).c_str())}));
        ComputeShader* shader = Load(variants);
        if (c.chosen >= 0)
        {
            EXPECT_EQ(shader->FindKernel(N(("L" + std::to_string(c.chosen)).c_str())), 0) << c.level;
            continue;
        }
        LogCapture log;
        EXPECT_EQ(shader->FindKernel(N("CSMain")), -1);
        EXPECT_TRUE(log.Contains("Kernel 'CSMain' not found"));
        // The stored variants are not replaced: the empty one is added to them, so {5} ends with
        // two entries.
        EXPECT_EQ(shader->GetVariants().size(), c.levels.size() + 1) << "the empty variant is kept";
        EXPECT_EQ(shader->GetKernelStateCount(), 0);
    }
}

// The number of bytes copied is the smaller of what the caller offers and what the param can hold.
// An array element or matrix column takes 16 bytes, while a lone vector takes 4 per component. Two
// matrices of two columns hold 2 x 2 x 16 = 64, so 200 offered bytes are cut to 64.
TEST_F(ComputeShaderTest, ValuesCopyAtMostTheParamsRoom)
{
    struct Case
    {
        // The shape of the param, then the bytes the caller offers.
        int32_t arraySize, rows, columns, bytes;
        int32_t copied;
    };
    const Case cases[] = {
        {4, 1, 1, 40, 40},    // 10 floats into 4 array elements of 16 bytes
        {4, 1, 1, 80, 64},    // 20 floats
        {0, 1, 2, 16, 8},     // a vector into a 2-component value
        {0, 4, 4, 64, 64},    // a matrix: 4 columns of 16 bytes
        {2, 4, 2, 200, 64},   // 2 matrices of 2 columns
    };
    // The block starts as zeros, so every 0xAB found in it was written by the call. At 256 bytes,
    // the source is longer than the largest size offered, 200.
    std::vector<uint8_t> data(256, 0xAB);
    for (const Case& c : cases)
    {
        ComputeShader* shader = LoadWithParam(c.arraySize, c.rows, c.columns);
        EXPECT_TRUE(shader->SetValueParam(N("value"), c.bytes, data.data()));
        const uint8_t* block = shader->GetConstantBufferData();
        int32_t written = 0;
        // Counting over the whole buffer, not just the param, also catches bytes that land outside
        // it.
        for (int32_t i = 0; i < 128; ++i)
            written += block[i] == 0xAB ? 1 : 0;
        EXPECT_EQ(written, c.copied) << c.arraySize << " " << c.rows << "x" << c.columns;
        // The last byte before the param is untouched and its first byte is written, which fixes
        // the start at offset 16.
        EXPECT_EQ(block[15], 0);
        EXPECT_EQ(block[16], 0xAB);
        EXPECT_EQ(shader->GetDirtyMask(), 1u);
    }
}

// A name lookup stops at the first buffer that has the param. Each buffer has one dirty bit, by
// its index in the variant, and a dispatch clears the bits of the buffers its kernel binds.
TEST_F(ComputeShaderTest, ANameInTwoBuffersWritesTheFirstAndDispatchClearsOnlyItsKernelsBits)
{
    ComputeShader* shader = Load({Variant(kGfxRendererVulkan, 0, {Kernel("First", {"A"}), Kernel("Second", {"B"})},
                                          {Buffer("A", 16, {Param("shared", 0, 0, 1, 1)}), Buffer("B", 32, {Param("shared", 4, 0, 1, 1), Param("own", 0, 0, 1, 1)})})});
    const float value = 2.0f;
    shader->SetValueParam(N("shared"), 4, &value);
    EXPECT_EQ(shader->GetDirtyMask(), 1u);
    float stored = 0;
    memcpy(&stored, shader->GetConstantBufferData(), 4);
    EXPECT_EQ(stored, 2.0f);
    // Buffers lie one after another in a single block: A takes bytes 0 to 15, so B's "shared" at
    // offset 4 is at 16 + 4 = 20.
    memcpy(&stored, shader->GetConstantBufferData() + 16 + 4, 4);
    EXPECT_EQ(stored, 0.0f) << "the second buffer's param of that name is untouched";

    shader->SetValueParam(N("own"), 4, &value);
    // Bit 0 is still set for A, and "own" adds bit 1 for B: 1 | 2 = 3.
    EXPECT_EQ(shader->GetDirtyMask(), 3u);
    ASSERT_TRUE(shader->DispatchComputeShader(0, 1, 1, 1));
    EXPECT_EQ(shader->GetDirtyMask(), 2u) << "the buffer only the second kernel binds stays dirty";
    // Constants and resources have to reach the device before the dispatch that reads them.
    // Setting the values caused no device call of its own.
    EXPECT_EQ(device.Names(), (std::vector<std::string>{"UpdateComputeConstantBuffers", "UpdateComputeResources", "DispatchComputeProgram"}));
    ASSERT_TRUE(shader->DispatchComputeShader(1, 2, 1, 1));
    EXPECT_EQ(shader->GetDirtyMask(), 0u);
}

// Each refusal gives one message and returns false before the device is reached. The first case
// also has a bad kernel index but logs just the platform message, so the platform check comes
// first.
TEST_F(ComputeShaderTest, DispatchRefusalsLogAndTouchNoDevice)
{
    struct Case
    {
        bool compute;
        int32_t kernel, x;
        const char* message;
    };
    const Case cases[] = {
        {false, 7, 1, "Platform does not support compute shaders"},
        {true, 2, 1, "Kernel index (2) out of range"},
        {true, -1, 1, "Kernel index (-1) out of range"},
        {true, 1, 1, "Kernel at index (1) is invalid"},
        {true, 0, 0, "Thread group counts (0, 1, 1) must be positive"},
        {true, 0, -5, "Thread group counts (-5, 1, 1) must be positive"},
    };
    // Kernel 1 exists but its program is null, which separates "invalid" from "out of range".
    ComputeShader* shader = Load({Variant(kGfxRendererVulkan, 0, {Kernel("Good"), Kernel("Bad", {}, "broken")})});
    for (const Case& c : cases)
    {
        // The bit is set or cleared for each case, because the first case would otherwise leave
        // compute switched off for the rest.
        if (c.compute)
            GetGraphicsCaps().shaderCaps |= GraphicsCaps::kShaderFeatureCompute;
        else
            GetGraphicsCaps().shaderCaps &= ~GraphicsCaps::kShaderFeatureCompute;
        LogCapture log;
        EXPECT_FALSE(shader->DispatchComputeShader(c.kernel, c.x, 1, 1));
        EXPECT_TRUE(log.Contains(c.message)) << log.All();
        EXPECT_EQ(log.Entries().size(), 1u);
        // The calls are not cleared between cases, so this covers every refusal so far.
        EXPECT_TRUE(device.Calls().empty());
    }
}

// The three group counts are 32-bit values, 12 bytes together, and must lie inside the buffer at
// an offset that is a multiple of 4.
TEST_F(ComputeShaderTest, IndirectDispatchNeedsTwelveAlignedBytesOfAnArgumentsBuffer)
{
    ComputeShader* shader = Load({Variant(kGfxRendererVulkan, 0, {Kernel("Main")})});
    // The buffer goes straight into the fixture's list, so TearDown frees it even if the test
    // stops early.
    ComputeBuffer* arguments = buffers.emplace_back(ComputeBuffer::Create(4, 4, ComputeBuffer::kTypeIndirectArguments));
    ComputeBuffer* plain = buffers.emplace_back(ComputeBuffer::Create(4, 4, 0));
    struct Case
    {
        const ComputeBuffer* buffer;
        uint32_t offset;
        bool accepted;
    };
    // Both buffers hold 16 bytes. Offset 4 ends exactly at 16 and fits, and offset 8 would end at
    // 20. Offset 2 ends at 14, so it is refused for its alignment alone. The plain buffer fails
    // for lacking the indirect arguments type.
    const Case cases[] = {{arguments, 0, true}, {arguments, 4, true}, {arguments, 8, false}, {arguments, 2, false}, {plain, 0, false}, {nullptr, 0, false}};
    for (const Case& c : cases)
    {
        LogCapture log;
        device.ClearCalls();
        EXPECT_EQ(shader->DispatchComputeShaderIndirect(0, c.buffer, c.offset), c.accepted) << c.offset;
        EXPECT_EQ(device.Count("DispatchComputeProgramIndirect"), c.accepted ? 1u : 0u);
        EXPECT_EQ(log.CountOfType(kLogTypeError), c.accepted ? 0u : 1u);
    }
}

// Setting by name fills every matching texture entry but just the first matching out entry. An out
// entry can hold a texture or a buffer, and a bit in its bind point tells which, so the last call
// decides how it is bound.
TEST_F(ComputeShaderTest, TexturesAndBuffersBindPerKernelEntry)
{
    ComputeShaderKernel kernel = Kernel("Main");
    kernel.textures.push_back(Resource("tex", 0));
    kernel.textures.push_back(Resource("tex", 1));
    kernel.outBuffers.push_back(Resource("target", 2));
    kernel.outBuffers.push_back(Resource("target", 3));
    kernel.inBuffers.push_back(Resource("source", 4));
    ComputeShader* shader = Load({Variant(kGfxRendererVulkan, 0, {kernel})});

    EXPECT_TRUE(shader->SetTextureParam(0, N("tex"), 11, 3));
    EXPECT_TRUE(shader->SetTextureParam(0, N("target"), 12, 2));
    // This is a reference to live state, so the checks further down see the later buffer calls
    // through it.
    const ComputeShaderKernelState& state = shader->GetKernelState(0);
    EXPECT_EQ(state.textureIds[0], 11);
    EXPECT_EQ(state.textureIds[1], 11) << "every texture entry of the name";
    EXPECT_EQ(state.textureDimensions[1], 3);
    EXPECT_EQ(state.outTextureIds[0], 12);
    EXPECT_EQ(state.outTextureIds[1], 0) << "only the first out entry";
    EXPECT_EQ(state.outBindPoints[0], 2u | ComputeShader::kOutTextureBit);

    EXPECT_TRUE(shader->SetBufferParam(0, N("target"), 5));
    EXPECT_TRUE(shader->SetBufferParam(0, N("source"), 6));
    // Binding a buffer where a texture was removes the texture bit and leaves the plain bind point
    // 2.
    EXPECT_EQ(state.outBindPoints[0], 2u);
    EXPECT_EQ(state.outBufferIds[0], 5);
    EXPECT_EQ(state.inBufferIds[0], 6);

    LogCapture log;
    // The two setters differ on a bad kernel index: the texture setter returns false silently,
    // while the buffer setter also logs.
    EXPECT_FALSE(shader->SetTextureParam(1, N("tex"), 11, 2));
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_FALSE(shader->SetBufferParam(-1, N("source"), 6));
    EXPECT_TRUE(log.Contains("Kernel index (-1) out of range"));

    std::vector<ComputeResourceBindings> bound;
    // The answer refers to the local list, so no dispatch may follow once the test body has ended.
    device.answers.UpdateComputeResources = [&](const ComputeResourceBindings& b) { bound.push_back(b); };
    ASSERT_TRUE(shader->DispatchComputeShader(0, 1, 1, 1));
    ASSERT_EQ(bound.size(), 1u);
    ASSERT_EQ(bound[0].textures.size(), 2u);
    EXPECT_EQ(bound[0].textures[1].unit, 1);
    ASSERT_EQ(bound[0].buffers.size(), 1u);
    EXPECT_EQ(bound[0].buffers[0].buffer, 6);
    EXPECT_EQ(bound[0].buffers[0].binding, 4);
    // Out entries are sent as images, apart from the input buffers. The second "target" entry is
    // sent too, although nothing was set on it.
    ASSERT_EQ(bound[0].images.size(), 2u);
    EXPECT_EQ(bound[0].images[0].id, 5);
    EXPECT_EQ(bound[0].images[0].binding, 2);
}

// When a variant's resources are not resolved, the device is asked about the linked program and
// its answer replaces the stored description. Loose uniforms are then set directly on the program
// instead of through a constant buffer.
TEST_F(ComputeShaderTest, OnOpenGLTheLinkedProgramDescribesItsResources)
{
    device.SetRenderer(kGfxRendererOpenGLCore);
    GetGraphicsCaps().gl.glLevel = 12;
    device.answers.ResolveComputeProgramResources = [](ComputeProgramHandle, ComputeKernelResources& kernel, bool) {
        kernel.uniforms.push_back(ComputeUniformDesc{N("scale").index, kComputeUniformFloat, 3, 1, 1, 1});
        kernel.constantBuffers.push_back(ComputeConstantBufferDesc{N("Block").index, 32});
        kernel.buffers.push_back(ComputeNamedBinding{N("buf").index, 0});
        kernel.counters.push_back(ComputeCounterBinding());
        kernel.threadGroupSize[0] = 64;
        kernel.threadGroupSize[1] = kernel.threadGroupSize[2] = 1;
    };
    // "Stale" is a stored buffer the program does not report, so it must be gone after loading,
    // leaving "Block" alone.
    ComputeShaderVariant variant = Variant(kGfxRendererOpenGLCore, 12, {Kernel("CSMain")}, {Buffer("Stale", 64, {})});
    variant.resourcesResolved = false;
    ComputeShader* shader = Load({variant});

    const ComputeShaderVariant& active = shader->GetActiveVariant();
    ASSERT_EQ(active.constantBuffers.size(), 1u);
    EXPECT_EQ(active.constantBuffers[0].name, N("Block"));
    EXPECT_EQ(shader->GetConstantBuffers().sizes[0], 32u);
    // The named buffer the device reports ends up among the kernel's out buffers.
    ASSERT_EQ(active.kernels[0].outBuffers.size(), 1u);
    EXPECT_EQ(active.kernels[0].outBuffers[0].name, N("buf"));
    uint32_t x = 0, y = 0, z = 0;
    ASSERT_TRUE(shader->GetKernelThreadGroupSizes(0, x, y, z));
    EXPECT_EQ(x, 64u);
    EXPECT_FALSE(shader->GetKernelThreadGroupSizes(1, x, y, z));

    const float two = 2.0f;
    shader->SetValueParam(N("scale"), 4, &two);
    // "scale" belongs to no constant buffer, so its value goes to the device at once, without
    // waiting for a dispatch.
    EXPECT_EQ(device.Count("SetComputeUniform"), 1u);
}

// A variant that breaks a limit is emptied as a whole, with one error naming the shader and the
// fault. Without kernels or params left, later calls have nothing to write to.
TEST_F(ComputeShaderTest, DataThatWouldWritePastTheRuntimeStateEmptiesItsVariant)
{
    auto manyBuffers = [] {
        std::vector<ComputeShaderCB> list;
        // Seventeen is one more than the limit of 16; the textures below go over theirs in the
        // same way.
        for (int i = 0; i < 17; ++i)
            list.push_back(Buffer(("B" + std::to_string(i)).c_str(), 16, {}));
        return list;
    };
    ComputeShaderKernel manyTextures = Kernel("Main");
    // All entries share one name, so the limit counts entries and not distinct names.
    for (int i = 0; i < 17; ++i)
        manyTextures.textures.push_back(Resource("t", i));
    // 65536 is the first value that no longer fits in 16 bits.
    ComputeShaderKernel farBinding = Kernel("Main");
    farBinding.outBuffers.push_back(Resource("out", 65536));
    // On Vulkan a bind point is a binding word: set 1 is above 65535, set 4 past the sets.
    ComputeShaderKernel farSet = Kernel("Main");
    farSet.outBuffers.push_back(Resource("out", 4 << 16));
    struct Case
    {
        ComputeShaderVariant variant;
        const char* fault;
    };
    // A four-float param at offset 8 ends at 24, past the 16 bytes of its buffer. A billion
    // elements of 16 bytes need 16,000,000,000, which would wrap in 32-bit arithmetic and might
    // then seem to fit.
    const Case cases[] = {
        {Variant(kGfxRendererVulkan, 0, {Kernel("Main")}, manyBuffers()), "more than 16 constant buffers"},
        {Variant(kGfxRendererVulkan, 0, {Kernel("Main", {"G"})}, {Buffer("G", -16, {})}), "negative size"},
        {Variant(kGfxRendererVulkan, 0, {Kernel("Main", {"G"})}, {Buffer("G", 0x7FFFFFF0, {})}), "larger than 65536 bytes"},
        {Variant(kGfxRendererVulkan, 0, {Kernel("Main", {"G"})}, {Buffer("G", 16, {Param("v", 8, 0, 1, 4)})}), "reaches past the end"},
        {Variant(kGfxRendererVulkan, 0, {Kernel("Main", {"G"})}, {Buffer("G", 16, {Param("v", 0, 1000000000, 1, 4)})}), "reaches past the end"},
        // A matrix array whose room, elements x columns x 16, is beyond 64-bit arithmetic.
        {Variant(kGfxRendererVulkan, 0, {Kernel("Main", {"G"})}, {Buffer("G", 16, {Param("v", 0, 0x7FFFFFFF, 4, 0x7FFFFFFF)})}), "reaches past the end"},
        {Variant(kGfxRendererVulkan, 0, {Kernel("Main", {"G"})}, {Buffer("G", 64, {Param("v", -4, 0, 1, 1)})}), "negative offset"},
        {Variant(kGfxRendererVulkan, 0, {manyTextures}), "more than 16"},
        {Variant(kGfxRendererOpenGLCore, 12, {farBinding}), "65536 or more"},
        {Variant(kGfxRendererVulkan, 0, {farSet}), "past set 3"},
    };
    std::vector<uint8_t> data(1024, 0xCD);
    for (const Case& c : cases)
    {
        // The capture must begin before Load, because the fault is reported while the shader is
        // loading.
        LogCapture log;
        ComputeShader* shader = Load({c.variant});
        EXPECT_EQ(log.CountOfType(kLogTypeError), 1u) << c.fault;
        EXPECT_TRUE(log.Contains("Compute shader 'Test/Compute'")) << log.All();
        EXPECT_TRUE(log.Contains(c.fault)) << log.All();
        EXPECT_FALSE(shader->HasKernel(N("Main")));
        EXPECT_EQ(shader->GetKernelStateCount(), 0);
        // 1024 bytes would overrun the small buffers above if the param were still there. The
        // clean mask shows that the call wrote nothing.
        shader->SetValueParam(N("v"), int32_t(data.size()), data.data());
        EXPECT_EQ(shader->GetDirtyMask(), 0u);
    }
}

// Stored code may be empty: the kernel is still made, from empty text.
TEST_F(ComputeShaderTest, AKernelWithEmptyCodeIsMadeFromEmptyText)
{
    static std::string s_Source;
    device.answers.CreateComputeProgram = [](const ComputeProgramCode& code) {
        s_Source = code.source;
        return ComputeProgramHandle{&s_ProgramObject};
    };
    // A start value other than empty proves that the device was really asked to make the program.
    s_Source = "unset";
    ComputeShader* shader = Load({Variant(kGfxRendererVulkan, 0, {Kernel("Main", {}, "")})});
    EXPECT_TRUE(shader->HasKernel(N("Main")));
    EXPECT_EQ(shader->GetKernelStateCount(), 1);
    EXPECT_EQ(s_Source, "");
}

/*
 * Checks the byte stream in which a program's parameter values are gathered from a local and a
 * global property sheet, and the patches noted while recording. A typical test adds parameters,
 * finalises the tables, fills the sheets, calls PrepareValues and reads the bytes at offsets
 * worked out from the layout. That layout is a block of value records for the globals, one block
 * per constant buffer, then textures, buffers and samplers. WalkValueStream and
 * StreamThroughLookups serve as references for generated and hand-picked tables: the first reads a
 * stream in order, the second builds the expected bytes lookup by lookup.
 */
#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>
#include "Runtime/GfxDeviceShared/PassProgramValues.h"
#include "Runtime/GfxDevice/Interface/GpuProgram.h"
#include "Runtime/GfxDevice/Interface/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Interface/ParameterValueBuffer.h"
#include "Runtime/GfxDevice/Interface/ShaderPropertyLookup.h"
#include "Runtime/GfxDevice/Interface/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/TextureDimension.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Memory/AddressSpaceLimit.h"

namespace
{
// Copies into a std::vector so that one EXPECT_EQ compares length and contents together.
std::vector<uint8_t> BytesOf(const dynamic_array<uint8_t>& buffer, size_t from = 0)
{
    return std::vector<uint8_t>(buffer.begin() + from, buffer.end());
}

// Copies the bytes out with memcpy, because a byte buffer promises no alignment for T. The offset
// is not checked: at + sizeof(T) must lie within the buffer.
template<class T>
T ReadAt(const dynamic_array<uint8_t>& buffer, size_t at)
{
    T value;
    memcpy(&value, buffer.data() + at, sizeof(T));
    return value;
}

// The id encodes the dimension asked for, so an expected value such as 100 + kTexDimCUBE shows
// both that the default was used and that it was chosen by the right dimension.
int32_t TestDefaultTexture(int32_t dimension)
{
    return 100 + dimension;
}

// Each test gets fresh tables, two empty sheets and an empty buffer, so the fixed offsets in the
// tests count from the start of the stream.
class ValueBuffers : public RecordingDeviceTest
{
protected:
    // The base class sets up first and tears down last, so the hooks are set and cleared while its
    // fixture is in place.
    void SetUp() override
    {
        RecordingDeviceTest::SetUp();
        SetDefaultTextureIdFunction(&TestDefaultTexture);
    }
    void TearDown() override
    {
        // Both settings are made through free functions rather than on a fixture member, so they
        // are cleared here to keep one test's choice from reaching the next.
        SetDefaultTextureIdFunction(nullptr);
        SetWriteProgramValuesHook(nullptr);
        RecordingDeviceTest::TearDown();
    }
    static FastPropertyName Name(const char* text) { return FastPropertyName::FromName(text); }

    // FinalizeParameters must succeed before PrepareValues is called; it also works out
    // valuesSize, the room the stream may take.
    GpuProgramParameters parameters;
    ShaderPropertySheet local{kMemShader};
    ShaderPropertySheet global{kMemShader};
    // PrepareValues appends to what the buffer already holds. A test that gathers twice into it
    // has to clear it or allow for the first stream's length.
    dynamic_array<uint8_t> buffer;
};

TEST_F(ValueBuffers, EmptyProgramWritesSixteenBytes)
{
    ASSERT_TRUE(parameters.FinalizeParameters());
    parameters.PrepareValues(&local, &global, buffer, 0, nullptr, nullptr);
    // FF FF 00 00 ends the global block with index -1 and count 0. Four zero bytes are the texture
    // count, FF FF FF FF is the 32-bit -1 that ends the buffer list, and the last four zeros are
    // the sampler count. Empty sections still take their four bytes because readers walk through
    // them in order.
    const std::vector<uint8_t> expected = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    EXPECT_EQ(BytesOf(buffer), expected);
}

// The record header holds an unsigned 16-bit count; the patch that refetches the array before a
// replay must hold the same count, not a signed one that turns 40,000 negative.
TEST_F(ValueBuffers, ArrayAboveThirtyTwoThousandKeepsItsCountInStreamAndPatch)
{
    // The array declares 40,000 floats and the sheet holds 1,000, so a single record shows both
    // the wide count and the zero fill. Read as a signed 16-bit number, 40,000 would become 40,000
    // - 65,536 = -25,536.
    const uint32_t kCount = 40000, kHeld = 1000;
    parameters.AddVectorParameter("_Big", 0, int32_t(kCount), 0, 1, -1, nullptr);
    ASSERT_TRUE(parameters.FinalizeParameters());
    std::vector<float> values(kHeld);
    for (uint32_t i = 0; i < kHeld; ++i)
        values[i] = float(i + 1);
    global.SetArrayProperty(Name("_Big"), kShaderPropFloat, values.data(), int32_t(kHeld));

    ValuePatchSink sink;
    parameters.PrepareValues(&local, &global, buffer, 0, &sink, nullptr);
    // The record has its index in bytes 0 and 1, its count in 2 and 3 and its floats from 4. The
    // last held float is at 4 + 4 * 999 = 4,000, the last declared one at 160,000, and the block's
    // terminator at 160,004.
    EXPECT_EQ(ReadAt<uint16_t>(buffer, 2), kCount);
    EXPECT_EQ(ReadAt<float>(buffer, 4 + 4 * size_t(kHeld - 1)), float(kHeld));
    EXPECT_EQ(ReadAt<float>(buffer, 4 + 4 * size_t(kCount - 1)), 0.0f);
    EXPECT_EQ(ReadAt<int16_t>(buffer, 4 + 4 * size_t(kCount)), -1);
    // The patch keeps the declared and the held count apart, as the record is longer than its
    // source. The total counts needed elements, not patches: one patch here adds 40,000.
    ASSERT_EQ(sink.patches[kValuePatchFloat].size(), 1u);
    EXPECT_EQ(sink.patches[kValuePatchFloat][0].neededCount, kCount);
    EXPECT_EQ(sink.patches[kValuePatchFloat][0].availableCount, kHeld);
    EXPECT_EQ(sink.totals[kValuePatchFloat], int32_t(kCount));
}

// Tables whose values need more room than can be had: the stream is refused with one error
// before anything is written, and a stream that outgrows its reservation stops at the array's
// end instead of writing past it (in a child whose address space is nearly full).
TEST_F(ValueBuffers, ValuesThatCannotBeHeldAreRefusedAndNeverWrittenPastTheBuffer)
{
#if TOVAN_SYSTEM_ALLOCATOR
    // The sanitizers' allocators end the process when the system refuses them memory.
    GTEST_SKIP() << "needs the engine's allocator, which answers null when memory runs out";
#endif
    // A fresh process: a forked one keeps the free blocks earlier tests left, which can serve the
    // growth that the limit must refuse.
    ChildResult result = RunInFreshProcess([this] {
        // 60,000 four-component vectors take 960,000 bytes, more than the 262,144 given to
        // LimitAddressSpace below, while the count still fits the 16-bit field of the record
        // header.
        const uint32_t kCount = 60000;
        parameters.AddVectorParameter("_Big", 0, int32_t(kCount), 0, 4, -1, nullptr);
        // Each check in the child has a code of its own, from 20 to 26, so that a failure seen by
        // the parent can be traced to one condition.
        CHILD_CHECK_CODE(parameters.FinalizeParameters(), 20);
        // Both blocks below overwrite valuesSize, so the size worked out by finalisation is kept
        // and put back before the child returns.
        const int32_t honest = parameters.valuesSize;
        // The limit is set after the tables are finalised, so that only the gathering of values
        // runs short of memory.
        LimitAddressSpace(size_t(256) << 10);
        {
            // Stored tables near 2 GB: their size passed the checks, the room cannot be had.
            parameters.valuesSize = 0x7FFFFF00;
            LogCapture log;
            CHILD_CHECK_CODE(!parameters.PrepareValues(&local, &global, buffer, 0, nullptr, nullptr), 21);
            // A refusal at the reservation leaves the buffer empty, with no partial stream that a
            // reader could take for a whole one.
            CHILD_CHECK_CODE(buffer.size() == 0, 22);
            CHILD_CHECK_CODE(log.CountOfType(kLogTypeError) >= 1, 23);
        }
        {
            // A reservation shorter than the values (here the tables understate them): the writer
            // must grow, and cannot.
            parameters.valuesSize = 16;
            LogCapture log;
            // The reservation covers 16 bytes, but the one record needs 4 + 960,000, so the
            // failure comes while the array is being written and not before it.
            CHILD_CHECK_CODE(!parameters.PrepareValues(&local, &global, buffer, 0, nullptr, nullptr), 24);
            // Some bytes may already be written when growth fails, so the size is only held to the
            // capacity here and not expected to be zero.
            CHILD_CHECK_CODE(buffer.size() <= buffer.capacity(), 25);
            CHILD_CHECK_CODE(log.Contains("did not fit their buffer"), 26);
        }
        parameters.valuesSize = honest;
        return 0;
    });
    EXPECT_EQ(result.exitCode, 0) << "signal " << result.signal << "\n" << result.output;
}

// One short array gives two forms of record. PrepareValues writes the declared eight elements and
// fills the missing five with zeros, while PrepareOverrideValues writes only the three that the
// sheet holds.
TEST_F(ValueBuffers, ShortFloatArrayIsZeroFilledOrSentShort)
{
    parameters.AddVectorParameter("_Weights", 0, 8, 0, 1, -1, nullptr);
    ASSERT_TRUE(parameters.FinalizeParameters());
    const float weights[3] = {1.0f, 2.0f, 3.0f};
    local.SetArrayProperty(Name("_Weights"), kShaderPropFloat, weights, 3);

    parameters.PrepareValues(&local, &global, buffer, 0, nullptr, nullptr);
    EXPECT_EQ(ReadAt<int16_t>(buffer, 0), 0);
    EXPECT_EQ(ReadAt<uint16_t>(buffer, 2), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(ReadAt<float>(buffer, 4 + 4 * size_t(i)), i < 3 ? weights[i] : 0.0f) << i;
    // The terminator follows 4 header bytes and 8 * 4 bytes of floats, at 36. In the override
    // stream below it follows 3 * 4 bytes of floats, at 16.
    EXPECT_EQ(ReadAt<int16_t>(buffer, 36), -1);

    dynamic_array<uint8_t> overrides;
    parameters.PrepareOverrideValues(local, overrides);
    EXPECT_EQ(ReadAt<int16_t>(overrides, 0), 0);
    EXPECT_EQ(ReadAt<uint16_t>(overrides, 2), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ReadAt<float>(overrides, 4 + 4 * size_t(i)), weights[i]);
    EXPECT_EQ(ReadAt<int16_t>(overrides, 16), -1);
}

TEST_F(ValueBuffers, InstancingBufferIsOnlyFilledByOverrides)
{
    // The returned index ties a parameter to this buffer's block; the other tests pass -1 to put a
    // parameter in the global block.
    const int32_t instancing = parameters.AddConstantBuffer("TovanInstancing_Props", 64, 0, kConstantBufferInstancing);
    parameters.AddVectorParameter("_Tint", 0, 0, 0, 4, instancing, nullptr);
    ASSERT_TRUE(parameters.FinalizeParameters());
    const Vector4f tint(0.25f, 0.5f, 0.75f, 1.0f);
    local.SetVector(Name("_Tint"), &tint, kShaderPropFlagNone);

    // The local sheet does hold _Tint, so its absence from this stream comes from the kind of the
    // buffer and not from a missing value.
    parameters.PrepareValues(&local, &global, buffer, 0, nullptr, nullptr);
    // Global terminator, then only the instancing buffer's terminator.
    EXPECT_EQ(ReadAt<int16_t>(buffer, 4), -1);
    // Five four-byte fields make up the 20 bytes: the global terminator, the instancing buffer's
    // terminator, the texture count, the end of the buffer list and the sampler count.
    EXPECT_EQ(buffer.size(), 20u);

    dynamic_array<uint8_t> overrides;
    parameters.PrepareOverrideValues(local, overrides);
    // The global terminator takes bytes 0 to 3, so the record's header is at 4, its vector at 8 to
    // 23 and the block's terminator at 24. The third component is at 8 + 8 = 16. A parameter
    // declared with array size 0 is written with count 1.
    EXPECT_EQ(ReadAt<int16_t>(overrides, 4), 0);
    EXPECT_EQ(ReadAt<uint16_t>(overrides, 6), 1);
    EXPECT_EQ(ReadAt<float>(overrides, 8 + 8), 0.75f);
    EXPECT_EQ(ReadAt<int16_t>(overrides, 24), -1);
}

TEST_F(ValueBuffers, MissingTextureGetsTheDefaultAndIsNotedWhileRecording)
{
    parameters.AddTextureParameter("_Absent", 3, 1, kTexDimCUBE, nullptr);
    ASSERT_TRUE(parameters.FinalizeParameters());
    ValuePatchSink sink;
    bool missing = false;
    parameters.PrepareValues(&local, &global, buffer, 0, &sink, &missing);
    // The absence is reported through the flag alone: the default texture is written, but no
    // texture patch is made for it. A missing buffer differs, as
    // RecordingPatchesGlobalBuiltinAndMissingSources shows.
    EXPECT_TRUE(missing);
    EXPECT_EQ(sink.patches[kValuePatchTexture].size(), 0u);
    // After the four-byte global terminator comes the texture count at 4, then a 12-byte record
    // holding the unit at 8, the sampler index at 12 and the texture id at 16.
    EXPECT_EQ(ReadAt<uint32_t>(buffer, 4), 1u);
    EXPECT_EQ(ReadAt<int32_t>(buffer, 8), 3);
    EXPECT_EQ(ReadAt<int32_t>(buffer, 12), 1);
    EXPECT_EQ(ReadAt<int32_t>(buffer, 16), 100 + kTexDimCUBE);

    // The flag starts out true so that the check below proves the call writes false to it when
    // there is no sink, instead of leaving it alone.
    missing = true;
    buffer.clear();
    parameters.PrepareValues(&local, &global, buffer, 0, nullptr, &missing);
    EXPECT_FALSE(missing);
}

// Covers where each value comes from and whether it is patched. A local value is final when it is
// recorded, so it gets no patch; global, built-in and missing buffer values do.
TEST_F(ValueBuffers, RecordingPatchesGlobalBuiltinAndMissingSources)
{
    const char* builtinName = GetBuiltinVectorName(kShaderVecProjectionParams);
    parameters.AddVectorParameter("_Local", 0, 0, 0, 4, -1, nullptr);
    parameters.AddVectorParameter("_Global", 1, 0, 0, 4, -1, nullptr);
    parameters.AddVectorParameter(builtinName, 2, 0, 0, 4, -1, nullptr);
    parameters.AddTextureParameter("_GlobalTex", 0, -1, kTexDim2D, nullptr);
    parameters.AddBufferParameter("_Lost", 5, nullptr, -1, -1);
    ASSERT_TRUE(parameters.FinalizeParameters());
    const Vector4f one(1, 1, 1, 1);
    local.SetVector(Name("_Local"), &one, kShaderPropFlagNone);
    global.SetFloat(Name("_Padding"), 0.0f, kShaderPropFlagNone);
    global.SetVector(Name("_Global"), &one, kShaderPropFlagNone);
    global.SetTextureId(Name("_GlobalTex"), 42, kTexDim2D, 0);
    // Writes straight into the device's built-in values, since the built-in parameter takes its
    // data from there and neither sheet holds its name.
    float* projection = device->GetBuiltinParamValues().GetVector(kShaderVecProjectionParams);
    const float projectionValues[4] = {1, 2, 3, 4};
    memcpy(projection, projectionValues, sizeof(projectionValues));

    ValuePatchSink sink;
    // A base other than zero shows that a patch's destination is the base plus the offset in this
    // stream. The checks below subtract it again before they index the buffer.
    const uint64_t base = 1000;
    parameters.PrepareValues(&local, &global, buffer, base, &sink, nullptr);

    // Three vectors are declared and two are patched: the global one and the built-in one.
    ASSERT_EQ(sink.patches[kValuePatchVector].size(), 2u);
    // Looks the record up by name, so the test does not depend on the order in which finalisation
    // leaves the parameters.
    int builtinRecord = -1;
    for (int i = 0; i < 3; ++i)
        if (parameters.valueParameters[size_t(i)].nameId == Name(builtinName).index)
            builtinRecord = i;
    const ValuePatch* builtinPatch = nullptr;
    for (const ValuePatch& patch : sink.patches[kValuePatchVector])
        if (patch.nameId == Name(builtinName).index)
            builtinPatch = &patch;
    ASSERT_NE(builtinPatch, nullptr);
    // For a built-in value the source position is its index among the built-in vectors, whereas
    // the global texture checked below has its offset in the global sheet.
    EXPECT_EQ(builtinPatch->sourcePosition, kShaderVecProjectionParams);
    // The three records are single vectors of 4 + 16 = 20 bytes each, and the data starts after
    // the header. Record 2, for example, has its data at 2 * 20 + 4 = 44.
    const size_t dataAt = size_t(builtinRecord) * 20 + 4;
    EXPECT_EQ(builtinPatch->destination, base + dataAt);
    EXPECT_EQ(ReadAt<float>(buffer, dataAt + 8), 3.0f);
    EXPECT_EQ(sink.totals[kValuePatchVector], 2);

    ASSERT_EQ(sink.patches[kValuePatchTexture].size(), 1u);
    const ValuePatch& texturePatch = sink.patches[kValuePatchTexture][0];
    // A texture patch points at the start of the 12-byte record, so the texture id lies 8 bytes
    // further on.
    EXPECT_EQ(ReadAt<int32_t>(buffer, size_t(texturePatch.destination - base) + 8), 42);
    EXPECT_EQ(texturePatch.sourcePosition, int32_t(ShaderPropertySheet::GetOffset(global.GetDescriptor(global.Find(Name("_GlobalTex"), kShaderPropTexture)))));
    // A buffer found in neither sheet still gets a patch, with source position -1. Its destination
    // is the value itself, so the four bytes before it hold the index of the buffer parameter,
    // here 0.
    ASSERT_EQ(sink.patches[kValuePatchBuffer].size(), 1u);
    EXPECT_EQ(sink.patches[kValuePatchBuffer][0].sourcePosition, -1);
    EXPECT_EQ(ReadAt<int32_t>(buffer, size_t(sink.patches[kValuePatchBuffer][0].destination - base) - 4), 0);
}

// Runs the two list readers over a gathered stream. Each returns the position after its list,
// which is how a device moves from one section to the next.
TEST_F(ValueBuffers, ListsReachTheDevice)
{
    parameters.AddTextureParameter("_A", 2, 4, kTexDim2D, nullptr);
    parameters.AddSampler(6, 77);
    ASSERT_TRUE(parameters.FinalizeParameters());
    local.SetTextureId(Name("_A"), 9, kTexDim2D, 0);
    parameters.PrepareValues(&local, &global, buffer, 0, nullptr, nullptr);

    std::vector<GfxTextureBinding> textures;
    std::vector<GfxSamplerBinding> samplers;
    device->answers.SetTextures = [&](int stage, int count, const GfxTextureBinding* records) {
        EXPECT_EQ(stage, 1);
        textures.assign(records, records + count);
    };
    device->answers.SetTextureSamplers = [&](int, int count, const GfxSamplerBinding* records) { samplers.assign(records, records + count); };
    // The offset of 4 passes the terminator of the empty global block, as there are no value
    // parameters and no constant buffers.
    const uint8_t* afterTextures = ApplyTextureList(buffer.data() + 4, *device, 1);
    ASSERT_EQ(textures.size(), 1u);
    EXPECT_EQ(textures[0].unit, 2);
    EXPECT_EQ(textures[0].samplerIndex, 4);
    EXPECT_EQ(textures[0].textureId, 9);
    // Between the textures and the samplers lies the buffer list, here nothing but its four-byte
    // terminator. The returned pointer must then be the very end of the stream.
    const uint8_t* end = ApplySamplerList(afterTextures + 4, *device, 1);
    ASSERT_EQ(samplers.size(), 1u);
    EXPECT_EQ(samplers[0].samplerState, 77);
    EXPECT_EQ(end, buffer.data() + buffer.size());
}

TEST_F(ValueBuffers, PassValuesAreGatheredPerStage)
{
    InstallProgramValuesWriter();
    GpuProgramParameters fragment;
    parameters.AddVectorParameter("_Scale", 0, 0, 0, 1, -1, nullptr);
    fragment.AddVectorParameter("_Color", 0, 0, 0, 4, -1, nullptr);
    ASSERT_TRUE(parameters.FinalizeParameters());
    ASSERT_TRUE(fragment.FinalizeParameters());
    global.SetFloat(Name("_Scale"), 2.5f, kShaderPropFlagNone);
    GpuProgram vertexProgram, fragmentProgram;
    const PassStageEntry vertexEntry{&vertexProgram, &parameters};
    const PassStageEntry fragmentEntry{&fragmentProgram, &fragment};
    // Stages without a program are left null by the initialiser, and their entry in the result is
    // null as well.
    const PassStageEntry* stages[kShaderStageCount] = {&vertexEntry, &fragmentEntry};
    ProgramValuesContext context;
    context.globalSheet = &global;
    PassProgramValues out;
    CollectPassProgramValues(buffer, out, stages, &local, &context);

    // The expected bytes are the two streams appended to one buffer in stage order, with
    // vertexSize marking where the fragment stream begins.
    dynamic_array<uint8_t> expected;
    parameters.PrepareValues(&local, &global, expected, 0, nullptr, nullptr);
    const size_t vertexSize = expected.size();
    fragment.PrepareValues(&local, &global, expected, 0, nullptr, nullptr);
    EXPECT_EQ(BytesOf(buffer), BytesOf(expected));
    // The results point into the buffer and match its final address, so anything that makes the
    // buffer grow afterwards can leave them dangling.
    EXPECT_EQ(out.values[0], buffer.data());
    EXPECT_EQ(out.values[1], buffer.data() + vertexSize);
    EXPECT_EQ(ReadAt<float>(buffer, 4), 2.5f);
    EXPECT_EQ(out.parameters[1], &fragment);
    EXPECT_EQ(out.values[2], nullptr);
}

// Reads a stream strictly in order as devices do: the element size of a record follows from its
// parameter. Answers the number of bytes read, or SIZE_MAX when the stream does not fit.
size_t WalkValueStream(const uint8_t* data, size_t size, const GpuProgramParameters& tables)
{
    size_t at = 0;
    // Refuses before it copies and leaves the position unchanged, so a read that failed once keeps
    // failing and a damaged stream cannot be taken for a complete one.
    auto read = [&](void* value, size_t bytes) {
        if (at + bytes > size)
            return false;
        memcpy(value, data + at, bytes);
        at += bytes;
        return true;
    };
    // Reads records until the terminator. An index outside the block's parameters ends the walk,
    // because the size of the element that follows could not be known.
    auto block = [&](const dynamic_array<ValueParameter>& parameters) {
        for (;;)
        {
            int16_t index;
            uint16_t count;
            if (!read(&index, 2) || !read(&count, 2))
                return false;
            if (index == -1)
                return true;
            if (index < 0 || size_t(index) >= parameters.size())
                return false;
            const ValueParameter& parameter = parameters[size_t(index)];
            // The count in the stream decides how far to skip, not the declared array size, so the
            // same walk serves full and override streams. Three vectors of three columns, for
            // example, take 3 * 16 = 48 bytes. A skip past the end is caught by the next read.
            at += size_t(count) * ((parameter.flags & kValueParameterMatrix) ? 64 : parameter.columns == 1 ? 4 : 16);
        }
    };
    if (!block(tables.valueParameters))
        return SIZE_MAX;
    for (const ConstantBufferInfo& constantBuffer : tables.constantBuffers)
        if (!block(constantBuffer.valueParameters))
            return SIZE_MAX;
    uint32_t count;
    if (!read(&count, 4))
        return SIZE_MAX;
    at += size_t(count) * 12;
    // The loop ends at the -1 or when a read fails. In the second case the sampler count cannot be
    // read either, and the walk answers SIZE_MAX.
    for (int32_t index = 0; read(&index, 4) && index != -1;)
        at += 4;
    if (!read(&count, 4))
        return SIZE_MAX;
    // The sampler records are skipped without a further read, so callers compare the result with
    // the stream's size, which also shows a sampler list that runs too far.
    return at + size_t(count) * 8;
}

// Adds up to five parameters to one block, where -1 means the global block. Names may repeat, and
// array sizes run from 0 to 3.
void AddRandomValues(GpuProgramParameters& tables, std::mt19937& random, int32_t constantBuffer, const char* const* names, size_t nameCount)
{
    const int count = int(random() % 6);
    for (int i = 0; i < count; ++i)
    {
        const char* name = names[random() % nameCount];
        const int32_t arraySize = int32_t(random() % 4);
        switch (random() % 4)
        {
            case 0: tables.AddVectorParameter(name, i, arraySize, 0, 1, constantBuffer, nullptr); break;
            case 1: tables.AddVectorParameter(name, i, arraySize, 0, 2 + int32_t(random() % 3), constantBuffer, nullptr); break;
            case 2: tables.AddMatrixParameter(name, i, arraySize, 0, 2 + int32_t(random() % 3), 4, constantBuffer, nullptr); break;
            // Any shape stored data may hold; finalisation refuses those a reader would misread.
            default:
                tables.AddValueParameter(name, i, arraySize, 0, 1 + int32_t(random() % 4), int32_t(random() % 5), constantBuffer,
                                         uint32_t(random() % 2), nullptr);
                break;
        }
    }
}

// Gives each name a random kind or leaves it out, without regard to the kind the tables declare,
// so lookups also meet names held as something else. Arrays of one to five elements against a need
// of one to three cover short, exact and surplus sources.
void FillRandomSheet(ShaderPropertySheet& sheet, std::mt19937& random, const char* const* names, size_t nameCount)
{
    // Large enough for the longest array set below: three matrices read 48 floats and five vectors
    // read 20. The values may all be zero because only the structure of the stream is tested.
    float values[64 * 4] = {};
    for (size_t i = 0; i < nameCount; ++i)
    {
        const FastPropertyName name = FastPropertyName::FromName(names[i]);
        switch (random() % 6)
        {
            case 0: sheet.SetArrayProperty(name, kShaderPropFloat, values, 1 + int32_t(random() % 5)); break;
            case 1: sheet.SetArrayProperty(name, kShaderPropVector, values, 1 + int32_t(random() % 5)); break;
            case 2: sheet.SetArrayProperty(name, kShaderPropMatrix, values, 1 + int32_t(random() % 3)); break;
            case 3: sheet.SetTextureId(name, 7, int32_t(random() % 3) + 1, 0); break;
            case 4: sheet.SetBuffer(name, 3, kShaderPropFlagNone); break;
            default: break;
        }
    }
}

// Whatever the tables and sheets hold, a stream from tables that finalisation accepted must lead a
// reader exactly to its last byte, for full and override streams alike.
TEST_F(ValueBuffers, GeneratedTablesGiveStreamsReadersWalkToTheEnd)
{
    const char* const names[] = {"_Gen0", "_Gen1", "_Gen2", "_Gen3", "_Gen4", "_Gen5", "_Gen6", "_Gen7", "tovan_MatrixV", "tovan_ObjectToWorld"};
    const size_t nameCount = sizeof(names) / sizeof(names[0]);
    // A fixed seed repeats the same sequence of random numbers, so the round named in a failure
    // can be run again.
    std::mt19937 random(52);
    int accepted = 0;
    int refused = 0;
    for (int round = 0; round < 500; ++round)
    {
        GpuProgramParameters tables;
        const int constantBufferCount = int(random() % 3);
        for (int c = 0; c < constantBufferCount; ++c)
            tables.AddConstantBuffer("_GenBuffer", 256, c, int32_t(random() % 3));
        AddRandomValues(tables, random, -1, names, nameCount);
        for (int c = 0; c < constantBufferCount; ++c)
            AddRandomValues(tables, random, c, names, nameCount);
        for (int t = int(random() % 4); t > 0; --t)
            tables.AddTextureParameter(names[random() % nameCount], t, -1, int32_t(random() % 3) + 1, nullptr);
        for (int b = int(random() % 3); b > 0; --b)
            tables.AddBufferParameter(names[random() % nameCount], b, nullptr, -1, -1);
        for (int s = int(random() % 3); s > 0; --s)
            tables.AddSampler(s, s * 3);
        {
            // Refused tables are expected here, so their log output is captured. The scope closes
            // before the values are gathered, which keeps the capture from covering that part.
            LogCapture refusals;
            if (!tables.FinalizeParameters())
            {
                ++refused;
                continue;
            }
        }
        ++accepted;

        ShaderPropertySheet localSheet(kMemShader), globalSheet(kMemShader);
        FillRandomSheet(localSheet, random, names, nameCount);
        FillRandomSheet(globalSheet, random, names, nameCount);
        dynamic_array<uint8_t> full, overrides;
        ValuePatchSink sink;
        tables.PrepareValues(&localSheet, &globalSheet, full, 0, &sink, nullptr);
        EXPECT_EQ(WalkValueStream(full.data(), full.size(), tables), full.size()) << "round " << round;
        // valuesSize is an upper bound used for the reservation; the stream may be shorter, for
        // instance where a constant buffer gets only its terminator.
        EXPECT_LE(full.size(), size_t(tables.valuesSize)) << "round " << round;
        // The base is 0, so a destination is a plain offset. Refetching the needed matrices at 64
        // bytes each must stay inside the stream.
        for (const ValuePatch& patch : sink.patches[kValuePatchMatrix])
            EXPECT_LE(patch.destination + 64u * uint64_t(patch.neededCount), full.size());
        tables.PrepareOverrideValues(localSheet, overrides);
        EXPECT_EQ(WalkValueStream(overrides.data(), overrides.size(), tables), overrides.size()) << "round " << round;
    }
    // Both kinds of table occur, so neither half of the property is vacuous.
    EXPECT_GT(accepted, 200);
    EXPECT_GT(refused, 0);
}
}

TEST_F(ValueBuffers, TextureBindingFallsBackToTheDeclaredBuiltinDefault)
{
    const FastPropertyName white = Name("white");
    ASSERT_TRUE(white.IsBuiltin());
    // A built-in name carries the mask bits in its index; with them removed, the rest is the slot
    // in the device's table of built-in textures.
    const int32_t whiteIndex = white.index & ~FastPropertyName::kBuiltinMask;
    device->GetBuiltinParamValues().textures[whiteIndex].textureID = 77;
    device->GetBuiltinParamValues().textures[whiteIndex].dimension = kTexDim2D;
    struct Case
    {
        int32_t textureId;
        int32_t defaultName;
        int32_t expectedDimension;
        int32_t resolved;
    };
    // In order: a texture id that is set wins over the default; an id of 0 takes the named
    // built-in texture; no name, or a name that is not built in, falls to the default of the
    // expected dimension.
    const Case cases[] = {
        {5, white.index, kTexDim2D, 5},
        {0, white.index, kTexDim2D, 77},
        {0, -1, kTexDimCUBE, 100 + kTexDimCUBE},
        {0, Name("_NotBuiltin").index, kTexDim3D, 100 + kTexDim3D},
    };
    for (const Case& c : cases)
    {
        TexturePropertyEntry entry;
        entry.textureId = c.textureId;
        entry.defaultTextureName = c.defaultName;
        entry.expectedDimension = c.expectedDimension;
        GfxTextureBinding binding{};
        ResolveTextureBinding(entry, 4, 2, &binding);
        EXPECT_EQ(binding.unit, 4);
        EXPECT_EQ(binding.samplerIndex, 2);
        EXPECT_EQ(binding.textureId, c.resolved) << c.textureId << " " << c.defaultName;
    }
    device->GetBuiltinParamValues().textures[whiteIndex].textureID = 0;
}

namespace
{
// The stream written record by record through the public lookups, each block's search hinted as
// a gatherer walks it: the shortcuts of PrepareValues must give the same bytes.
std::vector<uint8_t> StreamThroughLookups(const GpuProgramParameters& tables, const ShaderPropertySheet* local, const ShaderPropertySheet* global)
{
    std::vector<uint8_t> out;
    auto put = [&out](const void* data, size_t size) { out.insert(out.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size); };
    // The index is narrowed to 16 bits, so -1 becomes FF FF, the mark that ends a block.
    auto header = [&put](int32_t index, uint32_t count) {
        const uint16_t words[2] = {uint16_t(index), uint16_t(count)};
        put(words, 4);
    };
    auto block = [&](const dynamic_array<ValueParameter>& parameters, int32_t floats, int32_t vectors) {
        // The hint lives for one block only, so each block starts its search afresh, and it is
        // carried from record to record within the block.
        PropertySearchHint hint;
        for (int32_t i = 0; i < int32_t(parameters.size()); ++i)
        {
            // Relies on finalisation having sorted each block into floats, then vectors, then
            // matrices. With two floats and one vector, records 0 and 1 are floats, record 2 is a
            // vector and the rest are matrices.
            const ShaderPropertyKind kind = i < floats ? kShaderPropFloat : i < floats + vectors ? kShaderPropVector : kShaderPropMatrix;
            const uint32_t elementSize = kind == kShaderPropFloat ? 4 : kind == kShaderPropVector ? 16 : 64;
            const PropertyLookupResult found = FindValueProperty(kind, local, global, parameters[size_t(i)].nameId, hint);
            // An array size of 0 stands for a single value. With three needed and two found, two
            // elements are copied and the resize below adds one element of zeros; surplus elements
            // in the sheet are dropped.
            const uint32_t needed = uint32_t(std::max(parameters[size_t(i)].arraySize, 1));
            const uint32_t copied = std::min(needed, uint32_t(std::max(found.count, 0)));
            header(i, needed);
            put(found.value, size_t(copied) * elementSize);
            out.resize(out.size() + size_t(needed - copied) * elementSize, 0);
        }
        header(-1, 0);
    };
    block(tables.valueParameters, tables.floatCount, tables.vectorCount);
    for (const ConstantBufferInfo& constantBuffer : tables.constantBuffers)
    {
        // Blocks that are not ordinary get just a terminator here, whatever parameters they
        // declare, in agreement with InstancingBufferIsOnlyFilledByOverrides.
        if (constantBuffer.kind == kConstantBufferOrdinary)
            block(constantBuffer.valueParameters, constantBuffer.floatCount, constantBuffer.vectorCount);
        else
            header(-1, 0);
    }
    const uint32_t textureCount = uint32_t(tables.textureParameters.size());
    put(&textureCount, 4);
    for (const gpuprogramtables::TextureParameter& texture : tables.textureParameters)
    {
        const TextureLookupResult found = FindTextureProperty(local, global, texture.nameId, texture.dimension);
        // An id of 0 counts as not found and is replaced by the default for the declared
        // dimension.
        const GfxTextureBinding binding{texture.index, texture.samplerIndex, found.textureId != 0 ? found.textureId : GetDefaultTextureIdForDimension(texture.dimension)};
        put(&binding, sizeof(binding));
    }
    for (int32_t i = 0; i < int32_t(tables.bufferParameters.size()); ++i)
    {
        const PropertyLookupResult found = FindBufferProperty(local, global, tables.bufferParameters[size_t(i)].nameId);
        put(&i, 4);
        // Four bytes are copied whether or not the buffer was found, so the lookup must give a
        // readable value for a missing buffer too.
        put(found.value, 4);
    }
    const int32_t end = -1;
    put(&end, 4);
    const uint32_t samplerCount = uint32_t(tables.samplers.size());
    put(&samplerCount, 4);
    for (const gpuprogramtables::SamplerParameter& sampler : tables.samplers)
        put(&sampler, sizeof(sampler));
    return out;
}

// Sets one property of a random kind and length whose floats all differ from every other's, so
// that a value read from the wrong entry shows.
// A staged value of a name already present joins after it: a second entry of the same name.
void SetDistinctProperty(ShaderPropertySheet& sheet, std::mt19937& random, FastPropertyName name, float& counter, bool staged, int32_t kind = -1)
{
    float values[3 * 16];
    // The counter moves on by 48 for each call, however many elements are used. At most 29 calls a
    // round over 400 rounds keep it below 560,000, where a float still holds each whole number
    // exactly, so no two values coincide.
    for (float& value : values)
        value = counter++;
    const int32_t count = 1 + int32_t(random() % 3);
    // A kind of -1 picks one of five at random. Picks 0 to 2 are cast straight to
    // ShaderPropertyKind, and 3 and 4 set a texture or a buffer, for which the staged flag has no
    // effect.
    const uint32_t pick = kind >= 0 ? uint32_t(kind) : random() % 5;
    if (pick == 3)
        sheet.SetTextureId(name, int32_t(counter), int32_t(random() % 3) + 1, 0);
    else if (pick == 4)
        sheet.SetBuffer(name, uint32_t(counter), kShaderPropFlagNone);
    else if (staged)
        sheet.StageValue(ShaderPropertyKind(pick), name, values, count);
    else
        sheet.SetArrayProperty(name, ShaderPropertyKind(pick), values, count);
}

TEST_F(ValueBuffers, GatheredStreamsEqualRecordByRecordLookups)
{
    const char* const names[] = {"_Same0", "_Same1", "_Same2", "_Same3", "_Same4", "_Same5", "_Same6", "_Same7", "_Same8", "_Same9",
                                 "tovan_MatrixV", "_WorldSpaceCameraPos", "_Time"};
    const size_t nameCount = sizeof(names) / sizeof(names[0]);
    std::mt19937 random(1234);
    float counter = 1.0f;
    int compared = 0;
    for (int round = 0; round < 400; ++round)
    {
        GpuProgramParameters tables;
        const int constantBufferCount = int(random() % 3);
        // The first constant buffer is always ordinary, so rounds that have one also exercise a
        // block with values of its own; the others take a random kind.
        for (int c = 0; c < constantBufferCount; ++c)
            tables.AddConstantBuffer("_SameBuffer", 1024, c, c == 0 ? kConstantBufferOrdinary : int32_t(random() % 3));
        for (int c = -1; c < constantBufferCount; ++c)
        {
            for (int i = int(random() % 8); i > 0; --i)
            {
                const char* name = names[random() % nameCount];
                const int32_t arraySize = random() % 3 == 0 ? 1 + int32_t(random() % 3) : 0;
                if (random() % 3 == 0)
                    tables.AddMatrixParameter(name, i * 64, arraySize, 0, 4, 4, c, nullptr);
                else
                    tables.AddVectorParameter(name, i * 16, arraySize, 0, random() % 4 == 0 ? 1 : 4, c, nullptr);
            }
        }
        for (int t = int(random() % 4); t > 0; --t)
            tables.AddTextureParameter(names[random() % nameCount], t, -1, int32_t(random() % 3) + 1, nullptr);
        for (int b = int(random() % 2); b > 0; --b)
            tables.AddBufferParameter(names[random() % nameCount], b, nullptr, -1, -1);
        tables.AddSampler(1, 3);
        // A refused round is passed over, and the count of compared rounds at the end makes sure
        // that enough of them remain.
        if (!tables.FinalizeParameters())
            continue;

        // The local sheet holds the program's own names in its order (where the gatherer's
        // shortcut applies), some missing, some of another kind, some twice through staging; the
        // global sheet holds any names.
        ShaderPropertySheet localSheet(kMemShader), globalSheet(kMemShader);
        // Walks the finalised parameters, not the order in which they were added, because the
        // shortcut depends on the sheet following the finalised order.
        for (const ValueParameter& parameter : tables.valueParameters)
            if (random() % 4 != 0)
                SetDistinctProperty(localSheet, random, FastPropertyName(parameter.nameId), counter, false);
        for (int i = int(random() % 3); i > 0; --i)
            SetDistinctProperty(localSheet, random, FastPropertyName::FromName(names[random() % nameCount]), counter, random() % 2 == 0);
        for (const ValueParameter& parameter : tables.valueParameters)
        {
            // Works out the kind the parameter really asks for, so that the staged second entry
            // competes with the first in the same lookup.
            const int32_t kind = (parameter.flags & kValueParameterMatrix) ? kShaderPropMatrix : parameter.columns == 1 ? kShaderPropFloat : kShaderPropVector;
            if (random() % 3 == 0)
                SetDistinctProperty(localSheet, random, FastPropertyName(parameter.nameId), counter, true, kind);
        }
        // Staged values have to be merged before the gathering, so that both ways of building the
        // stream see the same entries.
        localSheet.MergeStagedProperties();
        for (size_t i = 0; i < nameCount; ++i)
            if (random() % 2 == 0)
                SetDistinctProperty(globalSheet, random, FastPropertyName::FromName(names[i]), counter, false);

        // In about one round in eight there is no local sheet at all, which the gatherer and the
        // lookups must both accept.
        const ShaderPropertySheet* localOrNone = random() % 8 == 0 ? nullptr : &localSheet;
        dynamic_array<uint8_t> gathered;
        tables.PrepareValues(localOrNone, &globalSheet, gathered, 0, nullptr, nullptr);
        ASSERT_EQ(BytesOf(gathered), StreamThroughLookups(tables, localOrNone, &globalSheet)) << "round " << round;
        ++compared;
    }
    EXPECT_GT(compared, 300);
}
}

namespace
{
// How a local sheet that otherwise holds a block's nine values in the program's order differs.
enum class RunChange
{
    kNone,
    kMissing,           // the sheet lacks the parameter at `at`
    kArrayParameter,    // the parameter at `at` is an array of two (the sheet holds two elements)
    kUnnamedEntry,      // as kArrayParameter, but the sheet's entry in its place has the uninitialised name
    kBuiltinParameter,  // the parameter at `at` reads a built-in value
    kEntryBefore,       // an unrelated entry comes first, so the first search misses
    kRotated,           // the sheet's entries start at `at` and wrap round to the first
    kStagedTwice,       // the name at `at` gets a second entry through staging
};

// One way of breaking the run for one kind of value. The position in at has no effect for kNone
// and kEntryBefore.
struct RunCase
{
    const char* label;
    ShaderPropertyKind kind;
    RunChange change;
    int32_t at;
};
}

// Blocks whose values the sheet holds in the program's order are copied several records at a time;
// each way a run can break, and each shape, must still give the bytes of record-by-record lookups.
TEST_F(ValueBuffers, RunsInSheetOrderEqualRecordByRecordLookups)
{
    // Nine records make two groups of four and one left over, so a break can fall inside a group
    // or in the remainder.
    const int32_t kRunLength = 9;
    const RunCase cases[] = {
        {"vectors in order", kShaderPropVector, RunChange::kNone, 0},
        {"floats in order", kShaderPropFloat, RunChange::kNone, 0},
        {"matrices in order", kShaderPropMatrix, RunChange::kNone, 0},
        {"missing inside the first four", kShaderPropVector, RunChange::kMissing, 2},
        {"missing last", kShaderPropVector, RunChange::kMissing, 8},
        {"array parameter", kShaderPropVector, RunChange::kArrayParameter, 5},
        {"array parameter among matrices", kShaderPropMatrix, RunChange::kArrayParameter, 3},
        {"array parameter where the sheet holds an unnamed entry", kShaderPropVector, RunChange::kUnnamedEntry, 2},
        {"built-in parameter", kShaderPropVector, RunChange::kBuiltinParameter, 4},
        {"unrelated entry first", kShaderPropVector, RunChange::kEntryBefore, 0},
        {"rotated, wrapping inside a four", kShaderPropVector, RunChange::kRotated, 6},
        {"rotated by one", kShaderPropFloat, RunChange::kRotated, 1},
        {"a name twice", kShaderPropVector, RunChange::kStagedTwice, 3},
    };
    for (const RunCase& c : cases)
    {
        SCOPED_TRACE(c.label);
        GpuProgramParameters tables;
        const int32_t constantBuffer = tables.AddConstantBuffer("_RunBuffer", 4096, 0, kConstantBufferOrdinary);
        std::vector<FastPropertyName> names;
        for (int32_t i = 0; i < kRunLength; ++i)
        {
            char name[32];
            snprintf(name, sizeof(name), "_Run%d", i);
            // The loop that fills the sheet uses this name as well, so the local sheet holds an
            // entry for the built-in name and both paths have to agree on which source wins.
            names.push_back(c.change == RunChange::kBuiltinParameter && i == c.at ? Name("_Time") : Name(name));
            const bool array = (c.change == RunChange::kArrayParameter || c.change == RunChange::kUnnamedEntry) && i == c.at;
            const int32_t arraySize = array ? 2 : 0;
            // The same names in the global block and in a constant buffer: each block starts its
            // searches afresh.
            for (int32_t block : {-1, constantBuffer})
            {
                if (c.kind == kShaderPropMatrix)
                    tables.AddMatrixParameter(names.back().GetName(), i * 64, arraySize, 0, 4, 4, block, nullptr);
                else
                    tables.AddVectorParameter(names.back().GetName(), i * 16, arraySize, 0, c.kind == kShaderPropFloat ? 1 : 4, block, nullptr);
            }
        }
        ASSERT_TRUE(tables.FinalizeParameters());

        ShaderPropertySheet sheet(kMemShader);
        float counter = 1.0f;
        // Room for two matrices, the largest count used. The values keep rising across calls, so a
        // record copied from a neighbouring entry cannot match by chance.
        auto set = [&](FastPropertyName name, int32_t count) {
            float values[2 * 16];
            for (float& value : values)
                value = counter++;
            sheet.SetArrayProperty(name, c.kind, values, count);
        };
        if (c.change == RunChange::kEntryBefore)
            set(Name("_RunUnrelated"), 1);
        for (int32_t k = 0; k < kRunLength; ++k)
        {
            // With at = 6 the sheet holds 6, 7, 8, 0, 1 and so on. Parameters 0 to 3 sit at
            // entries 3 to 6, but 4 to 7 sit at 7, 8, 0 and 1, so the second group of four wraps
            // round.
            const int32_t i = c.change == RunChange::kRotated ? (k + c.at) % kRunLength : k;
            if (c.change == RunChange::kMissing && i == c.at)
                continue;
            // The uninitialised name stands exactly where the array parameter's entry would be. It
            // must not be taken for that parameter, whose own name is then in neither sheet.
            if (c.change == RunChange::kUnnamedEntry && i == c.at)
                set(FastPropertyName(-1), 2);
            else
                set(names[size_t(i)], c.change == RunChange::kArrayParameter && i == c.at ? 2 : 1);
        }
        if (c.change == RunChange::kStagedTwice)
        {
            // Negative values cannot be confused with the rising positive ones, so the bytes show
            // which of the two entries was read. Sixteen floats would cover one matrix.
            const float staged[16] = {-1, -2, -3, -4, -5, -6, -7, -8, -9, -10, -11, -12, -13, -14, -15, -16};
            sheet.StageValue(c.kind, names[size_t(c.at)], staged, 1);
            sheet.MergeStagedProperties();
        }

        dynamic_array<uint8_t> gathered;
        // The fixture's global sheet stays empty here, so a name missing from the local sheet
        // cannot be filled from there.
        tables.PrepareValues(&sheet, &global, gathered, 0, nullptr, nullptr);
        EXPECT_EQ(BytesOf(gathered), StreamThroughLookups(tables, &sheet, &global));
    }
}

// The local sheet's texture range is searched four names at a time from its start: names found in
// the first four, at the end of the range and past it must all bind the first entry of the name,
// as the full lookup does, wherever the range begins among the sheet's entries.
TEST_F(ValueBuffers, TexturesAnywhereInALongRangeBindTheirEntries)
{
    // These two entries are not textures; they put other properties in the sheet so that the
    // texture range need not begin at its first entry.
    local.SetFloat(Name("_BeforeTextures"), 1.0f, kShaderPropFlagNone);
    const Vector4f vector(1, 2, 3, 4);
    local.SetVector(Name("_AlsoBefore"), &vector, kShaderPropFlagNone);
    // Seven textures make one group of four and a rest of three. Each id is 10 + k, so the bound
    // id names the entry it came from.
    for (int32_t k = 0; k < 7; ++k)
    {
        char name[32];
        snprintf(name, sizeof(name), "_Tex%d", k);
        local.SetTextureId(Name(name), 10 + k, k == 5 ? kTexDim3D : kTexDim2D, 0);
    }
    // The local _Tex5 has id 15 but is a 3D texture, while the parameter asks for 2D. A match by
    // name alone would bind 15 instead of 77.
    global.SetTextureId(Name("_Tex5"), 77, kTexDim2D, 0);
    struct Case
    {
        const char* name;
        int32_t dimension;
        int32_t bound;
    };
    const Case cases[] = {
        {"_Tex6", kTexDim2D, 16},        // the last entry, past the first four
        {"_Tex0", kTexDim2D, 10},        // the first entry
        {"_Tex3", kTexDim2D, 13},        // the last of the first four
        {"_Tex4", kTexDim2D, 14},        // the first past them
        {"_Tex5", kTexDim2D, 77},        // a local entry of another dimension: the global one binds
        {"_TexMissing", kTexDim2D, 100 + kTexDim2D},
    };
    // The unit equals the position in the table of cases, which lets the checks below find each
    // record by its case.
    for (int32_t unit = 0; unit < int32_t(sizeof(cases) / sizeof(cases[0])); ++unit)
        parameters.AddTextureParameter(cases[unit].name, unit, -1, cases[unit].dimension, nullptr);
    ASSERT_TRUE(parameters.FinalizeParameters());
    parameters.PrepareValues(&local, &global, buffer, 0, nullptr, nullptr);
    // Compared as a whole first, then case by case, because an error shared by the gatherer and
    // the lookups would pass the first check.
    EXPECT_EQ(BytesOf(buffer), StreamThroughLookups(parameters, &local, &global));
    ASSERT_EQ(ReadAt<uint32_t>(buffer, 4), uint32_t(sizeof(cases) / sizeof(cases[0])));
    // Records start at 8, after the global terminator and the texture count, and the id is 8 bytes
    // into each. Unit 4 therefore has its id at 8 + 48 + 8 = 64.
    for (size_t unit = 0; unit < sizeof(cases) / sizeof(cases[0]); ++unit)
        EXPECT_EQ(ReadAt<int32_t>(buffer, 8 + 12 * unit + 8), cases[unit].bound) << cases[unit].name;
}

// The stored form of compute shaders: the byte layout (lengths, padding), a round trip through the
// binary transfer with every record filled, an over-long thread-group size and every truncation.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/ShaderRuntime/ComputeShader.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Shaders/ShaderRuntimeTestSupport.h"

namespace
{
FastPropertyName Named(const char* text)
{
    return FastPropertyName::FromName(text);
}

// Copies the bytes instead of casting the pointer, since the offset need not be aligned for an
// int32_t. The value is read in the machine's byte order.
int32_t Int32At(const dynamic_array<uint8_t>& bytes, size_t at)
{
    int32_t value = 0;
    memcpy(&value, bytes.data() + at, 4);
    return value;
}

// Offset of the first match, or size_t(-1) when there is none. Adding the length to i, rather than
// subtracting it from the size, keeps the loop right for arrays shorter than the text.
size_t Find(const dynamic_array<uint8_t>& bytes, const char* text)
{
    const size_t length = strlen(text);
    for (size_t i = 0; i + length <= bytes.size(); ++i)
    {
        if (memcmp(bytes.data() + i, text, length) == 0)
            return i;
    }
    return size_t(-1);
}

// A variant with at least one record in every list and different bind points throughout, so that a
// skipped or swapped field shows up in a comparison. The layout tests also rely on its details:
// five code bytes, a texture with an empty generated name, and resourcesResolved set.
ComputeShaderVariant FullVariant()
{
    ComputeShaderVariant variant;
    variant.targetRenderer = 17;
    variant.targetLevel = 12;
    variant.resourcesResolved = true;
    ComputeShaderKernel& kernel = variant.kernels.emplace_back();
    kernel.name = Named("CSMain");
    kernel.cbs.push_back(ComputeShaderResource{Named("Globals"), Named("$Globals"), 1, ComputeBufferCounter{2, 3}});
    kernel.textures.push_back(ComputeShaderResource{Named("tex"), Named(""), 4, ComputeBufferCounter()});
    kernel.builtinSamplers.push_back(ComputeShaderBuiltinSampler{0x12345, 5});
    kernel.inBuffers.push_back(ComputeShaderResource{Named("source"), Named("source"), 6, ComputeBufferCounter{7, 8}});
    kernel.outBuffers.push_back(ComputeShaderResource{Named("buf"), Named("buf"), 9, ComputeBufferCounter()});
    const char code[] = "abcde";
    // Five bytes, without the terminating zero of the literal: a length that is no multiple of 4
    // forces padding.
    kernel.code.assign(reinterpret_cast<const uint8_t*>(code), reinterpret_cast<const uint8_t*>(code) + 5);
    kernel.threadGroupSize[0] = 64;
    kernel.threadGroupSize[1] = 2;
    kernel.threadGroupSize[2] = 1;
    ComputeShaderCB& buffer = variant.constantBuffers.emplace_back();
    buffer.name = Named("Globals");
    buffer.byteSize = 48;
    buffer.params.push_back(ComputeShaderParam{Named("scale"), 0, 16, 0, 1, 1});
    buffer.params.push_back(ComputeShaderParam{Named("m"), 2, 0, 2, 4, 1});
    return variant;
}

void ExpectSameResources(const dynamic_array<ComputeShaderResource>& a, const dynamic_array<ComputeShaderResource>& b)
{
    // A fatal assertion leaves only this helper, not its caller. It is needed here so that the
    // loop does not index past the shorter list.
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
    {
        EXPECT_STREQ(a[i].name.GetName(), b[i].name.GetName());
        EXPECT_STREQ(a[i].generatedName.GetName(), b[i].generatedName.GetName());
        EXPECT_EQ(a[i].bindPoint, b[i].bindPoint);
        EXPECT_EQ(a[i].counter.bindpoint, b[i].counter.bindpoint);
        EXPECT_EQ(a[i].counter.offset, b[i].counter.offset);
    }
}

// Compares field by field with the size of each list checked first, since the loops index both
// sides by the size of the first.
void ExpectSameVariant(const ComputeShaderVariant& a, const ComputeShaderVariant& b)
{
    EXPECT_EQ(a.targetRenderer, b.targetRenderer);
    EXPECT_EQ(a.targetLevel, b.targetLevel);
    EXPECT_EQ(a.resourcesResolved, b.resourcesResolved);
    ASSERT_EQ(a.kernels.size(), b.kernels.size());
    for (size_t k = 0; k < a.kernels.size(); ++k)
    {
        const ComputeShaderKernel& x = a.kernels[k];
        const ComputeShaderKernel& y = b.kernels[k];
        EXPECT_STREQ(x.name.GetName(), y.name.GetName());
        ExpectSameResources(x.cbs, y.cbs);
        ExpectSameResources(x.textures, y.textures);
        ExpectSameResources(x.inBuffers, y.inBuffers);
        ExpectSameResources(x.outBuffers, y.outBuffers);
        ASSERT_EQ(x.builtinSamplers.size(), y.builtinSamplers.size());
        for (size_t i = 0; i < x.builtinSamplers.size(); ++i)
        {
            EXPECT_EQ(x.builtinSamplers[i].sampler, y.builtinSamplers[i].sampler);
            EXPECT_EQ(x.builtinSamplers[i].bindPoint, y.builtinSamplers[i].bindPoint);
        }
        // Equal sizes must be certain before memcmp reads that many bytes from both.
        ASSERT_EQ(x.code.size(), y.code.size());
        EXPECT_EQ(memcmp(x.code.data(), y.code.data(), x.code.size()), 0);
        EXPECT_EQ(memcmp(x.threadGroupSize, y.threadGroupSize, sizeof(x.threadGroupSize)), 0);
    }
    ASSERT_EQ(a.constantBuffers.size(), b.constantBuffers.size());
    for (size_t c = 0; c < a.constantBuffers.size(); ++c)
    {
        EXPECT_STREQ(a.constantBuffers[c].name.GetName(), b.constantBuffers[c].name.GetName());
        EXPECT_EQ(a.constantBuffers[c].byteSize, b.constantBuffers[c].byteSize);
        ASSERT_EQ(a.constantBuffers[c].params.size(), b.constantBuffers[c].params.size());
        for (size_t p = 0; p < a.constantBuffers[c].params.size(); ++p)
        {
            const ComputeShaderParam& x = a.constantBuffers[c].params[p];
            const ComputeShaderParam& y = b.constantBuffers[c].params[p];
            EXPECT_STREQ(x.name.GetName(), y.name.GetName());
            // Compares the five int32_t fields from type onwards in one go, which relies on them
            // lying next to each other in ComputeShaderParam. A field added or moved there must be
            // followed here.
            EXPECT_EQ(memcmp(&x.type, &y.type, 5 * sizeof(int32_t)), 0);
        }
    }
}

// Provides two empty shaders on a recording device: tests fill and write the first and read the
// bytes into the second. Both are destroyed before the device is uninstalled.
class ComputeShaderDataTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        shaderruntimetests::EnsureShaderObjectModel();
        SetGfxDevice(&device);
        SetThreadGfxDevice(&device);
        shader = NewObject<ComputeShader>();
        copy = NewObject<ComputeShader>();
    }
    void TearDown() override
    {
        DestroySingleObject(shader);
        DestroySingleObject(copy);
        SetThreadGfxDevice(nullptr);
        SetGfxDevice(nullptr);
    }
    RecordingGfxDevice device;
    ComputeShader* shader = nullptr;
    ComputeShader* copy = nullptr;
};
}

TEST_F(ComputeShaderDataTest, AShaderWithoutVariantsStoresItsNameAndAZeroCount)
{
    shader->SetName("Compute");
    dynamic_array<uint8_t> bytes;
    WriteObjectToByteArray(*shader, bytes);
    // 4 bytes of name length, 7 of "Compute", 1 of padding and 4 of variant count make 16.
    ASSERT_EQ(bytes.size(), 16u);
    EXPECT_EQ(Int32At(bytes, 0), 7);
    EXPECT_EQ(bytes[11], 0) << "padding after the name";
    EXPECT_EQ(Int32At(bytes, 12), 0);
    // The variant put in beforehand shows that a stored count of 0 empties the list rather than
    // leaving it as it was.
    copy->GetVariants().emplace_back();
    ASSERT_TRUE(ReadObjectFromByteArray(*copy, bytes));
    EXPECT_TRUE(copy->GetVariants().empty());
}

TEST_F(ComputeShaderDataTest, CodeAndFlagsArePaddedToFourBytes)
{
    shader->SetName("C");
    shader->GetVariants().push_back(FullVariant());
    dynamic_array<uint8_t> bytes;
    WriteObjectToByteArray(*shader, bytes);
    const size_t code = Find(bytes, "abcde");
    ASSERT_NE(code, size_t(-1));
    // The length in front of the code is the true one, 5, without padding. Three zero bytes then
    // fill it up to 8, which is why the next field is at code + 8.
    EXPECT_EQ(Int32At(bytes, code - 4), 5);
    EXPECT_EQ(bytes[code + 5], 0);
    EXPECT_EQ(bytes[code + 6], 0);
    EXPECT_EQ(bytes[code + 7], 0);
    EXPECT_EQ(Int32At(bytes, code + 8), 3) << "the thread-group size count";
    // The first of the three sizes follows its count directly.
    EXPECT_EQ(Int32At(bytes, code + 12), 64);
    // A texture without a generated name: its name, then an empty string and the bind point.
    const size_t tex = Find(bytes, "tex");
    // "tex" takes 3 bytes and 1 of padding, so the length of the generated name is at + 4. An
    // empty string has no bytes after its length, which puts the bind point at + 8.
    EXPECT_EQ(Int32At(bytes, tex + 4), 0);
    EXPECT_EQ(Int32At(bytes, tex + 8), 4);
    // The variant ends with its flag byte and three padding bytes.
    ASSERT_EQ(bytes.size() % 4, 0u);
    EXPECT_EQ(bytes[bytes.size() - 4], 1);
    // Read as a whole, the last four bytes give 1 only if the three after the flag are zero.
    EXPECT_EQ(Int32At(bytes, bytes.size() - 4), 1);
}

TEST_F(ComputeShaderDataTest, BinaryRoundTripGivesEqualVariants)
{
    shader->SetName("RoundTrip");
    shader->GetVariants().push_back(FullVariant());
    // A nearly empty second variant: its lists are stored with zero counts, and it reads correctly
    // only if the first was consumed to its exact end.
    ComputeShaderVariant& second = shader->GetVariants().emplace_back();
    second.targetRenderer = 21;
    dynamic_array<uint8_t> bytes;
    WriteObjectToByteArray(*shader, bytes);
    ASSERT_TRUE(ReadObjectFromByteArray(*copy, bytes));
    EXPECT_STREQ(copy->GetName(), "RoundTrip");
    ASSERT_EQ(copy->GetVariants().size(), 2u);
    for (size_t i = 0; i < 2; ++i)
        ExpectSameVariant(shader->GetVariants()[i], copy->GetVariants()[i]);
}

TEST_F(ComputeShaderDataTest, AStoredThreadGroupSizeKeepsItsFirstThreeValues)
{
    shader->SetName("C");
    shader->GetVariants().push_back(FullVariant());
    dynamic_array<uint8_t> bytes;
    WriteObjectToByteArray(*shader, bytes);
    // The five code bytes and their three of padding lie between the start of the code and the
    // count of the thread-group sizes.
    const size_t count = Find(bytes, "abcde") + 8;
    ASSERT_EQ(Int32At(bytes, count), 3);
    const int32_t five = 5;
    // The count now claims five values, so two more must be added behind the real three for the
    // data to stay consistent.
    memcpy(bytes.data() + count, &five, 4);
    const uint8_t extra[8] = {9, 0, 0, 0, 9, 0, 0, 0};
    dynamic_array<uint8_t> longer;
    // Keeps everything up to the end of the third size: 4 bytes of count and 3 x 4 of values, 16
    // in all. The two extra values of 9 come next, then the untouched rest.
    longer.assign(bytes.begin(), bytes.begin() + count + 16);
    for (uint8_t byte : extra)
        longer.push_back(byte);
    for (size_t i = count + 16; i < bytes.size(); ++i)
        longer.push_back(bytes[i]);
    bytes = longer;
    ASSERT_TRUE(ReadObjectFromByteArray(*copy, bytes));
    ASSERT_EQ(copy->GetVariants().size(), 1u);
    // Equality needs both halves of the rule: the extra values are not kept, yet they are read
    // past. If they were left in the stream, the fields after them would be misread.
    ExpectSameVariant(shader->GetVariants()[0], copy->GetVariants()[0]);
}

TEST_F(ComputeShaderDataTest, EveryTruncationReadsWithoutOverrunning)
{
    shader->SetName("C");
    shader->GetVariants().push_back(FullVariant());
    dynamic_array<uint8_t> bytes;
    WriteObjectToByteArray(*shader, bytes);
    // Runs from no bytes at all to one short of the full length, so the cut falls once inside or
    // before every field, count and padding.
    for (size_t length = 0; length < bytes.size(); ++length)
    {
        dynamic_array<uint8_t> cut;
        cut.assign(bytes.begin(), bytes.begin() + length);
        // A fresh object each time, so nothing left over from a longer or shorter read can
        // influence the result.
        ComputeShader* reader = NewObject<ComputeShader>();
        EXPECT_FALSE(ReadObjectFromByteArray(*reader, cut)) << length;
        DestroySingleObject(reader);
    }
}

/*
 * Runs the shader packer over JSON descriptions and checks what comes out: serialized shader
 * records, one compressed program table per platform, and compute shader variants. Graphics tests
 * pack a description, decompress one platform's slice, copy it into a dynamic_array and parse
 * single entries out of it by blob index. The index into the slices is the position in the
 * platform list, and the expected variant order follows that same list. Compute tests pack
 * straight into a ComputeShader object and read its variants. Rejected input is judged by the
 * return value together with the messages a LogCapture collects. The Vulkan checks also need the
 * spirv-val tool and a writable temporary folder.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <string>
#include <vector>
#include "Runtime/Core/Compression/Compression.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Shaders/GpuProgramBlob.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/Testing/Shaders/ShaderTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/ShaderRuntime/ComputeShader.h"
#include "tools/shaderpack/ComputeShaderPack.h"
#include "tools/shaderpack/ShaderPack.h"
#include "tools/shaderpack/VulkanProgramCompile.h"
#include "Runtime/GfxDevice/vulkan/Smolv.h"

namespace
{
// gtest builds a new fixture for each TEST_F, so SetUp runs again before every one of them and the
// two Ensure calls have to bear repetition. The compute tests are plain TESTs and set up the
// object model themselves.
class ShaderPackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureShaderRuntime();
        testclasses::EnsureObjectModel();
    }
    // Takes a file name relative to the shader source folder. A fatal ASSERT cannot be used in a
    // function that returns a value, so a failed pack is recorded and the result is still
    // returned. That is why callers assert on sizes before they index into it.
    shaderpack::PackedShader Pack(const char* description)
    {
        shaderpack::PackedShader packed;
        EXPECT_TRUE(shaderpack::PackShaderFile(std::string(shaderpack::GetShaderSourceFolder()) + "/" + description, shaderpack::GetShaderSourceFolder(), packed));
        return packed;
    }
};

// The index is a position in programs.platforms, not a platform number: for three platforms it
// runs from 0 to 2. Offsets, compressed lengths and decompressed lengths are parallel arrays read
// at that position. The output buffer is sized from the stored length before decompressing, so
// that length has to be right for the call to succeed.
std::vector<uint8_t> DecompressSlice(const ShaderStoredPrograms& programs, size_t index)
{
    std::vector<uint8_t> table(programs.decompressedLengths[index]);
    Decompressor* decompressor = CreateDecompressor(kShaderBlobCompression, kMemTempAlloc);
    // Both sizes are passed by pointer, so they need to be variables: they go in as the bytes
    // available to read and the room available to write.
    size_t consumed = programs.compressedLengths[index];
    size_t produced = table.size();
    EXPECT_TRUE(decompressor->Decompress(programs.compressedBlob.data() + programs.offsets[index], &consumed, table.data(), &produced));
    // Deleted under the same memory label it was created with; the two have to stay in step.
    TOVAN_DELETE(decompressor, kMemTempAlloc);
    return table;
}

// Owns one parsed entry of a platform table for the length of a scope. The program stays null when
// the table has no entry at that index or when parsing yields none, so tests check it before
// dereferencing. The destructor passes the pointer to Release in both cases, null included.
struct ParsedProgram
{
    explicit ParsedProgram(const dynamic_array<uint8_t>& blob, uint32_t index)
    {
        const uint8_t* data = nullptr;
        uint32_t length = 0;
        if (GetPlatformBlobEntry(blob, index, &data, &length))
            program = GpuProgramBlob::Parse(data, data + length);
    }
    ~ParsedProgram() { GpuProgramBlob::Release(program); }
    SerializedSubProgram* program = nullptr;
};

// Checks state values that must hold both in freshly packed records and in records read back from
// bytes; it is called at both points, so a default lost in serialization shows up as well as one
// the packer did not set.
void ExpectRuntimeDefaults(const SerializedShaderState& state)
{
    EXPECT_EQ(state.zClip.val, 1.0f);
    // Iterates over pointers so the three stencil ops are looked at in place rather than copied
    // into the list.
    for (const SerializedStencilOp* op : {&state.stencilOp, &state.stencilOpFront, &state.stencilOpBack})
        EXPECT_EQ(op->comp.val, 8.0f);
    EXPECT_EQ(state.stencilReadMask.val, 255.0f);
    EXPECT_EQ(state.stencilWriteMask.val, 255.0f);
}
}

// Follows one description through both halves of the result: first the serialized records, then
// the program entries those records point at. The two halves must agree on platform order, variant
// order and blob indices.
TEST_F(ShaderPackTest, UnlitDescriptionBecomesRecordsAndOneSlicePerPlatform)
{
    shaderpack::PackedShader packed = Pack("Unlit.json");
    const SerializedShader& shader = packed.serialized;
    EXPECT_STREQ(shader.m_Name.c_str(), "Unlit/Texture");
    EXPECT_STREQ(shader.m_FallbackName.c_str(), "Hidden/InternalErrorShader");
    // Sizes are checked with ASSERT, which leaves the test on failure, so the indexing after it
    // stays in range. Checks of single values use EXPECT and let the test go on.
    ASSERT_EQ(shader.m_PropInfo.m_Props.size(), 2u);
    EXPECT_EQ(shader.m_PropInfo.m_Props[0].m_Type, kSerializedPropertyTexture);
    EXPECT_STREQ(shader.m_PropInfo.m_Props[0].m_DefTexture.m_DefaultName.c_str(), "white");
    ASSERT_EQ(shader.m_SubShaders.size(), 1u);
    EXPECT_EQ(shader.m_SubShaders[0].m_LOD, 100);
    // Tag names and tag values are both turned into ids by the same function, so the comparison is
    // between two ids and not between strings.
    EXPECT_EQ(shader.m_SubShaders[0].m_Tags.tags.at(ShaderTagNameToID("Queue")), ShaderTagNameToID("Geometry"));
    // The forward pass, then the Meta pass of the GI inputs.
    ASSERT_EQ(shader.m_SubShaders[0].m_Passes.size(), 2u);
    EXPECT_EQ(shader.m_SubShaders[0].m_Passes[1].m_Tags.tags.at(g_ShaderTagIDs[kShaderTagLightMode]), g_PassTypeTagIDs[kPassTypeMeta]);
    const SerializedPass& pass = shader.m_SubShaders[0].m_Passes[0];
    EXPECT_STREQ(pass.m_State.m_Name.c_str(), "FORWARD");
    EXPECT_EQ(pass.m_Tags.tags.at(g_ShaderTagIDs[kShaderTagLightMode]), g_PassTypeTagIDs[kPassTypeForwardBase]);
    ExpectRuntimeDefaults(pass.m_State);
    EXPECT_EQ(pass.m_State.culling.val, 2.0f);
    // The mask has one bit per stage, at the position of the stage's enum value.
    EXPECT_EQ(pass.m_ProgramMask, (1u << kShaderProgramVertex) | (1u << kShaderProgramFragment));
    EXPECT_TRUE(pass.m_Programs[kShaderProgramFragment] == pass.m_Programs[kShaderProgramVertex]) << "both stages name the same entries";
    // Three platforms, two variants each.
    const dynamic_array<SerializedSubProgram>& variants = pass.m_Programs[kShaderProgramVertex].m_SubPrograms;
    // Variants are grouped by platform, with the keyword variants in the same order inside each
    // group. Positions 0, 2 and 4 are therefore the variants without fog on the three platforms,
    // and 1, 3 and 5 are their linear fog counterparts.
    ASSERT_EQ(variants.size(), 6u);
    EXPECT_EQ(variants[0].m_GpuProgramType, 6);
    EXPECT_EQ(variants[2].m_GpuProgramType, 4);
    EXPECT_EQ(variants[4].m_GpuProgramType, 25);
    // Blob indices restart for each platform because each platform has its own table. The variant
    // at position 3 is the second one of the second platform, so its index is 1, not 3.
    EXPECT_EQ(variants[1].m_BlobIndex, 1u);
    EXPECT_EQ(variants[3].m_BlobIndex, 1u);
    EXPECT_EQ(variants[5].m_BlobIndex, 1u);
    EXPECT_TRUE(variants[1].m_KeywordSet.IsEnabled(kKeywordFogLinear));
    EXPECT_TRUE(variants[0].m_KeywordSet.IsEmpty());

    const ShaderStoredPrograms& programs = packed.programs;
    // This order has to match the grouping of the variants above: slice 0 holds the programs of
    // type 6, slice 1 those of type 4 and slice 2 those of type 25.
    ASSERT_EQ(programs.platforms.size(), 3u);
    EXPECT_EQ(programs.platforms[0], 15u);
    EXPECT_EQ(programs.platforms[1], 9u);
    EXPECT_EQ(programs.platforms[2], 18u);
    // Only the first two slices hold GLSL text that can be searched. The third holds encoded
    // Vulkan stages and has a test of its own.
    for (size_t slice = 0; slice < 2; ++slice)
    {
        SCOPED_TRACE(slice);
        std::vector<uint8_t> table = DecompressSlice(programs, slice);
        // The table is validated as a whole before single entries are looked up in it.
        ASSERT_TRUE(IsPlatformBlobTableValid(table.data(), table.size()));
        dynamic_array<uint8_t> blob(kMemTempAlloc);
        blob.assign(table.data(), table.data() + table.size());
        for (uint32_t variant = 0; variant < 2; ++variant)
        {
            ParsedProgram parsed(blob, variant);
            ASSERT_NE(parsed.program, nullptr);
            const SerializedSubProgram& p = *parsed.program;
            EXPECT_EQ(p.m_GpuProgramType, slice == 0 ? 6 : 4);
            std::string code(p.m_ProgramCode.begin(), p.m_ProgramCode.end());
            // Searching backwards from position 0 can match only at the very start, so this is a
            // prefix test: the result is 0 when the code begins with the version line and npos
            // otherwise.
            EXPECT_EQ(code.rfind(slice == 0 ? "#version 150\n" : "#version 300 es\n", 0), 0u);
            // Comparing the two conditions covers both directions at once: the define must be
            // there in variant 1 and must be absent from variant 0.
            EXPECT_EQ(code.find("#define FOG_LINEAR\n") != std::string::npos, variant == 1);
            EXPECT_NE(code.find("#ifdef VERTEX"), std::string::npos);
            EXPECT_EQ(p.m_KeywordSet.IsEnabled(kKeywordFogLinear), variant == 1);
            ASSERT_EQ(p.m_Channels.m_Channels.size(), 2u);
            EXPECT_EQ(p.m_Channels.m_Channels[0].source, 0);
            EXPECT_EQ(p.m_Channels.m_Channels[0].target, 12);
            EXPECT_EQ(p.m_Channels.m_Channels[1].source, 3);
            EXPECT_EQ(p.m_Channels.m_Channels[1].target, 13);
            // One bit is set per channel source in use. Sources 0 and 3 give 1 | 8 = 9.
            EXPECT_EQ(p.m_Channels.m_SourceMap, (1u << 0) | (1u << 3));
            ASSERT_EQ(p.m_MatrixParams.size(), 2u);
            EXPECT_STREQ(p.m_MatrixParams[0].m_Name.c_str(), "tovan_ObjectToWorld");
            EXPECT_EQ(p.m_MatrixParams[0].m_RowCount, 4);
            ASSERT_EQ(p.m_VectorParams.size(), 2u);
            EXPECT_STREQ(p.m_VectorParams[0].m_Name.c_str(), "_Color");
            ASSERT_EQ(p.m_TextureParams.size(), 1u);
            EXPECT_STREQ(p.m_TextureParams[0].m_Name.c_str(), "_MainTex");
            EXPECT_EQ(p.m_TextureParams[0].m_Dim, 2);
            EXPECT_EQ(p.m_TextureParams[0].m_SamplerIndex, -1);
        }
        // Entry 2 is the Meta pass's one program.
        ASSERT_NE(ParsedProgram(blob, 2).program, nullptr);
        // Entries 0 and 1 are the forward pass's variants and entry 2 belongs to the Meta pass, so
        // index 3 is one past the end and must yield no program.
        EXPECT_EQ(ParsedProgram(blob, 3).program, nullptr);
    }
}

// Packs, fills a Shader object, writes it to bytes and reads those into a second object. The
// result is compared with the packed records and not with the first object, so filling must leave
// those records intact.
TEST_F(ShaderPackTest, WrittenShaderReadsBackAsTheDescriptionWithItsPrograms)
{
    shaderpack::PackedShader packed = Pack("Unlit.json");
    Shader* shader = NewObject<Shader>();
    shaderpack::FillShaderObject(*shader, packed);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToByteArray(*shader, bytes);
    Shader* back = NewObject<Shader>();
    ASSERT_TRUE(ReadObjectFromByteArray(*back, bytes));
    const SerializedShader& read = *back->GetSerializedForm();
    EXPECT_STREQ(read.m_Name.c_str(), "Unlit/Texture");
    EXPECT_TRUE(read.m_PropInfo == packed.serialized.m_PropInfo);
    ASSERT_EQ(read.m_SubShaders.size(), 1u);
    ASSERT_EQ(read.m_SubShaders[0].m_Passes.size(), 2u);
    EXPECT_TRUE(read.m_SubShaders[0].m_Passes[0].m_State == packed.serialized.m_SubShaders[0].m_Passes[0].m_State);
    ExpectRuntimeDefaults(read.m_SubShaders[0].m_Passes[0].m_State);
    EXPECT_EQ(read.m_SubShaders[0].m_Passes[0].m_Programs[kShaderProgramVertex].m_SubPrograms.size(), 6u);
    // Without a device the first slice is read.
    ParsedProgram first(back->GetPlatformBlob(), 0);
    ASSERT_NE(first.program, nullptr);
    EXPECT_EQ(first.program->m_GpuProgramType, 6);
    DestroySingleObject(back);
    DestroySingleObject(shader);
}

// The pass index is read as three flags: bit 0 turns on the color mask, bit 1 depth writes and bit
// 2 the stencil pass operation. Pass 5 is binary 101, so it expects a color mask of 15, no depth
// write and a stencil pass value of 2. The stencil comparison and write mask are the same in all
// eight, so a change in pass order in the description breaks this mapping.
TEST_F(ShaderPackTest, ClearShaderHasEightPassesByClearFlags)
{
    shaderpack::PackedShader packed = Pack("Internal-Clear.json");
    ASSERT_EQ(packed.serialized.m_SubShaders.size(), 1u);
    const auto& passes = packed.serialized.m_SubShaders[0].m_Passes;
    ASSERT_EQ(passes.size(), 8u);
    for (size_t i = 0; i < passes.size(); ++i)
    {
        SCOPED_TRACE(i);
        const SerializedShaderState& state = passes[i].m_State;
        EXPECT_EQ(state.rtBlend[0].colMask.val, (i & 1) ? 15.0f : 0.0f);
        EXPECT_EQ(state.zWrite.val, (i & 2) ? 1.0f : 0.0f);
        EXPECT_EQ(state.stencilOp.pass.val, (i & 4) ? 2.0f : 0.0f);
        EXPECT_EQ(state.stencilOp.comp.val, 8.0f);
        EXPECT_EQ(state.stencilWriteMask.val, 255.0f);
    }
    shaderpack::PackedShader colored = Pack("Internal-Colored.json");
    const SerializedShaderState& state = colored.serialized.m_SubShaders[0].m_Passes[0].m_State;
    // A state value can carry a property name instead of a fixed number. Names are compared by the
    // index Init gives them, so the expected names are initialized here from the same strings.
    FastPropertyName zWrite, srcBlend;
    zWrite.Init("_ZWrite");
    srcBlend.Init("_SrcBlend");
    EXPECT_EQ(state.zWrite.name.index, zWrite.index) << "a state value bound to a property";
    EXPECT_EQ(state.rtBlend[0].srcBlend.name.index, srcBlend.index);
}

// Passes that share one source differ by their defines; the screen-space shadows shader's are
// told apart by their filter tags.
TEST_F(ShaderPackTest, ScreenSpaceShadowPassesShareASourceAndDifferByTagAndDefines)
{
    shaderpack::PackedShader packed = Pack("Internal-ScreenSpaceShadows.json");
    ASSERT_EQ(packed.serialized.m_SubShaders.size(), 1u);
    const auto& passes = packed.serialized.m_SubShaders[0].m_Passes;
    ASSERT_EQ(passes.size(), 4u);
    // A null filter means the pass must carry no filter tag at all, which is a different check
    // from a tag with some other value.
    struct Expected
    {
        const char* filter;
        bool pcf;
        bool inverseProjection;
    };
    const Expected expected[] = {{nullptr, false, false},
                                 {"PCF_SOFT", true, false},
                                 {"PCF_SOFT_FORCE_INV_PROJECTION_IN_PS", true, true},
                                 {"HardShadow_FORCE_INV_PROJECTION_IN_PS", false, true}};
    const int32_t filterTag = ShaderTagNameToID("ShadowmapFilter");
    // Slice 0 is enough here, since its programs are GLSL text in which the defines can be
    // searched for.
    std::vector<uint8_t> table = DecompressSlice(packed.programs, 0);
    dynamic_array<uint8_t> blob(kMemTempAlloc);
    blob.assign(table.data(), table.data() + table.size());
    for (size_t i = 0; i < passes.size(); ++i)
    {
        SCOPED_TRACE(i);
        const auto& tags = passes[i].m_Tags.tags;
        const auto found = tags.find(filterTag);
        if (expected[i].filter == nullptr)
            EXPECT_EQ(found, tags.end());
        else
        {
            ASSERT_NE(found, tags.end());
            EXPECT_EQ(found->second, ShaderTagNameToID(expected[i].filter));
        }
        const dynamic_array<SerializedSubProgram>& variants = passes[i].m_Programs[kShaderProgramVertex].m_SubPrograms;
        ASSERT_EQ(variants.size(), 12u) << "four keyword variants on each of three platforms";
        // Position 3 is the last of the four variants on the first platform, which is the platform
        // of slice 0. Blob indices run on across the passes of a platform, so the entry is found
        // through the variant's own index and not by using 3 directly.
        ParsedProgram parsed(blob, variants[3].m_BlobIndex);
        ASSERT_NE(parsed.program, nullptr);
        const std::string code(parsed.program->m_ProgramCode.begin(), parsed.program->m_ProgramCode.end());
        // Both keyword defines must follow one another directly, which shows that this variant has
        // the two keywords switched on together.
        EXPECT_NE(code.find("#define SHADOWS_SPLIT_SPHERES\n#define SHADOWS_SINGLE_CASCADE\n"), std::string::npos);
        // The line break is part of the search text, so a longer define that merely starts with
        // the same name does not count as a match.
        EXPECT_EQ(code.find("#define PCF_SOFT\n") != std::string::npos, expected[i].pcf);
        EXPECT_EQ(code.find("#define FORCE_INV_PROJECTION_IN_PS\n") != std::string::npos, expected[i].inverseProjection);
        EXPECT_TRUE(parsed.program->m_KeywordSet.IsEnabled(kKeywordShadowsSingleCascade)) << "defines are no keywords";
    }
}

// Each bad description must be refused with exactly one error: none would leave the user without a
// reason, and more than one would mean that a single mistake is reported repeatedly.
TEST_F(ShaderPackTest, BadDescriptionsFailWithAnError)
{
    struct Case
    {
        const char* what;
        const char* json;
    };
    const Case cases[] = {
        {"not JSON", "{"},
        {"no name", "{\"subShaders\": []}"},
        {"no sub-shaders", "{\"name\": \"A\"}"},
        {"unknown property type", "{\"name\": \"A\", \"properties\": [{\"name\": \"_X\", \"type\": \"matrix\"}], \"subShaders\": []}"},
        {"missing source", "{\"name\": \"A\", \"subShaders\": [{\"passes\": [{\"program\": \"Missing.glsl\"}]}]}"},
        {"state value of the wrong kind", "{\"name\": \"A\", \"subShaders\": [{\"passes\": [{\"state\": {\"zTest\": true}}]}]}"},
        {"defines not a list", "{\"name\": \"A\", \"subShaders\": [{\"passes\": [{\"program\": \"Unlit.glsl\", \"defines\": \"X\"}]}]}"},
        {"an empty define", "{\"name\": \"A\", \"subShaders\": [{\"passes\": [{\"program\": \"Unlit.glsl\", \"defines\": [\"\"]}]}]}"},
    };
    for (const Case& c : cases)
    {
        // A capture per case keeps the counts apart, so an error from one description is not
        // counted against the next.
        LogCapture log;
        shaderpack::PackedShader packed;
        EXPECT_FALSE(shaderpack::PackShaderDescription(c.json, shaderpack::GetShaderSourceFolder(), packed)) << c.what;
        EXPECT_EQ(log.CountOfType(kLogTypeError), 1u) << c.what << ": " << log.All();
    }
    shaderpack::SourceInterface scanned;
    LogCapture log;
    // An input named a_position is refused and the error names it, whereas names such as
    // in_POSITION0 are accepted by the scan in a later test.
    EXPECT_FALSE(shaderpack::ScanSource("#ifdef VERTEX\nin vec4 a_position;\n#endif\n", "Bad.glsl", scanned));
    EXPECT_TRUE(log.Contains("a_position"));
}

namespace
{
// Copies the bytes instead of casting the pointer, since a byte array need not be aligned for a
// 32-bit read. There is no size check here, so the caller has to make sure that four bytes exist.
uint32_t WordAtStart(const dynamic_array<uint8_t>& bytes)
{
    uint32_t word = 0;
    memcpy(&word, bytes.data(), 4);
    return word;
}
}

// The description lists two variants, and a third for renderer 21 is expected after them. Both
// kernels use the same source, so their names are what tells them apart.
TEST(ComputeShaderPack, KernelsComeFromTheirSourcesIntoEachVariant)
{
    testclasses::EnsureObjectModel();
    const std::string folder = std::string(shaderpack::GetShaderSourceFolder()) + "/compute";
    ComputeShader* shader = NewObject<ComputeShader>();
    const std::string description = R"({"name": "Test/Two", "kernels": [{"name": "A", "program": "ScaledIndex.glsl"}, {"name": "B", "program": "ScaledIndex.glsl"}],
                                        "variants": [{"renderer": 17, "level": 12}, {"renderer": 11, "level": 3}]})";
    ASSERT_TRUE(shaderpack::IsComputeShaderDescription(description));
    ASSERT_TRUE(shaderpack::PackComputeShaderDescription(description, folder, *shader));
    EXPECT_STREQ(shader->GetName(), "Test/Two");
    ASSERT_EQ(shader->GetVariants().size(), 3u);
    EXPECT_EQ(shader->GetVariants()[2].targetRenderer, 21);
    EXPECT_EQ(shader->GetVariants()[1].targetRenderer, 11);
    EXPECT_EQ(shader->GetVariants()[1].targetLevel, 3);
    const ComputeShaderKernel& kernel = shader->GetVariants()[0].kernels[1];
    EXPECT_STREQ(kernel.name.GetName(), "B");
    // This variant's resources are left unresolved by the packer, in contrast to the Vulkan
    // variant of the next test, whose bindings are recorded while packing.
    EXPECT_FALSE(shader->GetVariants()[0].resourcesResolved);
    const std::string code(reinterpret_cast<const char*>(kernel.code.data()), kernel.code.size());
    EXPECT_EQ(code.rfind("#version 430", 0), 0u);

    // A kernel's defines follow the version line, which GLSL wants first.
    const std::string withDefines = R"({"name": "Test/Defined", "kernels": [{"name": "A", "program": "ScaledIndex.glsl", "defines": ["COUNT 2", "WIDE"]}]})";
    // Packing again into the same object replaces its variants. References taken from
    // GetVariants() earlier, such as kernel, must not be used after this call.
    ASSERT_TRUE(shaderpack::PackComputeShaderDescription(withDefines, folder, *shader));
    const ComputeShaderKernel& defined = shader->GetVariants()[0].kernels[0];
    const std::string definedCode(reinterpret_cast<const char*>(defined.code.data()), defined.code.size());
    // Each list entry becomes one define line in list order, so "COUNT 2" defines a macro with a
    // value and "WIDE" one without. The source's own text resumes straight after them.
    EXPECT_EQ(definedCode.rfind("#version 430\n#define COUNT 2\n#define WIDE\n// Writes", 0), 0u) << definedCode;

    // Each entry must be refused with a single error. Among them are a variant without a level, a
    // list of defines that mixes in a number, and renderer 21 named twice with different levels.
    const char* const refused[] = {
        R"({"name": "X", "kernels": []})",
        R"({"name": "X", "kernels": [{"name": "A", "program": "Missing.glsl"}]})",
        R"({"name": "X", "kernels": [{"name": "A", "program": "ScaledIndex.glsl"}], "variants": [{"renderer": 17}]})",
        R"({"kernels": [{"name": "A", "program": "ScaledIndex.glsl"}]})",
        R"({"name": "X", "kernels": [{"name": "A", "program": "ScaledIndex.glsl", "defines": "ONE"}]})",
        R"({"name": "X", "kernels": [{"name": "A", "program": "ScaledIndex.glsl", "defines": ["ONE", 2]}]})",
        R"({"name": "X", "kernels": [{"name": "A", "program": "ScaledIndex.glsl"}], "variants": [{"renderer": 21, "level": 0}, {"renderer": 21, "level": 1}]})",
    };
    for (const char* json : refused)
    {
        LogCapture log;
        EXPECT_FALSE(shaderpack::PackComputeShaderDescription(json, folder, *shader)) << json;
        EXPECT_EQ(log.CountOfType(kLogTypeError), 1u) << json;
    }
    DestroySingleObject(shader);
}

// With no variants in the description there are two: the GL one at index 0 and the Vulkan one at
// index 1. The first half checks a source that compiles for both; the second half checks sources
// that work out for GL alone.
TEST(ComputeShaderPack, EachShaderGetsAVulkanVariantCompiledWithItsBindingsNamed)
{
    testclasses::EnsureObjectModel();
    const std::string folder = std::string(shaderpack::GetShaderSourceFolder()) + "/compute";
    ComputeShader* shader = NewObject<ComputeShader>();
    ASSERT_TRUE(shaderpack::PackComputeShaderDescription(R"({"name": "Test/ScaledIndex", "kernels": [{"name": "CSMain", "program": "ScaledIndex.glsl"}]})",
        folder, *shader));
    ASSERT_EQ(shader->GetVariants().size(), 2u);
    const ComputeShaderVariant& vulkan = shader->GetVariants()[1];
    EXPECT_EQ(vulkan.targetRenderer, 21);
    EXPECT_TRUE(vulkan.resourcesResolved);
    ASSERT_EQ(vulkan.kernels.size(), 1u);
    const ComputeShaderKernel& kernel = vulkan.kernels[0];
    // A SPIR-V module starts with a header of five words, or 20 bytes. Checking the size first
    // also makes the read of the first word valid.
    ASSERT_GE(kernel.code.size(), 20u);
    // This is the SPIR-V magic number, so compute code is stored as plain SPIR-V, unlike the
    // graphics stages, which have to be decoded first.
    EXPECT_EQ(WordAtStart(kernel.code), 0x07230203u);
    EXPECT_EQ(kernel.threadGroupSize[0], 64u);
    EXPECT_EQ(kernel.threadGroupSize[1], 1u);
    // The storage buffer in set 0 at its GL binding; the loose uniform in the globals block of set 1.
    ASSERT_EQ(kernel.outBuffers.size(), 1u);
    EXPECT_STREQ(kernel.outBuffers[0].name.GetName(), "buf");
    EXPECT_EQ(kernel.outBuffers[0].bindPoint, 0);
    ASSERT_EQ(kernel.cbs.size(), 1u);
    EXPECT_STREQ(kernel.cbs[0].name.GetName(), "ComputeGlobals");
    // The bind point keeps the descriptor set above bit 16 and the binding below it. Set 1,
    // binding 0 gives 65536, while the storage buffer in set 0 at binding 0 gives 0.
    EXPECT_EQ(kernel.cbs[0].bindPoint, 1 << 16);
    ASSERT_EQ(vulkan.constantBuffers.size(), 1u);
    EXPECT_EQ(vulkan.constantBuffers[0].byteSize, 16);
    ASSERT_EQ(vulkan.constantBuffers[0].params.size(), 1u);
    EXPECT_STREQ(vulkan.constantBuffers[0].params[0].name.GetName(), "scale");
    EXPECT_EQ(vulkan.constantBuffers[0].params[0].offset, 0);
    // A null result means that no fault was found in the variant.
    EXPECT_EQ(FindComputeVariantFault(vulkan), nullptr);
    // The GL variant keeps the source.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(shader->GetVariants()[0].kernels[0].code.data()), 12), "#version 430");

    // Sources the Vulkan device cannot take are still packed for GL; their Vulkan kernels have no code.
    const std::string scratch = testing::TempDir() + "/compute-pack-vulkan";
    (void)system(("mkdir -p " + scratch).c_str());
    // The call to an undeclared function makes the Vulkan compile fail, while the GL variant still
    // has to come out with code.
    FILE* file = fopen((scratch + "/GLOnly.glsl").c_str(), "w");
    ASSERT_NE(file, nullptr);
    fputs("#version 430\nlayout(local_size_x = 1) in;\nvoid main() { not_a_function(); }\n", file);
    // Closing flushes the text to disk, which has to happen before the packer opens the file.
    fclose(file);
    // GL binds buffers and images in separate spaces; on Vulkan these two share binding 0.
    file = fopen((scratch + "/SharedBinding.glsl").c_str(), "w");
    ASSERT_NE(file, nullptr);
    fputs("#version 430\nlayout(local_size_x = 1) in;\nlayout(std430, binding = 0) buffer buf { uint v[]; };\n"
          "layout(rgba8, binding = 0) uniform writeonly image2D img;\nvoid main() { v[0] = 1u; imageStore(img, ivec2(0), vec4(1.0)); }\n",
        file);
    fclose(file);
    const struct
    {
        const char* program;
        const char* warning;
    } rejected[] = {
        {"GLOnly.glsl", "does not compile for Vulkan"},
        {"SharedBinding.glsl", "binds 'buf' and 'img' at set 0 binding 0"},
    };
    for (const auto& c : rejected)
    {
        LogCapture log;
        // The raw string stops inside the value of "program"; the file name and the closing quote
        // and brackets are appended to complete the JSON.
        const std::string json = std::string(R"({"name": "Test/Rejected", "kernels": [{"name": "K", "program": ")") + c.program + "\"}]}";
        // A Vulkan rejection is a warning and not a failure, so packing returns true. The Vulkan
        // variant also stays in the list, which keeps the count at two; only its kernel's code is
        // empty.
        ASSERT_TRUE(shaderpack::PackComputeShaderDescription(json, scratch, *shader)) << c.program;
        EXPECT_TRUE(log.Contains(c.warning)) << log.All();
        ASSERT_EQ(shader->GetVariants().size(), 2u);
        EXPECT_FALSE(shader->GetVariants()[0].kernels[0].code.empty()) << c.program;
        EXPECT_TRUE(shader->GetVariants()[1].kernels[0].code.empty()) << c.program;
    }
    (void)system(("rm -rf " + scratch).c_str());
    DestroySingleObject(shader);
}

namespace
{
// Like WordAtStart, but at a byte offset, and with the same duty on the caller to check the range
// first.
uint32_t WordAt(const dynamic_array<uint8_t>& bytes, size_t offset)
{
    uint32_t word = 0;
    memcpy(&word, bytes.data() + offset, 4);
    return word;
}

// spirv-val's verdict on a decoded stage, under the Vulkan 1.0 rules.
bool IsValidVulkanSpirv(const std::vector<uint32_t>& words)
{
    // mkstemp writes the generated name over the X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char path[] = "/tmp/shaderpack-test-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return false;
    // write may store fewer bytes than asked for, so a short count is treated as a failure and the
    // validator is not run on a truncated file.
    const bool written = write(fd, words.data(), words.size() * 4) == ssize_t(words.size() * 4);
    close(fd);
    const std::string command = std::string("spirv-val --target-env vulkan1.0 ") + path + " > /dev/null 2>&1";
    // The shell reports a missing spirv-val with a nonzero status too, so a machine without the
    // tool gets false here just as it would for an invalid module.
    const bool valid = written && std::system(command.c_str()) == 0;
    // Reached whether or not the write or the validation succeeded, so the temporary file does not
    // stay behind.
    unlink(path);
    return valid;
}
}

// The Vulkan slice: each entry's code is the program blob with both stages SMOL-V encoded, each
// stage's loose uniforms a constant buffer at the offsets its own layout gave them, and the
// sampler at its fixed binding, for the stages that read it.
TEST_F(ShaderPackTest, VulkanSliceHoldsEncodedStagesWithTheirConstantBuffersAndBindings)
{
    shaderpack::PackedShader packed = Pack("Unlit.json");
    const ShaderStoredPrograms& programs = packed.programs;
    ASSERT_EQ(programs.platforms.size(), 3u);
    std::vector<uint8_t> table = DecompressSlice(programs, 2);
    dynamic_array<uint8_t> blob(kMemTempAlloc);
    blob.assign(table.data(), table.data() + table.size());
    ParsedProgram parsed(blob, 1);
    ASSERT_NE(parsed.program, nullptr);
    const SerializedSubProgram& p = *parsed.program;
    EXPECT_EQ(p.m_GpuProgramType, 25);
    EXPECT_TRUE(p.m_KeywordSet.IsEnabled(kKeywordFogLinear));
    ASSERT_EQ(p.m_Channels.m_Channels.size(), 2u);
    EXPECT_EQ(p.m_Channels.m_Channels[1].source, 3);
    EXPECT_EQ(p.m_Channels.m_Channels[1].target, 13) << "vertex input 1 at location 1";

    const dynamic_array<uint8_t>& code = p.m_ProgramCode;
    // The table is one flags word followed by an offset and a size for each of five stages: 4 + 5
    // * 8 = 44 bytes. The last read in the loop below ends exactly there.
    ASSERT_GE(code.size(), 44u);
    EXPECT_EQ(WordAt(code, 0), 0u) << "flags";
    EXPECT_EQ(WordAt(code, 4), 44u) << "the vertex stream follows the table";
    for (int stage = 0; stage < 5; ++stage)
    {
        SCOPED_TRACE(stage);
        // For stage 1 the offset is at byte 12 and the size at byte 16.
        const uint32_t offset = WordAt(code, 4 + 8 * stage), size = WordAt(code, 8 + 8 * stage);
        if (stage >= 2)
        {
            // Zero marks a stage that is not present. It cannot be mistaken for a real position,
            // because the first 44 bytes belong to the table.
            EXPECT_EQ(offset, 0u);
            continue;
        }
        // The sum is taken in 64 bits so that two large 32-bit values cannot wrap around and pass
        // the check.
        ASSERT_LE(uint64_t(offset) + size, code.size());
        // The decoded size is read from the stream first, because the output buffer must be
        // allocated before decoding. It must exceed 20 bytes, which is more than a bare SPIR-V
        // header.
        const uint32_t decoded = SmolvDecodedSize(code.data() + offset, size);
        ASSERT_GT(decoded, 20u);
        std::vector<uint32_t> words(decoded / 4);
        ASSERT_TRUE(SmolvDecode(code.data() + offset, size, words.data(), decoded));
        EXPECT_EQ(words[0], kSpirvMagic);
        EXPECT_TRUE(IsValidVulkanSpirv(words));
    }

    // Declaration order under the block layout: two matrices, _Color at 128, _MainTex_ST at 144.
    ASSERT_EQ(p.m_ConstantBuffers.size(), 2u);
    // Each 4x4 matrix takes 64 bytes and each vector 16, so the offsets are 0, 64, 128 and 144 and
    // the size is 160. The vertex list leaves out _Color, yet _MainTex_ST stays at 144: offsets
    // come from the full block and not from the parameters a stage reads.
    const ConstantBuffer& vertex = p.m_ConstantBuffers[0];
    EXPECT_STREQ(vertex.m_Name.c_str(), "VertexGlobals");
    EXPECT_EQ(vertex.m_Size, 160);
    ASSERT_EQ(vertex.m_MatrixParams.size(), 2u);
    EXPECT_STREQ(vertex.m_MatrixParams[0].m_Name.c_str(), "tovan_ObjectToWorld");
    EXPECT_EQ(vertex.m_MatrixParams[0].m_Index, 0);
    EXPECT_EQ(vertex.m_MatrixParams[1].m_Index, 64);
    ASSERT_EQ(vertex.m_VectorParams.size(), 1u) << "the vertex stage reads _MainTex_ST alone";
    EXPECT_STREQ(vertex.m_VectorParams[0].m_Name.c_str(), "_MainTex_ST");
    EXPECT_EQ(vertex.m_VectorParams[0].m_Index, 144);
    const ConstantBuffer& fragment = p.m_ConstantBuffers[1];
    EXPECT_STREQ(fragment.m_Name.c_str(), "FragmentGlobals");
    ASSERT_GE(fragment.m_VectorParams.size(), 1u);
    EXPECT_STREQ(fragment.m_VectorParams[0].m_Name.c_str(), "_Color");
    EXPECT_EQ(fragment.m_VectorParams[0].m_Index, 128);
    EXPECT_TRUE(p.m_VectorParams.empty() && p.m_MatrixParams.empty()) << "no loose parameters on Vulkan";

    // Binding words: binding in the low bits, set 0, the stage bits from bit 26.
    ASSERT_EQ(p.m_ConstantBufferBindings.size(), 2u);
    // The vertex buffer is binding 0 with stage bit 1 and the fragment buffer is binding 1 with
    // stage bit 2, which gives 67108864 and 134217729.
    EXPECT_EQ(uint32_t(p.m_ConstantBufferBindings[0].m_Index), 0u | (1u << 26));
    EXPECT_EQ(uint32_t(p.m_ConstantBufferBindings[1].m_Index), 1u | (2u << 26));
    ASSERT_EQ(p.m_TextureParams.size(), 1u);
    EXPECT_STREQ(p.m_TextureParams[0].m_Name.c_str(), "_MainTex");
    // Bindings 0 and 1 belong to the two constant buffers, so the first sampler gets 2. The
    // fragment bit alone is set, as that is the stage that samples the texture.
    EXPECT_EQ(uint32_t(p.m_TextureParams[0].m_Index), 2u | (2u << 26));
    EXPECT_EQ(p.m_TextureParams[0].m_Dim, 2);
}

// Vertex inputs get the locations the channel bindings name; a sampler declared under several
// conditions keeps one binding, its first declaration's.
TEST_F(ShaderPackTest, VulkanSourceGetsExplicitLocationsAndOneBindingPerSamplerName)
{
    // Samplers are numbered from 2 in order of first declaration. The second _Shadow reuses 3
    // although its type differs, so _B gets 4 and not 5. The indented input shows that leading
    // spaces are kept, and the out variable that outputs are left as they are.
    const std::string source = "uniform sampler2D _A;\n"
                               "#ifdef X\n"
                               "uniform sampler2D _Shadow;\n"
                               "#else\n"
                               "uniform samplerCube _Shadow;\n"
                               "#endif\n"
                               "uniform sampler2D _B;\n"
                               "#ifdef VERTEX\n"
                               "in vec4 in_POSITION0;\n"
                               "    in vec2 in_TEXCOORD0;\n"
                               "out vec2 uv;\n"
                               "#endif\n";
    shaderpack::SourceInterface scanned;
    // The scan result drives the rewrite, so both calls must be given the same source text.
    ASSERT_TRUE(shaderpack::ScanSource(source, "test.glsl", scanned));
    const std::string rewritten = shaderpack::RewriteSourceForVulkan(source, scanned);
    EXPECT_EQ(rewritten, "layout(set = 0, binding = 2) uniform sampler2D _A;\n"
                         "#ifdef X\n"
                         "layout(set = 0, binding = 3) uniform sampler2D _Shadow;\n"
                         "#else\n"
                         "layout(set = 0, binding = 3) uniform samplerCube _Shadow;\n"
                         "#endif\n"
                         "layout(set = 0, binding = 4) uniform sampler2D _B;\n"
                         "#ifdef VERTEX\n"
                         "layout(location = 0) in vec4 in_POSITION0;\n"
                         "    layout(location = 1) in vec2 in_TEXCOORD0;\n"
                         "out vec2 uv;\n"
                         "#endif\n");
}

// A source that does not compile for Vulkan is still packed, with the unsupported program, as a
// GL source that does not compile is; the warning names the source and the stage.
TEST_F(ShaderPackTest, VulkanCompileFailureNamesTheSourceAndStageAndPacksTheUnsupportedProgram)
{
    // The vertex stage is valid and the fragment stage uses an undeclared name, so the warning can
    // be checked for naming the stage that failed.
    const std::string source = "#ifdef VERTEX\nvoid main() { gl_Position = vec4(0.0); }\n#endif\n"
                               "#ifdef FRAGMENT\nout vec4 color;\nvoid main() { color = undefinedName; }\n#endif\n";
    shaderpack::SourceInterface scanned;
    // Scanning accepts this source even though it does not compile; the undeclared name is
    // reported later, by the compile step.
    ASSERT_TRUE(shaderpack::ScanSource(source, "broken.glsl", scanned));
    shaderpack::ProgramEntry entry;
    LogCapture log;
    EXPECT_EQ(shaderpack::CompileVulkanVariant(source, "", scanned, "broken.glsl", entry), shaderpack::kVulkanSourceRejected);
    EXPECT_TRUE(log.Contains("'broken.glsl' does not compile for Vulkan (FRAGMENT stage"));
    // The entry is filled in even on rejection: it gets the shared unsupported program and no
    // constant buffers or resources.
    EXPECT_EQ(entry.code, shaderpack::UnsupportedVulkanProgramBlob());
    EXPECT_TRUE(entry.constantBuffers.empty() && entry.resources.empty());
}

// The stored shader records through the plain writer and reader, their type trees, and the
// type-tree driven read of older layouts and of the other byte order.
#include "Runtime/Shaders/SerializedShader.h"
#include <cstring>
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/Tests/ShaderRecordStreams.h"
#include "Runtime/Testing/Shaders/ShaderTestSupport.h"
#include <gtest/gtest.h>

using namespace shaderrecords;

namespace
{
// The name of keyword 70, registering filler keywords until that index exists.
const char* KeywordSeventyName()
{
    // The loop runs on the registry's count, not on i: index 70 exists once the count reaches 71.
    // A filler name that is already registered adds nothing, so i moves on to the next one, and
    // with 71 keywords present nothing is added.
    for (int i = 0; GetShaderKeywordCount() <= 70; ++i)
    {
        char name[32];
        snprintf(name, sizeof(name), "SHD_TRANSFER_KW_%d", i);
        (void)GetOrCreateShaderKeyword(name);
    }
    return GetShaderKeywordName(70);
}

// Gives each field a value of its own, so that a field stored in another's place shows up when the
// records are compared.
VectorParameter NamedVector(const char* name, int32_t index)
{
    VectorParameter p;
    p.m_Name = name;
    p.m_Index = index;
    p.m_ArraySize = 1;
    p.m_Type = -3;  // sign extension survives the byte
    p.m_Dim = 4;
    return p;
}

// A small pass that still exercises the shared name table: a vector and a texture with the same
// name, plus two enabled keywords. Index 70 must be registered before this pass is written,
// because keywords are stored by name.
SerializedPass MakeExamplePass()
{
    SerializedPass pass;
    pass.m_Name = "FORWARD";
    // Only this value is tied to a property; the others in the state keep their defaults and are
    // stored without one.
    pass.m_State.rtBlend[0].srcBlend.name = FastPropertyName::FromName("_SrcBlend");
    pass.m_Tags.tags[ShaderTagNameToID("LIGHTMODE")] = ShaderTagNameToID("FORWARDBASE");
    pass.m_Tags.tags[ShaderTagNameToID("QUEUE")] = ShaderTagNameToID("Transparent");
    // The mask decides which program slots take part in the transfer, so the slot filled below
    // needs its bit here.
    pass.m_ProgramMask = 1u << kShaderProgramVertex;
    SerializedSubProgram sub;
    sub.m_VectorParams.push_back(NamedVector("A", 0));
    sub.m_VectorParams.push_back(NamedVector("B", 1));
    TextureParameter texture;
    // Same name as the first vector: the table must hold "A" once and give both parameters index
    // 0.
    texture.m_Name = "A";
    texture.m_Dim = 2;
    sub.m_TextureParams.push_back(texture);
    sub.m_KeywordSet.Enable(kKeywordPoint);
    // Lies past the first 64 indices, so a set that kept only one 64-bit word would lose it.
    sub.m_KeywordSet.Enable(70);
    sub.m_GpuProgramType = 5;
    sub.m_ShaderHardwareTier = 1;
    pass.m_Programs[kShaderProgramVertex].m_SubPrograms.push_back(sub);
    return pass;
}

class SerializedShaderTransferTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The runtime comes first, since registering keywords needs the registry to be set up.
        EnsureShaderRuntime();
        keyword70 = KeywordSeventyName();
    }
    const char* keyword70 = nullptr;
};
}

TEST_F(SerializedShaderTransferTest, PassRoundTripsThroughThePlainTransfers)
{
    SerializedPass pass = MakeExamplePass();
    dynamic_array<uint8_t> bytes = Write(pass);
    SerializedPass back;
    ASSERT_TRUE(Read(bytes, back));
    EXPECT_TRUE(back == pass);

    // The sub-program uses five names, but "A" occurs twice, so the table has four entries: A 0, B
    // 1, then the two keywords as 2 and 3.
    SerializedNameIndexMap expected;
    expected[core::string("A")] = 0;
    expected[core::string("B")] = 1;
    expected[core::string("POINT")] = 2;
    expected[core::string(keyword70)] = 3;
    EXPECT_TRUE(back.m_NameIndices == expected);
    const SerializedSubProgram& sub = back.m_Programs[kShaderProgramVertex].m_SubPrograms[0];
    // A parameter is stored with its index into the table, and its text is put back from the table
    // on reading.
    EXPECT_EQ(sub.m_TextureParams[0].m_NameIndex, 0);
    EXPECT_STREQ(sub.m_TextureParams[0].m_Name.c_str(), "A");
    // The example pass only enables bits in m_KeywordSet. The indices, which point into the name
    // table and not into the keyword registry, come from the transfer: POINT is keyword
    // kKeywordPoint but table entry 2.
    ASSERT_EQ(sub.m_KeywordIndices.size(), 2u);
    EXPECT_EQ(sub.m_KeywordIndices[0], 2);
    EXPECT_TRUE(sub.m_KeywordSet.IsEnabled(kKeywordPoint));
    EXPECT_TRUE(sub.m_KeywordSet.IsEnabled(70));
    EXPECT_EQ(sub.m_VectorParams[0].m_Type, -3);
    EXPECT_EQ(back.m_State.rtBlend[0].srcBlend.name, FastPropertyName::FromName("_SrcBlend"));
    EXPECT_EQ(back.m_Tags.tags.at(ShaderTagNameToID("QUEUE")), ShaderTagNameToID("Transparent"));
}

namespace
{
// A pass larger than one block of the in-memory source, with every parameter list of a variant
// filled and byte fields that need their sign: most lists lie whole in a block, some cross from
// one block into the next, and in the other byte order none is read in place.
SerializedPass MakeMultiBlockPass()
{
    SerializedPass pass;
    pass.m_ProgramMask = 1u << kShaderProgramFragment;
    // The names repeat while the numbers keep changing, so the table stays small but a record read
    // from the wrong place differs. For v = 999 and i = 2 the vector is "_V0", as 1001 % 7 is 0,
    // with index 1001.
    for (int v = 0; v < 1000; ++v)
    {
        SerializedSubProgram sub;
        for (int i = 0; i < 3; ++i)
        {
            VectorParameter vector = NamedVector(FormatString("_V%d", (v + i) % 7).c_str(), v + i);
            // Types run from -1 to -3 and dims from 200 to 202: the first must be read as signed
            // bytes, the second as unsigned ones, since 200 does not fit a signed byte.
            vector.m_Type = -1 - i;
            vector.m_Dim = uint8_t(200 + i);
            sub.m_VectorParams.push_back(vector);
        }
        sub.AddMatrixParam(FormatString("_M%d", v % 5).c_str(), 64 * v, 2, -2, 250);
        sub.AddTextureParam(FormatString("_T%d", v % 3).c_str(), v, v + 1, -1);
        sub.AddBufferParam("_Buffer", v);
        sub.AddConstantBufferBinding("_Globals", -v);
        sub.AddUAVParam("_Out", v, v * 3);
        pass.m_Programs[kShaderProgramFragment].m_SubPrograms.push_back(sub);
    }
    return pass;
}
}

TEST_F(SerializedShaderTransferTest, PlainReadGivesEveryParameterInEitherByteOrderAndAcrossBlocks)
{
    SerializedPass pass = MakeMultiBlockPass();
    for (bool bigEndian : {false, true})
    {
        dynamic_array<uint8_t> bytes = Write(pass, bigEndian);
        // Guards the test itself: a stream of two blocks or less would leave too few lists
        // crossing a block boundary.
        ASSERT_GT(bytes.size(), 2 * ByteArrayCacheReader::kCacheSize);
        SerializedPass back;
        ASSERT_TRUE(Read(bytes, back, bytes.size(), bigEndian)) << bigEndian;
        EXPECT_TRUE(back == pass) << bigEndian;
        // The last of the 1000 variants comes out right only if each list before it took exactly
        // its stored length. Its third vector has i = 2, hence type -1 - 2 = -3 and dim 200 + 2 =
        // 202.
        const SerializedSubProgram& last = back.m_Programs[kShaderProgramFragment].m_SubPrograms.back();
        EXPECT_EQ(last.m_VectorParams[2].m_Type, -3) << bigEndian;
        EXPECT_EQ(last.m_VectorParams[2].m_Dim, 202) << bigEndian;
        EXPECT_EQ(last.m_TextureParams[0].m_Dim, -1) << bigEndian;
        EXPECT_STREQ(last.m_UAVParams[0].m_Name.c_str(), "_Out") << bigEndian;
    }
}

TEST_F(SerializedShaderTransferTest, ValueWithoutPropertyIsStoredAsNoninit)
{
    SerializedShaderFloatValue value(0.0f);
    dynamic_array<uint8_t> bytes = Write(value);
    // Four bytes of 0.0f, the text length 9 in little-endian order, the nine characters of
    // "<noninit>" and three bytes of padding: 4 + 4 + 9 + 3 = 20.
    const uint8_t expected[20] = {0, 0, 0, 0, 9, 0, 0, 0, '<', 'n', 'o', 'n', 'i', 'n', 'i', 't', '>', 0, 0, 0};
    ASSERT_EQ(bytes.size(), sizeof(expected));
    EXPECT_EQ(memcmp(bytes.data(), expected, sizeof(expected)), 0);
    SerializedShaderFloatValue back;
    // Starts with a real property, so the read has to replace it: the marker text must turn back
    // into index -1 and not into a property of that name.
    back.name = FastPropertyName::FromName("_Other");
    ASSERT_TRUE(Read(bytes, back));
    EXPECT_EQ(back.name.index, -1);
}

TEST_F(SerializedShaderTransferTest, ProgramSlotZeroIsNeverStored)
{
    SerializedPass pass = MakeExamplePass();
    // The slot is both filled and marked in the mask, so its absence after the read comes from the
    // slot number and not from a cleared bit.
    pass.m_ProgramMask |= 1u;
    pass.m_Programs[kShaderProgramNone].m_SubPrograms.push_back(SerializedSubProgram());
    dynamic_array<uint8_t> bytes = Write(pass);
    SerializedPass back;
    ASSERT_TRUE(Read(bytes, back));
    EXPECT_TRUE(back.m_Programs[kShaderProgramNone].m_SubPrograms.empty());
    EXPECT_EQ(back.m_Programs[kShaderProgramVertex].m_SubPrograms.size(), 1u);

    // The vertex slot still holds its sub-program here, yet with an empty mask none of its names
    // may enter the table.
    SerializedPass unused = MakeExamplePass();
    unused.m_ProgramMask = 0;
    dynamic_array<uint8_t> unusedBytes = Write(unused);
    EXPECT_TRUE(unused.m_NameIndices.empty());
    // The table is the first field: its count is 0.
    int32_t count = -1;
    // The count starts at -1, so a 0 can only have come from the stream.
    memcpy(&count, unusedBytes.data(), 4);
    EXPECT_EQ(count, 0);
}

TEST_F(SerializedShaderTransferTest, TagMapKeepsTheFirstOfRepeatedNames)
{
    // count 2, then ("LIGHTMODE", "Vertex") and ("LIGHTMODE", "Always"), strings aligned.
    dynamic_array<uint8_t> bytes;
    // Appends the value in the byte order of the host, as the plain reader expects by default.
    auto put32 = [&](int32_t v) {
        uint8_t raw[4];
        memcpy(raw, &v, 4);
        for (uint8_t b : raw)
            bytes.push_back(b);
    };
    auto putText = [&](const char* s) {
        put32(int32_t(strlen(s)));
        for (const char* c = s; *c; ++c)
            bytes.push_back(uint8_t(*c));
        // Pads on the size of the whole stream, which works because each text starts on a multiple
        // of 4. The first "LIGHTMODE" has its length at byte 4 and its characters at 8 to 16, so
        // three zeros bring the size to 20.
        while (bytes.size() % 4)
            bytes.push_back(0);
    };
    put32(2);
    putText("LIGHTMODE");
    putText("Vertex");
    putText("LIGHTMODE");
    putText("Always");
    SerializedTagMap tags;
    // A repeated name is no error: the read succeeds, and the second pair is passed over without
    // replacing the first.
    ASSERT_TRUE(Read(bytes, tags));
    ASSERT_EQ(tags.tags.size(), 1u);
    EXPECT_EQ(tags.tags.begin()->second, ShaderTagNameToID("Vertex"));
}

TEST_F(SerializedShaderTransferTest, WholeShaderRoundTrips)
{
    SerializedShader shader;
    shader.m_Name = "Custom/Example";
    shader.m_FallbackName = "Diffuse";
    dynamic_array<core::string> attributes;
    attributes.push_back(core::string("Foo"));
    shader.m_PropInfo.AddColor("_Color", "Main Color", attributes, 1, 1, 1, 1);
    SerializedSubShader subShader;
    subShader.m_LOD = 200;
    subShader.m_Tags.tags[ShaderTagNameToID("RenderType")] = ShaderTagNameToID("Opaque");
    subShader.m_Passes.push_back(MakeExamplePass());
    shader.m_SubShaders.push_back(subShader);
    shader.m_Dependencies.push_back(SerializedShaderDependency{core::string("BaseMap"), core::string("Diffuse")});
    shader.m_DisableNoSubshadersMessage = true;
    dynamic_array<uint8_t> bytes = Write(shader);
    SerializedShader back;
    ASSERT_TRUE(Read(bytes, back));
    EXPECT_TRUE(back == shader);

    // The same through the stored tree, in the other byte order too.
    for (bool bigEndian : {false, true})
    {
        // A new target for each byte order, so nothing left from the first read can hide a field
        // that the second one misses.
        SerializedShader safe;
        ASSERT_TRUE(StoreAndSafeRead(shader, safe, bigEndian));
        EXPECT_TRUE(safe == shader) << bigEndian;
    }
}

TEST_F(SerializedShaderTransferTest, StoredLayoutWidthsAndPadding)
{
    // One element each: 4 bytes of count and 16 bytes for the record, its closing padding
    // included.
    dynamic_array<VectorParameter> vectors;
    vectors.push_back(NamedVector("v", 0));
    EXPECT_EQ(Write(vectors).size(), 4u + 16u);
    dynamic_array<MatrixParameter> matrices(1, MatrixParameter(), kMemShader);
    EXPECT_EQ(Write(matrices).size(), 4u + 16u);

    struct ChannelCase
    {
        int bindings;
        size_t size;
    };
    // count, 2 bytes per binding, padding to 4, then the source map.
    for (ChannelCase c : {ChannelCase{3, 4 + 6 + 2 + 4}, ChannelCase{2, 4 + 4 + 4}, ChannelCase{0, 4 + 4}})
    {
        // Three bindings take 6 bytes and need 2 of padding, 16 in total with count and map; two
        // end on a boundary and give 12; none leaves count and map alone, 8.
        ParserBindChannels channels;
        for (int i = 0; i < c.bindings; ++i)
            channels.m_Channels.push_back(ShaderBindChannel{i, 12 + i});
        EXPECT_EQ(Write(channels).size(), c.size) << c.bindings;
    }

    // An odd keyword count pads by 2: one and two indices take the same room.
    SerializedSubProgram one;
    // One index takes 2 bytes and 2 of padding, two take 4 bytes and none, so both streams have
    // the same length.
    one.m_KeywordIndices.push_back(1);
    SerializedSubProgram two = one;
    two.m_KeywordIndices.push_back(2);
    EXPECT_EQ(Write(one).size(), Write(two).size());

    // rtSeparateBlend follows eight blocks of seven 20-byte values and is padded by 3.
    SerializedShaderState state;
    state.rtSeparateBlend = true;
    state.zClip.val = 1.0f;
    dynamic_array<uint8_t> bytes = Write(state);
    EXPECT_EQ(bytes.size(), 1744u);
    // A value without a property takes 20 bytes, so the eight blocks take 1120 and, with the 4
    // bytes ahead of them, the flag lies at 1124. Its padding fills 1125 to 1127 and zClip starts
    // at 1128.
    const size_t at = 4 + 8 * 7 * 20;
    EXPECT_EQ(bytes[at], 1);
    // The three bytes joined by OR are 0 only if each of them is 0.
    EXPECT_EQ(bytes[at + 1] | bytes[at + 2] | bytes[at + 3], 0);
    float zClip = 0.0f;
    memcpy(&zClip, bytes.data() + at + 4, 4);
    EXPECT_EQ(zClip, 1.0f);
}

TEST_F(SerializedShaderTransferTest, DefaultStateBlendsEveryTargetAlike)
{
    SerializedShaderState state;
    for (const SerializedShaderRTBlendState& rt : state.rtBlend)
    {
        // These defaults write the source unchanged: source factor 1, destination factor 0 and the
        // four low bits of the colour mask set (15). They must hold for each target, not just the
        // first.
        EXPECT_EQ(rt.srcBlend.val, 1.0f);
        EXPECT_EQ(rt.destBlend.val, 0.0f);
        EXPECT_EQ(rt.srcBlendAlpha.val, 1.0f);
        EXPECT_EQ(rt.colMask.val, 15.0f);
        EXPECT_EQ(rt.colMask.name.index, -1);
    }
    EXPECT_EQ(state.fogMode, -1);
    EXPECT_EQ(state.gpuProgramID, -1);
}

TEST_F(SerializedShaderTransferTest, GeneratedTreeCarriesTheRecordVersions)
{
    SerializedPass pass;
    TypeTree tree;
    // The tree describes the layout and not the contents, so a default pass without any
    // sub-program still gives the element type of its arrays.
    Describe(pass, tree);
    TypeTreeIterator state = tree.Root().FindChild("m_State");
    ASSERT_FALSE(state.IsNull());
    EXPECT_STREQ(state.GetType(), "SerializedShaderState");
    EXPECT_EQ(state.GetNode().m_Version, 2);
    // A dotted path goes down one level per part. The result is checked before use, because the
    // steps after it need a node that exists.
    TypeTreeIterator programs = tree.Root().FindChild("progFragment.m_SubPrograms");
    ASSERT_FALSE(programs.IsNull());
    TypeTreeIterator sub = programs.ArrayElement();
    EXPECT_STREQ(sub.GetType(), "SerializedSubProgram");
    EXPECT_EQ(sub.GetNode().m_Version, 2);
    EXPECT_EQ(tree.Root().FindChild("m_Tags").GetNode().m_Version, 1);
    // The blend blocks are stored as separately named fields, rtBlend0 and onwards, and not as an
    // array.
    EXPECT_STREQ(tree.Root().FindChild("m_State.rtBlend3").GetType(), "SerializedShaderRTBlendState");
    EXPECT_STREQ(tree.Root().FindChild("m_State.fogColor.name").GetType(), "string");
    TypeTreeIterator names = tree.Root().FindChild("m_NameIndices");
    EXPECT_STREQ(names.GetType(), "map");
    // This only asks for some flag on the program field, while the next check asks for the
    // alignment bit itself.
    EXPECT_TRUE(tree.Root().FindChild("progVertex").GetNode().m_MetaFlag != 0);
    EXPECT_TRUE(tree.Root().FindChild("m_HasInstancingVariant").GetNode().m_MetaFlag & kAlignBytesFlag);
    // Fixed-size parameter records: 16 stored bytes each once the alignment is counted.
    TypeTreeIterator vector = sub.FindChild("m_VectorParams").ArrayElement();
    EXPECT_STREQ(vector.GetType(), "VectorParameter");
    EXPECT_STREQ(vector.FindChild("m_Type").GetType(), "SInt8");
    // Type names are part of the stored layout: signed and unsigned fields of equal width, such as
    // this one and m_SourceMap below, still have to differ by name.
    EXPECT_STREQ(sub.FindChild("m_BlobIndex").GetType(), "unsigned int");
    EXPECT_STREQ(sub.FindChild("m_KeywordIndices").ArrayElement().GetType(), "UInt16");
    EXPECT_STREQ(sub.FindChild("m_Channels.m_SourceMap").GetType(), "int");
}

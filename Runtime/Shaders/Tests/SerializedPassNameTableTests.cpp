/*
 * Checks both directions of a pass's name table. BuildNameIndices walks the sub-programs of a
 * pass, gives a new name the next index and stores that index beside the name; ResolveNameIndices
 * goes the other way and fills names and keyword sets from stored indices. Keyword indices are
 * held in 16 bits, so a table can outgrow them, and that case is followed through a write and a
 * read.
 */
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Testing/Shaders/ShaderTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Shaders/Tests/ShaderRecordStreams.h"
#include <gtest/gtest.h>

namespace
{
// Adds an empty sub-program and sets the kind's bit in the program mask, keeping the two in step.
// The returned reference points into the array, so finish with it before adding another
// sub-program of the same kind, which can move the elements.
SerializedSubProgram& AddNameTableSubProgram(SerializedPass& pass, int kind)
{
    pass.m_ProgramMask |= 1u << kind;
    pass.m_Programs[kind].m_SubPrograms.push_back(SerializedSubProgram());
    return pass.m_Programs[kind].m_SubPrograms.back();
}

class PassNameTableTest : public testing::Test
{
protected:
    void SetUp() override { EnsureShaderRuntime(); }
};
}

TEST_F(PassNameTableTest, NamesSharedAcrossSlotsShareOneIndexInWalkOrder)
{
    SerializedPass pass;
    SerializedSubProgram& vertex = AddNameTableSubProgram(pass, kShaderProgramVertex);
    vertex.m_TextureParams.push_back(TextureParameter());
    vertex.m_TextureParams[0].m_Name = "_MainTex";
    ConstantBuffer cb;
    cb.m_Name = "Globals";
    cb.m_VectorParams.push_back(VectorParameter());
    cb.m_VectorParams[0].m_Name = "_Color";
    vertex.m_ConstantBuffers.push_back(cb);
    // This binding keeps its default name, so it takes index 3, after the texture, the constant
    // buffer and that buffer's vector.
    vertex.m_BufferParams.push_back(BufferBinding());
    SerializedSubProgram& fragment = AddNameTableSubProgram(pass, kShaderProgramFragment);
    fragment.m_TextureParams.push_back(TextureParameter());
    fragment.m_TextureParams[0].m_Name = "_MainTex";
    ASSERT_EQ(pass.BuildNameIndices(), PassNameTableResult::kBuilt);
    EXPECT_EQ(pass.m_NameIndices.at(core::string("_MainTex")), 0);
    EXPECT_EQ(pass.m_NameIndices.at(core::string("Globals")), 1);
    EXPECT_EQ(pass.m_NameIndices.at(core::string("_Color")), 2);
    // An empty name takes an index like any other.
    EXPECT_EQ(pass.m_NameIndices.at(core::string("")), 3);
    // The fragment program reuses the index made for the vertex program; numbering does not start
    // again for each program.
    EXPECT_EQ(fragment.m_TextureParams[0].m_NameIndex, 0);
}

TEST_F(PassNameTableTest, ResolveLeavesUnknownIndicesAndKeepsTheFirstNameOfAnIndex)
{
    SerializedPass pass;
    SerializedSubProgram& sub = AddNameTableSubProgram(pass, kShaderProgramVertex);
    sub.m_VectorParams.resize(3);
    // In the table below, 5 has two names and 9 has none, while -1 means that the field has no
    // index.
    sub.m_VectorParams[0].m_NameIndex = 5;
    sub.m_VectorParams[1].m_NameIndex = 9;
    sub.m_VectorParams[2].m_NameIndex = -1;
    sub.m_KeywordIndices.push_back(9);
    sub.m_KeywordIndices.push_back(6);
    // _B is inserted first, yet _A is expected: the table's own order decides, not the order of
    // insertion.
    pass.m_NameIndices[core::string("_B")] = 5;
    pass.m_NameIndices[core::string("_A")] = 5;
    pass.m_NameIndices[core::string("FOG_EXP")] = 6;
    // A table entry of -1 must not be matched with fields that hold -1.
    pass.m_NameIndices[core::string("none")] = -1;
    pass.ResolveNameIndices();
    EXPECT_STREQ(sub.m_VectorParams[0].m_Name.c_str(), "_A");
    EXPECT_TRUE(sub.m_VectorParams[1].m_Name.empty());
    EXPECT_TRUE(sub.m_VectorParams[2].m_Name.empty());
    // Index 9 is dropped and 6 becomes FOG_EXP, hence one keyword.
    EXPECT_EQ(sub.m_KeywordSet.Count(), 1);
    EXPECT_TRUE(sub.m_KeywordSet.IsEnabled(kKeywordFogExp));
}

// Keywords shared by many variants, in a table numbered 0, 1, 2 ... and in a sparse one: every
// variant gets each of its own keywords, whichever variant met a name first.
TEST_F(PassNameTableTest, KeywordsSharedByVariantsResolveInEveryVariant)
{
    struct Case
    {
        const char* what;
        int32_t fogIndex;
        int32_t spotIndex;
    };
    // In the sparse table the fog index, 40, is above the spot index, 7, and both exceed the
    // number of names, so code that took an index for a position in the table would fail.
    const Case cases[] = {{"dense", 0, 1}, {"sparse", 40, 7}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SerializedPass pass;
        pass.m_NameIndices[core::string("FOG_EXP")] = c.fogIndex;
        pass.m_NameIndices[core::string("SPOT")] = c.spotIndex;
        for (int kind : {int(kShaderProgramVertex), int(kShaderProgramFragment)})
            for (int v = 0; v < 4; ++v)
            {
                SerializedSubProgram& sub = AddNameTableSubProgram(pass, kind);
                // Bit 0 of v stands for fog and bit 1 for spot, so the four variants carry none,
                // fog, spot and both.
                if (v & 1)
                    sub.m_KeywordIndices.push_back(uint16_t(c.fogIndex));
                if (v & 2)
                    sub.m_KeywordIndices.push_back(uint16_t(c.spotIndex));
            }
        pass.ResolveNameIndices();
        for (int kind : {int(kShaderProgramVertex), int(kShaderProgramFragment)})
            for (int v = 0; v < 4; ++v)
            {
                const ShaderKeywordSet& set = pass.m_Programs[kind].m_SubPrograms[size_t(v)].m_KeywordSet;
                EXPECT_EQ(set.IsEnabled(kKeywordFogExp), (v & 1) != 0) << kind << " " << v;
                EXPECT_EQ(set.IsEnabled(kKeywordSpot), (v & 2) != 0) << kind << " " << v;
                // Variant 0 must count 0 and variant 3 must count 2, so a keyword leaking in from
                // another variant shows up here.
                EXPECT_EQ(set.Count(), ((v & 1) != 0) + ((v & 2) != 0));
            }
    }
}

TEST_F(PassNameTableTest, KeywordIndexBeyondSixteenBitsIsRefused)
{
    SerializedPass pass;
    SerializedSubProgram& sub = AddNameTableSubProgram(pass, kShaderProgramVertex);
    sub.m_VectorParams.resize(65536);
    // The names p0 to p65535 use up indices 0 to 65535. The keyword is numbered after them and
    // would get 65536, which cut to 16 bits is 0, the index of p0.
    for (int i = 0; i < 65536; ++i)
        sub.m_VectorParams[i].m_Name = FormatString("p%d", i);
    sub.m_KeywordSet.Enable(kKeywordSpot);
    EXPECT_EQ(pass.BuildNameIndices(), PassNameTableResult::kKeywordIndexOverflow);
    EXPECT_TRUE(sub.m_KeywordIndices.empty());

    // The capture starts after the direct call above, so the one error counted comes from writing
    // the pass.
    LogCapture log;
    dynamic_array<uint8_t> bytes = shaderrecords::Write(pass);
    EXPECT_EQ(log.CountOfType(kLogTypeError), 1u);
    SerializedPass back;
    ASSERT_TRUE(shaderrecords::Read(bytes, back));
    // No wrong keyword comes back.
    EXPECT_TRUE(back.m_Programs[kShaderProgramVertex].m_SubPrograms[0].m_KeywordSet.IsEmpty());
}

// Stored layouts other than the running one, read through their type trees: version 1 of the
// render state and of the sub-program, a state without fog fields, and the other byte order.
// The stored forms are written by stand-in records that describe only the old fields.
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/Tests/ShaderRecordStreams.h"
#include "Runtime/Testing/Shaders/ShaderTestSupport.h"
#include "Runtime/Transfer/Transfer.h"
#include <gtest/gtest.h>

using namespace shaderrecords;

namespace
{
// A render state as version 1 stored it: one blend block directly in the state.
struct StateVersion1
{
    core::string m_Name;
    // A source factor of 1 and a colour mask of 15 are also what the test expects in the render
    // targets that this layout does not describe.
    SerializedShaderFloatValue srcBlend{1.0f}, destBlend, srcBlendAlpha{1.0f}, destBlendAlpha, blendOp, blendOpAlpha, colMask{15.0f};
    SerializedShaderFloatValue zTest;
    int32_t fogMode = -1;
    int32_t gpuProgramID = -1;
    bool lighting = false;
    // Declared under the current type's name, so the stored form presents itself as a
    // SerializedShaderState and not as this struct.
    DECLARE_SERIALIZE_NO_PPTR(SerializedShaderState)
};
template<class TransferFunction>
void StateVersion1::Transfer(TransferFunction& transfer)
{
    // The stored version tells the reader that the blend fields sit directly in the state and have
    // to be moved into rtBlend[0].
    transfer.SetVersion(1);
    TRANSFER(m_Name);
    TRANSFER(srcBlend);
    TRANSFER(destBlend);
    TRANSFER(srcBlendAlpha);
    TRANSFER(destBlendAlpha);
    TRANSFER(blendOp);
    TRANSFER(blendOpAlpha);
    TRANSFER(colMask);
    TRANSFER(zTest);
    TRANSFER(fogMode);
    TRANSFER(gpuProgramID);
    // A bool takes one byte; the flag pads the stream to the next 4-byte boundary.
    TRANSFER_WITH_FLAGS(lighting, kAlignBytesFlag);
}

// A value record as older data named it; its layout is the current one.
struct RenamedFloatValue
{
    float val = 0.0f;
    // Plain text here, while the current record holds a FastPropertyName. This default text means
    // no name and is read back as index -1.
    core::string name = core::string("<noninit>");
    // A type name other than that of the current value record, so a reader that matched records by
    // type name would not find the values.
    DECLARE_SERIALIZE_NO_PPTR(ShaderFloat)
};
template<class TransferFunction>
void RenamedFloatValue::Transfer(TransferFunction& transfer)
{
    TRANSFER(val);
    TRANSFER(name);
}

struct StateWithRenamedValues
{
    RenamedFloatValue zTest;
    RenamedFloatValue stencilRef;
    DECLARE_SERIALIZE_NO_PPTR(SerializedShaderState)
};
template<class TransferFunction>
void StateWithRenamedValues::Transfer(TransferFunction& transfer)
{
    // Marked as version 2 so that the version 1 conversion stays out of this case.
    transfer.SetVersion(2);
    TRANSFER(zTest);
    TRANSFER(stencilRef);
}

// A version-2 state written without its fog mode and program id.
struct StateWithoutFogMode
{
    core::string m_Name;
    SerializedShaderFloatValue zWrite;
    DECLARE_SERIALIZE_NO_PPTR(SerializedShaderState)
};
template<class TransferFunction>
void StateWithoutFogMode::Transfer(TransferFunction& transfer)
{
    // Version 2 again, so the reader has to handle the left-out fields as absent fields and not as
    // an old version.
    transfer.SetVersion(2);
    TRANSFER(m_Name);
    TRANSFER(zWrite);
}

// A sub-program as version 1 stored it: no hardware tier, no requirements.
struct SubProgramVersion1
{
    // The test expects this 7 and the program type 4 to be read back without setting them itself,
    // so changing these defaults breaks it.
    uint32_t m_BlobIndex = 7;
    ParserBindChannels m_Channels;
    dynamic_array<uint16_t> m_KeywordIndices = dynamic_array<uint16_t>(kMemShader);
    int8_t m_GpuProgramType = 4;
    dynamic_array<VectorParameter> m_VectorParams = dynamic_array<VectorParameter>(kMemShader);
    DECLARE_SERIALIZE_NO_PPTR(SerializedSubProgram)
};
template<class TransferFunction>
void SubProgramVersion1::Transfer(TransferFunction& transfer)
{
    // In contrast to the state records above there is no SetVersion call, so the record is stored
    // under the default version.
    TRANSFER(m_BlobIndex);
    TRANSFER(m_Channels);
    // A single 2-byte index would leave the stream off a 4-byte boundary, as would the 1-byte
    // program type, so both fields are followed by padding.
    TRANSFER_WITH_FLAGS(m_KeywordIndices, kAlignBytesFlag);
    TRANSFER_WITH_FLAGS(m_GpuProgramType, kAlignBytesFlag);
    TRANSFER_WITH_FLAGS(m_VectorParams, kAlignBytesFlag);
}

// Fills the old state with values that differ from the defaults, such as 5 against 1 for srcBlend
// and 7 against 15 for colMask, so a field that was not read cannot pass as read.
StateVersion1 MakeVersion1State()
{
    StateVersion1 old;
    old.m_Name = "old";
    old.srcBlend.val = 5;
    old.destBlend.val = 10;
    old.colMask.val = 7;
    old.zTest.val = 4;
    old.fogMode = 2;
    old.lighting = true;
    return old;
}

// The bool parameter selects the byte order of the stored data, true for big endian.
class OlderShaderLayoutTest : public testing::TestWithParam<bool>
{
protected:
    void SetUp() override { EnsureShaderRuntime(); }
    bool BigEndian() const { return GetParam(); }
};
}

TEST_P(OlderShaderLayoutTest, Version1StateFillsTheFirstRenderTarget)
{
    StateVersion1 old = MakeVersion1State();
    SerializedShaderState state;
    // Set beforehand because the stored data has no such field: the conversion itself must clear
    // it, since a single blend block means the targets do not blend separately.
    state.rtSeparateBlend = true;
    ASSERT_TRUE(StoreAndSafeRead(old, state, BigEndian()));
    EXPECT_STREQ(state.m_Name.c_str(), "old");
    EXPECT_EQ(state.rtBlend[0].srcBlend.val, 5.0f);
    EXPECT_EQ(state.rtBlend[0].destBlend.val, 10.0f);
    EXPECT_EQ(state.rtBlend[0].colMask.val, 7.0f);
    // Targets from 1 on must keep their defaults, 1 and 15, rather than receive copies of the old
    // 5 and 7.
    for (int i = 1; i < kSerializedShaderRenderTargets; ++i)
    {
        EXPECT_EQ(state.rtBlend[i].srcBlend.val, 1.0f);
        EXPECT_EQ(state.rtBlend[i].colMask.val, 15.0f);
    }
    EXPECT_FALSE(state.rtSeparateBlend);
    EXPECT_EQ(state.zTest.val, 4.0f);
    EXPECT_EQ(state.fogMode, 2);
    EXPECT_TRUE(state.lighting);
}

TEST_P(OlderShaderLayoutTest, MissingFieldsKeepTheirDefaults)
{
    StateWithoutFogMode partial;
    partial.m_Name = "partial";
    partial.zWrite.val = 1.0f;
    partial.zWrite.name = FastPropertyName::FromName("_ZWrite");
    SerializedShaderState state;
    ASSERT_TRUE(StoreAndSafeRead(partial, state, BigEndian()));
    EXPECT_STREQ(state.m_Name.c_str(), "partial");
    EXPECT_EQ(state.zWrite.name, FastPropertyName::FromName("_ZWrite"));
    // The stored record has no fog mode, program id or fog colour, so these are the values state
    // was constructed with. A reader that zeroed absent fields would turn -1 into 0.
    EXPECT_EQ(state.fogMode, -1);
    EXPECT_EQ(state.gpuProgramID, -1);
    EXPECT_EQ(state.fogColor.name.index, -1);
    EXPECT_EQ(state.fogColor.x.val, 0.0f);
}

TEST_P(OlderShaderLayoutTest, ValuesAreFoundByFieldNameWhateverTheirRecordWasCalled)
{
    StateWithRenamedValues renamed;
    // zTest gets a value and no name, stencilRef a name and no value, so the two fields of the
    // record are checked apart.
    renamed.zTest.val = 4.0f;
    renamed.stencilRef.name = "_StencilRef";
    SerializedShaderState state;
    ASSERT_TRUE(StoreAndSafeRead(renamed, state, BigEndian()));
    EXPECT_EQ(state.zTest.val, 4.0f);
    EXPECT_EQ(state.zTest.name.index, -1);
    EXPECT_EQ(state.stencilRef.name, FastPropertyName::FromName("_StencilRef"));
}

TEST_P(OlderShaderLayoutTest, Version1SubProgramKeepsTierAndRequirements)
{
    SubProgramVersion1 old;
    old.m_Channels.m_Channels.push_back(ShaderBindChannel{3, 12});
    // The source map carries one bit per source in the channel list: source 3 sets bit 3, which is
    // 8.
    old.m_Channels.m_SourceMap = 1u << 3;
    old.m_KeywordIndices.push_back(9);
    VectorParameter v;
    v.m_NameIndex = 2;
    v.m_Index = 16;
    // A negative type checks that the sign survives in both byte orders.
    v.m_Type = -1;
    v.m_Dim = 3;
    old.m_VectorParams.push_back(v);
    SerializedSubProgram sub;
    ASSERT_TRUE(StoreAndSafeRead(old, sub, BigEndian()));
    // The stored record has neither tier nor requirements, so 3 and 0 are what a new
    // SerializedSubProgram starts with.
    EXPECT_EQ(sub.m_ShaderHardwareTier, 3);
    EXPECT_EQ(sub.m_ShaderRequirements, 0);
    EXPECT_EQ(sub.m_BlobIndex, 7u);
    EXPECT_EQ(sub.m_GpuProgramType, 4);
    ASSERT_EQ(sub.m_Channels.m_Channels.size(), 1u);
    EXPECT_EQ(sub.m_Channels.m_Channels[0].target, 12);
    EXPECT_EQ(sub.m_Channels.m_SourceMap, 1u << 3);
    ASSERT_EQ(sub.m_KeywordIndices.size(), 1u);
    EXPECT_EQ(sub.m_KeywordIndices[0], 9);
    ASSERT_EQ(sub.m_VectorParams.size(), 1u);
    EXPECT_EQ(sub.m_VectorParams[0].m_Index, 16);
    EXPECT_EQ(sub.m_VectorParams[0].m_Type, -1);
    EXPECT_EQ(sub.m_VectorParams[0].m_Dim, 3);
}

TEST_P(OlderShaderLayoutTest, CurrentStateReadsBackThroughItsTree)
{
    SerializedShaderState state;
    // The changes are spread over nested parts: a blend target other than the first, the stencil,
    // the fog colour, a tag and the LOD. If the transfer dropped one of them, it would come back
    // as its default and the final comparison would fail.
    state.rtSeparateBlend = true;
    state.rtBlend[6].blendOp.val = 3;
    state.stencilOpBack.comp.name = FastPropertyName::FromName("_StencilComp");
    state.fogColor.name = FastPropertyName::FromName("_FogColor");
    state.m_Tags.tags[ShaderTagNameToID("LIGHTMODE")] = ShaderTagNameToID("ShadowCaster");
    state.m_LOD = 150;
    SerializedShaderState back;
    ASSERT_TRUE(StoreAndSafeRead(state, back, BigEndian()));
    EXPECT_TRUE(back == state);
}

// Runs each test of the fixture once per byte order; the lambda turns the parameter into the
// readable suffix LittleEndian or BigEndian. A new TEST_P on this fixture is picked up without a
// change here.
INSTANTIATE_TEST_SUITE_P(ByteOrders, OlderShaderLayoutTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "BigEndian" : "LittleEndian"; });

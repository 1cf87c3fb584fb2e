/*
 * Exercises how a ShaderPropertySheet stores texture properties: an entry for the texture itself
 * plus companion vectors under names ending in _ST, _TexelSize and _HDR. The fixture installs a
 * table of query functions that read a plain struct posing as a Texture, so the sheet gets ids,
 * sizes and dimensions without a real texture. SetUp installs that table and TearDown removes it,
 * because the installed pointer outlives a single test. The tests change the sheet through its
 * setters, then look up the entry and its vectors by name.
 */
#include <gtest/gtest.h>
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/Shaders/SerializedTextureProperty.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/Shaders/ShaderTestSupport.h"
#include "Runtime/Shaders/TextureDimension.h"
#include "Runtime/Shaders/TextureQueries.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Stands in for a texture object until the textures area provides one.
struct FakeTexture
{
    int32_t id;
    // Differs from id in the binding test, so the stored id shows which of the two queries the
    // sheet asked.
    int32_t unscaledId;
    int32_t dimension;
    // The binding test sets the data size (64 by 32) apart from the nominal size (60 by 30) to
    // show which pair reaches the texel size vector.
    int32_t dataWidth, dataHeight, width, height;
    bool memoryless;
    int32_t usageMode;
    int32_t colorSpace;
};

// The cast holds just for references made by AsTexture; the object behind them has none of the
// layout of a real Texture.
const FakeTexture& Fake(const Texture& t) { return reinterpret_cast<const FakeTexture&>(t); }
const Texture* AsTexture(const FakeTexture& f) { return reinterpret_cast<const Texture*>(&f); }

// Entries match the members of TextureQueries by position. Several share one signature, so two
// swapped lambdas would still compile and quietly return the wrong value.
const TextureQueries kFakeQueries = {
    [](const Texture& t) { return Fake(t).id; },
    [](const Texture& t) { return Fake(t).unscaledId; },
    [](const Texture& t) { return Fake(t).dimension; },
    [](const Texture&) { return int32_t(0); },
    [](const Texture& t) { return Fake(t).dataWidth; },
    [](const Texture& t) { return Fake(t).dataHeight; },
    [](const Texture& t) { return Fake(t).width; },
    [](const Texture& t) { return Fake(t).height; },
    [](const Texture& t) { return Fake(t).memoryless; },
    [](const Texture& t) { return 1.0f / float(Fake(t).dataWidth); },
    [](const Texture& t) { return 1.0f / float(Fake(t).dataHeight); },
    [](const Texture& t) { return Fake(t).usageMode; },
    [](const Texture& t) { return Fake(t).colorSpace; },
};

// Fills the first of the four names and leaves the others default, so the sheet has to work out
// companion names such as _MainTex_ST from the texture's own name.
TexturePropertyNames Names(const char* text)
{
    return TexturePropertyNames{FastPropertyName::FromName(text), FastPropertyName(), FastPropertyName(), FastPropertyName()};
}

class TexturePropertyTest : public ::testing::Test
{
protected:
    // The table has static storage, so it outlives the fixture as SetTextureQueries requires.
    void SetUp() override
    {
        EnsureShaderRuntime();
        SetTextureQueries(&kFakeQueries);
    }
    void TearDown() override { SetTextureQueries(nullptr); }

    // A missing vector fails the test without stopping it. The -9 filler differs from the vectors
    // expected here, and GetVectorAt is not called with a negative index.
    Vector4f Companion(const char* text)
    {
        const int32_t index = sheet.Find(FastPropertyName::FromName(text), kShaderPropVector);
        EXPECT_GE(index, 0) << text;
        return index >= 0 ? sheet.GetVectorAt(index) : Vector4f(-9, -9, -9, -9);
    }
    // The property must already exist, since the result of Find goes straight to GetDescriptor.
    // The descriptor carries the offset that GetTextureEntryAt takes. The tests fetch the entry
    // anew after changing the sheet instead of holding the reference.
    const TexturePropertyEntry& Entry(const char* text)
    {
        const int32_t index = sheet.Find(FastPropertyName::FromName(text), kShaderPropTexture);
        return *sheet.GetTextureEntryAt(int32_t(ShaderPropertySheet::GetOffset(sheet.GetDescriptor(index))));
    }

    // gtest builds a new fixture object for each test, so no property carries over. As a member,
    // the sheet is constructed before SetUp runs.
    ShaderPropertySheet sheet{kMemShader};
};
}

TEST_F(TexturePropertyTest, NewTexturePropertiesGetThreeCompanions)
{
    const int32_t offset = sheet.AddTextureProperty(Names("_MainTex"));
    EXPECT_EQ(sheet.GetRangeEnd(kShaderPropTexture) - sheet.GetRangeBegin(kShaderPropTexture), 1);
    const char* companions[3] = {"_MainTex_ST", "_MainTex_TexelSize", "_MainTex_HDR"};
    const Vector4f values[3] = {Vector4f(1, 1, 0, 0), Vector4f(1, 1, 1, 1), Vector4f(1, 1, 0, 0)};
    for (int i = 0; i < 3; ++i)
    {
        // The sheet was empty, so the companions are the first three vectors, in the order scale
        // and offset, texel size, decode vector.
        const int32_t index = sheet.GetRangeBegin(kShaderPropVector) + i;
        EXPECT_EQ(sheet.GetName(index), FastPropertyName::FromName(companions[i]));
        EXPECT_EQ(sheet.GetVectorAt(index), values[i]);
        EXPECT_NE(sheet.GetDescriptor(index) & kShaderPropCompanionBit, 0u);
    }
    const TexturePropertyEntry* entry = sheet.GetTextureEntryAt(offset);
    // Companion positions count from the start of the vector range, not from the start of the
    // sheet; that is why the float added below cannot make them stale.
    EXPECT_EQ(entry->scaleOffsetCompanion, 0);
    EXPECT_EQ(entry->texelSizeCompanion, 1);
    EXPECT_EQ(entry->hdrCompanion, 2);
    EXPECT_EQ(entry->expectedDimension, kTexDimAny);
    EXPECT_EQ(entry->defaultTextureName, -1);

    // A float added later moves absolute indices, not the entry's way to its companions.
    sheet.SetFloat(FastPropertyName::FromName("_Glossiness"), 0.5f, 0);
    const float scale[2] = {2, 3};
    const float shift[2] = {0.5f, 0.25f};
    sheet.SetTextureScaleOffset(Names("_MainTex"), scale, shift);
    EXPECT_EQ(Companion("_MainTex_ST"), Vector4f(2, 3, 0.5f, 0.25f));
    // One texture, three companions and one float: setting scale and offset reused the existing
    // vector.
    EXPECT_EQ(sheet.GetPropertyCount(), 5);
}

TEST_F(TexturePropertyTest, DimensionMismatchIsReportedAndKept)
{
    SerializedTextureProperty declared;
    declared.m_DefaultName = "white";
    declared.m_TexDim = kTexDim2D;
    sheet.AddTexturePropertyFromDefault(Names("_MainTex"), &declared);
    EXPECT_EQ(Entry("_MainTex").defaultTextureName, FastPropertyName::FromName("white").index);
    EXPECT_EQ(Entry("_MainTex").expectedDimension, kTexDim2D);
    {
        LogCapture log;
        // The mismatch is logged once but does not block the binding: id 77 and the cube dimension
        // are both stored, as the checks after this block show.
        sheet.SetTextureId(FastPropertyName::FromName("_MainTex"), 77, kTexDimCUBE, 0);
        EXPECT_TRUE(log.Contains("Error assigning cubemap texture to 2D texture property '_MainTex': Dimensions must match"));
        EXPECT_EQ(log.CountOfType(kLogTypeError), 1u);
    }
    EXPECT_EQ(Entry("_MainTex").textureId, 77);
    EXPECT_EQ(Entry("_MainTex").boundDimension, kTexDimCUBE);
    {
        LogCapture log;
        // Three silent cases: id 0 on the property declared as 2D, a texture on a name that was
        // not declared with a dimension, and a dimension outside the enum.
        sheet.SetTextureId(FastPropertyName::FromName("_MainTex"), 0, 0, 0);
        sheet.SetTextureId(FastPropertyName::FromName("_AnyTex"), 5, kTexDim3D, 0);
        sheet.SetTextureId(FastPropertyName::FromName("_OddTex"), 5, 99, 0);
        EXPECT_TRUE(log.Entries().empty());
    }
    EXPECT_STREQ(GetTextureDimensionName(99), "unknown");
}

TEST_F(TexturePropertyTest, ScaleAndOffsetNearTheIdentitySnap)
{
    // These inputs are distinct from 1 and 0 as floats, so the exact comparisons below pass just
    // when the sheet has snapped them.
    const float scale[2] = {1.0000005f, 0.9999995f};
    const float shift[2] = {0.0000004f, -0.0000002f};
    sheet.SetTextureScaleOffset(Names("_MainTex"), scale, shift);
    const Vector4f st = Companion("_MainTex_ST");
    EXPECT_EQ(st.x, 1.0f);
    EXPECT_EQ(st.y, 1.0f);
    EXPECT_EQ(st.z, 0.0f);
    EXPECT_EQ(st.w, 0.0f);

    // A scale of 2 in one component does not stop the tiny offsets from snapping to 0.
    const float twice[2] = {1, 2};
    sheet.SetTextureScaleOffset(Names("_MainTex"), twice, shift);
    EXPECT_EQ(Companion("_MainTex_ST"), Vector4f(1, 2, 0, 0));

    // Component 2 is the x offset. The property is new, so the other three components come from
    // the identity (1, 1, 0, 0).
    sheet.SetTextureScaleOffsetComponent(Names("_DetailTex"), 2, 0.5f);
    EXPECT_EQ(Companion("_DetailTex_ST"), Vector4f(1, 1, 0.5f, 0));
}

TEST_F(TexturePropertyTest, BindingATextureFillsTexelSizeAndDecodeVector)
{
    const FakeTexture texture = {12, 13, kTexDim2D, 64, 32, 60, 30, false, 0, 0};
    sheet.SetTexture(Names("_MainTex"), AsTexture(texture));
    EXPECT_EQ(Entry("_MainTex").textureId, 12);
    EXPECT_EQ(Entry("_MainTex").boundDimension, kTexDim2D);
    // The layout is 1/width, 1/height, width, height, here taken from the data size.
    EXPECT_EQ(Companion("_MainTex_TexelSize"), Vector4f(1.0f / 64, 1.0f / 32, 64, 32));
    EXPECT_EQ(Companion("_MainTex_HDR"), Vector4f(1, 1, 0, 0));

    const float scale[2] = {1, 1};
    const float shift[2] = {0, 0};
    sheet.SetTextureUnscaledWithScaleOffset(Names("_MainTex"), AsTexture(texture), scale, shift);
    EXPECT_EQ(Entry("_MainTex").textureId, 13);
    // The unscaled binding stores id 13 and the nominal 60 by 30, while the reciprocals still come
    // from the 64 by 32 data.
    EXPECT_EQ(Companion("_MainTex_TexelSize"), Vector4f(1.0f / 64, 1.0f / 32, 60, 30));

    // A memoryless surface cannot be sampled, so it binds as id 0 and the texel size returns to
    // its default instead of keeping the previous texture's values.
    const FakeTexture memoryless = {20, 20, kTexDim2D, 8, 8, 8, 8, true, 0, 0};
    sheet.SetTexture(Names("_MainTex"), AsTexture(memoryless));
    EXPECT_EQ(Entry("_MainTex").textureId, 0);
    EXPECT_EQ(Companion("_MainTex_TexelSize"), Vector4f(1, 1, 1, 1));
}

TEST_F(TexturePropertyTest, BindingByNameMakesNoScaleOffsetCompanion)
{
    const FakeTexture texture = {12, 12, kTexDim2D, 4, 4, 4, 4, false, 0, 0};
    sheet.SetTextureByName(FastPropertyName::FromName("_ByName"), AsTexture(texture));
    EXPECT_EQ(sheet.Find(FastPropertyName::FromName("_ByName_ST"), kShaderPropVector), -1);
    EXPECT_GE(sheet.Find(FastPropertyName::FromName("_ByName_TexelSize"), kShaderPropVector), 0);
    EXPECT_GE(sheet.Find(FastPropertyName::FromName("_ByName_HDR"), kShaderPropVector), 0);
}

TEST_F(TexturePropertyTest, WithoutTextureQueriesATextureCountsAsNone)
{
    // Undoes the installation made by SetUp. The entry is still created, but with id 0, because
    // nothing can ask the texture for its id.
    SetTextureQueries(nullptr);
    const FakeTexture texture = {12, 12, kTexDim2D, 4, 4, 4, 4, false, 0, 0};
    sheet.SetTexture(Names("_MainTex"), AsTexture(texture));
    EXPECT_EQ(Entry("_MainTex").textureId, 0);
}

TEST_F(TexturePropertyTest, RawIdsAndBindings)
{
    // The size comes before the reciprocals in the arguments but after them in the vector: 16 and
    // 8 give 0.0625 and 0.125 in x and y.
    sheet.SetTextureIdWithSize(Names("_Raw"), 9, 16, 8, 0.0625f, 0.125f);
    EXPECT_EQ(Entry("_Raw").boundDimension, kTexDim2D);
    EXPECT_EQ(Companion("_Raw_TexelSize"), Vector4f(0.0625f, 0.125f, 16, 8));
    // With id 0 the size arguments are ignored and the default vector is stored.
    sheet.SetTextureIdWithSize(Names("_Raw"), 0, 16, 8, 0.0625f, 0.125f);
    EXPECT_EQ(Entry("_Raw").textureId, 0);
    EXPECT_EQ(Companion("_Raw_TexelSize"), Vector4f(1, 1, 1, 1));

    const TextureBindingInfo binding = {31, kTexDimCUBE, 0, Vector4f(1, 2, 3, 4), Vector4f(5, 6, 7, 8)};
    sheet.SetTextureFromBinding(Names("_Bound"), &binding);
    EXPECT_EQ(Entry("_Bound").textureId, 31);
    EXPECT_EQ(Companion("_Bound_HDR"), Vector4f(5, 6, 7, 8));
    // A null binding clears the id and resets the texel size, but the property stays in the sheet.
    sheet.SetTextureFromBinding(Names("_Bound"), nullptr);
    EXPECT_EQ(Entry("_Bound").textureId, 0);
    EXPECT_EQ(Companion("_Bound_TexelSize"), Vector4f(1, 1, 1, 1));
}

TEST_F(TexturePropertyTest, ClearTextureIdDropsEveryEntryThatBindsIt)
{
    sheet.SetTextureId(FastPropertyName::FromName("_A"), 5, kTexDim2D, 0);
    sheet.SetTextureId(FastPropertyName::FromName("_B"), 5, kTexDim3D, 0);
    sheet.SetTextureId(FastPropertyName::FromName("_C"), 6, kTexDim2D, 0);
    sheet.ClearTextureId(5);
    EXPECT_EQ(Entry("_A").textureId, 0);
    EXPECT_EQ(Entry("_B").textureId, 0);
    // Clearing touches the id and leaves the bound dimension as it was.
    EXPECT_EQ(Entry("_B").boundDimension, kTexDim3D);
    EXPECT_EQ(Entry("_C").textureId, 6);
}

TEST_F(TexturePropertyTest, EntriesFromElsewhereKeepOnlyCompanionPositionsThatFit)
{
    // Gives the sheet three vectors, so the valid companion positions are 0 to 2.
    sheet.AddTextureProperty(Names("_MainTex"));
    TexturePropertyEntry entry;
    entry.textureId = 4;
    entry.scaleOffsetCompanion = 2;   // inside this sheet's three vectors
    entry.texelSizeCompanion = 3;     // one past them
    entry.hdrCompanion = -7;
    sheet.SetTextureEntry(FastPropertyName::FromName("_MainTex"), &entry);
    const TexturePropertyEntry& stored = Entry("_MainTex");
    EXPECT_EQ(stored.textureId, 4);
    // The check covers the range alone: position 2 is the decode vector of this property, yet it
    // is kept as the scale and offset position.
    EXPECT_EQ(stored.scaleOffsetCompanion, 2);
    EXPECT_EQ(stored.texelSizeCompanion, -1);
    EXPECT_EQ(stored.hdrCompanion, -1);

    // The reset field is found again by name; nothing lands on another property.
    const Vector4f texel(9, 9, 9, 9);
    const int32_t offset = int32_t(ShaderPropertySheet::GetOffset(sheet.GetDescriptor(sheet.Find(FastPropertyName::FromName("_MainTex"), kShaderPropTexture))));
    sheet.SetTextureTexelSizeVector(offset, Names("_MainTex"), &texel);
    EXPECT_EQ(Companion("_MainTex_TexelSize"), texel);
    // Still one texture and three vectors, so the lookup by name found the old companion and added
    // no second one.
    EXPECT_EQ(sheet.GetPropertyCount(), 4);
}

TEST_F(TexturePropertyTest, CopyingATexturePropertyBringsItsCompanions)
{
    ShaderPropertySheet source(kMemShader);
    source.SetTextureId(FastPropertyName::FromName("_Ignored"), 1, kTexDim2D, 0);
    const float scale[2] = {2, 2};
    const float shift[2] = {0.5f, 0.5f};
    source.SetTextureScaleOffset(Names("_MainTex"), scale, shift);
    source.SetTextureId(FastPropertyName::FromName("_MainTex"), 8, kTexDim2D, 0);

    sheet.CopyTexturePropertyFrom(Names("_MainTex"), source);
    const TexturePropertyEntry& entry = Entry("_MainTex");
    EXPECT_EQ(entry.textureId, 8);
    // Positions in the source's vector range mean nothing in this sheet, so they arrive as -1 and
    // the companions are found by name.
    EXPECT_EQ(entry.scaleOffsetCompanion, -1);
    EXPECT_EQ(entry.texelSizeCompanion, -1);
    EXPECT_EQ(Companion("_MainTex_ST"), Vector4f(2, 2, 0.5f, 0.5f));
    const int32_t st = sheet.Find(FastPropertyName::FromName("_MainTex_ST"), kShaderPropVector);
    EXPECT_NE(sheet.GetDescriptor(st) & kShaderPropCompanionBit, 0u);

    // Without the property in the source nothing changes.
    const size_t before = sheet.GetValueSize();
    // Copying a name the source lacks must not leave an empty property behind.
    sheet.CopyTexturePropertyFrom(Names("_Missing"), source);
    EXPECT_EQ(sheet.GetValueSize(), before);
    EXPECT_FALSE(sheet.HasProperty(FastPropertyName::FromName("_Missing")));
}

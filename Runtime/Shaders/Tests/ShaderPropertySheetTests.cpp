/*
 * Checks the sheet that holds a shader's named values: names and descriptors sorted by kind, and a
 * block of value bytes that the descriptors point into. Tests write through the setters, then read
 * back either through the getters or straight from the bytes, which separates what is stored from
 * what a getter converts. Conversion depends on the active colour space, so the fixture installs a
 * fake query that answers linear unless a test changes it. Other tests cover size limits, hashing,
 * the flattened form, copying, clearing and interpolation.
 */
#include <gtest/gtest.h>
#include <xxhash.h>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/Shaders/ShaderColorSpace.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/Shaders/ShaderTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// The colour space query is a plain function, so tests steer its answer through this global.
int32_t s_ColorSpace;
int32_t FakeColorSpace() { return s_ColorSpace; }

FastPropertyName Name(const char* text)
{
    return FastPropertyName::FromName(text);
}

class ShaderPropertySheetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureShaderRuntime();
        s_ColorSpace = kLinearColorSpace;
        SetActiveColorSpaceQuery(FakeColorSpace);
    }
    void TearDown() override { SetActiveColorSpaceQuery(nullptr); }

    // Goes around the conversion that GetFloatAt applies and returns the stored bits. The name
    // must be in the sheet, as the index from Find is used unchecked.
    float StoredFloat(const ShaderPropertySheet& s, FastPropertyName name)
    {
        const int32_t index = s.Find(name, kShaderPropFloat);
        float value;
        memcpy(&value, s.GetValueData() + ShaderPropertySheet::GetOffset(s.GetDescriptor(index)), 4);
        return value;
    }

    // WriteFlattened is given no size, so the buffer must be sized by GetFlattenedSize first.
    std::vector<uint8_t> Flatten(const ShaderPropertySheet& s)
    {
        std::vector<uint8_t> bytes(s.GetFlattenedSize());
        s.WriteFlattened(bytes.data());
        return bytes;
    }

    ShaderPropertySheet sheet{kMemShader};
};
}

TEST_F(ShaderPropertySheetTest, PropertiesGroupByKindAndKeepTheirOffsets)
{
    const Vector4f v(1, 2, 3, 4);
    sheet.SetFloat(Name("a"), 1.0f, 0);
    sheet.SetVector(Name("b"), &v, 0);
    sheet.SetFloat(Name("c"), 2.0f, 0);

    // "c" was written last but comes before "b", because floats precede vectors. Within a kind the
    // order of writing holds.
    EXPECT_EQ(sheet.GetName(0), Name("a"));
    EXPECT_EQ(sheet.GetName(1), Name("c"));
    EXPECT_EQ(sheet.GetName(2), Name("b"));
    // Floats take 0 and 1 and the vector takes 2; the kinds after it are empty and all begin at 3.
    const int32_t expectedBounds[6] = {0, 2, 3, 3, 3, 3};
    for (int k = 0; k < kShaderPropKindCount; ++k)
        EXPECT_EQ(sheet.GetRangeBegin(ShaderPropertyKind(k)), expectedBounds[k]);
    EXPECT_EQ(sheet.GetPropertyCount(), 3);
    EXPECT_EQ(ShaderPropertySheet::GetOffset(sheet.GetDescriptor(0)), 0u);
    // Offsets follow the order of writing, not the sorted order: "a" takes bytes 0 to 3, "b" 4 to
    // 19, and "c" starts at 20. Adding a property therefore moves no stored values.
    EXPECT_EQ(ShaderPropertySheet::GetOffset(sheet.GetDescriptor(1)), 20u);
    EXPECT_EQ(ShaderPropertySheet::GetOffset(sheet.GetDescriptor(2)), 4u);
    EXPECT_EQ(sheet.Find(Name("b"), kShaderPropVector) - sheet.GetRangeBegin(kShaderPropVector), 0);
    EXPECT_EQ(sheet.GetVectorAt(2), v);
    EXPECT_TRUE(sheet.HasProperty(Name("b")));
    EXPECT_FALSE(sheet.HasProperty(Name("d")));
}

TEST_F(ShaderPropertySheetTest, GammaFlaggedValuesAreStoredLinearInALinearProject)
{
    struct Case
    {
        float given, stored, readBack;
    };
    // Between 0 and 1 the sRGB curve applies, and above 1 a plain power: 2^2.2 is about 4.5948.
    // Below 0 the linear part is used, -0.5 / 12.92 = -0.0387, and such a value reads back as 0.
    const Case cases[] = {
        {0.5f, 0.21404114f, 0.5f},
        {1.0f, 1.0f, 1.0f},
        {2.0f, 4.5947938f, 2.0f},
        {-0.5f, -0.03869969f, 0.0f},
    };
    for (const Case& c : cases)
    {
        sheet.Clear(true);
        sheet.SetFloat(Name("_Gamma"), c.given, kShaderPropFlagGamma);
        const float stored = StoredFloat(sheet, Name("_Gamma"));
        // 1 must come through bit for bit, so it gets the stricter comparison.
        if (c.given == 1.0f)
            EXPECT_EQ(stored, 1.0f);
        else
            EXPECT_FLOAT_EQ(stored, c.stored) << c.given;
        EXPECT_NEAR(sheet.GetFloatAt(sheet.Find(Name("_Gamma"), kShaderPropFloat)), c.readBack, 1e-6f) << c.given;
    }

    // The flag sticks: a later write without it still converts.
    sheet.SetFloat(Name("_Gamma"), 0.5f, 0);
    EXPECT_FLOAT_EQ(StoredFloat(sheet, Name("_Gamma")), 0.21404114f);
}

TEST_F(ShaderPropertySheetTest, ColoursConvertRgbButNotAlpha)
{
    const Vector4f color(0.5f, 1.0f, 0.0f, 0.5f);
    // With the gamma flag x, y and z are converted while w is stored as given, so the two 0.5
    // components end up different.
    sheet.SetVector(Name("_Color"), &color, kShaderPropFlagGamma);
    const Vector4f stored = sheet.GetVectorAt(0);
    EXPECT_FLOAT_EQ(stored.x, 0.21404114f);
    EXPECT_EQ(stored.y, 1.0f);
    EXPECT_EQ(stored.z, 0.0f);
    EXPECT_EQ(stored.w, 0.5f);
    const Vector4f back = sheet.GetColor(0);
    EXPECT_NEAR(back.x, 0.5f, 1e-6f);
    EXPECT_EQ(back.w, 0.5f);
}

TEST_F(ShaderPropertySheetTest, GammaProjectsAndProjectsWithoutSettingsStoreValuesUnchanged)
{
    for (int32_t space : {int32_t(kGammaColorSpace), int32_t(kNoPlayerSettingsColorSpace)})
    {
        s_ColorSpace = space;
        sheet.Clear(true);
        sheet.SetFloat(Name("_Gamma"), 0.5f, kShaderPropFlagGamma);
        EXPECT_EQ(StoredFloat(sheet, Name("_Gamma")), 0.5f);
        // The flag is recorded even though nothing was converted; the colour space alone decides
        // whether it takes effect.
        EXPECT_NE(sheet.GetDescriptor(0) & kShaderPropGammaBit, 0u);
        EXPECT_EQ(sheet.GetFloatAt(0), 0.5f);
    }
}

TEST_F(ShaderPropertySheetTest, VectorComponentsStartFromTheStoredOrTheDefaultValue)
{
    const Vector4f defaults(0.5f, 0.5f, 0.5f, 0.25f);
    // The property does not exist yet, so the other components come from the defaults and are
    // converted too: 0.5 is stored as 0.214.
    sheet.SetVectorComponent(Name("_Tint"), 3, &defaults, kShaderPropFlagGamma, 0.75f);
    Vector4f stored = sheet.GetVectorAt(0);
    EXPECT_FLOAT_EQ(stored.x, 0.21404114f);
    // The written component follows the property's flag, whichever component it is.
    EXPECT_EQ(stored.w, SheetGammaToLinear(0.75f));
    // Now the stored vector is the starting point. y must stay at 0.214; converting it a second
    // time would give about 0.038.
    sheet.SetVectorComponent(Name("_Tint"), 0, &defaults, 0, 1.0f);
    stored = sheet.GetVectorAt(0);
    EXPECT_EQ(stored.x, 1.0f);
    EXPECT_FLOAT_EQ(stored.y, 0.21404114f);
    EXPECT_EQ(sheet.GetPropertyCount(), 1);
}

TEST_F(ShaderPropertySheetTest, ArraysAreCappedWithWarnings)
{
    std::vector<float> source(2000, 1.5f);
    {
        LogCapture log;
        EXPECT_GE(sheet.SetArrayProperty(Name("_Arr"), kShaderPropFloat, source.data(), 2000), 0);
        EXPECT_TRUE(log.Contains("Property (_Arr) exceeds maximum allowed array size (2000). Cap to (1023)."));
        EXPECT_EQ(log.CountOfType(kLogTypeWarning), 1u);
    }
    // The first write fixes the size at the cap of 1023 elements, or 4092 bytes.
    EXPECT_EQ(ShaderPropertySheet::GetArraySize(sheet.GetDescriptor(0)), 1023);
    EXPECT_EQ(sheet.GetValueSize(), 1023u * 4u);
    {
        LogCapture log;
        sheet.SetArrayProperty(Name("_Arr"), kShaderPropFloat, source.data(), 1500);
        // 1500 is capped to 1023 first, which equals the size already stored, so the warning about
        // the previous size does not follow.
        EXPECT_EQ(log.Entries().size(), 1u);
        EXPECT_TRUE(log.Contains("exceeds maximum allowed array size (1500)"));
    }
    {
        LogCapture log;
        std::vector<Vector4f> five(5, Vector4f(1, 1, 1, 1));
        sheet.SetArrayProperty(Name("_Vecs"), kShaderPropVector, five.data(), 5);
        std::vector<Vector4f> ten(10, Vector4f(2, 2, 2, 2));
        // An array keeps the size of its first write, so only the first five of these ten elements
        // are taken.
        sheet.SetArrayProperty(Name("_Vecs"), kShaderPropVector, ten.data(), 10);
        EXPECT_TRUE(log.Contains("Property (_Vecs) exceeds previous array size (10 vs 5). Cap to previous size."));
        const int32_t index = sheet.Find(Name("_Vecs"), kShaderPropVector);
        EXPECT_EQ(sheet.GetVectorAt(index), Vector4f(2, 2, 2, 2));
        // A null source fills the elements with zeros.
        sheet.SetArrayProperty(Name("_Vecs"), kShaderPropVector, nullptr, 5);
        EXPECT_EQ(sheet.GetVectorAt(index), Vector4f(0, 0, 0, 0));
    }
    // A count of 0 adds no property and returns -1 in place of an index.
    EXPECT_EQ(sheet.SetArrayProperty(Name("_Empty"), kShaderPropFloat, source.data(), 0), -1);
    EXPECT_FALSE(sheet.HasProperty(Name("_Empty")));
}

TEST_F(ShaderPropertySheetTest, APropertyPastTheOffsetRangeIsRefused)
{
    // Sixteen matrix arrays of 1023 elements, 252 floats and one vector end exactly at byte
    // 1,048,576: the vector is the last property that may be added.
    for (int i = 0; i < 16; ++i)
        sheet.AddArrayProperty(Name(("_Big" + std::to_string(i)).c_str()), kShaderPropMatrix, 1023);
    // 16 * 1023 * 64 bytes is 1,047,552, and 252 floats add 1,008. The vector therefore starts at
    // 1,048,560 and its 16 bytes end at 2^20.
    sheet.AddArrayProperty(Name("_Pad"), kShaderPropFloat, 252);
    const Vector4f v(1, 2, 3, 4);
    sheet.SetVector(Name("_Last"), &v, 0);
    ASSERT_EQ(sheet.GetValueSize(), size_t(1) << 20);

    LogCapture log;
    // This float would start at 1,048,576, the first offset that needs 21 bits. It must be
    // refused, not stored with a cut-off offset that lands on another property's bytes.
    sheet.SetFloat(Name("_TooFar"), 7.0f, 0);
    EXPECT_EQ(log.CountOfType(kLogTypeError), 1u);
    EXPECT_TRUE(log.Contains("_TooFar"));
    EXPECT_FALSE(sheet.HasProperty(Name("_TooFar")));
    // The property that was accepted keeps its value.
    EXPECT_EQ(sheet.GetVectorAt(sheet.Find(Name("_Last"), kShaderPropVector)), v);
}

TEST_F(ShaderPropertySheetTest, HashChainsNamesDescriptorsAndValues)
{
    sheet.ComputeHash();
    EXPECT_EQ(sheet.GetHash(), 0u);
    EXPECT_EQ(sheet.GetLayoutHash(), 0u);

    const Vector4f v(1, 2, 3, 4);
    sheet.SetFloat(Name("a"), 1.0f, 0);
    sheet.SetVector(Name("b"), &v, kShaderPropFlagGamma);
    sheet.ComputeHash();

    std::vector<int32_t> names;
    std::vector<uint32_t> descriptors;
    for (int32_t i = 0; i < sheet.GetPropertyCount(); ++i)
    {
        names.push_back(sheet.GetName(i).index);
        descriptors.push_back(sheet.GetDescriptor(i));
    }
    // Each pass is seeded with the result of the one before: names, then descriptors, then values.
    // The layout hash is the result after two passes, so it does not depend on the values.
    const uint32_t h = XXH32(names.data(), names.size() * 4, 0x8F37154B);
    const uint32_t layout = XXH32(descriptors.data(), descriptors.size() * 4, h);
    EXPECT_EQ(sheet.GetLayoutHash(), layout);
    EXPECT_EQ(sheet.GetHash(), XXH32(sheet.GetValueData(), sheet.GetValueSize(), layout));

    const uint32_t before = sheet.GetHash();
    sheet.SetFloat(Name("a"), 2.0f, 0);
    // A write leaves the old hash in place, so callers must run ComputeHash before they rely on
    // it.
    EXPECT_EQ(sheet.GetHash(), before);
    sheet.ComputeHash();
    EXPECT_NE(sheet.GetHash(), before);
    EXPECT_EQ(sheet.GetLayoutHash(), layout);
}

TEST_F(ShaderPropertySheetTest, FlattenedFormRoundTripsByteForByte)
{
    const Vector4f v(1, 2, 3, 4);
    Matrix4x4f m;
    for (int i = 0; i < 16; ++i)
        m.m_Data[i] = float(i);
    sheet.SetFloat(Name("a"), 1.0f, 0);
    sheet.SetVector(Name("b"), &v, 0);
    sheet.SetMatrix(Name("m"), &m, 0);
    sheet.SetBuffer(Name("buf"), 42u, 0);
    sheet.ComputeHash();

    std::vector<uint8_t> first = Flatten(sheet);
    // A 32-byte header, then a 4-byte name and a 4-byte descriptor for each of the four
    // properties, then the value bytes.
    EXPECT_EQ(first.size(), 32u + 8u * 4u + sheet.GetValueSize());

    ShaderPropertySheet attached(kMemShader);
    // The sheet uses the block in place until its first write, so the block must outlive it.
    attached.AttachFlattened(first.data(), first.size());
    EXPECT_EQ(attached.GetPropertyCount(), 4);
    EXPECT_EQ(attached.GetHash(), sheet.GetHash());
    EXPECT_EQ(Flatten(attached), first);

    // Writing through an attached sheet copies first and leaves the block alone.
    std::vector<uint8_t> copy = first;
    attached.SetFloat(Name("new"), 3.0f, 0);
    EXPECT_EQ(first, copy);
    EXPECT_EQ(attached.GetPropertyCount(), 5);
}

TEST_F(ShaderPropertySheetTest, AFlattenedBlockThatDoesNotFitIsRefused)
{
    sheet.SetFloat(Name("a"), 1.0f, 0);
    std::vector<uint8_t> bytes = Flatten(sheet);
    const int32_t hugeCount = 1 << 20;
    // Overwrites the property count in the header. 1,048,576 properties at eight bytes each would
    // need 8 MB, far beyond the size passed in.
    memcpy(bytes.data() + 20, &hugeCount, 4);
    ShaderPropertySheet attached(kMemShader);
    LogCapture log;
    attached.AttachFlattened(bytes.data(), bytes.size());
    EXPECT_EQ(log.CountOfType(kLogTypeError), 1u);
    EXPECT_EQ(attached.GetPropertyCount(), 0);
    // Eight bytes are less than the header alone, so the count must not be read at all.
    attached.AttachFlattened(bytes.data(), 8);
    EXPECT_EQ(attached.GetPropertyCount(), 0);
}

TEST_F(ShaderPropertySheetTest, CopiesCarryEverythingButLabelAndCount)
{
    const Vector4f v(1, 2, 3, 4);
    sheet.SetFloat(Name("a"), 1.0f, 0);
    sheet.SetVector(Name("b"), &v, 0);
    sheet.ComputeHash();

    // The label comes from the caller and the count starts at 1, whatever the source sheet has.
    // Names, descriptors, values and hashes are copied, which the flattened comparison confirms.
    ShaderPropertySheet copy(kMemTempAlloc, sheet);
    EXPECT_EQ(copy.GetMemoryLabel(), kMemTempAlloc);
    EXPECT_EQ(copy.GetRefCount(), 1);
    EXPECT_EQ(Flatten(copy), Flatten(sheet));

    ShaderPropertySheet other(kMemDefault);
    other.CopyFrom(sheet);
    EXPECT_EQ(other.GetMemoryLabel(), kMemDefault);
    EXPECT_EQ(Flatten(other), Flatten(sheet));

    // On the heap, because the last Release frees the sheet; one on the stack must never get that
    // far.
    ShaderPropertySheet* shared = TOVAN_NEW(ShaderPropertySheet, kMemShader)(kMemShader, sheet);
    shared->Retain();
    shared->Release();
    EXPECT_EQ(shared->GetRefCount(), 1);
    shared->Release();  // frees it; the leak checker and the sanitizers see the rest
}

TEST_F(ShaderPropertySheetTest, ClearKeepsOrDropsTheStorage)
{
    sheet.SetFloat(Name("a"), 1.0f, 0);
    sheet.Clear(true);
    EXPECT_EQ(sheet.GetPropertyCount(), 0);
    // Clear(true) empties the lists but keeps their memory, so refilling the sheet need not
    // allocate again. Clear(false) gives the memory up as well.
    EXPECT_GT(sheet.GetNameCapacity(), 0u);
    EXPECT_EQ(sheet.GetFlagByte(), 1);
    sheet.SetFloat(Name("a"), 1.0f, 0);
    sheet.Clear(false);
    EXPECT_EQ(sheet.GetNameCapacity(), 0u);
    EXPECT_EQ(sheet.GetValueSize(), 0u);
}

TEST_F(ShaderPropertySheetTest, LerpWritesTheInterpolationOfFloatsAndVectors)
{
    ShaderPropertySheet from(kMemShader);
    ShaderPropertySheet to(kMemShader);
    const Vector4f a(0, 0, 0, 0);
    const Vector4f b(2, 4, 6, 8);
    from.SetFloat(Name("x"), 1.0f, 0);
    from.SetFloat(Name("onlyFrom"), 5.0f, 0);
    from.SetVector(Name("v"), &a, 0);
    to.SetFloat(Name("x"), 3.0f, 0);
    to.SetVector(Name("v"), &b, 0);

    sheet.LerpProperties(from, to, 0.5f);
    EXPECT_EQ(StoredFloat(sheet, Name("x")), 2.0f);
    // A property missing from the second sheet is blended towards zero: 5 * (1 - 0.5) = 2.5. At
    // 1.0 it therefore ends at 0, not at its old value.
    EXPECT_EQ(StoredFloat(sheet, Name("onlyFrom")), 2.5f);
    EXPECT_EQ(sheet.GetVectorAt(sheet.Find(Name("v"), kShaderPropVector)), Vector4f(1, 2, 3, 4));

    // The same target sheet is used again, so each call must replace the results of the one
    // before.
    sheet.LerpProperties(from, to, 1.0f);
    EXPECT_EQ(StoredFloat(sheet, Name("x")), 3.0f);
    EXPECT_EQ(StoredFloat(sheet, Name("onlyFrom")), 0.0f);
    sheet.LerpProperties(from, to, 0.0f);
    EXPECT_EQ(StoredFloat(sheet, Name("x")), 1.0f);
}

// Values staged for one draw and merged into a sheet's sorted layout.
#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/Shaders/ShaderTestSupport.h"

namespace
{
// Reads the raw float at the offset packed in the entry's descriptor. The value block is plain
// bytes, so memcpy is used rather than a pointer cast.
float StagedFloatAt(const ShaderPropertySheet& sheet, int32_t index)
{
    float value;
    memcpy(&value, sheet.GetValueData() + ShaderPropertySheet::GetOffset(sheet.GetDescriptor(index)), sizeof(value));
    return value;
}
}

TEST(ShaderPropertySheetStagingTest, StagedEntriesJoinTheirKindAfterExistingOnes)
{
    EnsureShaderRuntime();
    const FastPropertyName f = FastPropertyName::FromName("_StagedFloat");
    const FastPropertyName v = FastPropertyName::FromName("_StagedVector");
    const FastPropertyName m = FastPropertyName::FromName("_StagedMatrix");
    const FastPropertyName b = FastPropertyName::FromName("_StagedBuffer");
    // Allocated on the heap because the sheet is reference counted and the Release at the end
    // gives it up.
    ShaderPropertySheet* sheet = TOVAN_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
    sheet->SetFloat(f, 1.0f, 0);
    const Vector4f vector(1, 2, 3, 4);
    sheet->SetVector(v, &vector, 0);
    sheet->SetBuffer(b, 9, 0);
    sheet->ComputeHash();
    const uint32_t layoutHash = sheet->GetLayoutHash();
    const size_t flattened = sheet->GetFlattenedSize();

    sheet->MergeStagedProperties();
    EXPECT_EQ(sheet->GetPropertyCount(), 3) << "merging nothing changes nothing";

    const float two = 2.0f;
    // The name is already in the sheet with 1.0. Staging does not overwrite that value but adds a
    // second entry on merging.
    sheet->StageValue(kShaderPropFloat, f, &two, 1);
    Matrix4x4f identity;
    identity.SetIdentity();
    sheet->StageValue(kShaderPropMatrix, m, &identity, 1);
    const float three = 3.0f;
    sheet->StageValue(kShaderPropFloat, FastPropertyName::FromName("_StagedOther"), &three, 1);
    EXPECT_EQ(sheet->GetPropertyCount(), 3) << "staged entries stay outside the layout";
    // Hashes change only when computed, so without this call the comparison below would prove
    // nothing.
    sheet->ComputeHash();
    EXPECT_EQ(sheet->GetLayoutHash(), layoutHash);
    EXPECT_EQ(sheet->GetStagedCount(), 3u);

    sheet->MergeStagedProperties();
    EXPECT_EQ(sheet->GetStagedCount(), 0u);
    EXPECT_EQ(sheet->GetPropertyCount(), 6);
    // Range ends are exclusive. One old and two staged floats fill 0 to 2, the vector moves to 3,
    // the staged matrix takes 4 and the buffer moves to 5.
    EXPECT_EQ(sheet->GetRangeEnd(kShaderPropFloat), 3);
    EXPECT_EQ(sheet->GetRangeEnd(kShaderPropVector), 4);
    EXPECT_EQ(sheet->GetRangeEnd(kShaderPropMatrix), 5);
    EXPECT_EQ(sheet->GetRangeBegin(kShaderPropBuffer), 5);
    EXPECT_EQ(sheet->GetName(0).index, f.index);
    EXPECT_EQ(sheet->GetName(1).index, f.index) << "the staged twin follows the older entry";
    // The older entry 0 and its twin at 1 share a name, so the twin can be read by index but not
    // through Find.
    EXPECT_EQ(StagedFloatAt(*sheet, 1), 2.0f);
    EXPECT_EQ(sheet->Find(f, kShaderPropFloat), 0) << "lookups keep the older entry";
    EXPECT_EQ(sheet->GetName(3).index, v.index);
    EXPECT_EQ(sheet->GetName(4).index, m.index);
    EXPECT_EQ(sheet->GetName(5).index, b.index);
    EXPECT_GT(sheet->GetFlattenedSize(), flattened);
    sheet->Release();
}

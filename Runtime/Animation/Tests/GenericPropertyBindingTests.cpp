// The float binding table: lookup by attribute name, reads and writes through the accessors, and
// its fixed capacity.
#include <gtest/gtest.h>
#include <string>
#include "Runtime/Animation/GenericPropertyBinding.h"
#include "Runtime/Objects/RTTI.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
float s_BoundValue = 0.0f;
float ReadBoundValue(Object&) { return s_BoundValue; }
// The write stores twice the value it is given, so 3.0 read back after writing 1.5 shows that the
// call went through this accessor and was not a plain store.
void WriteBoundValue(Object&, float value) { s_BoundValue = value * 2.0f; }
}

TEST(GenericPropertyBinding, FindsOnlyNamesItHolds)
{
    GenericPropertyBinding table;
    static RTTI floatType;
    ASSERT_TRUE(table.AddProperty("m_Value", &floatType, &ReadBoundValue, &WriteBoundValue));
    // One binding is reused for the two refused lookups and the accepted one; it is handed on to
    // ResolveAttribute only after ParseAttribute has returned true.
    PropertyCurveBinding binding{};
    EXPECT_FALSE(table.ParseAttribute("m_Other", false, binding));
    EXPECT_FALSE(table.ParseAttribute("m_Value", true, binding)) << "no object-reference curves";
    ASSERT_TRUE(table.ParseAttribute("m_Value", false, binding));
    // Starts at an index far outside a table of one entry, so a resolve that left it unset would
    // make the reads and writes below miss.
    uint32_t resolved = 99;
    EXPECT_EQ(table.ResolveAttribute(binding, resolved), &floatType);

    Object* target = reinterpret_cast<Object*>(&s_BoundValue);   // the accessors never look at it
    table.SetFloatValue(ResolvedCurve{resolved, target}, 1.5f);
    EXPECT_EQ(s_BoundValue, 3.0f);
    EXPECT_EQ(table.GetFloatValue(ResolvedCurve{resolved, target}), 3.0f);
    EXPECT_EQ(table.GetFloatValue(ResolvedCurve{resolved + 1, target}), 0.0f) << "an attribute past the table reads 0";
}

TEST(GenericPropertyBinding, RefusesEntriesBeyondItsCapacity)
{
    GenericPropertyBinding table;
    // Fills the table to the last slot under distinct names; a null type is accepted here.
    for (int i = 0; i < GenericPropertyBinding::kMaxGenericProperties; ++i)
        ASSERT_TRUE(table.AddProperty(("m_Field" + std::to_string(i)).c_str(), nullptr, &ReadBoundValue, &WriteBoundValue));
    // Created after the filling, so the one error counted below belongs to the refused entry.
    LogCapture log;
    EXPECT_FALSE(table.AddProperty("m_OneTooMany", nullptr, &ReadBoundValue, &WriteBoundValue));
    EXPECT_EQ(log.CountOfType(kLogTypeError), 1u);
    PropertyCurveBinding binding{};
    EXPECT_FALSE(table.ParseAttribute("m_OneTooMany", false, binding));
    EXPECT_EQ(table.GetPropertyCount(), GenericPropertyBinding::kMaxGenericProperties);
}

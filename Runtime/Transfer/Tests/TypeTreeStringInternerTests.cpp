#include "Runtime/Transfer/TypeTreeStringInterner.h"
#include "Runtime/Transfer/TypeTree.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

namespace
{
struct InternStep
{
    std::string text;
    bool direct;  // put in by the tree's own InternString, as another writer of the tree would
};

// The interner must answer as the tree's own scan: the same references and the same buffer bytes,
// also for texts others stored between its calls.
void ExpectSameAsTreeScan(const std::vector<InternStep>& steps)
{
    TypeTree expected(kMemTypeTree);
    TypeTree actual(kMemTypeTree);
    TypeTreeStringInterner interner(actual);
    for (size_t i = 0; i < steps.size(); ++i)
    {
        const InternStep& step = steps[i];
        const uint32_t want = expected.InternString(step.text.c_str());
        const uint32_t got = step.direct ? actual.InternString(step.text.c_str()) : interner.Intern(step.text.c_str(), step.text.size());
        EXPECT_EQ(want, got) << "step " << i << " '" << step.text << "'";
    }
    const dynamic_array<char>& a = expected.GetStrings();
    const dynamic_array<char>& b = actual.GetStrings();
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(0, memcmp(a.data(), b.data(), a.size()));
}

TEST(TypeTreeStringInterner, AnswersAsTheTreeScan)
{
    ExpectSameAsTreeScan({{"m_A", false}, {"int", false}, {"m_A", false}, {"m_B", false}});
    // Texts stored by others before the first call and between calls are found, not added again.
    ExpectSameAsTreeScan({{"m_Old", true}, {"m_Old", false}, {"m_New", false}, {"m_Later", true}, {"m_Later", false}, {"m_New", false}});
    // A text with a longer stored text as its prefix, and the other way round.
    ExpectSameAsTreeScan({{"m_Value", false}, {"m_Val", false}, {"m_Value", false}, {"m_Val", false}});
}

TEST(TypeTreeStringInterner, TextStoredTwiceAnswersItsFirstCopy)
{
    const char stored[] = "m_X\0m_Y\0m_X";  // the buffer's last text without its null, as a damaged tree may hold
    TypeTree expected(kMemTypeTree);
    TypeTree actual(kMemTypeTree);
    for (TypeTree* tree : {&expected, &actual})
    {
        tree->GetStringsForWriting().resize_uninitialized(sizeof(stored) - 1);
        memcpy(tree->GetStringsForWriting().data(), stored, sizeof(stored) - 1);
    }
    TypeTreeStringInterner interner(actual);
    for (const char* text : {"m_X", "m_Y", "m_Z"})
        EXPECT_EQ(expected.InternString(text), interner.Intern(text, strlen(text))) << text;
}

TEST(TypeTreeStringInterner, TreeEmptiedBetweenCallsIsIndexedAnew)
{
    TypeTree tree(kMemTypeTree);
    TypeTreeStringInterner interner(tree);
    EXPECT_EQ(0u, interner.Intern("m_First", 7));
    EXPECT_EQ(8u, interner.Intern("m_Second", 8));
    tree.GetStringsForWriting().clear();
    EXPECT_EQ(0u, interner.Intern("m_Second", 8));
    EXPECT_EQ(9u, interner.Intern("m_First", 7));
    EXPECT_EQ(0u, interner.Intern("m_Second", 8));
}

TEST(TypeTreeStringInterner, ManyDistinctNamesKeepTheirFirstReference)
{
    // Enough names to grow the table more than once; each is asked again after every later one.
    std::vector<InternStep> steps;
    for (int i = 0; i < 200; ++i)
    {
        steps.push_back({"m_Field" + std::to_string(i), i % 7 == 0});
        steps.push_back({"m_Field" + std::to_string(i / 2), false});
    }
    ExpectSameAsTreeScan(steps);
}
}

/*
 * Tests the string class in its different kinds of storage: short text kept inside the object,
 * longer text outside it, and external text shared until someone writes. The editing tests run one
 * string through a chain of steps, so each expectation depends on the one before.
 */
#include "Runtime/Core/Containers/String.h"
#include <gtest/gtest.h>

TEST(CoreString, ShortTextsStayInline)
{
    core::string s("fifteen chars!!");
    EXPECT_EQ(s.size(), 15u);
    EXPECT_TRUE(s.is_inline());
    // Fifteen characters are the most that fit inline; the sixteenth forces the move to other
    // storage.
    s += "x";
    EXPECT_FALSE(s.is_inline());
    EXPECT_STREQ(s.c_str(), "fifteen chars!!x");
    EXPECT_EQ(s.get_memory_label(), kMemString);
}

TEST(CoreString, ExternalTextIsSharedUntilWritten)
{
    static const char text[] = "external characters here";
    core::string ext = core::string::create_external(text, sizeof(text) - 1, kMemDefault);
    EXPECT_TRUE(ext.is_external());
    core::string copy(ext);
    EXPECT_EQ(copy.data(), text);
    // Asking for a writable character must first give the copy its own storage, or the shared text
    // would change.
    copy[0] = 'E';
    EXPECT_FALSE(copy.is_external());
    EXPECT_EQ(text[0], 'e');
    EXPECT_STREQ(copy.c_str(), "External characters here");
}

TEST(CoreString, EditingOperations)
{
    core::string s("hello world");
    EXPECT_EQ(s.find("world"), 6u);
    EXPECT_EQ(s.find('z'), core::string::npos);
    EXPECT_EQ(s.rfind('o'), 7u);
    EXPECT_EQ(s.substr(6), "world");
    s.replace(0, 5, "goodbye", 7);
    EXPECT_EQ(s, "goodbye world");
    s.erase(7, 6);
    EXPECT_EQ(s, "goodbye");
    s.insert(0, ">> ");
    EXPECT_EQ(s, ">> goodbye");
    // Offset 3 skips ">> ", so the four characters added are "good".
    s.append(s.c_str() + 3, 4); // appending from itself
    EXPECT_EQ(s, ">> goodbyegood");
    core::string big(100, 'a');
    EXPECT_EQ(big.size(), 100u);
    big.resize(3);
    EXPECT_EQ(big, "aaa");
}

TEST(CoreString, MoveAndCompare)
{
    core::string a("a fairly long string that lives on the heap");
    core::string b(std::move(a));
    EXPECT_TRUE(a.empty());
    EXPECT_LT(core::string("abc"), core::string("abd"));
    EXPECT_LT(core::string("ab"), core::string("abc"));
    EXPECT_EQ(core::string("x") + "y" + core::string("z"), "xyz");
}

/*
 * Tables of input and expected output for two ways of making a file name: one repairs a typed
 * name, the other turns a URL into a single name. The tests also check which memory label the
 * result carries.
 */
#include "Runtime/Core/Encoding/SafeFileName.h"
#include <gtest/gtest.h>
#include <string>

TEST(SafeFileName, MakeValidFileNameRepairsWhatAFileSystemRefuses)
{
    struct Case { const char* in; const char* out; };
    // Reserved names give an empty result here when in lower case with an extension: "con.txt" is
    // refused, while "CON.txt" and "con" pass unchanged.
    const Case cases[] = {
        {"  My Game.", "My Game_"},
        {"a:b*c", "a_b_c"},
        {"   ", ""},
        {"con.txt", ""},
        {"com1.log", ""},
        {"lptx.log", "lptx.log"},
        {"CON.txt", "CON.txt"},
        {"con", "con"},
        {"ab. .", "ab. _"},
        {"..", "._"},
        {"a/b\\c|d?e<f>g\"h", "a_b_c_d_e_f_g_h"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakeValidFileName(core::string(c.in)), c.out) << c.in;
}

TEST(SafeFileName, MakeValidFileNameKeepsTheInputLabel)
{
    EXPECT_EQ(MakeValidFileName(core::string("name", kMemDefault)).get_memory_label(), kMemDefault);
    EXPECT_EQ(MakeValidFileName(core::string("con.txt", kMemDefault)).get_memory_label(), kMemString);
}

TEST(SafeFileName, EscapeURLAsFileName)
{
    // The input is a std::string because one case holds a zero byte, which a C string would end
    // at.
    struct Case { std::string in; const char* out; };
    // In the first case ":" becomes "_3a", the two slashes become one "-", and the text from "?"
    // on is dropped.
    const Case cases[] = {
        {"ab://c.d/e f?g", "ab_3a-c_2ed-e f"},
        {"a%2Fb%41", "a-ba"},
        {"x%zz", "x_00"},
        {"100%", "100_25"},
        {"1%4", "1_254"},
        {"a//b", "a-b"},
        {"\xe9", "_e9"},
        {"%3f%20", "_3f "},
        {std::string("a\0b", 3), "a_00b"},
        {"", ""},
    };
    for (const Case& c : cases)
    {
        core::string out = EscapeURLAsFileName(core::string(c.in.data(), c.in.size()));
        EXPECT_EQ(out, c.out) << c.in;
        EXPECT_EQ(out.get_memory_label(), kMemString);
    }
}

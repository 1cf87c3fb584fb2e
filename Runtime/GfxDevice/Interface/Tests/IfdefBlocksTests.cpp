/*
 * Checks ExtractIfdefBlocks, which collects the bodies of the #ifdef blocks of one name in a
 * result string and hands back the remaining text. A table pairs source texts with both expected
 * outputs and one test runs through it. Two more tests cover a call without the rest output and a
 * chain in which the rest of one extraction is the source of the next.
 */
#include <gtest/gtest.h>
#include <string>
#include "Runtime/GfxDevice/Interface/IfdefBlocks.h"

namespace
{
struct IfdefCase
{
    const char* what;
    const char* source;
    const char* result;
    const char* rest;
};

// The line break after the name stays with the body, while the one after the closing #endif is
// dropped: "#ifdef VERTEX\nA\n#endif\nB" gives "\nA\n" and "B".
const IfdefCase kIfdefCases[] = {
    {"one block", "#ifdef VERTEX\nA\n#endif\nB", "\nA\n", "B"},
    {"nested #if block and text after it",
     "X\n#ifdef VERTEX\n#if FOO\nY\n#endif\nC\n#endif\nD", "\n#if FOO\nY\n#endif\nC\n", "X\nD"},
    {"nested #ifdef and #ifndef", "#ifdef VERTEX\n#ifdef A\n#ifndef B\n#endif\n#endif\nZ\n#endif\nR", "\n#ifdef A\n#ifndef B\n#endif\n#endif\nZ\n", "R"},
    {"two blocks in order", "S\n#ifdef VERTEX\nA\n#endif\nM\n#ifdef VERTEX\nB\n#endif\nE", "\nA\n\nB\n", "S\nM\nE"},
    {"#endif ends the text", "X\n#ifdef VERTEX\nA\n#endif", "\nA\n", "X\n"},
    {"another stage only", "#ifdef FRAGMENT\nA\n#endif\n", "", "#ifdef FRAGMENT\nA\n#endif\n"},
    {"a longer name", "#ifdef VERTEXX\nA\n#endif\n", "", "#ifdef VERTEXX\nA\n#endif\n"},
    {"the name ends the text", "X\n#ifdef VERTEX", "", "X\n#ifdef VERTEX"},
    {"#else and #elif are text", "#ifdef VERTEX\nA\n#else\nB\n#elif C\nD\n#endif\nE", "\nA\n#else\nB\n#elif C\nD\n", "E"},
    {"tab after the name", "#ifdef VERTEX\tA\n#endif\nB", "\tA\n", "B"},
    // The next block opens where the dropped line break would be: the text between is empty.
    {"block right after #endif", "#ifdef VERTEX\nA\n#endif#ifdef VERTEX\nB\n#endif\nT", "\nA\n\nB\n", "T"},
    {"unmatched opening stays in rest", "#ifdef VERTEX\nA\n#endif\nB\n#ifdef VERTEX\nC", "\nA\n", "B\n#ifdef VERTEX\nC"},
    {"no #endif at all", "X\n#ifdef VERTEX\nA\n", "", "X\n#ifdef VERTEX\nA\n"},
    {"empty source", "", "", ""},
};

TEST(IfdefBlocks, ExtractsEveryCase)
{
    const core::string name("VERTEX");
    for (const IfdefCase& c : kIfdefCases)
    {
        // Both outputs start with text, so a case that expects an empty string fails if the call
        // appends to them or leaves them untouched.
        core::string result("stale");
        core::string rest("stale");
        core::string& returned = ExtractIfdefBlocks(result, name, core::string(c.source), &rest);
        EXPECT_EQ(&returned, &result) << c.what;
        EXPECT_EQ(std::string(result.c_str(), result.size()), c.result) << c.what;
        EXPECT_EQ(std::string(rest.c_str(), rest.size()), c.rest) << c.what;
    }
}

TEST(IfdefBlocks, RestIsOptional)
{
    core::string result;
    ExtractIfdefBlocks(result, core::string("FRAGMENT"), core::string("#ifdef FRAGMENT\nF\n#endif\n"), nullptr);
    EXPECT_STREQ(result.c_str(), "\nF\n");
}

TEST(IfdefBlocks, SplitsOneProgramTextIntoStages)
{
    const core::string source("#version 150\n#ifdef VERTEX\nvoid main(){}\n#endif\n#ifdef FRAGMENT\nout vec4 c;\n#endif\n");
    core::string vertex, afterVertex, fragment, shared;
    ExtractIfdefBlocks(vertex, core::string("VERTEX"), source, &afterVertex);
    // Reads what the first call left over. The #version line belongs to neither stage, so it has
    // to survive both calls and end up in shared.
    ExtractIfdefBlocks(fragment, core::string("FRAGMENT"), afterVertex, &shared);
    EXPECT_STREQ(vertex.c_str(), "\nvoid main(){}\n");
    EXPECT_STREQ(fragment.c_str(), "\nout vec4 c;\n");
    EXPECT_STREQ(shared.c_str(), "#version 150\n");
}
}

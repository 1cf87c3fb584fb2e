/*
 * Tests two ways of building text: printf-style formatting and numbered placeholders such as {0}.
 * The printf-style strings have a fixed limit of 10239 characters, and the cases show which call
 * cuts a longer text and which one refuses it. Placeholder expansion runs in two passes, one to
 * measure and one to write, and has lenient rules for malformed braces that the table spells out.
 */
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Core/Text/Placeholders.h"
#include "Runtime/Testing/LogCapture.h"
#include <gtest/gtest.h>
#include <string>

TEST(FormatString, FormatsLikePrintf)
{
    core::string s = FormatString("%s-%d-%.2f", "a", 42, 1.5);
    EXPECT_STREQ(s.c_str(), "a-42-1.50");
    EXPECT_EQ(s.get_memory_label(), kMemString);
}

TEST(FormatString, CutsAfter10239Characters)
{
    std::string big(12000, 'x');
    core::string s = FormatString("%s", big.c_str());
    EXPECT_EQ(s.size(), 10239u);
}

TEST(FormatString, ANulCharacterEndsTheText)
{
    // The formatted output has five characters with a zero in third place. The string's size stops
    // before the zero, so "cd" is lost.
    core::string s = FormatString("ab%ccd", 0);
    EXPECT_STREQ(s.c_str(), "ab");
    EXPECT_EQ(s.size(), 2u);
}

TEST(FormatString, TemporaryFormatUsesTheTempLabel)
{
    EXPECT_EQ(FormatTempString("%d", 1).get_memory_label(), kMemTempAlloc);
}

TEST(FormatStringChecked, RefusesTextsThatWouldBeCut)
{
    LogCapture log;
    // Exactly at the limit the text still passes. One character more makes the call fail, empty
    // the output that held the earlier result and log a single error.
    std::string path(10239, 'p');
    core::string out;
    EXPECT_TRUE(FormatStringChecked(out, "%s", path.c_str()));
    EXPECT_EQ(out.size(), 10239u);

    path.push_back('q');
    EXPECT_FALSE(FormatStringChecked(out, "%s", path.c_str()));
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(log.CountOfType(kLogTypeError), 1u);
}

// FormattedLengthV takes a va_list, which only a variadic function can build.
static int LengthOf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = FormattedLengthV(format, args);
    va_end(args);
    return n;
}

TEST(FormatIntoBuffer, ReturnsTheFullLengthAndStaysInsideTheBuffer)
{
    // The call is told of 3 bytes, so it writes two characters and the terminator. The fourth byte
    // shows whether it went past that. The result is the full length, 5, from which a caller can
    // see that the text was cut.
    char buffer[4] = {'#', '#', '#', '#'};
    EXPECT_EQ(FormatIntoBuffer(buffer, 3, "%s", "hello"), 5);
    EXPECT_STREQ(buffer, "he");
    EXPECT_EQ(buffer[3], '#');
    EXPECT_EQ(LengthOf("%d-%s", 123, "ab"), 6);
}

static std::string Expand(const char* message, std::initializer_list<const char*> args)
{
    PlaceholderArguments arguments;
    for (const char* a : args)
        arguments.arguments[arguments.count++] = {a, strlen(a)};
    // With no output buffer the call only sets outputSize, which counts the terminator. The second
    // call fills a buffer of that size, and the terminator is then removed.
    ExpandPlaceholders(message, arguments, nullptr);
    std::string out(arguments.outputSize, '?');
    ExpandPlaceholders(message, arguments, out.data());
    EXPECT_EQ(out.back(), '\0');
    out.pop_back();
    return out;
}

TEST(ExpandPlaceholders, Table)
{
    // With "x" as the only argument, an index beyond the arguments stays as written, and a name in
    // braces vanishes. An unclosed "{0" is still replaced, and a lone "{" at the end is dropped.
    struct Case { const char* message; const char* expected; } cases[] = {
        {"a{0}b", "axb"},
        {"{{0}}", "{0}"},
        {"{1}", "{1}"},
        {"{name}z", "z"},
        {"{0", "x"},
        {"{0}{0}", "xx"},
        {"a}b", "a}b"},
        {"{1", "{1}"},
        {"ab{", "ab"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Expand(c.message, {"x"}), c.expected) << c.message;
    // One-digit indices: "{10}" inserts argument 1 and drops the "0".
    EXPECT_EQ(Expand("{10}", {"x", "y"}), "y");
}

TEST(FormatPlaceholders, ExpandsArgumentsAndLeavesTextWithoutArgumentsAlone)
{
    // Without arguments the message is not expanded at all, so the doubled brace stays double. A
    // null pointer ends the argument list in each call.
    EXPECT_STREQ(FormatPlaceholders("a{{b", nullptr).c_str(), "a{{b");
    EXPECT_STREQ(FormatPlaceholders("Sprite {0} matches ({1}).", "s", "t", nullptr).c_str(), "Sprite s matches (t).");
    // Only the first digit counts: {9} gives "9" and {10} gives argument 1, hence "91".
    EXPECT_STREQ(FormatPlaceholders("{9}{10}", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", nullptr).c_str(), "91");
}

TEST(FormatPlaceholders, LongResultsLeaveTheStackBuffer)
{
    // 3000 characters and the two angle brackets make 3002. Checking both ends shows that the
    // closing bracket was not lost.
    std::string big(3000, 'b');
    core::string s = FormatPlaceholders("<{0}>", big.c_str(), nullptr);
    EXPECT_EQ(s.size(), 3002u);
    EXPECT_EQ(s[0], '<');
    EXPECT_EQ(s[3001], '>');
}

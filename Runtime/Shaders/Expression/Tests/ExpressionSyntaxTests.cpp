/*
 * Pins down which expression texts the parser accepts, the exact messages it gives for the others,
 * and a few values that show how an accepted text was understood. Several tests go through
 * ParsedText, which parses on construction and can then evaluate; those that need the parser's
 * numeric result or the scanner's own refusal call the scan and parse functions directly. The two
 * readings of an ambiguous text go to the log, not to the error text, so that test captures them
 * with a temporary log hook and a string it shares with the hook.
 */
#include <gtest/gtest.h>
#include <cstdarg>
#include <string>
#include "Runtime/Core/Logging/LogOutput.h"
#include "Runtime/Shaders/Expression/Internal/ExpressionContext.h"
#include "Runtime/Shaders/Expression/Internal/ExpressionScanner.h"
#include "Runtime/Shaders/Expression/Tests/ExpressionTestSupport.h"

namespace
{
struct SyntaxCase
{
    const char* text;
    bool accepted;
    // The complete error text, final line break included; it is empty for an accepted text, so a
    // stray message fails the case too.
    const char* errors;
};

// The raw result of the parser (0 accepted, 1 rejected, 2 out of memory) and its messages.
int ParserResult(const std::string& text, std::string* messages)
{
    // The context holds only pointers to the name table and the error text, so both are declared
    // before it and outlive it.
    VariableNameTable names(kMemString);
    core::string errors;
    ExpressionContext context(kMemUtility);
    context.names = &names;
    context.errorText = &errors;
    void* scanner = nullptr;
    // EXPECT and not ASSERT, because a fatal check cannot be used in a function that returns a
    // value.
    EXPECT_EQ(ExpressionScanOpen(text.data(), text.size(), &scanner), 0);
    const int result = ExpressionParse(scanner, &context);
    ExpressionScanClose(scanner);
    *messages = std::string(errors.c_str(), errors.size());
    return result;
}

// The hook has no parameter for user data, so it hands its text to the test through this global,
// which must be cleared before a capture.
std::string s_SyntaxConsole;
bool RecordSyntaxConsole(int32_t type, const char* format, va_list args)
{
    if (type != kLogOutputConsole)
        return true;
    // A piece longer than 511 characters would be recorded cut, since the terminator takes the
    // last byte.
    char line[512];
    vsnprintf(line, sizeof(line), format, args);
    s_SyntaxConsole += line;
    return false;
}
}

TEST(ExpressionSyntax, TextsAndTheirMessages)
{
    // 127 characters plus a terminator make 128 bytes and are still accepted; 128 characters is
    // the first refused length.
    const std::string longName(200, 'n');
    const std::string longestName(127, 'n');
    const std::string tooLongName(128, 'n');
    const std::string longAssignment = longName + " = 1";
    const std::string longestAssignment = longestName + " = 1";
    const SyntaxCase cases[] = {
        {"", false, "syntax error, unexpected $end\n"},
        {";", false, "syntax error, unexpected SEMICOLON\n"},
        {"a b", false, "syntax error, unexpected IDENTIFIER, expecting $end\n"},
        {"vec2 1", false, "syntax error, unexpected INTEGER, expecting LEFT\n"},
        {"return 1", false, "syntax error, unexpected RETURN\n"},
        {"1 )", false, "syntax error, unexpected RIGHT, expecting $end\n"},
        {"1 = 2", false, "syntax error, unexpected ASSIGNMENT, expecting $end\n"},
        {"1 +", false, "syntax error, unexpected $end\n"},
        {"( float )x", false, "syntax error, unexpected IDENTIFIER, expecting $end\n"},
        {"x.xyzwx", false, "syntax error, unexpected IDENTIFIER, expecting $end\n"},
        {"1.5F", false, "syntax error, unexpected IDENTIFIER, expecting $end\n"},
        {"1 # 2", false, "syntax error, unexpected INTEGER, expecting $end\n"},
        {"a;;b;", true, ""},
        {"vec2 (1.0, 2.0)", true, ""},
        {"vec2(1.0, 2.0).y", true, ""},
        {"uvec3(1, 2, 3)", true, ""},
        {"x.xyzw = vec4(1.0)", true, ""},
        {"(int)(v.x)", true, ""},
        {"((int)v).x", true, ""},
        {"-(v).x; -v.x", true, ""},
        {"a = b = 1; 1 + (x = 2); 1 + x = 2", true, ""},
        {"// a comment\n1\t+ 2", true, ""},
        // Names are refused, never cut, once they no longer fit their field with a terminator.
        {longestAssignment.c_str(), true, ""},
        {longAssignment.c_str(), false, "syntax error, unexpected $undefined\n"},
        {tooLongName.c_str(), false, "syntax error, unexpected $undefined\n"},
    };
    for (const SyntaxCase& c : cases)
    {
        ParsedText parsed(c.text);
        EXPECT_EQ(parsed.parsed, c.accepted) << c.text;
        EXPECT_EQ(parsed.Errors(), c.errors) << c.text;
    }
}

TEST(ExpressionSyntax, EmptyStatementsAddNothing)
{
    ParsedText parsed("a;;b;");
    ASSERT_TRUE(parsed.parsed);
    // The identifiers take slots 0 and 1; the empty statement and the final semicolon add no name.
    ASSERT_EQ(parsed.names.size(), 2u);
    parsed.Variable("b") = ExpressionValue::Empty();
    parsed.Variable("b").baseType = kBaseTypeInt;
    parsed.Variable("b").count = 1;
    parsed.Variable("b").SetInt(0, 7);
    const ExpressionValue result = parsed.Evaluate();
    // The value comes from b, the last statement that is not empty, while a is left as an empty
    // value.
    EXPECT_EQ(result.baseType, kBaseTypeInt);
    EXPECT_EQ(result.GetInt(0), 7);
}

TEST(ExpressionSyntax, CastBeforeSwizzleIsAmbiguousAndReported)
{
    s_SyntaxConsole.clear();
    const LogOutputHook previous = GetLogOutputHook();
    SetLogOutputHook(&RecordSyntaxConsole);
    ParsedText parsed("(int)v.x");
    // Put back before the checks, so the hook records this one parse and nothing after it.
    SetLogOutputHook(previous);

    EXPECT_FALSE(parsed.parsed);
    EXPECT_EQ(parsed.Errors(), "syntax is ambiguous\n");
    // The cast is a single token, so the text has three: INT_CAST, IDENTIFIER, SWZ. Option 1 reads
    // it as ((int)v).x and option 2 as (int)(v.x); both are accepted once the parentheses are
    // written out.
    EXPECT_EQ(s_SyntaxConsole,
        "Ambiguity detected.\n"
        "Option 1,\n"
        "  EXPRESSION -> <Rule 11, tokens 1 .. 3>\n"
        "    EXPRESSION -> <Rule 13, tokens 1 .. 2>\n"
        "      INT_CAST <tokens 1 .. 1>\n"
        "      EXPRESSION -> <Rule 10, tokens 2 .. 2>\n"
        "        IDENTIFIER <tokens 2 .. 2>\n"
        "    SWIZZLE -> <Rule 6, tokens 3 .. 3>\n"
        "      SWZ <tokens 3 .. 3>\n"
        "\n"
        "Option 2,\n"
        "  EXPRESSION -> <Rule 13, tokens 1 .. 3>\n"
        "    INT_CAST <tokens 1 .. 1>\n"
        "    EXPRESSION -> <Rule 11, tokens 2 .. 3>\n"
        "      EXPRESSION -> <Rule 10, tokens 2 .. 2>\n"
        "        IDENTIFIER <tokens 2 .. 2>\n"
        "      SWIZZLE -> <Rule 6, tokens 3 .. 3>\n"
        "        SWZ <tokens 3 .. 3>\n"
        "\n");
}

TEST(ExpressionSyntax, DeepNestingRunsOutOfParserStack)
{
    const std::string text = std::string(10000, '(') + "1" + std::string(10000, ')');
    std::string messages;
    EXPECT_EQ(ParserResult(text, &messages), 2);
    EXPECT_EQ(messages, "memory exhausted\n");
    // A small nested text still parses afterwards, so the exhausted stack leaves nothing behind
    // that spoils a later parse.
    EXPECT_EQ(ParserResult("((1))", &messages), 0);
}

// A text too long for the scanner's buffer is refused as memory the scanner cannot have.
TEST(ExpressionSyntax, ScannerRefusesATextItCannotHold)
{
    // Starts as a non-null value, so the null check below proves that the refusal itself resets
    // the pointer.
    void* scanner = reinterpret_cast<void*>(1);
    EXPECT_EQ(ExpressionScanOpen("x", size_t(INT32_MAX), &scanner), 2);
    EXPECT_EQ(scanner, nullptr);
}

TEST(ExpressionSyntax, RejectedWithoutErrorTextDropsTheMessages)
{
    Expression expression(core::string("a b"), kMemUtility);
    VariableNameTable names(kMemString);
    EXPECT_FALSE(expression.Parse(&names, nullptr));
    EXPECT_FALSE(expression.IsParsed());
}

TEST(ExpressionSyntax, IntegerLiteralsKeepTheirLowBits)
{
    struct LiteralCase { const char* text; int32_t value; };
    // The value is taken modulo 2^32: 4294967297 leaves 1. 2^63 is first limited to 2^63 - 1,
    // whose low 32 bits are all ones, hence -1.
    const LiteralCase cases[] = {
        {"4294967297", 1},            // 2^32 + 1
        {"9223372036854775808", -1},  // 2^63 saturates first
        {"2147483648", INT32_MIN},
        {"0007", 7},
    };
    for (const LiteralCase& c : cases)
    {
        ParsedText parsed(c.text);
        ASSERT_TRUE(parsed.parsed) << c.text;
        const ExpressionValue value = parsed.Evaluate();
        EXPECT_EQ(value.baseType, kBaseTypeInt) << c.text;
        EXPECT_EQ(value.GetInt(0), c.value) << c.text;
    }
}

// The grammar's rules, with the swizzle left as a shift/reduce split, build 138 states; a change
// to the rules or the precedence levels that merges or adds states shows here.
TEST(ExpressionSyntax, AutomatonHasTheStatesItsRulesBuild)
{
    EXPECT_EQ(ExpressionParserStateCount(), 138);
}

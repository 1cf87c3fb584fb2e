/*
 * Checks what expression texts evaluate to. A text is parsed into a ParsedText, which keeps the
 * expression, its variables, its names and its messages, and is then evaluated against those
 * variables. Most results are compared with a table of expected types, counts and elements, while
 * NaN, type messages and variables typed only at run time have tests of their own. The last test
 * runs the flattened program and the tree walk side by side on equal bindings and compares values,
 * variables and result types. Evaluation writes assignments back into the variables, so wherever a
 * fresh start matters a new ParsedText is made.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>
#include "Runtime/Shaders/Expression/ExpressionMask.h"
#include "Runtime/Shaders/Expression/Tests/ExpressionTestSupport.h"

namespace
{
// One text with the value its last statement must give. A row expecting kBaseTypeNone leaves the
// elements empty, as only its type and count are compared.
struct EvaluationCase
{
    const char* text;
    ExpressionBaseType type;
    uint64_t count;
    // A double holds every int32 and every float exactly, so one array serves all the base types.
    // -2147483648.0, for instance, converts back to the smallest int without rounding.
    double elements[4];
};

// The expected type, not the actual one, picks how the elements are read. The checks do not stop
// at the first failure, so a wrong type is reported along with the elements read under the
// expected type.
void ExpectValue(const ExpressionValue& value, const EvaluationCase& c)
{
    EXPECT_EQ(value.baseType, c.type) << c.text;
    EXPECT_EQ(value.count, c.count) << c.text;
    // The second bound keeps the index inside the four expected elements, whatever count a row
    // states.
    for (uint64_t i = 0; i < c.count && i < 4; ++i)
    {
        if (c.type == kBaseTypeFloat)
        {
            // This compares by value, so -0.0 matches 0 and a NaN could never match. That is why
            // NaN results are tested outside the table.
            EXPECT_EQ(value.GetFloat(i), float(c.elements[i])) << c.text << " element " << i;
        }
        else if (c.type == kBaseTypeInt)
        {
            EXPECT_EQ(value.GetInt(i), int32_t(c.elements[i])) << c.text << " element " << i;
        }
        else if (c.type == kBaseTypeBool)
        {
            // Bools are compared as stored, so a true element has to be exactly 1. (bool)2 must
            // therefore store 1 and not keep the 2.
            EXPECT_EQ(value.storage[i], uint8_t(c.elements[i])) << c.text << " element " << i;
        }
    }
}

// A double so that it fits a row's elements. Narrowing it to float in ExpectValue leaves it
// infinite.
const double kInf = std::numeric_limits<double>::infinity();
}

TEST(ExpressionEvaluation, TableOfTexts)
{
    // Some rows rest on rules that are easy to miss. Setting w.z on an unset w makes a
    // three-element value with zeros before it. 16777217 becomes 16777216.0 as a float, which
    // makes the == row true. 1 + x = 2 groups as 1 + (x = 2) and gives 3. true | false & false
    // runs left to right as (true | false) & false and gives 0. Casting a vector to int keeps its
    // first element only, and a float outside the int range, or a NaN, becomes -2147483648.
    const EvaluationCase cases[] = {
        {"v = vec3(1.0, 2.0, 3.0); v.y = 5.0; v", kBaseTypeFloat, 3, {1, 5, 3}},
        {"w.z = 1.0; w", kBaseTypeFloat, 3, {0, 0, 1}},
        {"v = vec4(1.0); v.x = 2.0; v", kBaseTypeFloat, 4, {2, 1, 1, 1}},
        {"v = vec4(1.0, 2.0, 3.0, 4.0); v.wx", kBaseTypeFloat, 2, {4, 1}},
        {"16777217 == 16777216.0", kBaseTypeBool, 1, {1}},
        {"16777217 + 0.0", kBaseTypeFloat, 1, {16777216.0}},
        {"1 < 2.5", kBaseTypeBool, 1, {1}},
        {"true == 1", kBaseTypeBool, 1, {1}},
        {"true < 2", kBaseTypeBool, 1, {1}},
        {"true > false", kBaseTypeBool, 1, {1}},
        {"-0.0 == 0.0", kBaseTypeBool, 1, {1}},
        // A two-element operand against a four-element one is used as elements 0, 1, 1, 1.
        {"ivec2(1, 2) + ivec4(10, 20, 30, 40)", kBaseTypeInt, 4, {11, 22, 32, 42}},
        {"ivec4(1, 2, 2, 3) == ivec2(1, 2)", kBaseTypeBool, 4, {1, 1, 1, 0}},
        {"vec3(1.0, 2.0, 3.0) * 2.0", kBaseTypeFloat, 3, {2, 4, 6}},
        {"10 - ivec2(1, 2)", kBaseTypeInt, 2, {9, 8}},
        {"2147483647 + 1", kBaseTypeInt, 1, {-2147483648.0}},
        {"-2147483648 - 1", kBaseTypeInt, 1, {2147483647}},
        {"65536 * 65536", kBaseTypeInt, 1, {0}},
        {"7 / 2", kBaseTypeInt, 1, {3}},
        {"-7 / 2", kBaseTypeInt, 1, {-3}},
        {"7 / -2", kBaseTypeInt, 1, {-3}},
        {"1 / 2.0", kBaseTypeFloat, 1, {0.5}},
        {"1.0 / 0.0", kBaseTypeFloat, 1, {kInf}},
        {"-1.0 / 0.0", kBaseTypeFloat, 1, {-kInf}},
        // Integer division never traps: a zero divisor gives 0, the overflowing quotient wraps.
        {"1 / 0", kBaseTypeInt, 1, {0}},
        {"-2147483648 / -1", kBaseTypeInt, 1, {-2147483648.0}},
        {"ivec2(6, 7) / ivec2(0, 7)", kBaseTypeInt, 2, {0, 1}},
        // Grouping: one level for & and |, comparisons below equality, left to right.
        {"true | false & false", kBaseTypeBool, 1, {0}},
        {"3 < 2 == false", kBaseTypeBool, 1, {1}},
        {"10 - 4 - 3", kBaseTypeInt, 1, {3}},
        {"-2 * 3", kBaseTypeInt, 1, {-6}},
        {"(int)2.5 + 1", kBaseTypeInt, 1, {3}},
        // Swizzled operands group as the same texts without swizzles would.
        {"v = vec4(1.0, 2.0, 3.0, 0.1); v.x < v.y & v.w >= 0.25", kBaseTypeBool, 1, {0}},
        {"v = vec4(1.0, 2.0, 3.0, 0.1); v.x == v.y | v.z > v.w", kBaseTypeBool, 1, {1}},
        {"v = vec3(1.0, 2.0, 3.0); v.x - v.y - v.z", kBaseTypeFloat, 1, {-4}},
        {"v = vec3(1.0, 2.0, 3.0); v.x * v.y + v.z", kBaseTypeFloat, 1, {5}},
        {"v = vec3(1.0, 2.0, 3.0); v.x + v.y * v.z", kBaseTypeFloat, 1, {7}},
        {"v = vec2(2.0, 3.0); v * v.y", kBaseTypeFloat, 2, {6, 9}},
        {"v = vec2(2.0, 3.0); w = v.y; w", kBaseTypeFloat, 1, {3}},
        {"v = vec2(2.0, 3.0); -v.y + v.x", kBaseTypeFloat, 1, {-1}},
        {"1 + x = 2", kBaseTypeInt, 1, {3}},
        {"(int)3.7", kBaseTypeInt, 1, {3}},
        {"(int)-3.7", kBaseTypeInt, 1, {-3}},
        {"(int)(0.0 / 0.0)", kBaseTypeInt, 1, {-2147483648.0}},
        {"(int)3000000000.0", kBaseTypeInt, 1, {-2147483648.0}},
        {"(int)vec2(1.5, 2.5)", kBaseTypeInt, 1, {1}},
        {"(bool)0.0", kBaseTypeBool, 1, {0}},
        {"(bool)2", kBaseTypeBool, 1, {1}},
        {"(bool)(0.0 / 0.0)", kBaseTypeBool, 1, {1}},
        {"(float)true", kBaseTypeFloat, 1, {1}},
        {"(float)u", kBaseTypeFloat, 1, {0}},
        {"-true", kBaseTypeBool, 1, {1}},
        {"-(-2147483648)", kBaseTypeInt, 1, {-2147483648.0}},
        {"!1.0", kBaseTypeBool, 1, {0}},
        {"!vec2(0.0, 1.0)", kBaseTypeBool, 2, {1, 0}},
        {"!bvec2(true, false)", kBaseTypeBool, 2, {0, 1}},
        {"bvec2(true, false)", kBaseTypeBool, 2, {1, 0}},
        {"ivec2(5)", kBaseTypeInt, 2, {5, 5}},
        {"true + false", kBaseTypeBool, 1, {1}},
        {"true + 2", kBaseTypeInt, 1, {3}},
        {"false * 1.5", kBaseTypeFloat, 1, {0}},
        {"0 & (0.0 / 0.0)", kBaseTypeBool, 1, {0}},
        {"(0.0 / 0.0) | false", kBaseTypeBool, 1, {1}},
        {"-0.0 & true", kBaseTypeBool, 1, {0}},
        // An unset variable: as the left operand it gives the empty value, as the right one the
        // left value comes through.
        {"u + 1", kBaseTypeNone, 0, {}},
        {"3 == u", kBaseTypeInt, 1, {3}},
        {"u < u", kBaseTypeNone, 0, {}},
        {"a = 3; a.y", kBaseTypeInt, 1, {0}},
        // A repeated single argument is evaluated once: its side effects happen once, and nested
        // constructors do not multiply their work by the element count at every level.
        {"x = 0; v = ivec4(x = x + 1); x", kBaseTypeInt, 1, {1}},
        {"x = 0; ivec3(x = x + 1)", kBaseTypeInt, 3, {1, 1, 1}},
        {"vec2(vec2(vec2(vec2(vec2(vec2(vec2(vec2(vec2(vec2(vec2(vec2(vec2(vec2(vec2(vec2(vec2(vec2(vec2(vec2("
         "vec2(vec2(vec2(vec2(vec2(vec2(vec2(vec2(vec2(vec2(vec2(vec2(vec2(vec2(vec2(vec2(vec2(vec2(vec2(vec2("
         "2.0))))))))))))))))))))))))))))))))))))))))", kBaseTypeFloat, 2, {2, 2}},
    };
    for (const EvaluationCase& c : cases)
    {
        // Each row parses anew, so no assignment reaches the next row. The rows about the unset u
        // depend on that.
        ParsedText parsed(c.text);
        // A text that does not parse ends the whole test here, as there would be nothing to
        // evaluate. The message then carries the parser's own errors.
        ASSERT_TRUE(parsed.parsed) << c.text << ": " << parsed.Errors();
        ExpectValue(parsed.Evaluate(), c);
    }
}

// NaN stands on the left of each comparison, against a float, itself and an int. The int case
// shows that promoting the right operand to float does not change the rule.
TEST(ExpressionEvaluation, NotANumberIsOnlyUnequal)
{
    const char* const comparisons[] = {"==", "!=", "<", "<=", ">", ">="};
    for (const char* op : comparisons)
    {
        for (const char* other : {"1.0", "n", "2"})
        {
            // Going through the variable n lets the text compare a NaN with itself: n == n must be
            // false and n != n true.
            const std::string text = std::string("n = 0.0 / 0.0; n ") + op + " " + other;
            ParsedText parsed(text.c_str());
            ASSERT_TRUE(parsed.parsed) << text;
            const ExpressionValue value = parsed.Evaluate();
            EXPECT_EQ(value.baseType, kBaseTypeBool) << text;
            // The result is a real bool and not an empty value, so its first element is checked as
            // 1 for != and 0 for the other five operators.
            EXPECT_EQ(value.storage[0], std::string(op) == "!=" ? 1 : 0) << text;
        }
    }
    ParsedText quotient("0.0 / 0.0");
    // A NaN equals nothing, so the quotient itself needs isnan and not an equality check.
    EXPECT_TRUE(std::isnan(quotient.Evaluate().GetFloat(0)));
}

// A type mismatch is reported but does not fail the parse: each text here still parses, and
// HasTypeError tells whether there was a message.
TEST(ExpressionEvaluation, TypeMessagesAreLinesOfTheErrorText)
{
    struct MessageCase { const char* text; const char* errors; };
    // Messages are counted per element filled. In vec4(1) the int is the wrong type for all four
    // float elements, so the line appears four times, while vec2(1, 2.0) has one wrong argument
    // and one line. An ivec2 inside vec2 is wrong twice, by type and by element count. The texts
    // with bare variables give no message, since x and y have no type at parse time.
    const MessageCase cases[] = {
        {"vec4(1)", "Invalid vector constructor parameter\nInvalid vector constructor parameter\n"
                    "Invalid vector constructor parameter\nInvalid vector constructor parameter\n"},
        {"vec2(1, 2.0)", "Invalid vector constructor parameter\n"},
        {"vec2(ivec2(1, 2), 1.0)", "Invalid vector constructor parameter\nInvalid vector constructor parameter; elementcount > 1\n"},
        {"1 | true", "Mismatching base types for binary op\nBin op AND requires boolean inputs\n"},
        {"1 + true", "Mismatching base types for binary op\n"},
        {"1 & 2", "Bin op AND requires boolean inputs\n"},
        {"x & y", ""},
        {"vec2(x, 1.0)", ""},
    };
    for (const MessageCase& c : cases)
    {
        ParsedText parsed(c.text);
        EXPECT_TRUE(parsed.parsed) << c.text;
        EXPECT_EQ(parsed.Errors(), c.errors) << c.text;
        EXPECT_EQ(parsed.expression.HasTypeError(), c.errors[0] != '\0') << c.text;
    }
}

TEST(ExpressionEvaluation, UntypedVariablesTakeTheirTypeAtEvaluation)
{
    // An int reaching a float vector is copied bit for bit.
    ParsedText constructed("vec2(i, 1.0)");
    constructed.Variable("i").baseType = kBaseTypeInt;
    constructed.Variable("i").count = 1;
    // These are the bits of the float 1.0. Converting the int instead of copying it would give
    // 1065353216.0, so the check below tells the two apart.
    constructed.Variable("i").SetInt(0, 0x3f800000);
    const ExpressionValue vector = constructed.Evaluate();
    EXPECT_EQ(vector.baseType, kBaseTypeFloat);
    EXPECT_EQ(vector.GetFloat(0), 1.0f);

    // The parse cannot know the type of v.yx, so the swizzle takes int from v when it is
    // evaluated. With v = (4, 9) the letters pick element 1 and then element 0, giving (9, 4).
    ParsedText swizzled("v.yx");
    ExpressionValue& v = swizzled.Variable("v");
    v.baseType = kBaseTypeInt;
    v.count = 2;
    v.SetInt(0, 4);
    v.SetInt(1, 9);
    const ExpressionValue value = swizzled.Evaluate();
    EXPECT_EQ(value.baseType, kBaseTypeInt);
    EXPECT_EQ(value.count, 2u);
    EXPECT_EQ(value.GetInt(0), 9);
    EXPECT_EQ(value.GetInt(1), 4);
}

namespace
{
// Compares bits over the whole storage, including elements past the count. A NaN therefore matches
// the same NaN, 0.0 differs from -0.0, and leftovers in unused elements count as a difference.
bool SameValue(const ExpressionValue& a, const ExpressionValue& b)
{
    return a.baseType == b.baseType && a.count == b.count && memcmp(a.storage, b.storage, sizeof(a.storage)) == 0;
}

// Every variable gets the binding numbered `shape` (shifted by its slot): each base type, counts
// from 0 to 4, and words that are ints, floats, bools and a NaN.
void Bind(dynamic_array<ExpressionValue>& variables, uint32_t shape)
{
    const uint32_t words[4] = {0x3f800000u, 2u, 0u, 0x7fc00000u};
    for (size_t i = 0; i < variables.size(); ++i)
    {
        // The remainder picks the type and the quotient the count, so 20 successive numbers cover
        // every pair of four types and five counts. With shape 6, slot 0 gets n = 6, which is type
        // 2 with one element, and slot 1 gets n = 7, which is type 3 with one element.
        const uint32_t n = shape + uint32_t(i);
        SetExpressionVariable(variables[i], ExpressionBaseType(n % 4), (n / 4) % 5, words);
    }
}
}

// The flattened program and the tree walk give the same value, leave the same variables and the
// same result type, whatever the variables hold: the operands' types are only known at run time,
// operands read inside an operator's step must not see a later assignment, and a second run
// sees the first one's assignments.
TEST(ExpressionEvaluation, FlattenedProgramAnswersAsTheTreeWalk)
{
    // Several texts assign inside an operand to pin down the order of reads. With 1.0 in a.x, a.x
    // + (a = 3) must give 4, while reading a.x after the assignment would give 6. In (a.x = 1.0) +
    // a.x the right operand must see the new value.
    const char* const texts[] = {
        "a.x < b.y & a.w >= 0.25", "(a.x < b.y) & (a.w >= 0.25)", "a.y + b.x", "a.x == a", "a.z / b.w - 1", "a & b | c",
        "!a.x", "-a.y * 2", "(int)(a.x) + (float)(b.y)", "(bool)(a.w) | b.x", "a.xy + b", "a.wzyx == b.xxyy", "a.x.x.x",
        "vec4(a.x, b.y, 1.0, c)", "ivec2(a.x)", "bvec3(a.x, b.x, c.x) & b", "a = b.x + 1; a.x < c.y",
        "a.x + (a = 3)", "a.y < (a.y = 2.0)", "(a.x = 1.0) + a.x", "b.x + (a = b.y) - a.x", "c.z = a.y; c.z == a.y",
        "x = 0; ivec3(x = x + a.x)", "a.x; b.y; a.y < b.x", "u", "u.x", "u.y + 1", "2.5 < u.x", "a.x < 1 & u.x",
    };
    for (const char* text : texts)
    {
        // Slot i starts at n = i, so 20 shapes take every slot through all the type and count
        // pairs once.
        for (uint32_t shape = 0; shape < 20; ++shape)
        {
            ParsedText flat(text);
            // Each side needs a parse of its own, because a run changes the variables and can
            // settle the result type of a swizzle such as a.x.x.x. Sharing either would hide a
            // difference.
            ParsedText walked(text);
            ASSERT_TRUE(flat.parsed) << text << ": " << flat.Errors();
            Bind(flat.variables, shape);
            Bind(walked.variables, shape);
            // The variables are not bound again between the runs, so the second one starts from
            // what the first assigned.
            for (int run = 0; run < 2; ++run)
            {
                const ExpressionValue a = flat.expression.Evaluate(&flat.variables);
                const ExpressionValue b = walked.expression.EvaluateTreeWalk(&walked.variables);
                EXPECT_TRUE(SameValue(a, b)) << text << " shape " << shape << " run " << run;
                // Compared after each run, since the type may be unknown until the first one and
                // must stay the same in the second.
                EXPECT_EQ(flat.expression.GetResultType(), walked.expression.GetResultType()) << text << " shape " << shape;
                for (size_t i = 0; i < flat.variables.size(); ++i)
                    EXPECT_TRUE(SameValue(flat.variables[i], walked.variables[i])) << text << " shape " << shape << " variable " << i;
            }
        }
    }
}

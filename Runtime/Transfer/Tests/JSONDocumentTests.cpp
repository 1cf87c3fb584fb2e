// JSON text in and out: the parse errors that callers show, the number and string forms of the
// printer, and hostile nesting.
#include "Runtime/Transfer/JSON/JSONPrint.h"
#include "Runtime/Transfer/JSONRead.h"
#include "Runtime/Transfer/JSONWrite.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
// The error ParseJSONText gives for a text; empty when it accepts it.
std::string ParseError(const std::string& text)
{
    // The parser works on this private copy, which outlives the reader.
    std::string buffer = text;
    core::string error;
    JSONRead* reader = ParseJSONText(buffer.data(), error, 0);
    // Failed parses reach this call too, with a null reader.
    DestroyJSONRead(reader);
    return reader != nullptr ? std::string() : std::string(error.c_str());
}

// Parses a copy of `text` and prints it again.
std::string Reprint(const char* text, bool pretty)
{
    JSONRead reader(text, 0);
    EXPECT_FALSE(reader.GetParseResult().IsError()) << text;
    core::string printed;
    // Without a current node nothing is printed and the result is an empty string.
    if (reader.GetCurrentNode() != nullptr)
        PrintJSONValue(*ToJSONValue(reader.GetCurrentNode()), printed, pretty);
    return printed.c_str();
}

// The returned reference points into the reader's document and is valid only while the reader
// lives. For a missing name the test is marked failed and a shared null value is returned, so the
// caller can go on without dereferencing null.
const JSONValue& Member(JSONRead& reader, const char* name)
{
    const JSONNode* node = reader.GetValueForKey(name);
    EXPECT_NE(node, nullptr) << name;
    static const JSONValue kNull;
    return node != nullptr ? *ToJSONValue(node) : kNull;
}
}

TEST(JSONParse, ErrorsCarryTheParserText)
{
    struct Case { const char* text; const char* error; };
    // Blank text counts as empty, and a root that is valid JSON but not an object has a message
    // without the parser's prefix. A trailing comma is refused, and 1e309 is above the largest
    // double, about 1.8e308. The last two texts are accepted, also with white space around the
    // object.
    const Case cases[] = {
        {"", "JSON parse error: The document is empty."},
        {" \t\r\n ", "JSON parse error: The document is empty."},
        {"[1]", "JSON must represent an object type."},
        {"42", "JSON must represent an object type."},
        {"{\"a\":1,}", "JSON parse error: Missing a name for object member."},
        {"{\"a\":1} x", "JSON parse error: The document root must not follow by other values."},
        {"{\"a\":1e309}", "JSON parse error: Number too big to be stored in double."},
        {"{\"a\":1.}", "JSON parse error: Miss fraction part in number."},
        {"{\"a\":1e}", "JSON parse error: Miss exponent in number."},
        {"{\"a\" 1}", "JSON parse error: Missing a colon after a name of object member."},
        {"{\"a\":1 \"b\":2}", "JSON parse error: Missing a comma or '}' after an object member."},
        {"{\"a\":[1 2]}", "JSON parse error: Missing a comma or ']' after an array element."},
        {"{\"a\":\"\\x\"}", "JSON parse error: Invalid escape character in string."},
        {"{\"a\":\"open", "JSON parse error: Missing a closing quotation mark in string."},
        {"{\"a\":tru}", "JSON parse error: Invalid value."},
        {"{\"a\":1}", ""},
        {"  {\"a\":1}  \n", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseError(c.text), c.error) << c.text;
}

TEST(JSONParse, AcceptsNaNAndTheInfinities)
{
    JSONRead reader("{\"n\":NaN,\"m\":-Infinity,\"i\":Inf,\"j\":Infinity}", 0);
    ASSERT_FALSE(reader.GetParseResult().IsError());
    // NaN compares unequal to itself, so it needs isnan rather than EXPECT_EQ.
    EXPECT_TRUE(std::isnan(Member(reader, "n").GetDouble()));
    EXPECT_EQ(Member(reader, "m").GetDouble(), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(Member(reader, "i").GetDouble(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(Member(reader, "j").GetDouble(), std::numeric_limits<double>::infinity());
}

// Every number keeps the kind and value of a full-precision read, parsed in place or copied, and
// a zero significand reads as zero whatever its exponent or fraction length (the library's
// full-precision conversion is undefined for it and read "0e58" as 8.1e31).
TEST(JSONParse, NumbersKeepTheirKindAndValue)
{
    enum Kind { kUint, kInt, kUint64, kInt64, kDouble };
    struct Case { const char* text; Kind kind; double value; };
    // A fraction or an exponent makes a double, even for zero. "-0" is an integer and loses its
    // sign, while "-0.0e300" keeps it. 4294967296 is one above the 32-bit unsigned range and
    // -2147483649 one below the signed one, so both need the 64-bit kinds.
    const Case cases[] = {
        {"0e58", kDouble, 0.0},
        {"0.0e300", kDouble, 0.0},
        {"-0.0e300", kDouble, -0.0},
        {"-0E+5", kDouble, -0.0},
        {"0.000000000000000000000000000000", kDouble, 0.0},
        {"0e-400", kDouble, 0.0},
        {"0.0", kDouble, 0.0},
        {"0", kUint, 0.0},
        {"-0", kInt, 0.0},
        {"1e58", kDouble, 1e58},
        {"0.5e3", kDouble, 500.0},
        {"0.000000000000000000000000000001", kDouble, 1e-30},
        {"123456789.12345679", kDouble, 123456789.12345679},
        {"4294967296", kUint64, 4294967296.0},
        {"-2147483649", kInt64, -2147483649.0},
        {"-7", kInt, -7.0},
        {"-Infinity", kDouble, -std::numeric_limits<double>::infinity()},
    };
    // Both parsing modes must give the same results for the whole table.
    for (bool inPlace : {false, true})
    {
        for (const Case& c : cases)
        {
            // A member follows the number, so an in-place read cannot lean on a terminating NUL.
            std::string text = std::string("{\"v\":") + c.text + ",\"w\":1}";
            JSONRead reader(text.data(), 0, inPlace);
            ASSERT_FALSE(reader.GetParseResult().IsError()) << c.text;
            const JSONValue& v = Member(reader, "v");
            // The kinds overlap, as a small number also fits the wider ones, so the 64-bit cases
            // also require that the narrower kind does not apply.
            switch (c.kind)
            {
                case kUint: EXPECT_TRUE(v.IsUint() && !v.IsDouble()) << c.text; break;
                case kInt: EXPECT_TRUE(v.IsInt() && !v.IsDouble()) << c.text; break;
                case kUint64: EXPECT_TRUE(v.IsUint64() && !v.IsUint() && !v.IsDouble()) << c.text; break;
                case kInt64: EXPECT_TRUE(v.IsInt64() && !v.IsInt() && !v.IsDouble()) << c.text; break;
                case kDouble: EXPECT_TRUE(v.IsDouble()) << c.text; break;
            }
            EXPECT_EQ(v.GetDouble(), c.value) << c.text << (inPlace ? " in place" : "");
            // 0.0 and -0.0 compare equal, so the sign needs a check of its own.
            EXPECT_EQ(std::signbit(v.GetDouble()), std::signbit(c.value)) << c.text;
            // Reading the next member shows that the number ended at the right character.
            EXPECT_EQ(Member(reader, "w").GetInt(), 1) << c.text;
        }
    }
}

TEST(JSONParse, InPlaceStringsPointIntoTheText)
{
    // A writable array is needed, because decoding in place changes the text: the two characters
    // of the escape become one tab.
    char text[] = "{\"s\":\"a\\tb\"}";
    JSONRead reader(text, 0, true);
    const JSONValue& s = Member(reader, "s");
    EXPECT_STREQ(s.GetString(), "a\tb");
    // The string must start inside the array, which shows that it was not copied elsewhere.
    EXPECT_GE(s.GetString(), text);
    EXPECT_LT(s.GetString(), text + sizeof(text));
}

TEST(JSONParse, LookupTakesTheFirstOfRepeatedNames)
{
    JSONRead reader("{\"k\":1,\"k\":2}", 0);
    EXPECT_EQ(Member(reader, "k").GetInt(), 1);
    EXPECT_EQ(reader.GetValueForKey("missing"), nullptr);
}

// Nesting is outside input: a deep text fails with a parse error instead of exhausting the stack
// in the parser, or later in the document's destruction and printing.
TEST(JSONParse, DeepNestingFailsCleanly)
{
    // Far above kMaxJSONNestingDepth.
    const size_t kDepth = 200000;
    std::string open(kDepth, '[');
    // The text also lacks its closing brackets, but the depth limit stops the parser before it
    // reaches the end.
    EXPECT_EQ(ParseError(open), "JSON parse error: Terminate parsing due to Handler error.");
    EXPECT_EQ(ParseError("{\"a\":" + open + std::string(kDepth, ']') + "}"), "JSON parse error: Terminate parsing due to Handler error.");

    // The outer object uses one level, so kMaxJSONNestingDepth - 1 arrays reach the limit exactly.
    // One more array goes over it.
    std::string deepest = "{\"a\":" + std::string(kMaxJSONNestingDepth - 1, '[') + std::string(kMaxJSONNestingDepth - 1, ']') + "}";
    EXPECT_EQ(ParseError(deepest), "");
    std::string tooDeep = "{\"a\":" + std::string(kMaxJSONNestingDepth, '[') + std::string(kMaxJSONNestingDepth, ']') + "}";
    EXPECT_EQ(ParseError(tooDeep), "JSON parse error: Terminate parsing due to Handler error.");
}

TEST(JSONPrint, PrettyFormIndentsFourSpacesPerLevel)
{
    // An empty object stays on one line as {}, while a filled array puts each element on its own
    // line.
    EXPECT_EQ(Reprint("{\"arr\":[1,2],\"o\":{}}", true), "{\n    \"arr\": [\n        1,\n        2\n    ],\n    \"o\": {}\n}");
    // White space of the input does not survive into the compact form.
    EXPECT_EQ(Reprint("{ \"arr\" : [ 1 , 2 ] , \"o\" : { } }", false), "{\"arr\":[1,2],\"o\":{}}");
}

TEST(JSONPrint, NumbersTakeTheirShortestExactForm)
{
    struct Case { double value; const char* text; };
    // The float 0.1f widened to double is not 0.1 and needs more digits. Whole values keep ".0",
    // so that they read back as doubles and not as integers.
    const Case cases[] = {
        {double(0.1f), "0.10000000149011612"},
        {0.1, "0.1"},
        {3.0, "3.0"},
        {0.0, "0.0"},
        {1e30, "1e30"},
        {0.000001, "0.000001"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "Infinity"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
    };
    for (const Case& c : cases)
    {
        JSONWrite writer;
        // Transfer also serves for reading and takes a field it may change, so the constant table
        // entry is copied first.
        double value = c.value;
        writer.Transfer(value, "v");
        core::string text;
        writer.OutputToString(text);
        EXPECT_EQ(std::string(text.c_str()), std::string("{\"v\":") + c.text + "}") << c.text;
    }

    JSONWrite writer;
    float f = 0.1f;
    int32_t negative = -1;
    uint32_t large = 4294967295u;
    // 18446744073709551615 has no exact double, so printing it unchanged shows that it is kept as
    // an integer.
    uint64_t largest = 18446744073709551615ull;
    writer.Transfer(f, "f");
    writer.Transfer(negative, "i");
    writer.Transfer(large, "u");
    writer.Transfer(largest, "w");
    core::string text;
    writer.OutputToString(text);
    // Members appear in the order of the Transfer calls.
    EXPECT_STREQ(text.c_str(), "{\"f\":0.10000000149011612,\"i\":-1,\"u\":4294967295,\"w\":18446744073709551615}");
}

// A stored double must come back as the same double, or a write and a read lose data.
TEST(JSONParse, EveryPrintedDoubleReadsBackEqual)
{
    // Values where rounding is hardest: fractions without an exact binary form, the border between
    // normal and subnormal numbers, and the largest and smallest magnitudes.
    std::vector<double> values = {
        0.1, 1.0 / 3.0, 2.0 / 3.0, 3.141592653589793, 123456789.12345679, 1e23, 9007199254740993.0,
        std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::min(),
        std::nextafter(std::numeric_limits<double>::min(), 0.0), 2.2250738585072011e-308,
        std::numeric_limits<double>::max(), std::nextafter(std::numeric_limits<double>::max(), 0.0),
        -std::numeric_limits<double>::max(), -std::numeric_limits<double>::denorm_min(),
    };
    // Bit patterns across the whole finite range, where the normal-precision reader was off by one
    // unit in the last place for about one value in seven.
    uint64_t state = 0x9E3779B97F4A7C15ull;
    while (values.size() < 20000)
    {
        // Shifts and exclusive-ors step through 64-bit patterns; from a nonzero state they never
        // reach zero, where the sequence would stick.
        state ^= state << 13; state ^= state >> 7; state ^= state << 17;
        double value;
        std::memcpy(&value, &state, sizeof value);
        // Patterns for NaN and infinity are left out, since only finite values belong to this
        // check.
        if (std::isfinite(value))
            values.push_back(value);
    }

    int mismatches = 0;
    for (double value : values)
    {
        JSONWrite writer;
        // The writer gets its own copy, which leaves value untouched for the comparison.
        double written = value;
        writer.Transfer(written, "v");
        core::string text;
        writer.OutputToString(text);

        JSONRead reader(text.c_str(), 0);
        double read = 0.0;
        reader.Transfer(read, "v");
        // Comparing bits also catches a lost sign of zero. The counter goes up for each mismatch,
        // but only the first five print details, so a broad failure stays readable.
        if (std::memcmp(&read, &value, sizeof value) != 0 && ++mismatches <= 5)
            ADD_FAILURE() << text.c_str() << " read back as " << read;
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(JSONPrint, StringsEscapeOnlyWhatJSONNeeds)
{
    JSONWrite writer;
    core::string value("a\t\x01/\xC3\xA9\"\\\n");
    writer.Transfer(value, "s");
    core::string text;
    writer.OutputToString(text);
    EXPECT_STREQ(text.c_str(), "{\"s\":\"a\\t\\u0001/\xC3\xA9\\\"\\\\\\n\"}");
}

TEST(JSONPrint, OutputKeepsTheStringsLabel)
{
    JSONWrite writer;
    core::string text(kMemDefault);
    // The old text must be replaced, not appended to.
    text = "old";
    writer.OutputToString(text, true);
    // A writer that received no members prints an empty object.
    EXPECT_STREQ(text.c_str(), "{}");
    // Assigning the output must not move the caller's string to another memory label.
    EXPECT_EQ(text.get_memory_label(), kMemDefault);
}

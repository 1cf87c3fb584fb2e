/*
 * Pins down the conversions between numbers and text: integers and floats in both directions, the
 * number test, byte sizes and hex strings. Most tests are tables whose rows mark a boundary, such
 * as the first size shown in the next unit or the character where parsing stops. The float parser
 * and IsNumber follow stricter rules than the integer parsers, which behave like the C library.
 */
#include "Runtime/Core/Text/Format.h"
#include <cfloat>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

TEST(NumberText, IntegersToText)
{
    // The minimum is built by subtraction because 2147483648 does not fit in a 32-bit int.
    EXPECT_STREQ(IntToString(-2147483647 - 1).c_str(), "-2147483648");
    EXPECT_STREQ(UnsignedIntToString(4294967295u).c_str(), "4294967295");
    EXPECT_STREQ(Int64ToString(INT64_MIN).c_str(), "-9223372036854775808");
    EXPECT_STREQ(UInt64ToString(UINT64_MAX).c_str(), "18446744073709551615");
    EXPECT_STREQ(DoubleToString(1.5).c_str(), "1.500000");
}

TEST(NumberText, FloatSpecialValuesIgnoreTheFormat)
{
    EXPECT_STREQ(FloatToString(std::numeric_limits<float>::quiet_NaN(), "%.1f").c_str(), "NaN");
    EXPECT_STREQ(FloatToString(-INFINITY, "%.1f").c_str(), "-Infinity");
    EXPECT_STREQ(FloatToString(INFINITY, "%.1f").c_str(), "Infinity");
    // The largest float needs 39 digits, so the result must not be cut to a short buffer.
    EXPECT_STREQ(FloatToString(FLT_MAX, "%.0f").c_str(), "340282346638528859811704183484516925440");
    EXPECT_STREQ(FloatToString(0.25f, "%.2f").c_str(), "0.25");
}

TEST(NumberText, StringToFloatReadsSignDigitsAndOneFraction)
{
    // end is the index of the first character not read. "1e5" stops at the 'e' with value 1, since
    // exponents are not understood, while "5." consumes the point and ends at 2. Leading spaces
    // are not skipped.
    struct Case { const char* text; float value; int32_t end; } cases[] = {
        {"-2.5x", -2.5f, 4},
        {"+.5", 0.5f, 3},
        {"1e5", 1.0f, 1},
        {"abc", 0.0f, 0},
        {"5.", 5.0f, 2},
        {" 1", 0.0f, 0},
        {"12.25", 12.25f, 5},
    };
    for (const Case& c : cases)
    {
        // Starts at -1 so that a parser which reads nothing must still store 0.
        int32_t end = -1;
        EXPECT_EQ(StringToFloat(c.text, &end), c.value) << c.text;
        EXPECT_EQ(end, c.end) << c.text;
    }
    int32_t end = -1;
    float negativeZero = StringToFloat("-", &end);
    EXPECT_EQ(end, 1);
    // Negative zero compares equal to zero, so only the sign bit shows that the lone minus was
    // applied.
    EXPECT_TRUE(std::signbit(negativeZero));
    EXPECT_EQ(StringToFloat("3"), 3.0f);
}

TEST(NumberText, StringToIntegerFollowsTheCLibrary)
{
    EXPECT_EQ(StringToInt("  -42abc"), -42);
    EXPECT_EQ(StringToInt("x"), 0);
    // Out-of-range text clamps to the limit, as strtoll does.
    EXPECT_EQ(StringToInt64("99999999999999999999"), INT64_MAX);
    EXPECT_EQ(StringToUInt64("18446744073709551615"), UINT64_MAX);
    EXPECT_EQ(StringToUInt("+7"), 7u);
}

TEST(NumberText, IsNumberTable)
{
    // Point and comma both serve as the decimal separator, but at most one may appear, and at
    // least one digit is required.
    struct Case { const char* text; bool number; } cases[] = {
        {"-12", true}, {"3,5", true}, {"+.5", true}, {"7.", true}, {"0", true},
        {"", false}, {"+", false}, {".", false}, {"1.2.3", false}, {"1,2.3", false},
        {"1-2", false}, {" 1", false}, {"1e5", false}, {"--1", false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(IsNumber(c.text), c.number) << c.text;
        EXPECT_EQ(IsNumber(core::string(c.text)), c.number) << c.text;
    }
}

TEST(NumberText, FormatBytesTable)
{
    // A unit takes over at half its size: 512 is already "0.5 KB", while 524287, one byte below
    // half a megabyte, rounds to "512.0 KB". Gigabytes get two decimals.
    struct Case { int64_t size; const char* text; } cases[] = {
        {-1, "Unknown"}, {0, "0 B"}, {511, "511 B"}, {512, "0.5 KB"}, {524287, "512.0 KB"},
        {524288, "0.5 MB"}, {536870911, "512.0 MB"}, {1073741824, "1.00 GB"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(FormatBytes(c.size).c_str(), c.text) << c.size;
    // The memory label depends on the path taken: the fixed "Unknown" and a computed text carry
    // different ones.
    EXPECT_EQ(FormatBytes(-1).get_memory_label(), kMemString);
    EXPECT_EQ(FormatBytes(1).get_memory_label(), kMemTempAlloc);
}

TEST(HexText, RoundTrip)
{
    uint8_t bytes[2] = {};
    ASSERT_TRUE(HexToBytes("0aFf", 4, 2, bytes));
    EXPECT_EQ(bytes[0], 0x0A);
    EXPECT_EQ(bytes[1], 0xFF);
    // Four digits plus a terminator, which the zero fill already provides.
    char text[5] = {};
    BytesToHex(bytes, 2, text);
    EXPECT_STREQ(text, "0aff");
    EXPECT_STREQ(BytesToHexString(bytes, 2).c_str(), "0aff");
}

TEST(HexText, ShortOrInvalidTextIsRefused)
{
    uint8_t bytes[4] = {};
    EXPECT_FALSE(HexToBytes("0a", 2, 2, bytes));   // needs four characters
    EXPECT_FALSE(HexToBytes("0aF", 3, 2, bytes));
    EXPECT_FALSE(HexToBytes("0g11", 4, 2, bytes));
    EXPECT_FALSE(HexToBytes("0a11", 4, SIZE_MAX, bytes)); // 2n would wrap
    // Zero bytes need zero characters, so empty text succeeds.
    EXPECT_TRUE(HexToBytes("", 0, 0, bytes));
}

TEST(HexText, DigestsAreLowerCaseHex)
{
    uint8_t digest[20];
    for (int i = 0; i < 20; ++i)
        digest[i] = uint8_t(0xA0 + i);
    // Takes the first 16 of the 20 bytes, 0xA0 to 0xAF, giving 32 digits.
    core::string d16 = Digest16ToHexString(digest);
    EXPECT_EQ(d16.size(), 32u);
    EXPECT_STREQ(d16.c_str(), "a0a1a2a3a4a5a6a7a8a9aaabacadaeaf");
    EXPECT_FALSE(d16.is_inline());
    EXPECT_EQ(Digest20ToHexString(digest).size(), 40u);
}

/*
 * Tests a builder that gathers text in blocks and joins them on request. The cases cover the
 * decimal form of numbers at the limits of their types, text that runs over a block boundary, and
 * borrowed text that must be left unwritten.
 */
#include "Runtime/Core/Strings/StringBuilder.h"
#include <gtest/gtest.h>
#include <string>

namespace
{
std::string TextOf(const StringBuilder& builder)
{
    const core::string text = builder.ToString();
    return std::string(text.c_str(), text.size());
}
}

TEST(StringBuilder, NumbersAppendTheirDecimalText)
{
    StringBuilder builder;
    builder.Append(int32_t(0)).Append(" ", 1).Append(int32_t(-1)).Append(" ", 1).Append(uint32_t(4294967295u));
    EXPECT_EQ(TextOf(builder), "0 -1 4294967295");

    StringBuilder wide;
    // The lowest 64-bit value is written as a subtraction because its positive counterpart does
    // not fit a signed literal.
    wide.Append(int64_t(-9223372036854775807LL - 1)).Append(" ", 1).Append(uint64_t(18446744073709551615ULL)).Append(" ", 1);
    // An int8_t is appended as a number, not as a character, and floating-point values get six
    // decimals.
    wide.Append(int8_t(-128)).Append(" ", 1).Append(uint16_t(65535)).Append(" ", 1).Append(1.5f).Append(" ", 1).Append(-0.25);
    EXPECT_EQ(TextOf(wide), "-9223372036854775808 18446744073709551615 -128 65535 1.500000 -0.250000");
}

TEST(StringBuilder, TextAcrossBlocksJoinsAsOneBlockWould)
{
    std::string expected;
    StringBuilder small(512);
    StringBuilder large(4096);
    // The text ends at 602 bytes: 20 for 0 to 9, 270 for 10 to 99, and 78 pieces of four bytes
    // each from 100 on.
    for (int32_t i = 0; expected.size() < 600; ++i)
    {
        const std::string piece = std::to_string(i) + ",";
        expected += piece;
        for (StringBuilder* builder : {&small, &large})
            builder->Append(i).Append(",", 1);
    }
    EXPECT_EQ(TextOf(small), expected);
    EXPECT_EQ(TextOf(large), expected);
    EXPECT_EQ(small.GetLength(), expected.size());
    EXPECT_EQ(small.GetBlockCount(), 2u) << "600 bytes fill one 512-byte block and go on in a second";
    EXPECT_EQ(large.GetBlockCount(), 1u);
}

TEST(StringBuilder, ANumberAfterBorrowedTextGoesIntoANewBlock)
{
    static const char kBorrowed[] = "borrowed:";
    StringBuilder builder(512);
    // The three blocks hold "a", the borrowed text and "42", so the length is 1 + 9 + 2 = 12.
    builder.Append("a", 1).AppendBorrowed(kBorrowed, sizeof(kBorrowed) - 1).Append(int32_t(42));
    EXPECT_EQ(builder.GetBlockCount(), 3u);
    EXPECT_EQ(TextOf(builder), "aborrowed:42");
    EXPECT_STREQ(kBorrowed, "borrowed:") << "the borrowed text is never written";
    EXPECT_EQ(builder.GetLength(), 12u);
}

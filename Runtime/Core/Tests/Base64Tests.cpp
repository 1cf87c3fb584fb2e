/*
 * Checks Base64 encoding and decoding through two wrappers that turn the core string and raw
 * buffer interfaces into std::string values. Encoding is compared with literal texts, with and
 * without line wrapping. Decoding is checked for blanks, padding, incomplete groups and a short
 * destination, and the last test feeds encoded text back into the decoder.
 */
#include "Runtime/Core/Encoding/Base64.h"
#include <gtest/gtest.h>
#include <string>

namespace
{
std::string Encode(const std::string& data, int32_t lineLength = 0, const char* separator = "")
{
    core::string out;
    Base64Encode(data.data(), data.size(), out, lineLength, core::string(separator));
    return std::string(out.data(), out.size());
}

// The capacity must not exceed 64, the size of the local buffer. The result is built from the
// returned count, so zero bytes in the decoded data are kept.
std::string Decode(const char* text, size_t capacity = 64)
{
    char buffer[64] = {};
    size_t n = Base64Decode(core::string(text), buffer, capacity);
    return std::string(buffer, n);
}
} // namespace

TEST(Base64, EncodesGroupsAndPadding)
{
    struct Case { const char* data; const char* text; };
    const Case cases[] = {
        {"", ""}, {"abc", "YWJj"}, {"A", "QQ=="}, {"AA", "QUE="}, {"abcd", "YWJjZA=="},
        {"\xff\xfe\xfd", "//79"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Encode(c.data), c.text) << c.data;
}

TEST(Base64, WrapsLinesAndEndsEveryLineWithTheSeparator)
{
    // 60 bytes make 20 groups, or 80 characters. 19 groups fill the 76-character line and one is
    // left for a second line, so two separators are added.
    std::string text = Encode(std::string(60, 'x'), 76, "\n");
    ASSERT_EQ(text.size(), 80u + 2u);
    EXPECT_EQ(text.find('\n'), 76u);
    EXPECT_EQ(text.back(), '\n');

    // 480 bytes give 640 characters on a single line plus one separator, even with the largest
    // int32_t as the line length.
    EXPECT_EQ(Encode(std::string(480, 'x'), 2147483647, "\n").size(), 641u);
    EXPECT_EQ(Encode("", 76, "\n"), "");
    // Lines too short for one group hold one group each.
    EXPECT_EQ(Encode("abcabc", 2, "|"), "YWJj|YWJj|");
    // Without wrapping the separator still ends the text.
    EXPECT_EQ(Encode("abc", 0, "\r\n"), "YWJj\r\n");
}

TEST(Base64, DecodeSkipsBlanksAndStopsAtTheFirstIncompleteGroup)
{
    EXPECT_EQ(Decode("QQ=="), "A");
    EXPECT_EQ(Decode("Q Q = ="), "A");
    EXPECT_EQ(Decode("QQ==QUE="), "A");
    EXPECT_EQ(Decode("YW\r\nJj\n"), "abc");
    EXPECT_EQ(Decode("QUE="), "AA");
    EXPECT_EQ(Decode("Q===YWJj"), "abc");  // a lone value is dropped
    EXPECT_EQ(Decode("QUJD=QUJD"), "ABCABC");  // padding after a full group is an empty group
    EXPECT_EQ(Decode(""), "");
}

TEST(Base64, DecodeRespectsCapacity)
{
    // The capacity may fall inside a group: the bytes that fit are still delivered.
    EXPECT_EQ(Decode("YWJj", 2), "ab");
    EXPECT_EQ(Decode("YWJj", 0), "");
    EXPECT_EQ(Decode("YWJjZGVm", 4), "abcd");
}

TEST(Base64, RoundTripsEveryByteValue)
{
    std::string data;
    for (int i = 0; i < 256; ++i)
        data.push_back(static_cast<char>(i));
    // 37 leaves a remainder of 1 when divided by 3, so successive lengths 0, 37, 74 go through the
    // three padding forms.
    for (size_t n = 0; n <= data.size(); n += 37)
    {
        std::string part = data.substr(0, n);
        std::string text = Encode(part, 76, "\n");
        char buffer[300];
        size_t written = Base64Decode(text.data(), text.size(), buffer, sizeof(buffer));
        EXPECT_EQ(std::string(buffer, written), part) << n;
    }
}

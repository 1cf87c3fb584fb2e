/*
 * Covers three byte-level text conversions: backslash escapes, a keyed scramble written as hex,
 * and the narrowing of UTF-16 to single bytes. Most cases convert a text and then convert it back,
 * and they include zero bytes, because the functions must go by length and not stop at a
 * terminator. Outputs are filled beforehand where a refused or partial conversion must leave them
 * alone.
 */
#include "Runtime/Core/Encoding/Escapes.h"
#include "Runtime/Core/Encoding/Scramble.h"
#include "Runtime/Core/Encoding/UTF16Narrowing.h"
#include "Runtime/Testing/LogCapture.h"
#include <gtest/gtest.h>
#include <string>

namespace
{
// Both helpers pass the length along, so text with zero bytes inside survives the conversion
// between the two string types.
core::string EngineString(const std::string& s) { return core::string(s.data(), s.size()); }
std::string Std(const core::string& s) { return std::string(s.data(), s.size()); }
} // namespace

TEST(Escapes, LineBreaksAndBackslashesRoundTrip)
{
    core::string text = EngineString("a\r\n\\b");
    EscapeString(text);
    EXPECT_EQ(Std(text), "a\\r\\n\\\\b");
    UnescapeString(text);
    EXPECT_EQ(Std(text), "a\r\n\\b");
}

TEST(Escapes, EmbeddedNulDoesNotStopEscaping)
{
    // Five bytes: x, zero, line feed, backslash, n. Escaping doubles the last two specials into
    // two bytes each and leaves the zero as it is, which makes seven.
    const std::string original("x\0\n\\n", 5);
    core::string text = EngineString(original);
    EscapeString(text);
    EXPECT_EQ(Std(text), std::string("x\0\\n\\\\n", 7));
    UnescapeString(text);
    EXPECT_EQ(Std(text), original);
}

TEST(Escapes, UnescapeOfUnknownAndDanglingBackslashes)
{
    struct Case { std::string in, out; };
    // Only the escapes for line breaks and the backslash have a meaning. Before another character
    // the backslash is dropped, so "\\t" becomes a plain t and not a tab. A backslash at the end
    // or before a zero byte stays.
    const Case cases[] = {
        {"a\\qb", "aqb"},
        {"a\\", "a\\"},
        {"abc", "abc"},
        {"\\t", "t"},
        {std::string("a\\\0b", 4), std::string("a\\\0b", 4)},
    };
    for (const Case& c : cases)
    {
        core::string text = EngineString(c.in);
        UnescapeString(text);
        EXPECT_EQ(Std(text), c.out);
    }
}

TEST(Scramble, HexOfZeroBytesShowsTheKeyAndRoundTrips)
{
    core::string key("k");
    // Zero data leaves just the key stream in the output. The key has one byte, so the step from
    // 6b to 6c comes from the position in the data, which is added to the key byte.
    core::string data(2, '\0');
    core::string hex;
    ASSERT_TRUE(ScrambleToHex(key, data, hex));
    EXPECT_EQ(hex, "6b6c");  // 'k' and 'k' + 1
    core::string back;
    ASSERT_TRUE(UnscrambleFromHex(key, hex, back));
    EXPECT_EQ(Std(back), std::string(2, '\0'));
}

TEST(Scramble, LongDataAndKeysWrapModulo256)
{
    std::string plain;
    for (int i = 0; i < 3000; ++i)
        plain.push_back(static_cast<char>(i * 7));
    core::string key("\xff\x01\x80");
    core::string hex;
    ASSERT_TRUE(ScrambleToHex(key, EngineString(plain), hex));
    EXPECT_EQ(hex.size(), 6000u);
    core::string back;
    // The extra "f" makes an odd number of digits, 6001. The unpaired digit is ignored and the
    // 3000 bytes come back unchanged.
    ASSERT_TRUE(UnscrambleFromHex(key, hex + "f", back));
    EXPECT_EQ(Std(back), plain);

    uint8_t out[2];
    ASSERT_TRUE(ScrambleBytes("\xff", 1, "\0\0", 2, out));
    EXPECT_EQ(out[0], 0xFF);
    EXPECT_EQ(out[1], 0x00);  // (1 + 255) mod 256
}

TEST(Scramble, EmptyKeyIsRefused)
{
    LogCapture log;
    // The preset values show that a refused call writes nothing to its output. Each of the three
    // calls logs one message.
    core::string out("unchanged");
    EXPECT_FALSE(ScrambleToHex(core::string(), core::string("data"), out));
    EXPECT_FALSE(UnscrambleFromHex(core::string(), core::string("0011"), out));
    uint8_t byte = 7;
    EXPECT_FALSE(ScrambleBytes("", 0, "x", 1, &byte));
    EXPECT_EQ(out, "unchanged");
    EXPECT_EQ(byte, 7);
    EXPECT_EQ(log.Count("Cannot scramble with an empty key."), 3u);
}

TEST(UTF16Narrowing, AsciiChecksAndConversions)
{
    const uint16_t ascii[] = {0x41, 0x7F};
    const uint16_t high[] = {0x41, 0x80};
    EXPECT_TRUE(IsASCII(ascii, 2));
    EXPECT_FALSE(IsASCII(high, 2));
    EXPECT_TRUE(IsASCII(nullptr, 0));

    // 0x100 does not fit ASCII. The checked conversion stops there with A already written and the
    // rest untouched, while the unchecked one keeps the low byte of each unit, here 0x00, and goes
    // on.
    const uint16_t mixed[] = {0x41, 0x100, 0x42};
    char out[3] = {'?', '?', '?'};
    EXPECT_FALSE(ConvertUTF16ToASCII(out, mixed, 3));
    EXPECT_EQ(out[0], 'A');
    EXPECT_EQ(out[1], '?');
    NarrowUTF16ToBytes(out, mixed, 3);
    EXPECT_EQ(std::string(out, 3), std::string("A\0B", 3));
}

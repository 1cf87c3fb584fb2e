// The UTF-8, UTF-16 and UTF-32 converters: well-formed text both ways, each kind of ill-formed
// sequence, cut sources, unpaired surrogates, full targets and the container wrappers.
#include "Runtime/Core/Encoding/UnicodeConversion.h"
#include "Runtime/Core/Encoding/UnicodeText.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
// 32 bits hold a byte, a UTF-16 unit or a code point, so one table type serves the input and
// output of every conversion.
typedef std::vector<uint32_t> Units;

enum Conversion
{
    kUTF8ToUTF16,
    kUTF16ToUTF8,
    kUTF8ToUTF32,
    kUTF32ToUTF8,
    kUTF16ToUTF8Strict,
    kUTF16ToUTF8Lenient,
    kUTF8ToUTF16Strict,
    kValidUTF8,
};

struct Outcome
{
    bool ok;
    Units output;
    // Set by the flagged forms only. A plain wrapper that refuses its text leaves kConversionOK
    // here, which is also the default in Case, so those rows are judged by ok and output.
    int32_t result = kConversionOK;
};

// Keeps the low bits of each value. Convert narrows every input to all widths, but reads only the
// one that its conversion takes, so values spoiled in the others do no harm.
template<class T>
std::vector<T> Narrow(const Units& units)
{
    return std::vector<T>(units.begin(), units.end());
}

template<class T>
Units Widen(const T* data, size_t count)
{
    return Units(data, data + count);
}

// The flagged forms report a result code; the plain wrappers a success flag and a count.
Outcome Convert(Conversion conversion, const Units& input)
{
    std::vector<uint8_t> bytes = Narrow<uint8_t>(input);
    std::vector<uint16_t> units16 = Narrow<uint16_t>(input);
    std::vector<uint32_t> units32 = input;
    const char* text = reinterpret_cast<const char*>(bytes.data());
    // UTF-8 never yields more units than it has bytes. The extra element keeps the buffer from
    // being empty when the input is.
    std::vector<uint16_t> out16(input.size() + 1);
    std::vector<uint32_t> out32(input.size() + 1);
    // Four bytes is the longest form written for one unit: 0x1FFFFF becomes F7 BF BF BF.
    std::vector<char> out8(4 * input.size() + 1);
    // A start value that no row expects. Rows that fail in a plain wrapper want an empty output,
    // so the wrapper has to store 0 here even when it refuses the text.
    size_t count = 99;
    bool ok = false;
    switch (conversion)
    {
    case kUTF8ToUTF16: ok = UTF8ToUTF16(text, bytes.size(), out16.data(), count); return {ok, Widen(out16.data(), count)};
    case kUTF8ToUTF32: ok = UTF8ToUTF32(text, bytes.size(), out32.data(), count); return {ok, Widen(out32.data(), count)};
    case kUTF16ToUTF8: ok = UTF16ToUTF8(units16.data(), units16.size(), out8.data(), count); break;
    case kUTF32ToUTF8: ok = UTF32ToUTF8(units32.data(), units32.size(), out8.data(), count); break;
    case kValidUTF8: return {IsValidUTF8(bytes.data(), bytes.size()), {}};
    case kUTF8ToUTF16Strict:
    {
        const uint8_t* src = bytes.data();
        uint16_t* dst = out16.data();
        // The converter moves src and dst forward itself, so dst minus the start is the number of
        // units written. This holds on failure too, and shows what was converted before the bad
        // sequence.
        ConversionResult r = ConvertUTF8ToUTF16WithFlags(src, bytes.data() + bytes.size(), dst, out16.data() + out16.size(), false);
        return {r == kConversionOK, Widen(out16.data(), size_t(dst - out16.data())), r};
    }
    case kUTF16ToUTF8Strict:
    case kUTF16ToUTF8Lenient:
    {
        const uint16_t* src = units16.data();
        uint8_t* dst = reinterpret_cast<uint8_t*>(out8.data());
        // The end pointer is worked out from dst before the call begins to move it.
        ConversionResult r = ConvertUTF16ToUTF8WithFlags(src, units16.data() + units16.size(), dst, dst + out8.size(), conversion == kUTF16ToUTF8Lenient);
        const uint8_t* begin = reinterpret_cast<const uint8_t*>(out8.data());
        return {r == kConversionOK, Widen(begin, size_t(dst - begin)), r};
    }
    }
    // Read as uint8_t, because a signed char would widen 0xC3 to 0xFFFFFFC3 and match no row.
    return {ok, Widen(reinterpret_cast<const uint8_t*>(out8.data()), count)};
}

struct Case
{
    const char* what;
    Conversion conversion;
    Units input;
    bool ok;
    Units output;
    int32_t result = kConversionOK;
};
} // namespace

TEST(UnicodeConversion, TableOfConversions)
{
    // The forms differ in what a failure leaves behind. A plain wrapper drops everything, so 'a',
    // 0x80 gives no output, while a flagged form keeps the units before the fault, so 'a' survives
    // in front of an encoded surrogate. A sequence cut by the end of the text is a success for the
    // plain decoders, which return what came before it, but IsValidUTF8 refuses it.
    const Case cases[] = {
        {"2-byte form to UTF-16", kUTF8ToUTF16, {0xC3, 0xA9}, true, {0x00E9}},
        {"and back", kUTF16ToUTF8, {0x00E9}, true, {0xC3, 0xA9}},
        {"4-byte form has no UTF-16 unit", kUTF8ToUTF16, {0xF0, 0x9F, 0x98, 0x80}, true, {0xFFFD}},
        {"4-byte form to UTF-32", kUTF8ToUTF32, {0xF0, 0x9F, 0x98, 0x80}, true, {0x1F600}},
        {"ASCII runs around a 3-byte form", kUTF8ToUTF16, {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 0xE2, 0x82, 0xAC, 'j'}, true,
         {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 0x20AC, 'j'}},
        {"overlong NUL", kUTF8ToUTF16, {0xC0, 0x80}, false, {}},
        {"encoded surrogate", kUTF8ToUTF16, {0xED, 0xA0, 0x80}, false, {}},
        {"lead byte beyond U+10FFFF", kUTF8ToUTF16, {0xF5, 0x80, 0x80, 0x80}, false, {}},
        {"stray continuation byte after good text", kUTF8ToUTF32, {'a', 0x80}, false, {}},
        {"cut last sequence keeps what came before", kUTF8ToUTF16, {'a', 'b', 0xE2, 0x82}, true, {'a', 'b'}},
        {"cut 5-byte lead counts as cut", kUTF8ToUTF32, {'a', 0xF8, 0x80}, true, {'a'}},
        {"surrogate pair", kUTF16ToUTF8, {0xD83D, 0xDE00}, true, {0xF0, 0x9F, 0x98, 0x80}},
        {"lone high surrogate", kUTF16ToUTF8, {0xD83D}, true, {0xED, 0xA0, 0xBD}},
        {"lone low surrogate", kUTF16ToUTF8, {0xDE00}, true, {0xED, 0xB8, 0x80}},
        {"empty UTF-8", kUTF8ToUTF16, {}, true, {}},
        {"empty UTF-16", kUTF16ToUTF8, {}, true, {}},
        {"strict: high surrogate before a letter", kUTF16ToUTF8Strict, {0xD83D, 0x0041}, false, {}, kConversionSourceIllegal},
        {"strict: lone low surrogate", kUTF16ToUTF8Strict, {0xDE00}, false, {}, kConversionSourceIllegal},
        {"strict: high surrogate at the end", kUTF16ToUTF8Strict, {'x', 0xD83D}, false, {'x'}, kConversionSourceIllegal},
        {"strict: pair is fine", kUTF16ToUTF8Strict, {0xD83D, 0xDE00}, true, {0xF0, 0x9F, 0x98, 0x80}},
        {"lenient flag: high surrogate before a letter", kUTF16ToUTF8Lenient, {0xD83D, 0x0041}, true, {0xED, 0xA0, 0xBD, 0x41}},
        {"lenient flag: lone low surrogate", kUTF16ToUTF8Lenient, {0xDE00}, true, {0xED, 0xB8, 0x80}},
        {"strict UTF-8 decoding refuses an encoded surrogate", kUTF8ToUTF16Strict, {'a', 0xED, 0xA0, 0x80}, false, {'a'}, kConversionSourceIllegal},
        {"UTF-32 beyond 4 bytes becomes U+FFFD", kUTF32ToUTF8, {0x200000}, true, {0xEF, 0xBF, 0xBD}},
        {"largest 4-byte UTF-32 value", kUTF32ToUTF8, {0x1FFFFF}, true, {0xF7, 0xBF, 0xBF, 0xBF}},
        {"valid: overlong 3-byte form refused", kValidUTF8, {0xE0, 0x80, 0x80}, false, {}},
        {"valid: U+10FFFF accepted", kValidUTF8, {0xF4, 0x8F, 0xBF, 0xBF}, true, {}},
        {"valid: cut sequence refused", kValidUTF8, {'a', 0xE2, 0x82}, false, {}},
        {"valid: 5-byte lead refused", kValidUTF8, {0xF8, 0x88, 0x80, 0x80, 0x80}, false, {}},
        {"valid: overlong 2-byte form refused", kValidUTF8, {0xC1, 0xBF}, false, {}},
    };
    for (const Case& c : cases)
    {
        // Names the row in each failure message, since the checks below are shared by the whole
        // table.
        SCOPED_TRACE(c.what);
        Outcome outcome = Convert(c.conversion, c.input);
        EXPECT_EQ(outcome.ok, c.ok);
        EXPECT_EQ(outcome.output, c.output);
        EXPECT_EQ(outcome.result, c.result);
    }
}

// On a full target the step stops before the unit that does not fit and says so; nothing is
// written past the end.
TEST(UnicodeConversion, FullTargetStopsAtTheUnitThatDoesNotFit)
{
    const uint16_t source[] = {'a', 0x20AC};
    // The last byte is a guard: the converter is told that the target ends at target + 3, so 0xEE
    // must survive.
    uint8_t target[4] = {0, 0, 0, 0xEE};
    const uint16_t* src = source;
    uint8_t* dst = target;
    // 'a' takes one byte and 0x20AC needs three, but only two are left. The source pointer stays
    // on 0x20AC and no part of its sequence counts as written, so a caller could go on from there
    // with a new target.
    EXPECT_EQ(ConvertUTF16ToUTF8(src, source + 2, dst, target + 3), kConversionTargetFull);
    EXPECT_EQ(src, source + 1);
    EXPECT_EQ(dst, target + 1);
    EXPECT_EQ(target[3], 0xEE);

    const uint8_t bytes[] = {'a', 'b', 'c'};
    uint32_t units[2];
    const uint8_t* in = bytes;
    uint32_t* out = units;
    // Two slots take 'a' and 'b', which leaves the source pointer on 'c'.
    EXPECT_EQ(ConvertUTF8ToUTF32(in, bytes + 3, out, units + 2), kConversionTargetFull);
    EXPECT_EQ(in, bytes + 2);
}

TEST(UnicodeConversion, ContainersEndAsLongAsTheTextAndKeepTheirLabels)
{
    // Seven bytes holding three code points, so a container left at the byte length would fail the
    // comparisons below.
    const core::string text("x\xC3\xA9\xF0\x9F\x98\x80");
    dynamic_array<uint16_t> units16(kMemUTF16String);
    ASSERT_TRUE(UTF8ToUTF16Array(text, units16));
    EXPECT_EQ(Widen(units16.data(), units16.size()), (Units{'x', 0xE9, 0xFFFD}));
    EXPECT_EQ(units16.get_memory_label(), kMemUTF16String);

    core::string back(kMemString);
    ASSERT_TRUE(UTF16ToUTF8String(units16.data(), units16.size(), back));
    // U+1F600 was already replaced in the UTF-16 array, so U+FFFD comes back as EF BF BD. The
    // UTF-32 trip below keeps the code point and restores the text exactly.
    EXPECT_EQ(std::string(back.data(), back.size()), "x\xC3\xA9\xEF\xBF\xBD");

    dynamic_array<uint32_t> units32;
    ASSERT_TRUE(UTF8ToUTF32Array(text, units32));
    EXPECT_EQ(Widen(units32.data(), units32.size()), (Units{'x', 0xE9, 0x1F600}));
    core::string again;
    ASSERT_TRUE(UTF32ArrayToUTF8String(units32, again));
    EXPECT_EQ(again, text);

    // A failure leaves every container empty rather than holding a partial conversion.
    const core::string bad("ok\xC0\x80");
    // Both arrays still hold the units of the good text, so being empty afterwards shows that the
    // old content goes as well as the two good letters of the bad text.
    EXPECT_FALSE(UTF8ToUTF16Array(bad, units16));
    EXPECT_TRUE(units16.empty());
    EXPECT_FALSE(UTF8ToUTF32Array(bad, units32));
    EXPECT_TRUE(units32.empty());
}

/*
 * Converts through three loops: DecodeUTF8 serves the UTF-16 and UTF-32 decoders, which differ in
 * how a code point maps to a unit, while EncodeUTF16 and the UTF-32 encoder both write through
 * EncodeUTF8. Each loop works on local copies of the caller's pointers and stores them back at its
 * single exit, so an early stop still reports how far it got. The source moves past a sequence
 * only once its output is written, which lets a caller continue from the returned positions.
 * IsValidUTF8 is a separate check with looser rules and converts nothing.
 */
#include "Runtime/Core/Encoding/UnicodeConversion.h"
#include <cstring>

namespace
{
const uint32_t kReplacementCharacter = 0xFFFD;
const uint32_t kMaxBMP = 0xFFFF;
const uint32_t kMaxLegalCodePoint = 0x10FFFF;
const uint32_t kHighSurrogateStart = 0xD800;
const uint32_t kHighSurrogateEnd = 0xDBFF;
const uint32_t kLowSurrogateStart = 0xDC00;
const uint32_t kLowSurrogateEnd = 0xDFFF;
// Four-byte sequences reach this far; UTF-32 values from here up have no sequence of 4 bytes.
const uint32_t kFirstFiveByteValue = 0x200000;
// ASCII bytes have their top bit clear, so a zero AND with this mask proves eight bytes to be
// ASCII in one test, whatever the byte order.
const uint64_t kHighBitOfEachByte = 0x8080808080808080ull;

struct TrailingByteTable
{
    uint8_t count[256];
};

// Lead bytes 0xF8-0xFF announce the old 5- and 6-byte forms; the legality test refuses them, but
// their length still decides whether the source is cut first.
constexpr TrailingByteTable MakeTrailingByteTable()
{
    TrailingByteTable table{};
    for (int lead = 0; lead < 256; ++lead)
        table.count[lead] = lead < 0xC0 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : lead < 0xF8 ? 3 : lead < 0xFC ? 4 : 5;
    return table;
}
constexpr TrailingByteTable s_TrailingBytes = MakeTrailingByteTable();

// What accumulating six bits per byte leaves of the lead and continuation markers, by trailing count.
const uint32_t kSequenceOffsets[6] = {0x00000000u, 0x00003080u, 0x000E2080u, 0x03C82080u, 0xFA082080u, 0x82082080u};
// Lead-byte markers by sequence length 1 to 4.
const uint8_t kFirstBytePrefix[5] = {0x00, 0x00, 0xC0, 0xE0, 0xF0};

inline bool IsHighSurrogate(uint32_t value) { return value >= kHighSurrogateStart && value <= kHighSurrogateEnd; }
inline bool IsLowSurrogate(uint32_t value) { return value >= kLowSurrogateStart && value <= kLowSurrogateEnd; }
inline bool IsContinuationByte(uint8_t byte) { return (byte & 0xC0) == 0x80; }

// The value of a legal sequence of trailing + 1 bytes.
inline uint32_t AccumulateSequence(const uint8_t* bytes, int trailing)
{
    // The marker bits are added in along with the payload and removed by one subtraction at the
    // end. For E2 82 AC the sum is 0xE2000 + 0x2080 + 0xAC = 0xE412C, and taking off 0xE2080
    // leaves 0x20AC. Only trailing counts 0 to 3 work here; both callers refuse longer forms
    // beforehand.
    uint32_t value = 0;
    switch (trailing)
    {
    case 3: value += *bytes++; value <<= 6; [[fallthrough]];
    case 2: value += *bytes++; value <<= 6; [[fallthrough]];
    case 1: value += *bytes++; value <<= 6; [[fallthrough]];
    default: value += *bytes;
    }
    return value - kSequenceOffsets[trailing];
}

// Copies whole runs of eight ASCII bytes while both sides have room; text is mostly ASCII.
template<class Unit>
inline void WidenASCIIRuns(const uint8_t*& source, const uint8_t* sourceEnd, Unit*& target, const Unit* targetEnd)
{
    while (sourceEnd - source >= 8 && targetEnd - target >= 8)
    {
        // The source may start at any address, so the word is read with memcpy instead of through
        // a cast pointer.
        uint64_t word;
        std::memcpy(&word, source, 8);
        // A run with even one non-ASCII byte is left whole to the caller's loop, which takes its
        // leading ASCII bytes one at a time.
        if ((word & kHighBitOfEachByte) != 0)
            return;
        for (int i = 0; i < 8; ++i)
            target[i] = Unit(source[i]);
        source += 8;
        target += 8;
    }
}

// The shared UTF-8 decoding loop. `map` turns a decoded code point into the target unit, or
// answers false when the value must be refused.
template<class Unit, class MapCodePoint>
ConversionResult DecodeUTF8(const uint8_t*& source, const uint8_t* sourceEnd, Unit*& target, Unit* targetEnd, MapCodePoint map)
{
    const uint8_t* src = source;
    Unit* dst = target;
    ConversionResult result = kConversionOK;
    while (src < sourceEnd)
    {
        const uint8_t lead = *src;
        if (lead < 0x80)
        {
            if (dst == targetEnd)
            {
                result = kConversionTargetFull;
                break;
            }
            *dst++ = Unit(lead);
            ++src;
            // Trying for runs only after an ASCII byte spares text made of longer sequences a test
            // that would mostly fail.
            WidenASCIIRuns(src, sourceEnd, dst, targetEnd);
            continue;
        }
        const int trailing = s_TrailingBytes.count[lead];
        // This has to come before the legality test, which reads all trailing + 1 bytes and would
        // run past the end. It also decides the result for a bad lead near the end: a final lone
        // 0xFF announces 5 more bytes and so counts as cut, not illegal.
        if (sourceEnd - src <= trailing)
        {
            result = kConversionSourceCut;
            break;
        }
        if (!IsLegalUTF8Sequence(src, trailing + 1))
        {
            result = kConversionSourceIllegal;
            break;
        }
        Unit unit;
        if (!map(AccumulateSequence(src, trailing), unit))
        {
            result = kConversionSourceIllegal;
            break;
        }
        // Room is tested after decoding, so an ill-formed sequence is reported as illegal even
        // when the target is already full.
        if (dst == targetEnd)
        {
            result = kConversionTargetFull;
            break;
        }
        *dst++ = unit;
        src += trailing + 1;
    }
    source = src;
    target = dst;
    return result;
}

inline int EncodedLength(uint32_t value)
{
    return value < 0x80 ? 1 : value < 0x800 ? 2 : value < 0x10000 ? 3 : 4;
}

// Writes value (below U+200000) as UTF-8; false, writing nothing, when the target has no room.
inline bool EncodeUTF8(uint32_t value, uint8_t*& target, const uint8_t* targetEnd)
{
    const int length = EncodedLength(value);
    if (targetEnd - target < length)
        return false;
    // The bytes are filled from the last to the first, six bits at a time, and what remains goes
    // into the lead byte. For 0x20AC that gives 0xAC, then 0x82, then 0x2 | 0xE0 = 0xE2.
    uint8_t* last = target + length - 1;
    for (uint8_t* p = last; p > target; --p)
    {
        *p = uint8_t(0x80 | (value & 0x3F));
        value >>= 6;
    }
    *target = uint8_t(value | kFirstBytePrefix[length]);
    target += length;
    return true;
}

// The shared UTF-16 encoding loop; `strict` refuses unpaired surrogates instead of writing them.
ConversionResult EncodeUTF16(const uint16_t*& source, const uint16_t* sourceEnd, uint8_t*& target, uint8_t* targetEnd, bool strict)
{
    const uint16_t* src = source;
    uint8_t* dst = target;
    ConversionResult result = kConversionOK;
    while (src < sourceEnd)
    {
        uint32_t value = *src;
        // With a full target an ASCII unit falls through to EncodeUTF8, which finds no room and
        // yields kConversionTargetFull.
        if (value < 0x80 && dst < targetEnd)
        {
            *dst++ = uint8_t(value);
            ++src;
            continue;
        }
        int consumed = 1;
        // The length test keeps src[1] inside the source; a high surrogate in the last position is
        // treated as unpaired.
        if (IsHighSurrogate(value) && sourceEnd - src > 1 && IsLowSurrogate(src[1]))
        {
            // Each half carries ten bits above an offset of 0x10000: D83D DE00 gives 0xF400 +
            // 0x200 + 0x10000 = 0x1F600.
            value = ((value - kHighSurrogateStart) << 10) + (src[1] - kLowSurrogateStart) + 0x10000;
            consumed = 2;
        }
        else if (strict && (IsHighSurrogate(value) || IsLowSurrogate(value)))
        {
            result = kConversionSourceIllegal;
            break;
        }
        // On failure src still points at the first unit of a pair, so a later call sees both
        // halves again.
        if (!EncodeUTF8(value, dst, targetEnd))
        {
            result = kConversionTargetFull;
            break;
        }
        src += consumed;
    }
    source = src;
    target = dst;
    return result;
}
} // namespace

// The length must be the one the lead byte announces, as DecodeUTF8 computes it; the two are not
// compared here.
bool IsLegalUTF8Sequence(const uint8_t* bytes, int32_t length)
{
    if (length < 1 || length > 4)
        return false;
    // The last bytes of 3- and 4-byte forms are plain continuation bytes.
    for (int32_t i = 2; i < length; ++i)
        if (bytes[i] < 0x80 || bytes[i] > 0xBF)
            return false;
    const uint8_t lead = bytes[0];
    if (length >= 2)
    {
        const uint8_t second = bytes[1];
        if (second > 0xBF)
            return false;
        // The second byte alone settles overlong forms, surrogates and the upper limit. ED A0 80
        // would decode to 0xD800, so after ED the second byte may go no higher than 0x9F.
        switch (lead)
        {
        case 0xE0: if (second < 0xA0) return false; break;  // overlong 3-byte form
        case 0xED: if (second > 0x9F) return false; break;  // encoded surrogate
        case 0xF0: if (second < 0x90) return false; break;  // overlong 4-byte form
        case 0xF4: if (second > 0x8F) return false; break;  // above U+10FFFF
        default: if (second < 0x80) return false; break;
        }
    }
    // This refuses continuation bytes used as a lead, C0 and C1, which could only start overlong
    // 2-byte forms, and F5 and above, which lie beyond U+10FFFF.
    return !(lead >= 0x80 && lead < 0xC2) && lead <= 0xF4;
}

bool IsValidUTF8(const uint8_t* bytes, size_t length)
{
    // Indexed by trailing count: a smaller value would have fitted a shorter sequence. C0 80
    // decodes to 0, below 0x80, and is refused.
    static const uint32_t kSmallestValue[4] = {0, 0x80, 0x800, 0x10000};
    size_t i = 0;
    while (i < length)
    {
        const uint8_t lead = bytes[i];
        if (lead < 0x80)
        {
            ++i;
            continue;
        }
        if (lead < 0xC0 || lead >= 0xF8)
            return false;
        const int trailing = s_TrailingBytes.count[lead];
        // A cut last sequence makes the whole buffer invalid, unlike in the decoders, which report
        // it separately. The test also keeps the reads below in bounds.
        if (length - i <= size_t(trailing))
            return false;
        for (int k = 1; k <= trailing; ++k)
            if (!IsContinuationByte(bytes[i + k]))
                return false;
        if (AccumulateSequence(bytes + i, trailing) < kSmallestValue[trailing])
            return false;
        i += size_t(trailing) + 1;
    }
    return true;
}

ConversionResult ConvertUTF8ToUTF16(const uint8_t*& source, const uint8_t* sourceEnd, uint16_t*& target, uint16_t* targetEnd)
{
    // Nothing needs refusing here, since the legality test has already dropped surrogates and
    // values above U+10FFFF.
    return DecodeUTF8(source, sourceEnd, target, targetEnd, [](uint32_t value, uint16_t& unit) {
        unit = uint16_t(value > kMaxBMP ? kReplacementCharacter : value);
        return true;
    });
}

ConversionResult ConvertUTF8ToUTF16WithFlags(const uint8_t*& source, const uint8_t* sourceEnd, uint16_t*& target, uint16_t* targetEnd, bool lenient)
{
    return DecodeUTF8(source, sourceEnd, target, targetEnd, [lenient](uint32_t value, uint16_t& unit) {
        const bool unrepresentable = value > kMaxLegalCodePoint || IsHighSurrogate(value) || IsLowSurrogate(value);
        if (unrepresentable && !lenient)
            return false;
        unit = uint16_t(unrepresentable || value > kMaxBMP ? kReplacementCharacter : value);
        return true;
    });
}

ConversionResult ConvertUTF8ToUTF32(const uint8_t*& source, const uint8_t* sourceEnd, uint32_t*& target, uint32_t* targetEnd)
{
    return DecodeUTF8(source, sourceEnd, target, targetEnd, [](uint32_t value, uint32_t& unit) {
        unit = value;
        return true;
    });
}

ConversionResult ConvertUTF16ToUTF8(const uint16_t*& source, const uint16_t* sourceEnd, uint8_t*& target, uint8_t* targetEnd)
{
    return EncodeUTF16(source, sourceEnd, target, targetEnd, false);
}

ConversionResult ConvertUTF16ToUTF8WithFlags(const uint16_t*& source, const uint16_t* sourceEnd, uint8_t*& target, uint8_t* targetEnd, bool lenient)
{
    return EncodeUTF16(source, sourceEnd, target, targetEnd, !lenient);
}

ConversionResult ConvertUTF32ToUTF8(const uint32_t*& source, const uint32_t* sourceEnd, uint8_t*& target, uint8_t* targetEnd)
{
    const uint32_t* src = source;
    uint8_t* dst = target;
    ConversionResult result = kConversionOK;
    for (; src < sourceEnd; ++src)
    {
        // EncodeUTF8 has no form longer than four bytes, so larger values must be replaced before
        // the call. The replacement takes three bytes.
        const uint32_t value = *src >= kFirstFiveByteValue ? kReplacementCharacter : *src;
        if (!EncodeUTF8(value, dst, targetEnd))
        {
            // Leaving by break skips the increment, so the source stays on the value that was not
            // written.
            result = kConversionTargetFull;
            break;
        }
    }
    source = src;
    target = dst;
    return result;
}

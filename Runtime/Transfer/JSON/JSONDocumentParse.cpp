#include "Runtime/Transfer/JSON/JSONDocumentParse.h"
#include <charconv>
#include <cstdint>

namespace
{
// Numbers convert at full precision: the printer writes each double in its shortest exact form,
// and the faster conversion reads about one such text in seven back one unit in the last place
// off, so a stored value would not survive its own write and read.
const unsigned kNumberFlags = rapidjson::kParseNanAndInfFlag | rapidjson::kParseFullPrecisionFlag;

// The document reader hands every number over as its text (see NumberReader), so that a zero
// never reaches the library's full-precision conversion.
const unsigned kParseFlags =
    rapidjson::kParseIterativeFlag | rapidjson::kParseNanAndInfFlag | rapidjson::kParseNumbersAsStringsFlag;

// The reader's own stack holds copied strings and the iterative reader's open levels.
const size_t kReaderStackCapacity = 1024;
// A number's text is all the number reader's stack ever holds.
const size_t kNumberStackCapacity = 64;

using Reader = rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>, JSONAllocator>;

// What one pass over a number's text (already a valid JSON number) shows of it.
struct NumberShape
{
    bool negative = false;
    bool floating = false;         // a fraction or an exponent
    bool word = false;             // NaN or an infinity
    int significantDigits = 0;     // digits before any exponent, leading zeros not counted
    uint64_t significand = 0;      // those digits as an integer, while there are at most 19
    int fractionDigits = 0;        // digits after the decimal point
    int exponent = 0;              // the written exponent, saturated far outside the double range
};

// Adds the digits from `at` on to the significand (leading zeros not counted); answers where
// they end. Locals, so that the loop keeps them in registers.
inline const char* TakeDigits(const char* at, const char* end, uint64_t& significand, int& significantDigits)
{
    uint64_t value = significand;
    int digits = significantDigits;
    for (; at < end; ++at)
    {
        const unsigned digit = unsigned(uint8_t(*at)) - unsigned('0');
        if (digit > 9)
            break;
        if (digits == 0 && digit == 0)
            continue;
        if (++digits <= 19)
            value = value * 10 + digit;
    }
    significand = value;
    significantDigits = digits;
    return at;
}

NumberShape ShapeOf(const char* text, size_t length)
{
    NumberShape shape;
    const char* at = text;
    const char* const end = text + length;
    shape.negative = at < end && *at == '-';
    if (shape.negative)
        ++at;
    at = TakeDigits(at, end, shape.significand, shape.significantDigits);
    if (at < end && *at == '.')
    {
        shape.floating = true;
        const char* fraction = at + 1;
        at = TakeDigits(fraction, end, shape.significand, shape.significantDigits);
        shape.fractionDigits = int(at - fraction);
    }
    if (at < end && (*at == 'e' || *at == 'E'))
    {
        shape.floating = true;
        ++at;
        const bool negativeExponent = at < end && *at == '-';
        if (at < end && (*at == '-' || *at == '+'))
            ++at;
        int exponent = 0;
        for (; at < end; ++at)
            exponent = exponent < 100000 ? exponent * 10 + (*at - '0') : exponent;
        shape.exponent = negativeExponent ? -exponent : exponent;
    }
    // Anything left is a word: NaN or an infinity.
    shape.word = at < end;
    return shape;
}

// The powers of ten a double holds exactly.
const double kExactPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11,
                                    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Turns each number's text into the event a whole-document parse at full precision gives. The
// library's full-precision conversion normalises a zero significand by counting its leading zero
// bits, undefined for zero, and an optimised build then read "0e58" as 8.1e31 and "0.0e300" as a
// negative number: such a zero is the double zero of its sign here. Integers of up to 19 digits
// take the kind the library gives them (unsigned, signed, 64-bit); other numbers are converted
// exactly (correctly rounded, as the library's full precision is), and what that cannot take
// (NaN, the infinities, integers too long, values out of the double range) is read by a second
// reader over the number's text alone, so its kind and value are the library's own.
class NumberReader
{
public:
    explicit NumberReader(JSONAllocator& allocator) : m_Reader(&allocator, kNumberStackCapacity) {}

    template<class Handler>
    bool Read(const char* text, rapidjson::SizeType length, Handler& handler)
    {
        const NumberShape shape = ShapeOf(text, length);
        if (shape.word)
            return ReadAlone(text, length, handler);
        if (shape.floating && shape.significantDigits == 0)
            return handler.Double(shape.negative ? -0.0 : 0.0);
        if (!shape.floating && shape.significantDigits <= 19)
        {
            const uint64_t magnitude = shape.significand;
            if (!shape.negative)
                return magnitude <= 0xFFFFFFFFull ? handler.Uint(unsigned(magnitude)) : handler.Uint64(magnitude);
            if (magnitude <= 0x80000000ull)
                return handler.Int(int(-int64_t(magnitude)));
            if (magnitude <= 0x8000000000000000ull)
                return handler.Int64(int64_t(0 - magnitude));
            return ReadAlone(text, length, handler);
        }
        if (shape.floating)
        {
            // A significand below 2^53 times or over an exactly held power of ten: one rounding,
            // so the result is the correctly rounded value.
            const int power = shape.exponent - shape.fractionDigits;
            if (shape.significantDigits <= 15 && power >= -22 && power <= 22)
            {
                const double significand = double(shape.significand);
                const double value = power >= 0 ? significand * kExactPowersOfTen[power] : significand / kExactPowersOfTen[-power];
                return handler.Double(shape.negative ? -value : value);
            }
            double value = 0.0;
            const std::from_chars_result converted = std::from_chars(text, text + length, value);
            if (converted.ec == std::errc() && converted.ptr == text + length)
                return handler.Double(value);
        }
        return ReadAlone(text, length, handler);
    }

private:
    template<class Handler>
    bool ReadAlone(const char* text, rapidjson::SizeType length, Handler& handler)
    {
        // The text is not NUL-terminated when parsed in place; the memory stream ends at its length.
        rapidjson::MemoryStream stream(text, length);
        return !m_Reader.Parse<kNumberFlags | rapidjson::kParseStopWhenDoneFlag>(stream, handler).IsError();
    }

    Reader m_Reader;
};

// Passes the reader's events on to the document and stops the parse, with the handler error,
// once objects and arrays nest deeper than the limit. The reader itself is the iterative one, so
// the text's nesting never becomes call depth while parsing.
class DepthLimitedHandler
{
public:
    DepthLimitedHandler(JSONDocument& document, NumberReader& numbers) : m_Document(document), m_Numbers(numbers) {}

    bool Null() { return m_Document.Null(); }
    bool Bool(bool b) { return m_Document.Bool(b); }
    bool Int(int i) { return m_Document.Int(i); }
    bool Uint(unsigned i) { return m_Document.Uint(i); }
    bool Int64(int64_t i) { return m_Document.Int64(i); }
    bool Uint64(uint64_t i) { return m_Document.Uint64(i); }
    bool Double(double d) { return m_Document.Double(d); }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool) { return m_Numbers.Read(text, length, m_Document); }
    bool String(const char* text, rapidjson::SizeType length, bool copy) { return m_Document.String(text, length, copy); }
    bool Key(const char* text, rapidjson::SizeType length, bool copy) { return m_Document.Key(text, length, copy); }
    bool StartObject() { return Enter() && m_Document.StartObject(); }
    bool EndObject(rapidjson::SizeType memberCount) { --m_Depth; return m_Document.EndObject(memberCount); }
    bool StartArray() { return Enter() && m_Document.StartArray(); }
    bool EndArray(rapidjson::SizeType elementCount) { --m_Depth; return m_Document.EndArray(elementCount); }

private:
    bool Enter() { return ++m_Depth <= kMaxJSONNestingDepth; }

    JSONDocument& m_Document;
    NumberReader& m_Numbers;
    int m_Depth = 0;
};

template<unsigned kFlags, class Stream>
struct ParseGenerator
{
    Stream& stream;
    JSONParseResult result;

    bool operator()(JSONDocument& document)
    {
        JSONAllocator allocator;
        Reader reader(&allocator, kReaderStackCapacity);
        NumberReader numbers(allocator);
        DepthLimitedHandler handler(document, numbers);
        rapidjson::ParseResult parsed = reader.Parse<kFlags>(stream, handler);
        result.code = int32_t(parsed.Code());
        result.offset = parsed.Offset();
        return !parsed.IsError();
    }
};

template<unsigned kFlags, class Stream>
JSONParseResult Parse(JSONDocument& document, Stream& stream)
{
    ParseGenerator<kFlags, Stream> generator{stream, {}};
    // Populate moves the root into the document only on success and frees the partial values and
    // the parse stack either way.
    document.Populate(generator);
    if (generator.result.IsError())
        document.SetNull();
    return generator.result;
}
}

JSONParseResult ParseJSONDocument(JSONDocument& document, char* text, bool inPlace)
{
    document.SetNull();
    if (inPlace)
    {
        rapidjson::GenericInsituStringStream<rapidjson::UTF8<>> stream(text);
        return Parse<kParseFlags | rapidjson::kParseInsituFlag>(document, stream);
    }
    rapidjson::GenericStringStream<rapidjson::UTF8<>> stream(text);
    return Parse<kParseFlags>(document, stream);
}

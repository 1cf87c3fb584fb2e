#include "Runtime/Transfer/JSON/JSONDocumentParse.h"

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

// Whether a number's text is a zero that takes the floating-point road (it has a fraction or an
// exponent), and its sign. The library's full-precision conversion normalises such a significand
// by counting its leading zero bits, undefined for zero, and an optimised build then reads "0e58"
// as 8.1e31 and "0.0e300" as a negative number. The text is already a valid JSON number.
bool IsFloatingZero(const char* text, size_t length, bool& negative)
{
    size_t at = 0;
    negative = length > 0 && text[0] == '-';
    if (negative)
        ++at;
    bool floating = false;
    for (; at < length; ++at)
    {
        const char c = text[at];
        if (c == 'e' || c == 'E')
            return true;
        if (c == '.')
            floating = true;
        else if (c != '0')
            return false;
    }
    return floating;
}

// Turns each number's text into the event a whole-document parse at full precision gives: a zero
// with a fraction or an exponent is the double zero of its sign; every other number is read by a
// second reader over its text alone, so its kind (unsigned, signed, 64-bit, double) and its
// value are the library's own.
class NumberReader
{
public:
    explicit NumberReader(JSONAllocator& allocator) : m_Reader(&allocator, kNumberStackCapacity) {}

    template<class Handler>
    bool Read(const char* text, rapidjson::SizeType length, Handler& handler)
    {
        bool negative = false;
        if (IsFloatingZero(text, length, negative))
            return handler.Double(negative ? -0.0 : 0.0);
        // The text is not NUL-terminated when parsed in place; the memory stream ends at its length.
        rapidjson::MemoryStream stream(text, length);
        return !m_Reader.Parse<kNumberFlags | rapidjson::kParseStopWhenDoneFlag>(stream, handler).IsError();
    }

private:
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

#include "Runtime/Transfer/JSON/JSONDocumentParse.h"

namespace
{
// Passes the reader's events on to the document and stops the parse, with the handler error,
// once objects and arrays nest deeper than the limit. The reader itself is the iterative one, so
// the text's nesting never becomes call depth while parsing.
class DepthLimitedHandler
{
public:
    explicit DepthLimitedHandler(JSONDocument& document) : m_Document(document) {}

    bool Null() { return m_Document.Null(); }
    bool Bool(bool b) { return m_Document.Bool(b); }
    bool Int(int i) { return m_Document.Int(i); }
    bool Uint(unsigned i) { return m_Document.Uint(i); }
    bool Int64(int64_t i) { return m_Document.Int64(i); }
    bool Uint64(uint64_t i) { return m_Document.Uint64(i); }
    bool Double(double d) { return m_Document.Double(d); }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool copy) { return m_Document.RawNumber(text, length, copy); }
    bool String(const char* text, rapidjson::SizeType length, bool copy) { return m_Document.String(text, length, copy); }
    bool Key(const char* text, rapidjson::SizeType length, bool copy) { return m_Document.Key(text, length, copy); }
    bool StartObject() { return Enter() && m_Document.StartObject(); }
    bool EndObject(rapidjson::SizeType memberCount) { --m_Depth; return m_Document.EndObject(memberCount); }
    bool StartArray() { return Enter() && m_Document.StartArray(); }
    bool EndArray(rapidjson::SizeType elementCount) { --m_Depth; return m_Document.EndArray(elementCount); }

private:
    bool Enter() { return ++m_Depth <= kMaxJSONNestingDepth; }

    JSONDocument& m_Document;
    int m_Depth = 0;
};

// Numbers convert at full precision: the printer writes each double in its shortest exact form,
// and the faster conversion reads about one such text in seven back one unit in the last place
// off, so a stored value would not survive its own write and read.
const unsigned kParseFlags =
    rapidjson::kParseIterativeFlag | rapidjson::kParseNanAndInfFlag | rapidjson::kParseFullPrecisionFlag;

// The reader's own stack holds copied strings and the iterative reader's open levels.
const size_t kReaderStackCapacity = 1024;

template<unsigned kFlags, class Stream>
struct ParseGenerator
{
    Stream& stream;
    JSONParseResult result;

    bool operator()(JSONDocument& document)
    {
        JSONAllocator allocator;
        rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>, JSONAllocator> reader(&allocator, kReaderStackCapacity);
        DepthLimitedHandler handler(document);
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

#include "Runtime/Transfer/JSON/JSONPrint.h"

namespace
{
// The bytes of the text being printed, in one temporary block that doubles when full.
class JSONOutputBuffer
{
public:
    typedef char Ch;

    JSONOutputBuffer() = default;
    JSONOutputBuffer(const JSONOutputBuffer&) = delete;
    JSONOutputBuffer& operator=(const JSONOutputBuffer&) = delete;
    ~JSONOutputBuffer() { TOVAN_FREE(kMemTempAlloc, m_Data); }

    void Put(char c)
    {
        if (__builtin_expect(m_Size == m_Capacity, 0))
            Grow(1);
        m_Data[m_Size++] = c;
    }
    void Reserve(size_t count)
    {
        if (m_Capacity - m_Size < count)
            Grow(count);
    }
    void PutUnchecked(char c) { m_Data[m_Size++] = c; }
    void Flush() {}

    const char* Data() const { return m_Data; }
    size_t Size() const { return m_Size; }

private:
    void Grow(size_t needed)
    {
        size_t capacity = m_Capacity != 0 ? m_Capacity * 2 : 256;
        while (capacity - m_Size < needed)
            capacity *= 2;
        m_Data = static_cast<char*>(TOVAN_REALLOC(kMemTempAlloc, m_Data, capacity));
        m_Capacity = capacity;
    }

    char* m_Data = nullptr;
    size_t m_Size = 0;
    size_t m_Capacity = 0;
};

// Found by argument-dependent lookup from the writers: they reserve room once per value and then
// store without checking, as they do for RapidJSON's own string buffer.
inline void PutReserve(JSONOutputBuffer& buffer, size_t count) { buffer.Reserve(count); }
inline void PutUnsafe(JSONOutputBuffer& buffer, char c) { buffer.PutUnchecked(c); }

// Open levels the writers have room for before their stack grows.
const size_t kWriterLevelDepth = 32;

template<class Writer>
void Print(const JSONValue& value, JSONOutputBuffer& buffer)
{
    JSONAllocator allocator;
    Writer writer(buffer, &allocator, kWriterLevelDepth);
    value.Accept(writer);
}
}

void PrintJSONValue(const JSONValue& value, core::string& text, bool pretty)
{
    using namespace rapidjson;
    JSONOutputBuffer buffer;
    if (pretty)
        Print<PrettyWriter<JSONOutputBuffer, UTF8<>, UTF8<>, JSONAllocator>>(value, buffer);
    else
        Print<Writer<JSONOutputBuffer, UTF8<>, UTF8<>, JSONAllocator>>(value, buffer);
    text.assign(buffer.Data(), buffer.Size());
}

#include "Runtime/Transfer/JSON/JSONPrint.h"

namespace
{
// The bytes of the text being printed, in one temporary block that doubles when full. The write
// position is a pointer of its own: a byte stored through it cannot be taken for a change of the
// block's start, so the writers' per-byte loops keep both in registers.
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
        if (__builtin_expect(m_Cursor == m_End, 0))
            Grow(1);
        *m_Cursor++ = c;
    }
    void Reserve(size_t count)
    {
        if (size_t(m_End - m_Cursor) < count)
            Grow(count);
    }
    void PutUnchecked(char c) { *m_Cursor++ = c; }
    void Flush() {}

    const char* Data() const { return m_Data; }
    size_t Size() const { return size_t(m_Cursor - m_Data); }

private:
    void Grow(size_t needed)
    {
        const size_t size = Size();
        const size_t oldCapacity = size_t(m_End - m_Data);
        size_t capacity = oldCapacity != 0 ? oldCapacity * 2 : 256;
        while (capacity - size < needed)
            capacity *= 2;
        m_Data = static_cast<char*>(TOVAN_REALLOC(kMemTempAlloc, m_Data, capacity));
        m_Cursor = m_Data + size;
        m_End = m_Data + capacity;
    }

    char* m_Data = nullptr;
    char* m_Cursor = nullptr;
    char* m_End = nullptr;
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

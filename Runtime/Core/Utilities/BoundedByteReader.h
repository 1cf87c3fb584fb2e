#pragma once
// A read cursor over one block of bytes in memory (a serialized file's metadata, a stored type
// tree, a kit's stored document, a network packet, a shader module, a sound a codec pulls from).
// Every read is checked against the block's end; the first read that does not fit puts the
// cursor in its failed state, after which every read fails and yields zeros, so a parser can read
// a whole record and test once. Numbers are swapped when the block has the other byte order.
// Header-only, so that the kits in External may read through it without linking the core.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include "Runtime/Core/Utilities/ByteSwap.h"

template<bool kSwap>
class BoundedByteReader
{
public:
    BoundedByteReader(const uint8_t* begin, const uint8_t* end) : m_Begin(begin), m_Position(begin), m_End(end) {}

    template<class T>
    bool Read(T& value)
    {
        if (!Fits(sizeof(T)))
        {
            memset(&value, 0, sizeof(T));
            return false;
        }
        memcpy(&value, m_Position, sizeof(T));
        m_Position += sizeof(T);
        if constexpr (kSwap && sizeof(T) > 1)
            value = Swapped(value);
        return true;
    }

    // Bytes copied as they are, never swapped (tags, opaque words, payloads).
    bool ReadBytes(void* destination, uint64_t size)
    {
        if (!Fits(size))
        {
            if (size != 0)
                memset(destination, 0, size);
            return false;
        }
        if (size != 0)
            memcpy(destination, m_Position, size);
        m_Position += size;
        return true;
    }

    // A NUL-terminated text; the cursor moves past its NUL. Fails when no NUL lies before the end.
    bool ReadText(const char*& text, size_t& length)
    {
        text = "";
        length = 0;
        if (m_Failed || m_Position == m_End)
            return Fail();
        const void* nul = memchr(m_Position, 0, size_t(m_End - m_Position));
        if (nul == nullptr)
            return Fail();
        text = reinterpret_cast<const char*>(m_Position);
        length = size_t(static_cast<const uint8_t*>(nul) - m_Position);
        m_Position += length + 1;
        return true;
    }
    bool SkipText()
    {
        const char* text;
        size_t length;
        return ReadText(text, length);
    }

    // A count of items of at least minBytesEach bytes each that the rest of the block can hold:
    // a count read from outside bytes never sizes an allocation larger than the bytes behind it.
    template<class T>
    bool ReadCount(T& count, uint64_t minBytesEach)
    {
        if (!Read(count))
            return false;
        if (uint64_t(count) > (minBytesEach == 0 ? Left() : Left() / minBytesEach))
        {
            count = 0;
            return Fail();
        }
        return true;
    }

    bool Skip(uint64_t count)
    {
        if (!Fits(count))
            return false;
        m_Position += count;
        return true;
    }
    // Pads up to the next multiple of `alignment` counted from the start of the block.
    bool Align(uint64_t alignment)
    {
        uint64_t offset = uint64_t(m_Position - m_Begin);
        uint64_t padding = (alignment - offset % alignment) % alignment;
        return Skip(padding);
    }

    // Moves the cursor to an offset from the start of the block, for sources that are read out of
    // order. An offset past the end is refused and leaves the cursor where it was, not failed.
    bool Seek(uint64_t offset)
    {
        if (m_Failed || offset > Size())
            return false;
        m_Position = m_Begin + offset;
        return true;
    }

    uint64_t Offset() const { return uint64_t(m_Position - m_Begin); }
    uint64_t Size() const { return uint64_t(m_End - m_Begin); }
    uint64_t Left() const { return m_Failed ? 0 : uint64_t(m_End - m_Position); }
    bool Failed() const { return m_Failed; }
    bool AtEnd() const { return !m_Failed && m_Position == m_End; }
    const uint8_t* Position() const { return m_Position; }
    const uint8_t* End() const { return m_End; }
    // For readers that consume bytes themselves (stored type trees).
    void SetPosition(const uint8_t* position) { m_Position = position; }
    bool Fail()
    {
        m_Failed = true;
        return false;
    }

    template<class T>
    static T Swapped(T value) { return EndianSwapped(value); }

private:
    bool Fits(uint64_t count)
    {
        if (m_Failed || count > uint64_t(m_End - m_Position))
            return Fail();
        return true;
    }

    const uint8_t* m_Begin;
    const uint8_t* m_Position;
    const uint8_t* m_End;
    bool m_Failed = false;
};

#pragma once
// The cursor every binary write goes through: one block of the target locked, the fast path a
// comparison, a copy and an increment inlined at the call site. The writer checks nothing; a
// target reports its failures when writing completes.
#include <cstdint>
#include <cstring>
#include "Runtime/Transfer/CacheReaderBase.h"

class CachedWriter
{
public:
    void InitWrite(CacheWriterBase& target);
    // Unlocks the block and tells the target the total size; answers the target's result.
    [[nodiscard]] bool CompleteWriting();

    // n at most the cache size. A write that exactly fills the block moves to the next one.
    void Write(const void* source, uint64_t n)
    {
        if (__builtin_expect(m_Ptr + n < m_BlockEnd, 1))
        {
            memcpy(m_Ptr, source, n);
            m_Ptr += n;
        }
        else
            WriteSlow(source, n);
    }
    template<class T>
    void Write(const T& value) { Write(&value, sizeof(T)); }
    void WriteLarge(const void* source, uint64_t n);
    void Align();

    void SetPosition(uint64_t position);
    uint64_t GetPosition() const { return uint64_t(m_Ptr - m_BlockStart) + uint64_t(m_Block) * m_CacheSize; }
    CacheWriterBase* GetTarget() const { return m_Target; }

private:
    void WriteSlow(const void* source, uint64_t n);

    uint8_t* m_Ptr = nullptr;
    uint8_t* m_BlockStart = nullptr;
    uint8_t* m_BlockEnd = nullptr;
    int32_t m_Block = -1;
    CacheWriterBase* m_Target = nullptr;
    uint64_t m_CacheSize = 0;
};

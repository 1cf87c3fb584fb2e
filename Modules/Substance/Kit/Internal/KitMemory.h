#pragma once
// Every block of the kit comes from the allocation callbacks a context registered (types 5 and
// 6). The pair is process-wide: the linker has no callbacks of its own and uses the same pair.
#include <cstddef>
#include <cstdint>

namespace skit
{
typedef void* (*MallocFunction)(size_t bytes, size_t alignment);
typedef void (*FreeFunction)(void* block);

void SetMallocFunction(MallocFunction function);
void SetFreeFunction(FreeFunction function);
bool HasAllocator();
// Null when no allocator is registered or the callback refused.
void* KitAllocate(size_t bytes, size_t alignment = 16);
void KitFree(void* block);

// A bump allocator over blocks of the kit allocator, freed all at once.
class KitArena
{
public:
    KitArena() = default;
    ~KitArena() { Reset(); }
    KitArena(const KitArena&) = delete;
    KitArena& operator=(const KitArena&) = delete;

    void* Allocate(size_t bytes);
    template<class T> T* AllocateArray(size_t count)
    {
        return count == 0 ? nullptr : static_cast<T*>(Allocate(count * sizeof(T)));
    }
    void Reset();

private:
    struct Block
    {
        Block* next;
        size_t used;
        size_t capacity;
    };
    Block* m_Head = nullptr;
};

// A growable byte buffer over the kit allocator.
class KitByteWriter
{
public:
    KitByteWriter() = default;
    ~KitByteWriter() { KitFree(m_Data); }
    KitByteWriter(const KitByteWriter&) = delete;
    KitByteWriter& operator=(const KitByteWriter&) = delete;

    bool Append(const void* bytes, size_t count);
    bool AppendU32(uint32_t value) { return Append(&value, 4); }
    bool AppendF32(float value) { return Append(&value, 4); }
    bool AppendString(const char* text, uint32_t length);
    void PatchU32(size_t offset, uint32_t value)
    {
        if (offset + 4 <= m_Size)
            for (int i = 0; i < 4; ++i)
                m_Data[offset + i] = uint8_t(value >> (8 * i));
    }
    const uint8_t* Data() const { return m_Data; }
    size_t Size() const { return m_Size; }
    bool Failed() const { return m_Failed; }
    void Clear() { m_Size = 0; m_Failed = false; }

private:
    uint8_t* m_Data = nullptr;
    size_t m_Size = 0;
    size_t m_Capacity = 0;
    bool m_Failed = false;
};
} // namespace skit

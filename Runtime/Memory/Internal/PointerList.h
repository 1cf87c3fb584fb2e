#pragma once
// A growable list of pointers with its storage under one memory label, for the allocators' own
// bookkeeping (chunk lists, bucket tables). The memory layer sits below the engine's containers,
// so it keeps this small list of its own; it holds raw pointers only and never owns what they
// point to.
#include <cstddef>
#include <cstring>
#include "Runtime/Memory/MemoryMacros.h"

template<class T>
class PointerList
{
public:
    explicit PointerList(MemLabelIdentifier label) : m_Label(label) {}
    ~PointerList() { Release(); }
    PointerList(const PointerList&) = delete;
    PointerList& operator=(const PointerList&) = delete;

    // Room for at least count entries. False, with the list unchanged, when memory ran out.
    [[nodiscard]] bool Reserve(size_t count)
    {
        if (count <= m_Capacity)
            return true;
        T** entries = static_cast<T**>(AllocateMemory(count * sizeof(T*), kDefaultMemoryAlignment, m_Label, kAllocateOptionNone, __FILE__, __LINE__));
        if (entries == nullptr)
            return false;
        if (m_Size != 0)
            memcpy(entries, m_Entries, m_Size * sizeof(T*));
        if (m_Entries != nullptr)
            FreeMemory(m_Entries, m_Label);
        m_Entries = entries;
        m_Capacity = count;
        return true;
    }

    // Appends; a full list doubles (starting at one entry). False when memory ran out.
    [[nodiscard]] bool PushBack(T* value)
    {
        if (m_Size == m_Capacity && !Reserve(m_Capacity == 0 ? 1 : m_Capacity * 2))
            return false;
        m_Entries[m_Size++] = value;
        return true;
    }

    // Removes the entry at index and keeps the order of the others.
    void RemoveAt(size_t index)
    {
        memmove(m_Entries + index, m_Entries + index + 1, (m_Size - index - 1) * sizeof(T*));
        --m_Size;
    }

    // Empties the list and gives its storage back.
    void Release()
    {
        if (m_Entries != nullptr)
            FreeMemory(m_Entries, m_Label);
        m_Entries = nullptr;
        m_Size = 0;
        m_Capacity = 0;
    }

    size_t Size() const { return m_Size; }
    size_t Capacity() const { return m_Capacity; }
    T* operator[](size_t index) const { return m_Entries[index]; }
    T* const* begin() const { return m_Entries; }
    T* const* end() const { return m_Entries + m_Size; }

private:
    T** m_Entries = nullptr;
    size_t m_Size = 0;
    size_t m_Capacity = 0;
    MemLabelIdentifier m_Label;
};

#pragma once
// The engine's growable array: data, memory label, size and capacity. The top bit of the
// capacity marks storage the array does not own (it refers to someone else's elements and
// copies them into owned storage before it grows). Growth doubles the capacity.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <type_traits>
#include <utility>
#include "Runtime/Memory/MemoryMacros.h"

template<class T, size_t Align = (alignof(T) > 16 ? alignof(T) : 16)>
class dynamic_array
{
public:
    typedef T value_type;
    typedef T* iterator;
    typedef const T* const_iterator;
    typedef size_t size_type;

    explicit dynamic_array(MemLabelIdentifier label = kMemDynamicArray) : m_Data(nullptr), m_Label(label), m_Size(0), m_Capacity(0) {}
    dynamic_array(size_t n, MemLabelIdentifier label) : dynamic_array(label) { resize_initialized(n); }
    dynamic_array(size_t n, const T& value, MemLabelIdentifier label) : dynamic_array(label) { resize_initialized(n, value); }
    // Braces around a lone label, `dynamic_array<uint32_t> a{kMemRenderer}`, would otherwise make an
    // array of one element whose value is the label number; the label constant matches this
    // overload exactly, so such a line does not compile. Name the label in parentheses instead.
    template<class Label>
        requires(std::is_same_v<Label, decltype(kMemDynamicArray)> && std::is_convertible_v<Label, T>)
    dynamic_array(std::initializer_list<Label>) = delete;
    dynamic_array(std::initializer_list<T> list, MemLabelIdentifier label = kMemDynamicArray) : dynamic_array(label)
    {
        reserve(list.size());
        for (const T& v : list)
            push_back(v);
    }
    dynamic_array(const dynamic_array& other) : dynamic_array(other.m_Label) { assign(other.begin(), other.end()); }
    dynamic_array(dynamic_array&& other) noexcept : m_Data(other.m_Data), m_Label(other.m_Label), m_Size(other.m_Size), m_Capacity(other.m_Capacity)
    {
        other.m_Data = nullptr;
        other.m_Size = 0;
        other.m_Capacity = 0;
    }
    ~dynamic_array() { Deallocate(); }

    dynamic_array& operator=(const dynamic_array& other)
    {
        if (this != &other)
            assign(other.begin(), other.end());
        return *this;
    }
    dynamic_array& operator=(dynamic_array&& other) noexcept
    {
        if (this != &other)
        {
            Deallocate();
            m_Data = other.m_Data;
            m_Label = other.m_Label;
            m_Size = other.m_Size;
            m_Capacity = other.m_Capacity;
            other.m_Data = nullptr;
            other.m_Size = 0;
            other.m_Capacity = 0;
        }
        return *this;
    }

    // Refers to external elements without owning them; they are copied before any growth.
    void assign_external(T* begin, T* end)
    {
        Deallocate();
        m_Data = begin;
        m_Size = size_t(end - begin);
        m_Capacity = m_Size | kNotOwnedBit;
    }

    void assign(const T* begin, const T* end)
    {
        clear_dealloc_if_external();
        clear();
        if (!reserve(size_t(end - begin)))
            return;
        for (const T* it = begin; it != end; ++it)
            new (m_Data + m_Size++) T(*it);
    }

    T* data() { return m_Data; }
    const T* data() const { return m_Data; }
    size_t size() const { return m_Size; }
    bool empty() const { return m_Size == 0; }
    size_t capacity() const { return m_Capacity & ~kNotOwnedBit; }
    bool owns_data() const { return (m_Capacity & kNotOwnedBit) == 0; }
    // size() < capacity() with owned storage, in one compare: the not-owned bit is the top bit, so
    // a list that does not own its elements has a negative signed capacity.
    bool has_owned_room() const { return std::ptrdiff_t(m_Size) < std::ptrdiff_t(m_Capacity); }
    MemLabelIdentifier get_memory_label() const { return m_Label; }
    void set_memory_label(MemLabelIdentifier label) { m_Label = label; }

    T& operator[](size_t i) { return m_Data[i]; }
    const T& operator[](size_t i) const { return m_Data[i]; }
    T& front() { return m_Data[0]; }
    const T& front() const { return m_Data[0]; }
    T& back() { return m_Data[m_Size - 1]; }
    const T& back() const { return m_Data[m_Size - 1]; }
    iterator begin() { return m_Data; }
    iterator end() { return m_Data + m_Size; }
    const_iterator begin() const { return m_Data; }
    const_iterator end() const { return m_Data + m_Size; }

    // Returns false when memory could not be obtained (the manager has reported it, unless the
    // options let the allocation fail quietly).
    bool reserve(size_t n, AllocateOptions options = kAllocateOptionNone)
    {
        if (n <= capacity() && owns_data())
            return true;
        if (n < m_Size)
            n = m_Size;
        // A count whose byte size wraps asks for an impossible size, so the allocator refuses it
        // and reports the overflow instead of handing back a small block taken as a large one.
        size_t bytes = 1;
        if (n != 0 && __builtin_mul_overflow(n, sizeof(T), &bytes))
            bytes = SIZE_MAX;
        T* p = static_cast<T*>(AllocateMemory(bytes, Align, m_Label, options, __FILE__, __LINE__));
        if (p == nullptr)
            return false;
        for (size_t i = 0; i < m_Size; ++i)
        {
            if (owns_data())
            {
                new (p + i) T(std::move(m_Data[i]));
                m_Data[i].~T();
            }
            else
                new (p + i) T(m_Data[i]);
        }
        if (owns_data() && m_Data)
            FreeMemory(m_Data, m_Label);
        m_Data = p;
        m_Capacity = n;
        return true;
    }

    void push_back(const T& v)
    {
        if (m_Size == capacity() || !owns_data())
        {
            T copy(v); // v may live inside this array
            if (!GrowFor(m_Size + 1))
                return;
            new (m_Data + m_Size++) T(std::move(copy));
            return;
        }
        new (m_Data + m_Size++) T(v);
    }
    void push_back(T&& v)
    {
        if (m_Size == capacity() || !owns_data())
        {
            T moved(std::move(v));
            if (!GrowFor(m_Size + 1))
                return;
            new (m_Data + m_Size++) T(std::move(moved));
            return;
        }
        new (m_Data + m_Size++) T(std::move(v));
    }
    // After a failed grow the array stays as it was, as with push_back, and the element is made
    // in a spare slot of the calling thread instead, so that the caller's writes land outside
    // every array.
    template<class... Args>
    T& emplace_back(Args&&... args)
    {
        if (!GrowFor(m_Size + 1))
            return SpareElement(std::forward<Args>(args)...);
        return *new (m_Data + m_Size++) T(std::forward<Args>(args)...);
    }
    void pop_back() { m_Data[--m_Size].~T(); }
    // The next element, left uninitialised, for hot append loops that keep their growth out of
    // line: the caller has made room (size() < capacity() with owned storage).
    T& push_back_within_capacity()
    {
        static_assert(std::is_trivially_copyable_v<T>, "only plain data may stay uninitialised");
        return m_Data[m_Size++];
    }

    void resize_uninitialized(size_t n)
    {
        static_assert(std::is_trivially_copyable_v<T>, "only plain data may stay uninitialised");
        if (n > capacity() || !owns_data())
            if (!reserve(n))
                return;
        m_Size = n;
    }
    void resize_initialized(size_t n, const T& value = T())
    {
        if (n > capacity() || !owns_data())
            if (!reserve(n > capacity() && n < 2 * capacity() ? 2 * capacity() : n))
                return;
        for (size_t i = m_Size; i < n; ++i)
            new (m_Data + i) T(value);
        for (size_t i = n; i < m_Size; ++i)
            m_Data[i].~T();
        m_Size = n;
    }
    // New elements are value-initialised in place: no temporary to copy from, which for records
    // holding strings and arrays costs as much as building each element.
    void resize(size_t n)
    {
        if (n > capacity() || !owns_data())
            if (!reserve(n > capacity() && n < 2 * capacity() ? 2 * capacity() : n))
                return;
        for (size_t i = m_Size; i < n; ++i)
            new (m_Data + i) T();
        for (size_t i = n; i < m_Size; ++i)
            m_Data[i].~T();
        m_Size = n;
    }

    iterator insert(iterator pos, const T& v)
    {
        size_t index = size_t(pos - m_Data);
        T copy(v);
        // Without room nothing is inserted.
        if (!GrowFor(m_Size + 1))
            return end();
        new (m_Data + m_Size) T();
        for (size_t i = m_Size; i > index; --i)
            m_Data[i] = std::move(m_Data[i - 1]);
        m_Data[index] = std::move(copy);
        ++m_Size;
        return m_Data + index;
    }
    iterator erase(iterator pos) { return erase(pos, pos + 1); }
    iterator erase(iterator first, iterator last)
    {
        size_t index = size_t(first - m_Data);
        size_t count = size_t(last - first);
        if (!owns_data())
            reserve(m_Size);
        for (size_t i = index; i + count < m_Size; ++i)
            m_Data[i] = std::move(m_Data[i + count]);
        for (size_t i = m_Size - count; i < m_Size; ++i)
            m_Data[i].~T();
        m_Size -= count;
        return m_Data + index;
    }
    // Removes an element by moving the last one into its place; order is not kept.
    void erase_swap_back(iterator pos)
    {
        if (pos != m_Data + m_Size - 1)
            *pos = std::move(back());
        pop_back();
    }

    void clear()
    {
        if (!owns_data())
        {
            m_Data = nullptr;
            m_Capacity = 0;
            m_Size = 0;
            return;
        }
        for (size_t i = 0; i < m_Size; ++i)
            m_Data[i].~T();
        m_Size = 0;
    }
    void clear_dealloc()
    {
        Deallocate();
        m_Data = nullptr;
        m_Size = 0;
        m_Capacity = 0;
    }
    void shrink_to_fit()
    {
        if (owns_data() && m_Size < capacity())
        {
            dynamic_array tmp(m_Label);
            tmp.reserve(m_Size);
            for (size_t i = 0; i < m_Size; ++i)
                new (tmp.m_Data + i) T(std::move(m_Data[i]));
            tmp.m_Size = m_Size;
            *this = std::move(tmp);
        }
    }
    void swap(dynamic_array& other)
    {
        std::swap(m_Data, other.m_Data);
        std::swap(m_Label, other.m_Label);
        std::swap(m_Size, other.m_Size);
        std::swap(m_Capacity, other.m_Capacity);
    }

private:
    static constexpr size_t kNotOwnedBit = size_t(1) << (sizeof(size_t) * 8 - 1);

    bool GrowFor(size_t needed)
    {
        if (needed <= capacity() && owns_data())
            return true;
        size_t n = capacity() * 2;
        if (n < needed)
            n = needed;
        return reserve(n);
    }
    // Only after a failed grow: kept out of line so that emplace_back stays small where it is hot.
    template<class... Args>
    [[gnu::cold, gnu::noinline]] static T& SpareElement(Args&&... args)
    {
        struct Slot
        {
            alignas(T) unsigned char bytes[sizeof(T)];
            bool live = false;
            T* Get() { return reinterpret_cast<T*>(bytes); }
            ~Slot()
            {
                if (live)
                    Get()->~T();
            }
        };
        static thread_local Slot s_Slot;
        if (s_Slot.live)
            s_Slot.Get()->~T();
        s_Slot.live = false;
        new (s_Slot.bytes) T(std::forward<Args>(args)...);
        s_Slot.live = true;
        return *s_Slot.Get();
    }
    void clear_dealloc_if_external()
    {
        if (!owns_data())
            clear_dealloc();
    }
    void Deallocate()
    {
        if (!owns_data())
            return;
        for (size_t i = 0; i < m_Size; ++i)
            m_Data[i].~T();
        if (m_Data)
            FreeMemory(m_Data, m_Label);
    }

    T* m_Data;
    MemLabelIdentifier m_Label;
    size_t m_Size;
    size_t m_Capacity;
};

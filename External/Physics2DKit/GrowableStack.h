#pragma once
// The traversal stack of the tree's queries: its first entries live inside it, so a traversal
// allocates nothing until more than that many nodes are pending; then it doubles through b2Alloc.
#include <cstring>

#include "External/Physics2DKit/Common.h"

namespace Physics2DKit
{
template<class T, int32_t N>
class b2GrowableStack
{
public:
    b2GrowableStack() : m_stack(m_array), m_count(0), m_capacity(N) {}
    ~b2GrowableStack()
    {
        if (m_stack != m_array)
            b2Free(m_stack);
    }
    b2GrowableStack(const b2GrowableStack&) = delete;
    b2GrowableStack& operator=(const b2GrowableStack&) = delete;

    void Push(const T& element)
    {
        if (m_count == m_capacity)
        {
            T* old = m_stack;
            m_capacity *= 2;
            m_stack = static_cast<T*>(b2Alloc(m_capacity * int32_t(sizeof(T))));
            memcpy(m_stack, old, size_t(m_count) * sizeof(T));
            if (old != m_array)
                b2Free(old);
        }
        m_stack[m_count++] = element;
    }
    T Pop() { return m_stack[--m_count]; }
    int32_t GetCount() const { return m_count; }

private:
    T* m_stack;
    T m_array[N];
    int32_t m_count;
    int32_t m_capacity;
};
}

#pragma once
// The systems the per-frame update visits. Each member keeps its own index in the list (-1 when
// it is not listed), so removal is constant time: the last member moves into the hole. Callers
// that walk the list and remove the current member do not advance their position.
#include <cstddef>
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"

// The index of the first of `count` pointers equal to `wanted`, -1 when none: the answer of a
// plain front-to-back search, comparing four pointers a step.
template<class T>
std::ptrdiff_t FindPointerInGroupsOfFour(T* const* items, size_t count, const T* wanted)
{
    size_t i = 0;
    for (; i + 4 <= count; i += 4)
    {
        const bool any = (items[i] == wanted) | (items[i + 1] == wanted) | (items[i + 2] == wanted) | (items[i + 3] == wanted);
        if (!any)
            continue;
        for (size_t j = i;; ++j)
            if (items[j] == wanted)
                return std::ptrdiff_t(j);
    }
    for (; i < count; ++i)
        if (items[i] == wanted)
            return std::ptrdiff_t(i);
    return -1;
}

template<class System>
class ParticleSystemLiveList
{
public:
    static constexpr size_t kInitialCapacity = 32;

    ParticleSystemLiveList() : m_Systems(kMemManager) { m_Systems.reserve(kInitialCapacity); }

    size_t size() const { return m_Systems.size(); }
    System* operator[](size_t index) const { return m_Systems[index]; }

    // Expects a system that is not listed.
    void Add(System& system)
    {
        m_Systems.push_back(&system);
        system.SetManagerIndex(int32_t(m_Systems.size() - 1));
    }

    void Remove(System& system)
    {
        const int32_t index = system.GetManagerIndex();
        if (index < 0 || size_t(index) >= m_Systems.size() || m_Systems[size_t(index)] != &system)
            return;
        system.SetManagerIndex(-1);
        System* last = m_Systems.back();
        m_Systems.pop_back();
        if (last != &system)
        {
            m_Systems[size_t(index)] = last;
            last->SetManagerIndex(index);
        }
    }

    // The member's position by searching the list, -1 when it is not listed.
    std::ptrdiff_t Find(const System* system) const { return FindPointerInGroupsOfFour(m_Systems.data(), m_Systems.size(), system); }

    // Room for exactly `capacity` members (never less than the listed ones).
    bool Reserve(size_t capacity) { return m_Systems.reserve(capacity); }
    size_t capacity() const { return m_Systems.capacity(); }

    // Lists `count` systems that are not listed before `position` (at most the size); the
    // members from there on move up. Growing takes max(2 x capacity, the size needed). False,
    // nothing listed, when memory could not be obtained.
    bool Insert(size_t position, System* const* systems, size_t count)
    {
        const size_t old = m_Systems.size();
        if (position > old)
            position = old;
        const size_t needed = old + count;
        if (needed > m_Systems.capacity() && !m_Systems.reserve(needed > 2 * m_Systems.capacity() ? needed : 2 * m_Systems.capacity()))
            return false;
        m_Systems.resize_uninitialized(needed);
        for (size_t i = old; i-- > position;)
            m_Systems[i + count] = m_Systems[i];
        for (size_t i = 0; i < count; ++i)
            m_Systems[position + i] = systems[i];
        for (size_t i = position; i < needed; ++i)
            m_Systems[i]->SetManagerIndex(int32_t(i));
        return true;
    }

    void FreeStorage() { m_Systems.clear_dealloc(); }

private:
    dynamic_array<System*> m_Systems;
};

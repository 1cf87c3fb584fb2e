#pragma once
// The systems the per-frame update visits. Each member keeps its own index in the list (-1 when
// it is not listed), so removal is constant time: the last member moves into the hole. Callers
// that walk the list and remove the current member do not advance their position.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"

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

    void FreeStorage() { m_Systems.clear_dealloc(); }

private:
    dynamic_array<System*> m_Systems;
};

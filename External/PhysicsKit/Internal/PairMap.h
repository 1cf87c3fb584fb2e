#pragma once
// A map from shape-pair keys to records, looked up for every pair in every step: open addressing
// in two flat arrays with linear probing, so a lookup touches one or two cache lines instead of
// following a node chain. Key 0 marks an empty slot (pair keys are never 0: shape ids start at 1).
// Erasing shifts the rest of the probe run back, so no tombstones build up.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace pk
{
template<class Value>
class PairMap
{
public:
    Value* find(uint64_t key)
    {
        if (m_Count == 0)
            return nullptr;
        for (size_t i = slotOf(key);; i = (i + 1) & m_Mask)
        {
            if (m_Keys[i] == key)
                return &m_Values[i];
            if (m_Keys[i] == 0)
                return nullptr;
        }
    }

    // The record of the key, default-made when the key is new (second: true).
    std::pair<Value*, bool> tryEmplace(uint64_t key)
    {
        if ((m_Count + 1) * 2 > m_Keys.size())
            grow();
        size_t i = slotOf(key);
        for (; m_Keys[i] != 0; i = (i + 1) & m_Mask)
            if (m_Keys[i] == key)
                return {&m_Values[i], false};
        m_Keys[i] = key;
        m_Values[i] = Value();
        ++m_Count;
        return {&m_Values[i], true};
    }

    bool erase(uint64_t key)
    {
        if (m_Count == 0)
            return false;
        size_t i = slotOf(key);
        for (; m_Keys[i] != key; i = (i + 1) & m_Mask)
            if (m_Keys[i] == 0)
                return false;
        // Backward shift: move each later entry of the run into the hole when its home slot
        // does not lie between the hole and itself.
        size_t hole = i;
        for (size_t j = (hole + 1) & m_Mask; m_Keys[j] != 0; j = (j + 1) & m_Mask)
        {
            const size_t home = slotOf(m_Keys[j]);
            const bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
            if (stays)
                continue;
            m_Keys[hole] = m_Keys[j];
            m_Values[hole] = std::move(m_Values[j]);
            hole = j;
        }
        m_Keys[hole] = 0;
        m_Values[hole] = Value();
        --m_Count;
        return true;
    }

    // Calls function(key, value) for every entry; the map must not change meanwhile.
    template<class Function>
    void forEach(Function function)
    {
        for (size_t i = 0; i < m_Keys.size(); ++i)
            if (m_Keys[i] != 0)
                function(m_Keys[i], m_Values[i]);
    }

    size_t size() const { return m_Count; }

private:
    size_t slotOf(uint64_t key) const
    {
        // Both halves of a key are small ids: every bit must reach the slot bits.
        uint64_t h = key;
        h ^= h >> 30;
        h *= 0xBF58476D1CE4E5B9ull;
        h ^= h >> 27;
        h *= 0x94D049BB133111EBull;
        h ^= h >> 31;
        return size_t(h) & m_Mask;
    }

    void grow()
    {
        std::vector<uint64_t> keys(m_Keys.empty() ? 64 : m_Keys.size() * 2, 0);
        std::vector<Value> values(keys.size());
        keys.swap(m_Keys);
        values.swap(m_Values);
        m_Mask = m_Keys.size() - 1;
        m_Count = 0;
        for (size_t i = 0; i < keys.size(); ++i)
            if (keys[i] != 0)
                *tryEmplace(keys[i]).first = std::move(values[i]);
    }

    std::vector<uint64_t> m_Keys;
    std::vector<Value> m_Values;
    size_t m_Count = 0;
    size_t m_Mask = 0;
};
} // namespace pk

#pragma once
// A map from shape-pair keys to records, looked up for every pair in every step: open addressing
// with linear probing in one flat array of slots, each key beside its record, so that a lookup
// touches one cache line instead of following a node chain. Key 0 marks an empty slot (pair
// keys are never 0: shape ids start at 1). Erasing shifts the rest of the probe run back, so no
// tombstones build up.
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
            if (m_Slots[i].key == key)
                return &m_Slots[i].value;
            if (m_Slots[i].key == 0)
                return nullptr;
        }
    }

    // Asks the processor for the line where the key's probe starts; changes nothing. Volatile
    // assembly: the compiler drops a prefetch builtin whose loop does nothing else.
    void prefetch(uint64_t key) const
    {
        if (!m_Slots.empty())
            asm volatile("prefetcht0 (%0)" : : "r"(&m_Slots[slotOf(key)]));
    }

    // The record of the key, default-made when the key is new (second: true).
    std::pair<Value*, bool> tryEmplace(uint64_t key)
    {
        if ((m_Count + 1) * 2 > m_Slots.size())
            grow();
        size_t i = slotOf(key);
        for (; m_Slots[i].key != 0; i = (i + 1) & m_Mask)
            if (m_Slots[i].key == key)
                return {&m_Slots[i].value, false};
        m_Slots[i].key = key;
        m_Slots[i].value = Value();
        ++m_Count;
        return {&m_Slots[i].value, true};
    }

    bool erase(uint64_t key)
    {
        if (m_Count == 0)
            return false;
        size_t i = slotOf(key);
        for (; m_Slots[i].key != key; i = (i + 1) & m_Mask)
            if (m_Slots[i].key == 0)
                return false;
        // Backward shift: move each later entry of the run into the hole when its home slot
        // does not lie between the hole and itself.
        size_t hole = i;
        for (size_t j = (hole + 1) & m_Mask; m_Slots[j].key != 0; j = (j + 1) & m_Mask)
        {
            const size_t home = slotOf(m_Slots[j].key);
            const bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
            if (stays)
                continue;
            m_Slots[hole] = std::move(m_Slots[j]);
            hole = j;
        }
        m_Slots[hole] = Slot();
        --m_Count;
        return true;
    }

    // Calls function(key, value) for every entry; the map must not change meanwhile.
    template<class Function>
    void forEach(Function function)
    {
        for (Slot& slot : m_Slots)
            if (slot.key != 0)
                function(slot.key, slot.value);
    }

    size_t size() const { return m_Count; }

private:
    struct Slot
    {
        uint64_t key = 0;
        Value value;
    };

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
        std::vector<Slot> slots(m_Slots.empty() ? 64 : m_Slots.size() * 2);
        slots.swap(m_Slots);
        m_Mask = m_Slots.size() - 1;
        m_Count = 0;
        for (size_t i = 0; i < slots.size(); ++i)
            if (slots[i].key != 0)
                *tryEmplace(slots[i].key).first = std::move(slots[i].value);
    }

    std::vector<Slot> m_Slots;
    size_t m_Count = 0;
    size_t m_Mask = 0;
};
} // namespace pk

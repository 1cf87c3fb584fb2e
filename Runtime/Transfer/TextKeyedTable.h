#pragma once
// A registry of entries ordered by their leading texts (compared as strcmp does): a lookup is one
// binary search, and the entries sharing a key prefix are one contiguous range. The texts are
// kept, not copied, so they must outlive the table (literals). Serves the name-conversion and
// stored-value-conversion registries, which differ only in their entries.
//
// Entry provides: static constexpr size_t kKeyCount; const char* Key(size_t i) const.
#include <cstddef>
#include <cstring>
#include "Runtime/Core/Containers/DynamicArray.h"

template<class Entry>
class TextKeyedTable
{
public:
    TextKeyedTable() : m_Entries(kMemSerialization) {}

    size_t size() const { return m_Entries.size(); }
    const Entry* data() const { return m_Entries.data(); }
    void Clear() { m_Entries.clear(); }

    // The entries whose first keyCount keys equal keys[0..keyCount), as [first, end).
    void EqualRange(const char* const* keys, size_t keyCount, size_t& first, size_t& end) const
    {
        first = LowerBound(keys, keyCount);
        end = first;
        while (end < m_Entries.size() && Compare(m_Entries[end], keys, keyCount) == 0)
            ++end;
    }
    // The entry with all of these keys, or null.
    Entry* Find(const char* const* keys)
    {
        size_t index = LowerBound(keys, Entry::kKeyCount);
        return index < m_Entries.size() && Compare(m_Entries[index], keys, Entry::kKeyCount) == 0 ? &m_Entries[index] : nullptr;
    }
    // The entry with the keys of `entry`: the one present, else `entry` inserted in order.
    Entry& FindOrInsert(const Entry& entry)
    {
        const char* keys[Entry::kKeyCount];
        for (size_t i = 0; i < Entry::kKeyCount; ++i)
            keys[i] = entry.Key(i);
        size_t index = LowerBound(keys, Entry::kKeyCount);
        if (index == m_Entries.size() || Compare(m_Entries[index], keys, Entry::kKeyCount) != 0)
            m_Entries.insert(m_Entries.begin() + index, entry);
        return m_Entries[index];
    }

private:
    static int Compare(const Entry& entry, const char* const* keys, size_t keyCount)
    {
        for (size_t i = 0; i < keyCount; ++i)
            if (int result = strcmp(entry.Key(i), keys[i]))
                return result;
        return 0;
    }
    size_t LowerBound(const char* const* keys, size_t keyCount) const
    {
        size_t low = 0, high = m_Entries.size();
        while (low < high)
        {
            size_t middle = (low + high) / 2;
            if (Compare(m_Entries[middle], keys, keyCount) < 0)
                low = middle + 1;
            else
                high = middle;
        }
        return low;
    }

    dynamic_array<Entry> m_Entries;
};

/*
 * Keeps sets of hash-keyed records that are cheap to fill and are put in order only when read.
 * Changes append or swap records and mark the set as unsorted and its hash as stale; the next read
 * calls Sort, which orders the records and drops repeated keys. CompareRegistration uses that
 * order to walk two sets side by side, after their content hashes have shown that they differ.
 * GIPendingList takes the other way and keeps its order at each insertion. Pointers and positions
 * taken from a set hold only until it is next changed.
 */
#include "Runtime/GI/Enlighten/GISortedVector.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Core/Hash/SpookyHash.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
// Shares m_Capacity with the size itself, so the bit must be masked off before any arithmetic on
// the capacity.
const size_t kNotOwnedBit = size_t(1) << (sizeof(size_t) * 8 - 1);
// Position lists up to this size stay on the stack.
const size_t kStackPositionBytes = 2000;

template<class Record>
bool KeyLess(const Record& a, const Record& b) { return GIRecordKey(a) < GIRecordKey(b); }
}  // namespace

template<class Record>
GISortedVector<Record>::GISortedVector(MemLabelIdentifier label) : m_Label(label)
{
}

template<class Record>
GISortedVector<Record>::~GISortedVector()
{
    FreeStorage();
}

template<class Record>
void GISortedVector<Record>::FreeStorage()
{
    if (m_Data != nullptr && (m_Capacity & kNotOwnedBit) == 0)
        TOVAN_FREE(m_Label, m_Data);
    m_Data = nullptr;
    m_Count = 0;
    m_Capacity = 0;
    m_Unsorted = false;
    m_ContentHashDirty = true;
}

template<class Record>
bool GISortedVector<Record>::Grow(size_t needed)
{
    size_t capacity = m_Capacity & ~kNotOwnedBit;
    // Storage that is not owned is replaced even when it has room, so that appended records go
    // into a block of the set's own.
    if (needed <= capacity && (m_Capacity & kNotOwnedBit) == 0)
        return true;
    // At least doubles, so that a long run of Append calls seldom copies. With capacity 4, a need
    // of 5 gives 8 and a need of 20 gives 20.
    size_t grown = std::max(needed, std::max<size_t>(capacity * 2, 1));
    Record* block = static_cast<Record*>(TOVAN_MALLOC(m_Label, grown * sizeof(Record)));
    // Records are moved as raw bytes, so a record type must be trivially copyable.
    if (m_Count != 0)
        memcpy(static_cast<void*>(block), m_Data, m_Count * sizeof(Record));
    if (m_Data != nullptr && (m_Capacity & kNotOwnedBit) == 0)
        TOVAN_FREE(m_Label, m_Data);
    m_Data = block;
    m_Capacity = grown;
    return true;
}

template<class Record>
void GISortedVector<Record>::Append(const Record& record)
{
    Grow(m_Count + 1);
    m_Data[m_Count++] = record;
    m_Unsorted = true;
    m_ContentHashDirty = true;
}

template<class Record>
void GISortedVector<Record>::AppendAll(GISortedVector const& other)
{
    if (other.m_Count == 0)
        return;
    // Asking for at least twice the capacity means a new block is made even when the old one has
    // room.
    Grow(std::max((m_Capacity & ~kNotOwnedBit) * 2, m_Count + other.m_Count));
    memcpy(static_cast<void*>(m_Data + m_Count), other.m_Data, other.m_Count * sizeof(Record));
    m_Count += other.m_Count;
    m_Unsorted = true;
    m_ContentHashDirty = true;
}

template<class Record>
void GISortedVector<Record>::Sort()
{
    if (!m_Unsorted)
        return;
    // std::sort does not keep the order of equal keys, so when records share a key but differ in
    // value, callers cannot rely on which one survives.
    std::sort(m_Data, m_Data + m_Count, &KeyLess<Record>);
    size_t kept = 0;
    // Packs the first record of each run of equal keys to the front: keys 5, 2, 5 sort to 2, 5, 5
    // and end as 2, 5. kept never passes i, so no unread record is overwritten.
    for (size_t i = 0; i < m_Count; ++i)
        if (kept == 0 || GIRecordKey(m_Data[kept - 1]) != GIRecordKey(m_Data[i]))
            m_Data[kept++] = m_Data[i];
    m_Count = kept;
    // The content hash is not touched here: the changes that set this flag also mark the hash as
    // stale.
    m_Unsorted = false;
}

template<class Record>
const Record* GISortedVector<Record>::Find(const Hash128& key)
{
    Sort();
    const Record* found = std::lower_bound(m_Data, m_Data + m_Count, key, [](const Record& r, const Hash128& k) { return GIRecordKey(r) < k; });
    return found != m_Data + m_Count && GIRecordKey(*found) == key ? found : nullptr;
}

template<class Record>
bool GISortedVector<Record>::Erase(const Hash128& key)
{
    const Record* found = Find(key);
    if (found == nullptr)
        return false;
    size_t index = static_cast<size_t>(found - m_Data);
    // Filling the gap with the last record avoids shifting the rest, but breaks the order, so the
    // next read sorts again.
    if (m_Count > 1)
        m_Data[index] = m_Data[m_Count - 1];
    --m_Count;
    m_Unsorted = true;
    m_ContentHashDirty = true;
    return true;
}

template<class Record>
void GISortedVector<Record>::EraseKeys(const Hash128* keys, size_t count)
{
    Sort();
    size_t stackPositions[kStackPositionBytes / sizeof(size_t)];
    size_t* positions = stackPositions;
    // With 8-byte sizes, 249 keys still fit on the stack and 250 go to temporary memory.
    if (count * sizeof(size_t) >= kStackPositionBytes)
        positions = static_cast<size_t*>(TOVAN_MALLOC(kMemTempAlloc, count * sizeof(size_t)));
    size_t found = 0;
    // The set is already sorted and nothing is removed in this loop, so the Find calls do not
    // reorder it and the stored positions stay valid.
    for (size_t i = 0; i < count; ++i)
        if (const Record* record = Find(keys[i]))
            positions[found++] = static_cast<size_t>(record - m_Data);
    std::sort(positions, positions + found);
    // A key given twice yields the same position twice; without this, a second record would be
    // lost.
    found = static_cast<size_t>(std::unique(positions, positions + found) - positions);
    // With A B C D E and positions 1 and 4, E goes first and D then fills place 1, leaving A D C.
    // Starting from the low end would move E into place 1 and keep it.
    for (size_t i = found; i-- > 0;)
    {
        if (m_Count > 1)
            m_Data[positions[i]] = m_Data[m_Count - 1];
        --m_Count;
    }
    if (found != 0)
    {
        m_Unsorted = true;
        m_ContentHashDirty = true;
    }
    if (positions != stackPositions)
        TOVAN_FREE(kMemTempAlloc, positions);
}

template<class Record>
void GISortedVector<Record>::Clear()
{
    // The storage is kept for refilling; FreeStorage is what gives it back.
    m_Count = 0;
    m_Unsorted = false;
    m_ContentHashDirty = true;
}

template<class Record>
size_t GISortedVector<Record>::Count()
{
    Sort();
    return m_Count;
}

template<class Record>
const Record* GISortedVector<Record>::begin()
{
    // begin and end both sort, but only the first call after a change does any work, so the two
    // pointers belong to the same order.
    Sort();
    return m_Data;
}

template<class Record>
const Record* GISortedVector<Record>::end()
{
    Sort();
    return m_Data + m_Count;
}

template<class Record>
const Record& GISortedVector<Record>::operator[](size_t index)
{
    Sort();
    // The index is not checked; it must be below Count, which can be less than the number of
    // records appended.
    return m_Data[index];
}

template<class Record>
Hash128 GISortedVector<Record>::ContentHash()
{
    Sort();
    if (!m_ContentHashDirty)
        return m_ContentHash;
    Hash128 hash;
    // Each key is hashed on top of the result so far, so the sorted order is what makes equal sets
    // agree. Values are left out: a changed value under the same key does not show.
    for (size_t i = 0; i < m_Count; ++i)
        SpookyHashAppend(hash, GIRecordKey(m_Data[i]).bytes, sizeof(Hash128));
    m_ContentHash = hash;
    m_ContentHashDirty = false;
    return hash;
}

template<class Record>
void CompareRegistration(GISortedVector<Record>& required, GISortedVector<Record>& registered, dynamic_array<Hash128>& additions,
                         dynamic_array<Hash128>& removals)
{
    if (required.ContentHash() == registered.ContentHash())
        return;
    const Record* a = registered.begin();
    const Record* aEnd = registered.end();
    const Record* b = required.begin();
    const Record* bEnd = required.end();
    // Required {1, 3} against registered {1, 2}: the 1s match and both move on, 2 is smaller than
    // 3 and becomes a removal, then 3 is left over and becomes an addition. The end tests come
    // before each read, so neither pointer is read past its end. Results are added to whatever the
    // two arrays already hold.
    while (a != aEnd || b != bEnd)
    {
        if (b == bEnd || (a != aEnd && GIRecordKey(*a) < GIRecordKey(*b)))
            removals.push_back(GIRecordKey(*a++));
        else if (a == aEnd || GIRecordKey(*b) < GIRecordKey(*a))
            additions.push_back(GIRecordKey(*b++));
        else
        {
            ++a;
            ++b;
        }
    }
}

// The templates are defined in this file, so only the record types listed here can be linked from
// others. A new one needs its own lines here and a GIRecordKey overload.
template class GISortedVector<Hash128>;
template class GISortedVector<GIHashedInt>;
template class GISortedVector<GIHashedPair>;
template void CompareRegistration(GISortedVector<Hash128>&, GISortedVector<Hash128>&, dynamic_array<Hash128>&, dynamic_array<Hash128>&);
template void CompareRegistration(GISortedVector<GIHashedInt>&, GISortedVector<GIHashedInt>&, dynamic_array<Hash128>&, dynamic_array<Hash128>&);
template void CompareRegistration(GISortedVector<GIHashedPair>&, GISortedVector<GIHashedPair>&, dynamic_array<Hash128>&, dynamic_array<Hash128>&);

void CompareRegistration(GISortedVector<Hash128>& required, GISortedVector<GIHashedPair>& registered, dynamic_array<Hash128>& additions,
                         dynamic_array<Hash128>& removals)
{
    // Content hashes cover the keys only, so the values left zero here do not matter.
    GISortedVector<GIHashedPair> keys{kMemTempAlloc};
    for (const Hash128& hash : required)
        keys.Append(GIHashedPair{hash, Hash128()});
    // Both sets now have the same record type, so this calls the template above and not this
    // function again.
    CompareRegistration(keys, registered, additions, removals);
}

bool GIPendingList::InsertUnique(const Hash128& key)
{
    Hash128* at = std::lower_bound(m_Items.begin(), m_Items.end(), key);
    if (at != m_Items.end() && *at == key)
        return false;
    // Inserting at the lower bound keeps the order that the binary searches in Contains and Remove
    // depend on.
    m_Items.insert(at, key);
    return true;
}

// Takes away the smallest key, not the one inserted first; on an empty list it does nothing.
void GIPendingList::PopFront()
{
    if (!m_Items.empty())
        m_Items.erase(m_Items.begin());
}

bool GIPendingList::Contains(const Hash128& key) const
{
    const Hash128* at = std::lower_bound(m_Items.begin(), m_Items.end(), key);
    return at != m_Items.end() && *at == key;
}

bool GIPendingList::Remove(const Hash128& key)
{
    Hash128* at = std::lower_bound(m_Items.begin(), m_Items.end(), key);
    if (at == m_Items.end() || *at != key)
        return false;
    m_Items.erase(at);
    return true;
}

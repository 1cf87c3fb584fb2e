/*
 * Maps ids to objects through an array of id and instance id pairs that is searched by bisection.
 * Lookup, insertion and removal all start from LowerBound, so they work only while the ids ascend.
 * After entries are filled in through GetEntriesForTransfer, SortEntries must run before any of
 * them.
 */
#include "Runtime/Director/ExposedReferenceTable.h"
#include <algorithm>
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/PPtr.h"

size_t ExposedReferenceTable::LowerBound(int32_t id) const
{
    const ExposedReference* found = std::lower_bound(m_Entries.begin(), m_Entries.end(), id, [](const ExposedReference& entry, int32_t wanted) { return entry.id < wanted; });
    return size_t(found - m_Entries.begin());
}

Object* ExposedReferenceTable::GetReferenceValue(int32_t id, bool& idValid) const
{
    const size_t index = LowerBound(id);
    idValid = index < m_Entries.size() && m_Entries[index].id == id;
    if (!idValid || m_Entries[index].instanceId == 0)
        return nullptr;
    return PPtr<Object>::FromInstanceID(m_Entries[index].instanceId).Get();
}

void ExposedReferenceTable::SetReferenceValue(int32_t id, Object* object)
{
    const size_t index = LowerBound(id);
    if (index == m_Entries.size() || m_Entries[index].id != id)
    {
        // The pushed entry only makes room. The shift runs from the end down, since going up would
        // copy one entry over all later ones.
        m_Entries.push_back(ExposedReference{0, 0});
        for (size_t i = m_Entries.size() - 1; i > index; --i)
            m_Entries[i] = m_Entries[i - 1];
        m_Entries[index].id = id;
    }
    m_Entries[index].instanceId = object != nullptr ? object->GetInstanceID() : 0;
}

void ExposedReferenceTable::ClearReferenceValue(int32_t id)
{
    const size_t index = LowerBound(id);
    if (index == m_Entries.size() || m_Entries[index].id != id)
        return;
    // Closing the gap makes the id unknown again, unlike setting it to null, which keeps a valid
    // entry.
    for (size_t i = index; i + 1 < m_Entries.size(); ++i)
        m_Entries[i] = m_Entries[i + 1];
    m_Entries.resize_uninitialized(m_Entries.size() - 1);
}

void ExposedReferenceTable::SortEntries()
{
    std::stable_sort(m_Entries.begin(), m_Entries.end(), [](const ExposedReference& a, const ExposedReference& b) { return a.id < b.id; });
    size_t kept = 0;
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        // Skips an entry whose successor has the same id: ids 3, 5, 5 keep the 3 and the second 5.
        if (i + 1 < m_Entries.size() && m_Entries[i + 1].id == m_Entries[i].id)
            continue;
        m_Entries[kept++] = m_Entries[i];
    }
    m_Entries.resize_uninitialized(kept);
}

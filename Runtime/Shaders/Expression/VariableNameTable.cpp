/*
 * Maps identifiers to slots by a linear search over the stored names, and appends a name only when
 * that search fails.
 */
#include "Runtime/Shaders/Expression/VariableNameTable.h"
#include <climits>

int32_t VariableNameTable::Find(const core::string& name) const
{
    for (size_t i = 0; i < m_Names.size(); ++i)
    {
        const core::string& entry = m_Names[i];
        if (entry.size() == name.size() && memcmp(entry.data(), name.data(), name.size()) == 0)
            return int32_t(i);
    }
    return -1;
}

int32_t VariableNameTable::FindOrAdd(const core::string& name)
{
    const int32_t found = Find(name);
    if (found >= 0)
        return found;
    const size_t before = m_Names.size();
    // Slots are int32_t, so the old size must fit one before it is returned.
    if (before >= size_t(INT32_MAX))
        return -1;
    m_Names.push_back(name);
    return m_Names.size() > before ? int32_t(before) : -1;
}

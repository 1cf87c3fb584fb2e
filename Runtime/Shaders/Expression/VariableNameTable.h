#pragma once
// The variable names of the expressions of one GPU program. Each distinct identifier is stored
// once, in the order in which parsing first met it; its index is its variable slot, the index of
// its value in the variables array that evaluation reads and writes. The table only grows while
// expressions are parsed against it; the caller owns it and may share it between expressions.
#include <cstddef>
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

class VariableNameTable
{
public:
    explicit VariableNameTable(MemLabelIdentifier label = kMemUtility) : m_Names(label) {}

    // The index of the first entry with the same bytes (case matters), or -1.
    int32_t Find(const core::string& name) const;
    // Find, or append a copy of the name (the copy keeps the name's memory label) and give the
    // new last index; -1 only when the table cannot grow.
    int32_t FindOrAdd(const core::string& name);

    size_t size() const { return m_Names.size(); }
    bool empty() const { return m_Names.empty(); }
    const core::string& operator[](size_t index) const { return m_Names[index]; }

private:
    dynamic_array<core::string> m_Names;
};

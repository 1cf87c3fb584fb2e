#pragma once
// The exposed references of a playable asset's player: name ids chosen by the asset, each naming
// a scene object (or an explicit null), sorted by id with at most one entry per id.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"

class Object;

struct ExposedReference
{
    int32_t id;
    // 0 for an explicit null reference.
    int32_t instanceId;
};

class ExposedReferenceTable
{
public:
    ExposedReferenceTable() : m_Entries(kMemDefault) {}

    // Null with idValid false for an unknown id; null with idValid true for an explicit null.
    // Objects not yet loaded are loaded on demand.
    Object* GetReferenceValue(int32_t id, bool& idValid) const;
    void SetReferenceValue(int32_t id, Object* object);
    void ClearReferenceValue(int32_t id);
    const dynamic_array<ExposedReference>& GetEntries() const { return m_Entries; }
    // The entries as stored data fills them; SortEntries restores the table's order afterwards.
    dynamic_array<ExposedReference>& GetEntriesForTransfer() { return m_Entries; }
    // Sorts by id, keeping the order of equal ids, and of entries that share an id keeps only the
    // last: data from a file may repeat an id, and a binary search must find one entry per id.
    void SortEntries();

private:
    // The first entry whose id is not below the one given.
    size_t LowerBound(int32_t id) const;

    dynamic_array<ExposedReference> m_Entries;
};

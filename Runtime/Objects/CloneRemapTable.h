#pragma once
// The pairs (source id, copy id) of one instantiation, and the functor that redirects references
// to copied objects to their copies. References to anything outside the copied set pass unchanged.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Transfer/RemapPPtrTransfer.h"

struct CloneRemapPair
{
    InstanceID source;
    InstanceID clone;
};

class CloneRemapTable
{
public:
    CloneRemapTable() : m_Pairs(kMemTempAlloc) {}

    void Reserve(size_t count) { m_Pairs.reserve(count); }
    void Append(InstanceID source, InstanceID clone) { m_Pairs.push_back(CloneRemapPair{source, clone}); }
    // Ascending by source id; the lookups below need it.
    void Sort();
    // The copy of the source id, or the id itself when it was not copied (0 stays 0).
    InstanceID Remap(InstanceID source) const;
    // The copy of the source id, or 0 when it was not copied.
    InstanceID FindClone(InstanceID source) const;

    size_t size() const { return m_Pairs.size(); }
    const CloneRemapPair& operator[](size_t index) const { return m_Pairs[index]; }
    void clear() { m_Pairs.clear(); }

private:
    const CloneRemapPair* LowerBound(InstanceID source) const;

    dynamic_array<CloneRemapPair> m_Pairs;
};

class CloneRemapFunctor : public ReferenceRemapFunctor
{
public:
    explicit CloneRemapFunctor(const CloneRemapTable& table) : m_Table(table) {}
    InstanceID operator()(InstanceID id, TransferMetaFlags) override { return m_Table.Remap(id); }

private:
    const CloneRemapTable& m_Table;
};

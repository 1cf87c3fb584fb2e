/*
 * Answers lookups in a stored probe set: positions by index, probe sets by hash. Both hash lookups
 * share one binary search, which needs its pairs sorted by key. BuildProbeSetHashMap sorts what it
 * builds, while the stored map is searched in the order it was read.
 */
#include "Runtime/Camera/LightProbes/LightProbeData.h"
#include <algorithm>

namespace
{
// The first entry whose key is not below `hash`; the entry matches when its key is not above it.
template<class Entry>
const Entry* FindByHash(const Entry* begin, const Entry* end, const Hash128& hash)
{
    // With keys 2, 5 and 9, a search for 6 stops at 9; 6 is below 9, so the result is null.
    const Entry* found = std::lower_bound(begin, end, hash, [](const Entry& entry, const Hash128& key) { return entry.first < key; });
    return found != end && !(hash < found->first) ? found : nullptr;
}
}

LightProbeData::LightProbeData(MemLabelIdentifier meshLabel, MemLabelIdentifier probeLabel)
    : m_Tetrahedralization(meshLabel), m_ProbeSets(probeLabel), m_Positions(probeLabel)
{
    m_NonTetrahedralizedProbeSetIndexMap.pairs.set_memory_label(probeLabel);
}

bool LightProbeData::GetPosition(uint32_t index, const Vector3f** out) const
{
    // A negative index converted to unsigned becomes huge and fails here too; `out` is then left
    // untouched.
    if (index >= m_Positions.size())
        return false;
    *out = &m_Positions[index];
    return true;
}

void LightProbeData::BuildProbeSetHashMap(ProbeSetHashMap& out) const
{
    out.entries.clear();
    for (const ProbeSetIndex& set : m_ProbeSets)
        out.entries.push_back(std::make_pair(set.m_Hash, set));
    // The stable sort keeps sets with equal hashes in their stored order, so FindOffset answers
    // with the first of them.
    std::stable_sort(out.entries.begin(), out.entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

const int32_t* LightProbeData::FindNonTetrahedralizedProbeSet(const Hash128& hash) const
{
    const ProbeSetIndexMap& map = m_NonTetrahedralizedProbeSetIndexMap;
    const auto* entry = FindByHash(map.pairs.begin(), map.pairs.end(), hash);
    return entry != nullptr ? &entry->second : nullptr;
}

void LightProbeData::Clear()
{
    m_Tetrahedralization.m_Tetrahedra.clear_dealloc();
    m_Tetrahedralization.m_HullRays.clear_dealloc();
    m_ProbeSets.clear_dealloc();
    m_Positions.clear_dealloc();
    m_NonTetrahedralizedProbeSetIndexMap.pairs.clear_dealloc();
}

int32_t ProbeSetHashMap::FindOffset(const Hash128& hash) const
{
    const auto* entry = FindByHash(entries.begin(), entries.end(), hash);
    return entry != nullptr ? entry->second.m_Offset : -1;
}

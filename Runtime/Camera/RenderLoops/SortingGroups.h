#pragma once
// Sorting groups: a renderer in a group sorts by the group's centre and sorting key instead of
// its own. The groups' owner installs its lookup at start-up; until then (and in tests that run
// without it) the null lookup knows no group and every node sorts by itself.
#include <cstdint>

struct CullResultsSharedData;
struct Vector3f;

class SortingGroupLookup
{
public:
    virtual ~SortingGroupLookup() = default;
    // A group's centre and sorting key; false when the group is unknown.
    virtual bool LookUp(const CullResultsSharedData& shared, uint32_t groupIndex, Vector3f& centre, uint32_t& sortingKey) const = 0;
};

// The owner's lookup, or the null one.
const SortingGroupLookup& GetSortingGroupLookup();
// For the owner of the groups: null puts the null lookup back.
void SetSortingGroupLookup(const SortingGroupLookup* lookup);

/*
 * Holds a program-wide pointer to the current group lookup, not owned here: an installed lookup
 * must outlive its use, and passing null restores the null lookup, so the pointer is never null.
 */
#include "Runtime/Camera/RenderLoops/SortingGroups.h"

namespace
{
class NoSortingGroups final : public SortingGroupLookup
{
public:
    bool LookUp(const CullResultsSharedData&, uint32_t, Vector3f&, uint32_t&) const override { return false; }
};

const NoSortingGroups s_NoSortingGroups;
const SortingGroupLookup* s_SortingGroupLookup = &s_NoSortingGroups;
}

const SortingGroupLookup& GetSortingGroupLookup()
{
    return *s_SortingGroupLookup;
}

void SetSortingGroupLookup(const SortingGroupLookup* lookup)
{
    s_SortingGroupLookup = lookup != nullptr ? lookup : &s_NoSortingGroups;
}

#pragma once
// The carving of obstacles into navmesh tiles, owned by the navmesh manager. Until carving is
// built there is never anything to carve: every step finds no work.
#include <cstdint>

namespace Tovan
{
class NavMeshCarving
{
public:
    void PrepareCarving() {}
    void ScheduleCarving() {}
    void CompleteCarving() {}
    void FlagSurfaceDirty(int32_t surfaceId) { (void)surfaceId; }
};
} // namespace Tovan

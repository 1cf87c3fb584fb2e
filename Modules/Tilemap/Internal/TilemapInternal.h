#pragma once
// Small helpers the tilemap's source files share.
#include <cstdint>
#include "Runtime/Geometry/Vector3Int.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Transfer/InstanceID.h"

namespace tilemapinternal
{
// An id resolves when it names a live object, loaded from its file when needed.
inline bool Resolves(InstanceID id) { return id != 0 && DereferenceInstanceID(id) != nullptr; }

inline bool CoordinateInRange(int64_t v) { return v > -(int64_t(1) << 30) && v < (int64_t(1) << 30); }
inline bool CellInRange(const Vector3Int& c) { return CoordinateInRange(c.x) && CoordinateInRange(c.y) && CoordinateInRange(c.z); }

inline int32_t ClampToInt32(int64_t v) { return v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : int32_t(v)); }
}

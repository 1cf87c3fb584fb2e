#pragma once
// The checks a tile blob passes before the store maps it: magic, version and exact size, then
// every count, index and range the queries later follow without a test of their own.
#include <cstdint>
#include "Modules/AI/NavMesh/NavMeshTypes.h"

namespace Tovan
{
// kNavMeshSuccess, or the failure AddTile answers: kNavMeshWrongMagic, kNavMeshWrongVersion, or
// plain kNavMeshFailure for a size or content that does not hold together. A refused content is
// logged with its reason, which the plain status cannot carry; the other refusals are the
// caller's to report.
NavMeshStatus ValidateNavMeshTileData(const unsigned char* data, int32_t dataSize);
} // namespace Tovan

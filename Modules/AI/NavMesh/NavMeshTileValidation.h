#pragma once
// The checks a tile blob passes before the store maps it: magic, version and exact size, then
// every count, index and range the queries later follow without a test of their own.
#include <cstdint>
#include "Modules/AI/NavMesh/NavMeshTypes.h"

// kNavMeshSuccess, or the failure AddTile answers: kNavMeshWrongMagic, kNavMeshWrongVersion, or
// plain kNavMeshFailure for a size or content that does not hold together. Logs why a tile with
// the right magic and version is refused.
NavMeshStatus ValidateNavMeshTileData(const unsigned char* data, int32_t dataSize);

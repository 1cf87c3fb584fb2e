#pragma once
// The kit names systems, probe sets, lights and materials by 128-bit ids; the engine's are its
// 128-bit hashes, word for word.
#include "External/GIKit/GeoBase.h"
#include "Runtime/Core/Hash/Hash128.h"

inline Geo::GeoGuid GuidOf(const Hash128& hash)
{
    return {hash.GetWord64(0), hash.GetWord64(1)};
}

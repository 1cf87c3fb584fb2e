/*
 * Allocates, frees and streams a grid of 32-bit integers. The stream holds width and height as
 * 32-bit integers, then the values. A map owns its value array, which is null while a side is
 * zero, and both blocks come from kMemGI, so maps have to be released through DestroyGIChartMap.
 */
#include "Runtime/GI/Enlighten/GIChartMap.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
bool ValidSize(int32_t width, int32_t height)
{
    return width >= 0 && height >= 0 && width <= GIChartMap::kMaxDimension && height <= GIChartMap::kMaxDimension;
}

uint64_t ValueCount(int32_t width, int32_t height)
{
    // Both sides are widened before multiplying, so the product cannot wrap at 32 bits.
    return static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
}
}  // namespace

GIChartMap* CreateGIChartMap(int32_t width, int32_t height)
{
    if (!ValidSize(width, height))
        return nullptr;
    GIChartMap* map = static_cast<GIChartMap*>(TOVAN_MALLOC_ALIGNED(kMemGI, sizeof(GIChartMap), 16));
    if (map == nullptr)
        return nullptr;
    map->values = nullptr;
    map->width = width;
    map->height = height;
    uint64_t count = ValueCount(width, height);
    if (count > 0)
    {
        map->values = static_cast<int32_t*>(TOVAN_MALLOC_ALIGNED(kMemGI, count * sizeof(int32_t), 16));
        if (map->values == nullptr)
        {
            TOVAN_FREE(kMemGI, map);
            return nullptr;
        }
    }
    return map;
}

void DestroyGIChartMap(GIChartMap* map)
{
    if (map == nullptr)
        return;
    TOVAN_FREE(kMemGI, map->values);
    TOVAN_FREE(kMemGI, map);
}

bool ReadGIChartMap(GIChartMap& map, Geo::IGeoInputStream& stream, uint64_t available)
{
    int32_t width = 0, height = 0;
    if (stream.Read(&width, sizeof(width), 1) != 1 || stream.Read(&height, sizeof(height), 1) != 1)
        return false;
    // A zero side is a valid empty chart: the read succeeds and leaves the map as it was. A
    // negative side fails.
    if (width <= 0 || height <= 0)
        return !(width < 0 || height < 0);
    if (!ValidSize(width, height))
        return false;
    uint64_t count = ValueCount(width, height);
    uint64_t bytes = count * sizeof(int32_t);
    // Testing for 8 first keeps the subtraction from wrapping. A 3 by 2 chart has 24 bytes of
    // values, so 32 must be available.
    if (available != Enlighten::kUnknownStreamSize && (available < 8 || bytes > available - 8))
        return false;
    // The old values are dropped only once the header has passed, so a rejected header leaves the
    // map unchanged.
    TOVAN_FREE(kMemGI, map.values);
    map.values = static_cast<int32_t*>(TOVAN_MALLOC_ALIGNED(kMemGI, bytes, 16));
    map.width = width;
    map.height = height;
    if (stream.Read(map.values, sizeof(int32_t), count) == count)
        return true;
    // A short read leaves an empty map, not a half-filled one, and it can still be destroyed or
    // read into again.
    TOVAN_FREE(kMemGI, map.values);
    map.values = nullptr;
    map.width = 0;
    map.height = 0;
    return false;
}

bool WriteGIChartMap(const GIChartMap& map, Geo::IGeoStream& stream)
{
    int32_t size[2] = {map.width, map.height};
    if (stream.Write(size, sizeof(int32_t), 2) != 2)
        return false;
    uint64_t count = map.width > 0 && map.height > 0 ? ValueCount(map.width, map.height) : 0;
    return count == 0 || stream.Write(map.values, sizeof(int32_t), count) == count;
}

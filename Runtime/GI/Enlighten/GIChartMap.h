#pragma once
// The per-texel chart map of a GI system: one int32 chart value per texel, row by row. Dilation
// uses it to keep colours inside their chart. Stream form: int32 width, int32 height, then
// width x height int32 values.
#include <cstdint>
#include "External/GIKit/EnlightenData.h"

struct GIChartMap
{
    static const int32_t kMaxDimension = 8192;

    int32_t* values;  // null when width x height is below 1
    int32_t width;
    int32_t height;
};

// Allocates the record (GI label, alignment 16) and, when width x height is above 0, the values
// (not initialised). Null when a dimension is negative or above kMaxDimension, or memory is short.
GIChartMap* CreateGIChartMap(int32_t width, int32_t height);
void DestroyGIChartMap(GIChartMap* map);
// available: the bytes the stream holds from its position; values beyond it are refused before
// anything is allocated. A size of 0 succeeds at once and keeps the values as they were.
bool ReadGIChartMap(GIChartMap& map, Geo::IGeoInputStream& stream, uint64_t available = Enlighten::kUnknownStreamSize);
bool WriteGIChartMap(const GIChartMap& map, Geo::IGeoStream& stream);

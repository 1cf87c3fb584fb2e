/*
 * Computes a strip's vertex total in closed form, without walking any points.
 */
#include "Runtime/Graphics/Lines/LineVertexCount.h"
#include <algorithm>
#include "Runtime/Graphics/Lines/LineParameters.h"

uint64_t GetLineVertexCount(int64_t pointCount, bool loop, int32_t cornerVertices, int32_t capVertices)
{
    if (pointCount < 2)
        return 0;
    const uint64_t n = uint64_t(pointCount);
    const uint64_t l = loop ? 1 : 0;
    const uint64_t corners = uint64_t(std::clamp(cornerVertices, int32_t(0), kMaxLineExtraVertices));
    const uint64_t caps = uint64_t(std::clamp(capVertices, int32_t(0), kMaxLineExtraVertices));
    // Four open points with 3 corners give 2 * 4 + 2 * 3 * 2 = 20; n is at least 2 here, so n - 2
    // cannot wrap.
    uint64_t count = 2 * (n + l) + 2 * corners * (n - 2 + 2 * l);
    if (caps > 0 && !loop)
        count += 4 * caps + 8;
    return count;
}

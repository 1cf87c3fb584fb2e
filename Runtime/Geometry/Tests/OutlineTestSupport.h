#pragma once
// Alpha masks written as rows of text for the outline tests: '#' is opaque (alpha 255), any
// other character transparent (alpha 0).
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>
#include "Runtime/Geometry/Outline/Outline.h"

struct AlphaMask
{
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgba;
};

inline AlphaMask MaskFromRows(std::initializer_list<const char*> rows)
{
    AlphaMask mask;
    mask.height = int32_t(rows.size());
    for (const char* row : rows)
    {
        mask.width = int32_t(std::string(row).size());
        for (const char* c = row; *c; ++c)
        {
            const uint8_t alpha = *c == '#' ? 255 : 0;
            mask.rgba.insert(mask.rgba.end(), {255, 255, 255, alpha});
        }
    }
    return mask;
}

// A w x h mask whose pixels are opaque where inside(x, y) holds.
template<class Inside>
AlphaMask MaskFromFunction(int32_t w, int32_t h, Inside inside)
{
    AlphaMask mask;
    mask.width = w;
    mask.height = h;
    mask.rgba.resize(size_t(w) * h * 4, 0);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            mask.rgba[(size_t(y) * w + x) * 4 + 3] = inside(x, y) ? 255 : 0;
    return mask;
}

// Filled square rings nested in each other, each given by its outer size, centred in a size x size mask.
inline AlphaMask NestedSquares(int32_t size, std::initializer_list<int32_t> sizes)
{
    return MaskFromFunction(size, size, [&](int32_t x, int32_t y) {
        bool opaque = false;
        for (int32_t s : sizes)
        {
            const int32_t lo = (size - s) / 2;
            if (x >= lo && y >= lo && x < lo + s && y < lo + s)
                opaque = !opaque;
        }
        return opaque;
    });
}

inline OutlinePoints PointsOf(std::initializer_list<Vector2f> positions)
{
    OutlinePoints points(kMemGeometry);
    for (const Vector2f& p : positions)
        points.push_back(OutlinePoint(p.x, p.y));
    return points;
}

inline float SignedArea(const OutlinePoints& points)
{
    double area = 0.0;
    for (size_t i = 0; i < points.size(); ++i)
    {
        const OutlinePoint& a = points[i];
        const OutlinePoint& b = points[(i + 1) % points.size()];
        area += double(a.x) * b.y - double(a.y) * b.x;
    }
    return float(area * 0.5);
}

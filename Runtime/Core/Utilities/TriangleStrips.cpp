#include "Runtime/Core/Utilities/TriangleStrips.h"
#include <utility>

namespace
{
template<class T>
inline bool IsDegenerate(T a, T b, T c)
{
    return a == b || a == c || b == c;
}

template<class In>
uint32_t CountTriangles(const In* strip, uint32_t count)
{
    if (count < 3)
        return 0;
    uint32_t triangles = 0;
    for (uint32_t k = 0; k + 2 < count; ++k)
        triangles += !IsDegenerate(strip[k], strip[k + 1], strip[k + 2]);
    return triangles;
}

template<class In, class Out>
void WriteTriangles(const In* strip, uint32_t count, Out* out)
{
    for (uint32_t k = 0; k + 2 < count; ++k)
    {
        In a = strip[k], b = strip[k + 1], c = strip[k + 2];
        if (IsDegenerate(a, b, c))
            continue;
        // Odd triangles swap their first two indices so that all keep one winding.
        if (k & 1)
            std::swap(a, b);
        *out++ = Out(a);
        *out++ = Out(b);
        *out++ = Out(c);
    }
}

template<class In, class Out>
void AppendTriangles(const In* strip, uint32_t count, dynamic_array<Out>& out)
{
    size_t start = out.size();
    size_t added = size_t(CountTriangles(strip, count)) * 3;
    if (added == 0)
        return;
    out.resize_initialized(start + added, Out(0));
    if (out.size() != start + added)
        return; // out of memory, already reported by the memory manager
    WriteTriangles(strip, count, out.data() + start);
}
}

uint32_t CountStripTriangles(const uint16_t* strip, uint32_t count) { return CountTriangles(strip, count); }
uint32_t CountStripTriangles(const uint32_t* strip, uint32_t count) { return CountTriangles(strip, count); }

void StripToTriangleList(const uint16_t* strip, uint32_t count, uint16_t* out) { WriteTriangles(strip, count, out); }
void StripToTriangleList(const uint16_t* strip, uint32_t count, uint32_t* out) { WriteTriangles(strip, count, out); }
void StripToTriangleList(const uint32_t* strip, uint32_t count, uint32_t* out) { WriteTriangles(strip, count, out); }

void AppendStripAsTriangleList(const uint16_t* strip, uint32_t count, dynamic_array<uint16_t>& out) { AppendTriangles(strip, count, out); }
void AppendStripAsTriangleList(const uint16_t* strip, uint32_t count, dynamic_array<uint32_t>& out) { AppendTriangles(strip, count, out); }
void AppendStripAsTriangleList(const uint32_t* strip, uint32_t count, dynamic_array<uint32_t>& out) { AppendTriangles(strip, count, out); }

#pragma once
// Traces the alpha of an image into closed outlines (one around every opaque region large enough
// to matter and, on request, one around every hole), then meshes and bounds them.
//
//   OutlineGenerator generator;
//   generator.GenerateFromPixels(rgba, w, h, 0, true, 0.25f, 1.0f, 1, kOutlineSimplifyRemoveVertices);
//   generator.GenerateMesh(vertices, indices, false);
//
// Traced opaque regions run with positive signed area (x right, y down the rows), holes with
// negative. A generator is filled once; one thread at a time.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Geometry/Outline/Outline.h"
#include "Runtime/Math/Rectf.h"

// A bit per pixel corner: corner (x, y) is bit x + y * width. An image of w x h pixels has
// (w + 1) x (h + 1) corners.
struct CornerGrid
{
    int32_t width = 0;
    int32_t height = 0;
    dynamic_array<uint32_t> words = dynamic_array<uint32_t>(kMemGeometry);

    // Sets the corners of every pixel whose alpha (the fourth of each 4 bytes) is above the
    // threshold, after growing the opaque pixels by dilation (city-block distance) when not 0.
    // False, with an empty grid, for a size of 0 or one whose corners a 32-bit count cannot hold.
    bool BuildFromAlpha(const uint8_t* pixels, int32_t w, int32_t h, uint8_t threshold, int32_t dilation);

    bool Contains(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    bool Get(int32_t x, int32_t y) const;
    void Set(int32_t x, int32_t y);
    void Clear(int32_t x, int32_t y);
    void Toggle(int32_t x, int32_t y);
    // Inverts count bits from bit number first on.
    void ToggleRun(int64_t first, int64_t count);
    // The lowest set bit at or after bit `from`, or -1.
    int64_t FindFirstSet(int64_t from) const;
};

struct TracedPath
{
    OutlinePoints points = OutlinePoints(kMemGeometry);
    int32_t sign = kOutlineSolid;
    // Absolute area.
    float area = 0.0f;
};

class OutlineGenerator
{
public:
    OutlineGenerator() = default;

    // Builds both grids from the same pixels (4 bytes each, alpha in the fourth, rows of exactly
    // width * 4 bytes), traces every path, reduces and offsets it, then simplifies every outline
    // (a negative simplification picks one from the enclosed area) and rounds the points to whole
    // pixels.
    void GenerateFromPixels(const uint8_t* pixels, int32_t width, int32_t height, uint8_t alphaThreshold, bool keepHoles,
        float simplification, float offset, int32_t dilation, int32_t mode);

    // Only the grids, ready for TraceNextPath.
    bool PrepareGrids(const uint8_t* pixels, int32_t width, int32_t height, uint8_t alphaThreshold, int32_t dilation);
    // The next path of at least 4 square pixels, oriented; false when tracing is over.
    bool TraceNextPath(TracedPath& out);
    // The next corner round the boundary, sweeping from just past the way back; false and
    // (-1, -1) when there is none.
    bool FindNextCorner(const Vector2f& previous, const Vector2f& current, Vector2f& next) const;
    // Inverts the corners enclosed by the path row by row, then clears the path's own corners.
    void ErasePath(const OutlinePoints& path);
    float ComputeAutoSimplification(float totalSignedArea, float factor) const;

    // A copy of outline index with its collinear points removed; an empty outline for a bad index.
    Outline GetOutline(int32_t index) const;
    // One triangle mesh over all outlines (non-zero winding), vertices within 0.00001 merged.
    // Leaves both arrays as they were when there are no outlines; empties them, with one warning,
    // when the mesh would need more vertices than 16-bit indices address.
    void GenerateMesh(dynamic_array<Vector2f>& vertices, dynamic_array<uint16_t>& indices, bool snap) const;
    // The rectangle of the outlines' stored bounds; false without outlines.
    bool GetBounds(Rectf& out) const;

    dynamic_array<Outline>& GetOutlines() { return m_Outlines; }
    const dynamic_array<Outline>& GetOutlines() const { return m_Outlines; }

private:
    dynamic_array<Outline> m_Outlines = dynamic_array<Outline>(kMemGeometry);
    CornerGrid m_Reference;
    CornerGrid m_Working;
    // Every bit below it is clear in the working grid: tracing only clears bits of the region
    // it erases and sets bits inside it, all at or after the path's start corner.
    int64_t m_StartCursor = 0;
};

// 16-bit indices address this many distinct vertices.
const int32_t kMaxOutlineMeshVertices = 65536;

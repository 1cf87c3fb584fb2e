#pragma once
// Polygon tessellation: contours in, triangles or small convex polygons out. The tessellator
// itself is the system's GLU tessellator; this layer gives it the shape the outline meshing and
// the 2D composite shapes ask for:
//
//   Tessellator tess;
//   tess.AddContour(2, &points[0].x, sizeof(points[0]), count);   // once per contour
//   tess.Tessellate(kTessWindingNonZero, kTessPolygons, 3, 2, nullptr);
//   for (int32_t e = 0; e < tess.GetElementCount(); ++e) ... tess.GetElements()[e * 3 + k] ...
//
// Output vertices: every contour vertex keeps its index in the order the contours were added
// (contour 0's first vertex is 0), and the vertices the tessellator creates where edges cross are
// appended after them, so an output index below the input count names an input vertex.
// Output elements: every triangle and every polygon runs counter-clockwise in (x, y); a polygon of
// fewer than polySize vertices fills its unused slots with -1.
//
// One thread at a time per tessellator; separate tessellators may run on separate threads.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"

enum TessWindingRule
{
    kTessWindingOdd,
    kTessWindingNonZero,
};

enum TessElementType
{
    // Convex polygons of at most polySize vertices (3: triangles).
    kTessPolygons,
};

class Tessellator
{
public:
    Tessellator();
    ~Tessellator();
    Tessellator(const Tessellator&) = delete;
    Tessellator& operator=(const Tessellator&) = delete;

    // Adds one closed contour of count vertices: size coordinates (2) per vertex, the first at
    // vertices and each next one stride bytes further. The coordinates are copied.
    void AddContour(int32_t size, const void* vertices, int32_t stride, int32_t count);

    // Tessellates every contour added so far. vertexSize is the number of coordinates per output
    // vertex (2); normal is ignored (the plane is always z = 0, seen from +z). False, with no
    // elements, when the tessellator reports an error or the arguments are unusable.
    bool Tessellate(TessWindingRule rule, TessElementType type, int32_t polySize, int32_t vertexSize, const float* normal);

    int32_t GetElementCount() const { return m_ElementCount; }
    // polySize indices per element.
    const int32_t* GetElements() const { return m_Elements.data(); }
    int32_t GetVertexCount() const { return int32_t(m_Vertices.size() / 2); }
    // Two floats (x, y) per vertex.
    const float* GetVertices() const { return m_Vertices.data(); }
    // Input vertices given so far over all contours.
    int32_t GetInputVertexCount() const { return int32_t(m_Input.size() / 3); }

private:
    struct Callbacks;
    void Reset();
    bool MergeIntoPolygons(int32_t polySize);

    // Input coordinates as GLU wants them: three doubles per vertex, all contours in a row.
    dynamic_array<double> m_Input;
    dynamic_array<int32_t> m_ContourEnds;
    dynamic_array<float> m_Vertices;
    dynamic_array<int32_t> m_Triangles;
    dynamic_array<int32_t> m_Elements;
    int32_t m_ElementCount;
    bool m_Failed;
};

/*
 * Triangulates a set of contours with the GLU tessellator and can then join the triangles into
 * larger convex polygons. Contours gather in m_Input; tessellation copies them to the output
 * vertices and feeds them to GLU, whose callbacks append indices and new vertices to the object
 * passed as polygon data. A last pass unifies the winding and fills m_Elements. Contours must be
 * added before tessellating, and they stay afterwards, so a second run works on the same input.
 */
#include "Runtime/Geometry/Tessellator.h"
#include <GL/glu.h>
#include <cstring>
#include <unordered_map>
#include <utility>

namespace
{
// GLU hands a vertex back through an opaque pointer: the vertex's output index plus one, so that
// vertex 0 is not a null pointer.
void* IndexToData(int32_t index) { return reinterpret_cast<void*>(intptr_t(index) + 1); }
int32_t DataToIndex(void* data) { return int32_t(reinterpret_cast<intptr_t>(data) - 1); }

// Twice the signed area of triangle a, b, c, positive when counter-clockwise: (0,0), (1,0), (0,1)
// gives 1. The arguments are vertex indices into the packed x, y pairs of v.
float Cross(const float* v, int32_t a, int32_t b, int32_t c)
{
    const float abx = v[b * 2] - v[a * 2], aby = v[b * 2 + 1] - v[a * 2 + 1];
    const float acx = v[c * 2] - v[a * 2], acy = v[c * 2 + 1] - v[a * 2 + 1];
    return abx * acy - aby * acx;
}

// Packs a directed edge, so 3 to 5 and 5 to 3 have different keys. Two neighbours of equal winding
// run along their shared edge in opposite directions, which is how the merge finds one from the
// other.
uint64_t EdgeKey(int32_t from, int32_t to) { return (uint64_t(uint32_t(from)) << 32) | uint32_t(to); }
}

// The functions GLU calls back. They are registered under the _DATA names, so the pointer given to
// gluTessBeginPolygon arrives as the last argument and no global state is needed.
struct Tessellator::Callbacks
{
    static void APIENTRY Begin(GLenum, void*) {}
    // Its presence alone makes GLU emit separate triangles (no fans or strips).
    static void APIENTRY EdgeFlag(GLboolean, void*) {}
    static void APIENTRY End(void*) {}

    // With separate triangles only, each run of three indices in m_Triangles is one triangle.
    static void APIENTRY Vertex(void* vertex, void* self)
    {
        Tessellator& tess = *static_cast<Tessellator*>(self);
        tess.m_Triangles.push_back(DataToIndex(vertex));
    }

    // GLU calls this where edges cross or vertices are merged. The index is read before the
    // pushes, so it names the vertex about to be appended; the source vertices and weights are
    // unused because a vertex holds only its position.
    static void APIENTRY Combine(GLdouble coords[3], void*[4], GLfloat[4], void** out, void* self)
    {
        Tessellator& tess = *static_cast<Tessellator*>(self);
        const int32_t index = tess.GetVertexCount();
        tess.m_Vertices.push_back(float(coords[0]));
        tess.m_Vertices.push_back(float(coords[1]));
        *out = IndexToData(index);
    }

    // Only records the failure; Tessellate checks the flag once GLU has finished.
    static void APIENTRY Error(GLenum, void* self) { static_cast<Tessellator*>(self)->m_Failed = true; }
};

Tessellator::Tessellator()
    : m_Input(kMemGeometry), m_ContourEnds(kMemGeometry), m_Vertices(kMemGeometry), m_Triangles(kMemGeometry),
      m_Elements(kMemGeometry), m_ElementCount(0), m_Failed(false)
{
}

Tessellator::~Tessellator() = default;

void Tessellator::AddContour(int32_t size, const void* vertices, int32_t stride, int32_t count)
{
    if (size < 2 || count <= 0 || vertices == nullptr)
        return;
    const uint8_t* base = static_cast<const uint8_t*>(vertices);
    const size_t start = m_Input.size();
    // Many contours are added one by one: grow by doubling, not to the exact size each time.
    const size_t needed = start + size_t(count) * 3;
    // With capacity 12, a need of 15 reserves 24, while a need of 40 reserves 40.
    if (needed > m_Input.capacity() && !m_Input.reserve(needed > 2 * m_Input.capacity() ? needed : 2 * m_Input.capacity()))
        return;
    m_Input.resize_uninitialized(needed);
    if (m_Input.size() != start + size_t(count) * 3)
        return;
    for (int32_t i = 0; i < count; ++i)
    {
        float xy[2];
        // Copying bytes allows any stride and alignment; only the first two floats of each vertex
        // are read.
        std::memcpy(xy, base + ptrdiff_t(i) * stride, sizeof(xy));
        double* out = m_Input.data() + start + size_t(i) * 3;
        out[0] = xy[0];
        out[1] = xy[1];
        out[2] = 0.0;
    }
    // Stores the end of this contour, which is also the start of the next: contours of 4 and 3
    // vertices give ends 4 and 7.
    m_ContourEnds.push_back(GetInputVertexCount());
}

// Clears the results only; m_Input and m_ContourEnds are kept.
void Tessellator::Reset()
{
    m_Vertices.clear();
    m_Triangles.clear();
    m_Elements.clear();
    m_ElementCount = 0;
    m_Failed = false;
}

bool Tessellator::Tessellate(TessWindingRule rule, TessElementType type, int32_t polySize, int32_t vertexSize, const float*)
{
    Reset();
    if (type != kTessPolygons || polySize < 3 || vertexSize != 2)
        return false;
    const int32_t inputCount = GetInputVertexCount();
    m_Vertices.reserve(size_t(inputCount) * 2 + 16);
    // The input goes first so that output index i is input vertex i, as the indices handed to GLU
    // assume. Vertices made by Combine follow after them.
    for (int32_t i = 0; i < inputCount; ++i)
    {
        m_Vertices.push_back(float(m_Input[size_t(i) * 3]));
        m_Vertices.push_back(float(m_Input[size_t(i) * 3 + 1]));
    }
    if (inputCount == 0)
        return true;

    GLUtesselator* glu = gluNewTess();
    if (glu == nullptr)
        return false;
    gluTessCallback(glu, GLU_TESS_BEGIN_DATA, reinterpret_cast<_GLUfuncptr>(&Callbacks::Begin));
    gluTessCallback(glu, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<_GLUfuncptr>(&Callbacks::EdgeFlag));
    gluTessCallback(glu, GLU_TESS_END_DATA, reinterpret_cast<_GLUfuncptr>(&Callbacks::End));
    gluTessCallback(glu, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(&Callbacks::Vertex));
    gluTessCallback(glu, GLU_TESS_COMBINE_DATA, reinterpret_cast<_GLUfuncptr>(&Callbacks::Combine));
    gluTessCallback(glu, GLU_TESS_ERROR_DATA, reinterpret_cast<_GLUfuncptr>(&Callbacks::Error));
    gluTessProperty(glu, GLU_TESS_WINDING_RULE, rule == kTessWindingOdd ? GLU_TESS_WINDING_ODD : GLU_TESS_WINDING_NONZERO);
    // Fixes the projection to the xy plane, so GLU does not estimate a normal from the points.
    gluTessNormal(glu, 0.0, 0.0, 1.0);

    gluTessBeginPolygon(glu, this);
    int32_t first = 0;
    for (int32_t end : m_ContourEnds)
    {
        gluTessBeginContour(glu);
        for (int32_t i = first; i < end; ++i)
            gluTessVertex(glu, m_Input.data() + size_t(i) * 3, IndexToData(i));
        gluTessEndContour(glu);
        first = end;
    }
    gluTessEndPolygon(glu);
    gluDeleteTess(glu);

    // Partial output is discarded, so a failed run leaves no vertices or elements behind.
    if (m_Failed || m_Triangles.size() % 3 != 0)
    {
        Reset();
        return false;
    }
    return MergeIntoPolygons(polySize);
}

// Triangles are made counter-clockwise and those without area dropped; then, for polygons of
// more than three vertices, each polygon in turn swallows its neighbours across shared edges
// while the union stays convex and within polySize vertices.
bool Tessellator::MergeIntoPolygons(int32_t polySize)
{
    const float* v = m_Vertices.data();
    size_t kept = 0;
    for (size_t t = 0; t + 2 < m_Triangles.size(); t += 3)
    {
        int32_t a = m_Triangles[t], b = m_Triangles[t + 1], c = m_Triangles[t + 2];
        const float area = Cross(v, a, b, c);
        if (!(area != 0.0f))
            continue;
        if (area < 0.0f)
            std::swap(b, c);
        // Compacts in place: kept never passes t, and the three indices were read before being
        // overwritten.
        m_Triangles[kept++] = a;
        m_Triangles[kept++] = b;
        m_Triangles[kept++] = c;
    }
    m_Triangles.resize_uninitialized(kept);
    if (polySize == 3)
    {
        // m_Elements was emptied by Reset, so the swap hands over the triangles without copying
        // and leaves m_Triangles empty.
        m_Elements.swap(m_Triangles);
        m_ElementCount = int32_t(m_Elements.size() / 3);
        return true;
    }

    dynamic_array<dynamic_array<int32_t>> polygons(kMemTempAlloc);
    polygons.reserve(m_Triangles.size() / 3);
    for (size_t t = 0; t + 2 < m_Triangles.size(); t += 3)
    {
        dynamic_array<int32_t>& polygon = polygons.emplace_back(kMemTempAlloc);
        for (size_t k = 0; k < 3; ++k)
            polygon.push_back(m_Triangles[t + k]);
    }

    {
        // Maps each directed edge to the index of the polygon that has it on its outline. The
        // merge must keep this current, or a lookup would lead to a polygon that no longer has the
        // edge.
        std::unordered_map<uint64_t, int32_t> edgeOwner;
        edgeOwner.reserve(polygons.size() * 3);
        for (int32_t p = 0; p < int32_t(polygons.size()); ++p)
            for (size_t k = 0; k < 3; ++k)
                edgeOwner[EdgeKey(polygons[p][k], polygons[p][(k + 1) % 3])] = p;

        for (int32_t p = 0; p < int32_t(polygons.size()); ++p)
        {
            // After a merge the outline has changed, so the scan restarts from its first edge. It
            // ends when no edge allows a join; an empty polygon has already been swallowed by
            // another.
            bool merged = true;
            while (merged && !polygons[p].empty())
            {
                merged = false;
                dynamic_array<int32_t>& own = polygons[p];
                for (size_t k = 0; k < own.size() && !merged; ++k)
                {
                    const int32_t from = own[k], to = own[(k + 1) % own.size()];
                    auto neighbour = edgeOwner.find(EdgeKey(to, from));
                    if (neighbour == edgeOwner.end() || neighbour->second == p)
                        continue;
                    dynamic_array<int32_t>& other = polygons[neighbour->second];
                    // Both shared vertices would be counted twice, hence the minus 2: two
                    // triangles make 4 vertices, and a quad with a triangle makes 5, too many for
                    // polySize 4.
                    if (own.size() + other.size() - 2 > size_t(polySize))
                        continue;
                    // own runs ... from, to ...; other runs ... to, from ...: the union walks own
                    // from `to` round to `from`, then other after `from` up to before `to`.
                    dynamic_array<int32_t> joined(kMemTempAlloc);
                    // With own 0, 1, 2 and other 2, 1, 3, the shared edge runs from 1 to 2. Own
                    // contributes 2, 0, 1 and other adds 3, giving 2, 0, 1, 3.
                    joined.reserve(own.size() + other.size() - 2);
                    for (size_t i = 0; i < own.size(); ++i)
                        joined.push_back(own[(k + 1 + i) % own.size()]);
                    size_t at = 0;
                    // Needs no bound, because the edge map named other as the owner of the edge
                    // from `to` to `from`.
                    while (other[at] != from)
                        ++at;
                    for (size_t i = 1; i + 1 < other.size(); ++i)
                        joined.push_back(other[(at + i) % other.size()]);
                    bool convex = true;
                    // No corner may turn clockwise; a turn of zero passes, so collinear vertices
                    // remain in the outline.
                    for (size_t i = 0; i < joined.size() && convex; ++i)
                        convex = Cross(v, joined[i], joined[(i + 1) % joined.size()], joined[(i + 2) % joined.size()]) >= 0.0f;
                    if (!convex)
                        continue;
                    // Old edges go before the new ones are written, because the joined outline
                    // reuses most of them and erasing later would remove the fresh entries. The
                    // shared edge disappears in both directions, as it is now interior.
                    for (size_t i = 0; i < other.size(); ++i)
                        edgeOwner.erase(EdgeKey(other[i], other[(i + 1) % other.size()]));
                    edgeOwner.erase(EdgeKey(from, to));
                    for (size_t i = 0; i < joined.size(); ++i)
                        edgeOwner[EdgeKey(joined[i], joined[(i + 1) % joined.size()])] = p;
                    // Emptied rather than removed, so the polygon indices stored in the map stay
                    // valid.
                    other.clear();
                    own.swap(joined);
                    merged = true;
                }
            }
        }
    }

    for (const dynamic_array<int32_t>& polygon : polygons)
    {
        if (polygon.empty())
            continue;
        // Elements have a fixed size of polySize, with unused places set to -1: a triangle left
        // over at polySize 4 becomes 0, 1, 2, -1.
        for (int32_t k = 0; k < polySize; ++k)
            m_Elements.push_back(k < int32_t(polygon.size()) ? polygon[k] : -1);
        ++m_ElementCount;
    }
    return true;
}

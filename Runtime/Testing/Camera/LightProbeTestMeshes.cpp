/*
 * Builds a tetrahedral probe mesh over a box grid, complete with neighbour links and the matrices
 * a point-location walk uses. Positions come first, then hull rays, inner cells with their
 * matrices, and finally the outer cells, which need all of these. Faces met by a single inner cell
 * form the hull, and each such face gets one outer cell linked to its inner cell and to the outer
 * cells across its edges. Barycentric weights are also computed independently of the matrices, so
 * that tests can compare the two.
 */
#include "Runtime/Testing/Camera/LightProbeTestMeshes.h"
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace lightprobetest
{
namespace
{
// Intermediate maths runs in double and is narrowed to float only when stored in a cell, which
// keeps rounding out of the cross products and determinants.
struct Double3
{
    double x, y, z;
};

Double3 D(const Vector3f& v) { return {v.x, v.y, v.z}; }
Double3 Sub(const Double3& a, const Double3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Double3 Add(const Double3& a, const Double3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Double3 Scale(const Double3& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double Dot(const Double3& a, const Double3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Double3 Cross(const Double3& a, const Double3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// A neighbour of -1 means not linked yet. The matrix has 3 rows of 4 values, and for inner cells
// the fourth column stays at the zero written here.
Tetrahedron MakeCell(const std::array<int32_t, 4>& indices)
{
    Tetrahedron cell;
    std::copy(indices.begin(), indices.end(), cell.indices);
    std::fill(cell.neighbors, cell.neighbors + 4, -1);
    std::fill(cell.matrix.m_Data, cell.matrix.m_Data + 12, 0.0f);
    return cell;
}

// Rows of the inverse of [v0 - v3, v1 - v3, v2 - v3] (as columns).
void SetInnerMatrix(const LightProbeData& data, Tetrahedron& cell)
{
    // The matrix maps p - v3 to the weights of the first three corners; the fourth weight is one
    // minus their sum. The reader must subtract v3 itself, as no translation is stored.
    const Double3 p3 = D(data.m_Positions[size_t(cell.indices[3])]);
    const Double3 c0 = Sub(D(data.m_Positions[size_t(cell.indices[0])]), p3);
    const Double3 c1 = Sub(D(data.m_Positions[size_t(cell.indices[1])]), p3);
    const Double3 c2 = Sub(D(data.m_Positions[size_t(cell.indices[2])]), p3);
    const double det = Dot(c0, Cross(c1, c2));
    // The cross products are the cofactor rows: row 0 dotted with c0 gives 1, and with c1 or c2
    // gives 0. For corners (0,0,0), (1,0,0), (1,1,0), (1,1,1) the determinant is -1 and row 0 is
    // (-1,0,0), so p = (0,0,0) gets weight 1 for the first corner. A flat cell would divide by
    // zero.
    const Double3 rows[3] = {Scale(Cross(c1, c2), 1 / det), Scale(Cross(c2, c0), 1 / det), Scale(Cross(c0, c1), 1 / det)};
    for (int r = 0; r < 3; ++r)
    {
        cell.matrix.Get(r, 0) = float(rows[r].x);
        cell.matrix.Get(r, 1) = float(rows[r].y);
        cell.matrix.Get(r, 2) = float(rows[r].z);
    }
}

// Stores a linear function of p: the first three columns are dotted with p and the fourth is
// added.
void SetRow(Tetrahedron& cell, int row, const Double3& v, double constant, double divisor)
{
    cell.matrix.Get(row, 0) = float(v.x / divisor);
    cell.matrix.Get(row, 1) = float(v.y / divisor);
    cell.matrix.Get(row, 2) = float(v.z / divisor);
    cell.matrix.Get(row, 3) = float(constant / divisor);
}

// det[H1(t) - H0(t), H2(t) - H0(t), p - H0(t)] as a polynomial in t whose coefficients are linear
// in p: a monic cubic when its t^3 term is not zero, else the quadratic as it stands.
void SetOuterMatrix(const LightProbeData& data, Tetrahedron& cell)
{
    // Hi(t) is corner i moved by t along its hull ray, so a root t is where the moved triangle's
    // plane passes through p. Rows 0, 1 and 2 hold the coefficients of t^2, t and 1.
    Double3 h[3], r[3];
    for (int i = 0; i < 3; ++i)
    {
        h[i] = D(data.m_Positions[size_t(cell.indices[i])]);
        r[i] = D(data.m_Tetrahedralization.m_HullRays[size_t(cell.indices[i])]);
    }
    const Double3 a0 = Sub(h[1], h[0]), a1 = Sub(r[1], r[0]), b0 = Sub(h[2], h[0]), b1 = Sub(r[2], r[0]);
    const Double3 c1 = Scale(r[0], -1.0);
    // The cross product of the two moved edges expands to x0 + t x1 + t^2 x2; its dot product with
    // p - h0 + t c1 gives the terms below.
    const Double3 x0 = Cross(a0, b0), x1 = Add(Cross(a1, b0), Cross(a0, b1)), x2 = Cross(a1, b1);
    const double k3 = Dot(x2, c1);
    // The cubic term vanishes when, for example, the three rays are equal, as inside a flat side
    // of a large grid. For the triangle (0,0,0), (1,0,0), (1,1,0) of a 2 x 2 x 2 grid the rays
    // differ and k3 is 4, so the rows are divided by it.
    if (std::fabs(k3) > 1e-9)
    {
        cell.indices[3] = -1;
        SetRow(cell, 0, x2, -Dot(x2, h[0]) + Dot(x1, c1), k3);
        SetRow(cell, 1, x1, -Dot(x1, h[0]) + Dot(x0, c1), k3);
        SetRow(cell, 2, x0, -Dot(x0, h[0]), k3);
        return;
    }
    // The fourth index of an outer cell tells the two forms apart: -1 for the monic cubic, -2 for
    // the undivided quadratic.
    cell.indices[3] = -2;
    SetRow(cell, 0, x2, -Dot(x2, h[0]) + Dot(x1, c1), 1.0);
    SetRow(cell, 1, x1, -Dot(x1, h[0]) + Dot(x0, c1), 1.0);
    SetRow(cell, 2, x0, -Dot(x0, h[0]), 1.0);
}

typedef std::array<int32_t, 3> Face;
typedef std::pair<int32_t, int32_t> Edge;

// Sorting gives a face the same key from either of its cells, at the cost of its winding, which
// AddOuterCells restores.
Face SortedFace(int32_t a, int32_t b, int32_t c)
{
    Face f = {a, b, c};
    std::sort(f.begin(), f.end());
    return f;
}

Edge SortedEdge(int32_t a, int32_t b)
{
    return a < b ? Edge(a, b) : Edge(b, a);
}

// Each tetrahedron walks from the cube's lowest corner to its highest, one axis at a time in one
// of the six orders. In a 2 x 2 x 2 grid the order x, y, z gives probes 0, 1, 3, 7. Using the same
// diagonal in each cube makes the triangles on shared cube faces match. An axis with fewer than
// two probes yields no cells.
void AddGridCells(int nx, int ny, int nz, dynamic_array<Tetrahedron>& cells)
{
    // Must match the order in which BuildGridProbeMesh appends positions: x fastest, then y, then
    // z.
    auto index = [=](int x, int y, int z) { return int32_t((z * ny + y) * nx + x); };
    const int axisPermutations[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (int z = 0; z + 1 < nz; ++z)
        for (int y = 0; y + 1 < ny; ++y)
            for (int x = 0; x + 1 < nx; ++x)
                for (const auto& order : axisPermutations)
                {
                    int c[3] = {x, y, z};
                    std::array<int32_t, 4> corners;
                    corners[0] = index(c[0], c[1], c[2]);
                    for (int step = 0; step < 3; ++step)
                    {
                        ++c[order[step]];
                        corners[size_t(step) + 1] = index(c[0], c[1], c[2]);
                    }
                    cells.push_back(MakeCell(corners));
                }
}

void SetHullRays(int nx, int ny, int nz, LightProbeData& out)
{
    out.m_Tetrahedralization.m_HullRays.resize_initialized(out.m_Positions.size());
    for (size_t i = 0; i < out.m_Positions.size(); ++i)
    {
        const Vector3f& p = out.m_Positions[i];
        // Exact comparison works because coordinates are small whole numbers. With n = 3, the
        // values 0, 1, 2 give -1, 0, 1, so a probe inside the box gets a zero ray.
        auto side = [](float v, int n) { return v == 0.0f ? -1.0f : (v == float(n - 1) ? 1.0f : 0.0f); };
        out.m_Tetrahedralization.m_HullRays[i] = Vector3f(side(p.x, nx), side(p.y, ny), side(p.z, nz));
    }
}

// Links the inner cells across shared faces; answers the hull faces with their inner cell and the
// probe opposite them.
std::vector<std::pair<Face, std::pair<int32_t, int32_t>>> LinkInnerCells(dynamic_array<Tetrahedron>& cells)
{
    // Holds the faces met once so far, with their cell and the slot of the corner opposite. The
    // second meeting links both cells and removes the entry, so what remains is the hull.
    std::map<Face, std::pair<int32_t, int>> open;
    for (int32_t t = 0; t < int32_t(cells.size()); ++t)
        for (int i = 0; i < 4; ++i)
        {
            const int32_t* v = cells[size_t(t)].indices;
            const Face f = SortedFace(v[(i + 1) % 4], v[(i + 2) % 4], v[(i + 3) % 4]);
            auto found = open.find(f);
            if (found == open.end())
            {
                open[f] = {t, i};
                continue;
            }
            cells[size_t(t)].neighbors[i] = found->second.first;
            cells[size_t(found->second.first)].neighbors[found->second.second] = t;
            open.erase(found);
        }
    std::vector<std::pair<Face, std::pair<int32_t, int32_t>>> hull;
    for (const auto& entry : open)
        hull.push_back({entry.first, {entry.second.first, cells[size_t(entry.second.first)].indices[entry.second.second]}});
    return hull;
}

void AddOuterCells(LightProbeData& out)
{
    dynamic_array<Tetrahedron>& cells = out.m_Tetrahedralization.m_Tetrahedra;
    const auto hull = LinkInnerCells(cells);
    std::map<Edge, std::vector<std::pair<int32_t, int>>> edges;
    for (const auto& face : hull)
    {
        Face tri = face.first;
        const Double3 h0 = D(out.m_Positions[size_t(tri[0])]);
        // Orders the triangle so that this normal points away from the inner cell; swapping two
        // corners reverses it.
        const Double3 outward = Cross(Sub(D(out.m_Positions[size_t(tri[2])]), h0), Sub(D(out.m_Positions[size_t(tri[1])]), h0));
        if (Dot(outward, Sub(D(out.m_Positions[size_t(face.second.second)]), h0)) > 0)
            std::swap(tri[1], tri[2]);
        Tetrahedron cell = MakeCell({tri[0], tri[1], tri[2], -1});
        cell.neighbors[3] = face.second.first;
        // The index the new cell gets at the push_back below. The reference to the inner cell is
        // used before that call, since growing the array may move its cells.
        const int32_t id = int32_t(cells.size());
        // The inner cell's face towards the hull now leads here.
        Tetrahedron& inner = cells[size_t(face.second.first)];
        for (int i = 0; i < 4; ++i)
            if (inner.indices[i] == face.second.second)
                inner.neighbors[i] = id;
        SetOuterMatrix(out, cell);
        // Edge j lies opposite corner j, so slot j leads across it.
        for (int j = 0; j < 3; ++j)
            edges[SortedEdge(tri[(j + 1) % 3], tri[(j + 2) % 3])].push_back({id, j});
        cells.push_back(cell);
    }
    for (const auto& entry : edges)
    {
        // An edge without exactly two outer cells stays unlinked at -1.
        if (entry.second.size() != 2)
            continue;
        cells[size_t(entry.second[0].first)].neighbors[entry.second[0].second] = entry.second[1].first;
        cells[size_t(entry.second[1].first)].neighbors[entry.second[1].second] = entry.second[0].first;
    }
}
}

void BuildGridProbeMesh(int nx, int ny, int nz, LightProbeData& out)
{
    out.Clear();
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x)
                out.m_Positions.push_back(Vector3f(float(x), float(y), float(z)));
    // The rays must exist before AddOuterCells, which builds its polynomials from them.
    SetHullRays(nx, ny, nz, out);
    dynamic_array<Tetrahedron>& cells = out.m_Tetrahedralization.m_Tetrahedra;
    AddGridCells(nx, ny, nz, cells);
    // Runs while the array holds inner cells only: an outer cell's negative fourth index cannot be
    // used to look up a position. A 2 x 2 x 2 grid has 6 cells here and 18 after its 12 hull
    // triangles are added.
    for (Tetrahedron& cell : cells)
        SetInnerMatrix(out, cell);
    AddOuterCells(out);
}

void BarycentricInTetrahedron(const LightProbeData& data, const Tetrahedron& cell, const Vector3f& p, float out[4])
{
    Double3 v[4];
    for (int i = 0; i < 4; ++i)
        v[i] = D(data.m_Positions[size_t(cell.indices[i])]);
    // Weight i is the signed volume with p in place of corner i, divided by the whole signed
    // volume, so the cell's winding cancels out. A weight is negative when p lies beyond the face
    // opposite that corner. The cell needs four real probe indices and must not be flat.
    const double volume = Dot(Sub(v[1], v[0]), Cross(Sub(v[2], v[0]), Sub(v[3], v[0])));
    for (int i = 0; i < 4; ++i)
    {
        Double3 w[4] = {v[0], v[1], v[2], v[3]};
        w[i] = D(p);
        out[i] = float(Dot(Sub(w[1], w[0]), Cross(Sub(w[2], w[0]), Sub(w[3], w[0]))) / volume);
    }
}
}

#include "tools/data-folder-builder/LightProbeResource.h"
#include <algorithm>
#include <map>
#include <utility>
#include <vector>
#include "Runtime/Camera/LightProbes/LightProbes.h"

namespace
{
const Vector3f kFourProbes[4] = {Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(0, 2, 0), Vector3f(0, 0, 2)};

void SetRow(Matrix3x4f& matrix, int row, const Vector3f& v, float constant)
{
    matrix.Get(row, 0) = v.x;
    matrix.Get(row, 1) = v.y;
    matrix.Get(row, 2) = v.z;
    matrix.Get(row, 3) = constant;
}

// A probe set's geometry while its cells are made: the hull ray of a probe points from the
// probes' centre through it.
struct ProbeMesh
{
    const Vector3f* probes;
    int count;
    Vector3f centre;

    Vector3f Ray(int probe) const { return probes[probe] - centre; }

    // Barycentric rows of an inner cell: the inverse of the edges to its fourth probe.
    Tetrahedron InnerCell(const int corners[4]) const
    {
        const Vector3f c0 = probes[corners[0]] - probes[corners[3]], c1 = probes[corners[1]] - probes[corners[3]],
                       c2 = probes[corners[2]] - probes[corners[3]];
        const float det = Dot(c0, Cross(c1, c2));
        Tetrahedron cell = {{corners[0], corners[1], corners[2], corners[3]}, {-1, -1, -1, -1}, {}};
        SetRow(cell.matrix, 0, Cross(c1, c2) / det, 0);
        SetRow(cell.matrix, 1, Cross(c2, c0) / det, 0);
        SetRow(cell.matrix, 2, Cross(c0, c1) / det, 0);
        return cell;
    }

    // An outer cell across a hull face (the face of an inner cell opposite `opposite`): the face's
    // probes ordered to face outwards, and the monic cubic in the ray parameter t at which the
    // face moved along its rays meets a point.
    Tetrahedron OuterCell(int face0, int face1, int face2, int opposite) const
    {
        int tri[3] = {face0, face1, face2};
        if (Dot(Cross(probes[tri[2]] - probes[tri[0]], probes[tri[1]] - probes[tri[0]]), probes[opposite] - probes[tri[0]]) > 0)
            std::swap(tri[1], tri[2]);
        const Vector3f h0 = probes[tri[0]];
        const Vector3f a0 = probes[tri[1]] - h0, a1 = Ray(tri[1]) - Ray(tri[0]);
        const Vector3f b0 = probes[tri[2]] - h0, b1 = Ray(tri[2]) - Ray(tri[0]);
        const Vector3f c1 = -Ray(tri[0]);
        const Vector3f x0 = Cross(a0, b0), x1 = Cross(a1, b0) + Cross(a0, b1), x2 = Cross(a1, b1);
        const float k3 = Dot(x2, c1);
        Tetrahedron cell = {{tri[0], tri[1], tri[2], -1}, {-1, -1, -1, -1}, {}};
        SetRow(cell.matrix, 0, x2 / k3, (-Dot(x2, h0) + Dot(x1, c1)) / k3);
        SetRow(cell.matrix, 1, x1 / k3, (-Dot(x1, h0) + Dot(x0, c1)) / k3);
        SetRow(cell.matrix, 2, x0 / k3, -Dot(x0, h0) / k3);
        return cell;
    }
};

std::vector<int> Sorted(std::vector<int> probes)
{
    std::sort(probes.begin(), probes.end());
    return probes;
}
}  // namespace

namespace databuilder
{
void FillProbeSet(LightProbes& probes, const Vector3f* positions, int count, const int (*inner)[4], int innerCount)
{
    ProbeMesh mesh = {positions, count, Vector3f(0, 0, 0)};
    for (int i = 0; i < count; ++i)
        mesh.centre = mesh.centre + positions[i];
    mesh.centre = mesh.centre * (1.0f / static_cast<float>(count));

    std::vector<Tetrahedron> cells;
    for (int t = 0; t < innerCount; ++t)
        cells.push_back(mesh.InnerCell(inner[t]));
    // Faces of inner cells: the cells across them, by the face's sorted probes.
    std::map<std::vector<int>, std::vector<std::pair<int, int>>> faces;  // face -> (cell, opposite corner)
    for (int t = 0; t < innerCount; ++t)
        for (int i = 0; i < 4; ++i)
        {
            std::vector<int> face;
            for (int k = 0; k < 4; ++k)
                if (k != i)
                    face.push_back(inner[t][k]);
            faces[Sorted(face)].push_back({t, i});
        }
    // Faces met once are on the hull: one outer cell each, in the order of their inner cells.
    std::map<std::vector<int>, int> hullEdges;  // edge -> first outer cell holding it
    std::vector<std::pair<std::vector<int>, int>> pendingEdges;
    for (int t = 0; t < innerCount; ++t)
        for (int i = 0; i < 4; ++i)
        {
            std::vector<int> face;
            for (int k = 0; k < 4; ++k)
                if (k != i)
                    face.push_back(inner[t][k]);
            const std::vector<std::pair<int, int>>& sharing = faces[Sorted(face)];
            if (sharing.size() == 2)
            {
                const std::pair<int, int>& other = sharing[0].first == t ? sharing[1] : sharing[0];
                cells[t].neighbors[i] = other.first;
                continue;
            }
            const int outer = static_cast<int>(cells.size());
            cells.push_back(mesh.OuterCell(face[0], face[1], face[2], inner[t][i]));
            cells[t].neighbors[i] = outer;
            cells[outer].neighbors[3] = t;
        }
    // An outer cell's neighbour k lies across the hull edge opposite its probe k.
    for (size_t c = static_cast<size_t>(innerCount); c < cells.size(); ++c)
        for (int k = 0; k < 3; ++k)
        {
            std::vector<int> edge = Sorted({cells[c].indices[(k + 1) % 3], cells[c].indices[(k + 2) % 3]});
            for (size_t other = static_cast<size_t>(innerCount); other < cells.size(); ++other)
            {
                if (other == c)
                    continue;
                int shared = 0;
                for (int m = 0; m < 3; ++m)
                    shared += cells[other].indices[m] == edge[0] || cells[other].indices[m] == edge[1] ? 1 : 0;
                if (shared == 2)
                    cells[c].neighbors[k] = static_cast<int>(other);
            }
        }

    LightProbeData& data = probes.GetDataForEditing();
    data.m_Positions.assign(positions, positions + count);
    data.m_Tetrahedralization.m_Tetrahedra.clear();
    for (const Tetrahedron& cell : cells)
        data.m_Tetrahedralization.m_Tetrahedra.push_back(cell);
    data.m_Tetrahedralization.m_HullRays.clear();
    for (int probe = 0; probe < count; ++probe)
        data.m_Tetrahedralization.m_HullRays.push_back(mesh.Ray(probe));
    std::vector<SphericalHarmonicsL2> black(static_cast<size_t>(count));
    for (SphericalHarmonicsL2& probe : black)
        probe.Clear();
    probes.SetBakedCoefficients(black.data(), count);
    probes.ResetBakedLightOcclusion();
}

void FillFourProbeSet(LightProbes& probes)
{
    const int tetrahedron[1][4] = {{0, 1, 2, 3}};
    FillProbeSet(probes, kFourProbes, 4, tetrahedron, 1);
}
}  // namespace databuilder

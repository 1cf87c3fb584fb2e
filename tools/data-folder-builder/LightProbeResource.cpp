#include "tools/data-folder-builder/LightProbeResource.h"
#include <utility>
#include "Runtime/Camera/LightProbes/LightProbes.h"

namespace
{
const Vector3f kProbes[4] = {Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(0, 2, 0), Vector3f(0, 0, 2)};

Vector3f Centre()
{
    return (kProbes[0] + kProbes[1] + kProbes[2] + kProbes[3]) * 0.25f;
}

// The hull ray of a probe points from the probes' centre through it.
Vector3f Ray(int probe)
{
    return kProbes[probe] - Centre();
}

void SetRow(Matrix3x4f& matrix, int row, const Vector3f& v, float constant)
{
    matrix.Get(row, 0) = v.x;
    matrix.Get(row, 1) = v.y;
    matrix.Get(row, 2) = v.z;
    matrix.Get(row, 3) = constant;
}

// Barycentric rows of the inner cell: the inverse of the edges to probe 3.
Tetrahedron InnerCell()
{
    const Vector3f c0 = kProbes[0] - kProbes[3], c1 = kProbes[1] - kProbes[3], c2 = kProbes[2] - kProbes[3];
    const float det = Dot(c0, Cross(c1, c2));
    Tetrahedron cell = {{0, 1, 2, 3}, {1, 2, 3, 4}, {}};
    SetRow(cell.matrix, 0, Cross(c1, c2) / det, 0);
    SetRow(cell.matrix, 1, Cross(c2, c0) / det, 0);
    SetRow(cell.matrix, 2, Cross(c0, c1) / det, 0);
    return cell;
}

// An outer cell across the face opposite a probe: the face's probes ordered to face outwards, and
// the monic cubic in the ray parameter t at which the face moved along its rays meets a point.
Tetrahedron OuterCell(int opposite)
{
    int tri[3];
    int n = 0;
    for (int i = 0; i < 4; ++i)
        if (i != opposite)
            tri[n++] = i;
    if (Dot(Cross(kProbes[tri[2]] - kProbes[tri[0]], kProbes[tri[1]] - kProbes[tri[0]]), kProbes[opposite] - kProbes[tri[0]]) > 0)
        std::swap(tri[1], tri[2]);
    const Vector3f h0 = kProbes[tri[0]];
    const Vector3f a0 = kProbes[tri[1]] - h0, a1 = Ray(tri[1]) - Ray(tri[0]);
    const Vector3f b0 = kProbes[tri[2]] - h0, b1 = Ray(tri[2]) - Ray(tri[0]);
    const Vector3f c1 = -Ray(tri[0]);
    const Vector3f x0 = Cross(a0, b0), x1 = Cross(a1, b0) + Cross(a0, b1), x2 = Cross(a1, b1);
    const float k3 = Dot(x2, c1);
    Tetrahedron cell = {{tri[0], tri[1], tri[2], -1}, {1 + tri[0], 1 + tri[1], 1 + tri[2], 0}, {}};
    SetRow(cell.matrix, 0, x2 / k3, (-Dot(x2, h0) + Dot(x1, c1)) / k3);
    SetRow(cell.matrix, 1, x1 / k3, (-Dot(x1, h0) + Dot(x0, c1)) / k3);
    SetRow(cell.matrix, 2, x0 / k3, -Dot(x0, h0) / k3);
    return cell;
}
}

namespace databuilder
{
void FillFourProbeSet(LightProbes& probes)
{
    LightProbeData& data = probes.GetDataForEditing();
    data.m_Positions.assign(kProbes, kProbes + 4);
    data.m_Tetrahedralization.m_Tetrahedra.clear();
    data.m_Tetrahedralization.m_Tetrahedra.push_back(InnerCell());
    for (int opposite = 0; opposite < 4; ++opposite)
        data.m_Tetrahedralization.m_Tetrahedra.push_back(OuterCell(opposite));
    data.m_Tetrahedralization.m_HullRays.clear();
    for (int probe = 0; probe < 4; ++probe)
        data.m_Tetrahedralization.m_HullRays.push_back(Ray(probe));
    SphericalHarmonicsL2 black[4];
    for (SphericalHarmonicsL2& probe : black)
        probe.Clear();
    probes.SetBakedCoefficients(black, 4);
    probes.ResetBakedLightOcclusion();
}
}

#include "tools/data-folder-builder/PrimitiveMeshes.h"
#include <cmath>
#include "Runtime/Graphics/Mesh/Mesh.h"

namespace
{
const float kPi = 3.14159265358979f;
const float kRadius = 0.5f;

uint16_t AddVertex(PrimitiveGeometry& g, const Vector3f& position, const Vector3f& normal, const Vector2f& uv)
{
    g.positions.push_back(position);
    g.normals.push_back(normal);
    g.uvs.push_back(uv);
    return uint16_t(g.positions.size() - 1);
}

// Adds the triangle wound as a front face for its normals; a triangle without area (at a pole)
// is left out.
void AddTriangle(PrimitiveGeometry& g, uint16_t a, uint16_t b, uint16_t c)
{
    const Vector3f face = Cross(g.positions[b] - g.positions[a], g.positions[c] - g.positions[a]);
    const float facing = Dot(face, g.normals[a] + g.normals[b] + g.normals[c]);
    if (Dot(face, face) < 1e-12f)
        return;
    g.indices.insert(g.indices.end(), {a, facing > 0.0f ? b : c, facing > 0.0f ? c : b});
}

void AddQuad(PrimitiveGeometry& g, uint16_t a, uint16_t b, uint16_t c, uint16_t d)
{
    AddTriangle(g, a, b, c);
    AddTriangle(g, a, c, d);
}

// A grid of (columns + 1) × (rows + 1) vertices from `at(column, row)`, joined cell by cell.
template <class VertexAt>
void AddGrid(PrimitiveGeometry& g, int columns, int rows, VertexAt at)
{
    const uint16_t first = uint16_t(g.positions.size());
    for (int row = 0; row <= rows; ++row)
        for (int column = 0; column <= columns; ++column)
            at(column, row);
    const int stride = columns + 1;
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column)
        {
            const uint16_t corner = uint16_t(first + row * stride + column);
            AddQuad(g, corner, uint16_t(corner + 1), uint16_t(corner + stride + 1), uint16_t(corner + stride));
        }
}

Vector3f AroundY(float angle, float radius, float y) { return Vector3f(radius * std::sin(angle), y, radius * std::cos(angle)); }

// Each face as seen from outside: its normal, the viewer's right and up. Sides stand with y up;
// the top and bottom read with +z up, so a texture is upright and unmirrored on every face.
struct CubeFace
{
    Vector3f normal;
    Vector3f right;
    Vector3f up;
};

PrimitiveGeometry MakeCube()
{
    const CubeFace faces[6] = {
        {Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, 1, 0)},
        {Vector3f(-1, 0, 0), Vector3f(0, 0, -1), Vector3f(0, 1, 0)},
        {Vector3f(0, 1, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1)},
        {Vector3f(0, -1, 0), Vector3f(-1, 0, 0), Vector3f(0, 0, 1)},
        {Vector3f(0, 0, 1), Vector3f(-1, 0, 0), Vector3f(0, 1, 0)},
        {Vector3f(0, 0, -1), Vector3f(1, 0, 0), Vector3f(0, 1, 0)},
    };
    PrimitiveGeometry g;
    for (const CubeFace& face : faces)
        AddGrid(g, 1, 1, [&](int column, int row) {
            AddVertex(g, kRadius * face.normal + (float(column) - 0.5f) * face.right + (float(row) - 0.5f) * face.up, face.normal,
                Vector2f(float(column), float(row)));
        });
    return g;
}

// Seen from outside, the viewer's right is the direction of a falling angle around y, so u runs
// against the angle (0.5 on the side facing -z).
float AroundU(int column) { return 1.0f - float(column) / float(kPrimitiveSegments); }

// A surface of revolution around y: rows from the top down, each at a polar angle (0 at the top
// pole) with its centre raised by `lift(row)`.
template <class PolarAngle, class Lift>
void AddRoundRows(PrimitiveGeometry& g, int rows, PolarAngle polar, Lift lift)
{
    AddGrid(g, kPrimitiveSegments, rows, [&](int column, int row) {
        const float around = 2.0f * kPi * float(column) / float(kPrimitiveSegments);
        const float theta = polar(row);
        const Vector3f normal = AroundY(around, std::sin(theta), std::cos(theta));
        AddVertex(g, kRadius * normal + Vector3f(0, lift(row), 0), normal, Vector2f(AroundU(column), 1.0f - float(row) / float(rows)));
    });
}

PrimitiveGeometry MakeSphere()
{
    PrimitiveGeometry g;
    AddRoundRows(g, kSphereRows, [](int row) { return kPi * float(row) / float(kSphereRows); }, [](int) { return 0.0f; });
    return g;
}

// The sphere's rows with the equator doubled: the upper half raised by 0.5, the lower one
// lowered, and the band between them the straight side.
PrimitiveGeometry MakeCapsule()
{
    PrimitiveGeometry g;
    const int half = kSphereRows / 2;
    AddRoundRows(g, kSphereRows + 1, [=](int row) { return kPi * float(row <= half ? row : row - 1) / float(kSphereRows); },
        [=](int row) { return row <= half ? 0.5f : -0.5f; });
    return g;
}

PrimitiveGeometry MakeCylinder()
{
    PrimitiveGeometry g;
    AddGrid(g, kPrimitiveSegments, 1, [&](int column, int row) {
        const float around = 2.0f * kPi * float(column) / float(kPrimitiveSegments);
        const float y = row == 0 ? 1.0f : -1.0f;
        AddVertex(g, AroundY(around, kRadius, y), AroundY(around, 1.0f, 0.0f), Vector2f(AroundU(column), 1.0f - float(row)));
    });
    // The caps read like the cube's top and bottom: +z up, so seen from below x runs leftward.
    for (float y : {1.0f, -1.0f})
    {
        const Vector3f normal(0, y, 0);
        const uint16_t centre = AddVertex(g, Vector3f(0, y, 0), normal, Vector2f(0.5f, 0.5f));
        for (int column = 0; column <= kPrimitiveSegments; ++column)
        {
            const float around = 2.0f * kPi * float(column) / float(kPrimitiveSegments);
            const Vector3f rim = AroundY(around, kRadius, y);
            const uint16_t vertex = AddVertex(g, rim, normal, Vector2f(0.5f + y * rim.x, 0.5f + rim.z));
            if (column > 0)
                AddTriangle(g, centre, uint16_t(vertex - 1), vertex);
        }
    }
    return g;
}

PrimitiveGeometry MakePlane()
{
    PrimitiveGeometry g;
    const int cells = 10;
    AddGrid(g, cells, cells, [&](int column, int row) {
        AddVertex(g, Vector3f(float(column) - 5.0f, 0, float(row) - 5.0f), Vector3f(0, 1, 0), Vector2f(float(column) / cells, float(row) / cells));
    });
    return g;
}

PrimitiveGeometry MakeQuad()
{
    PrimitiveGeometry g;
    AddGrid(g, 1, 1, [&](int column, int row) {
        AddVertex(g, Vector3f(float(column) - 0.5f, float(row) - 0.5f, 0), Vector3f(0, 0, -1), Vector2f(float(column), float(row)));
    });
    return g;
}
}

bool MakePrimitiveGeometry(const std::string& name, PrimitiveGeometry& out)
{
    if (name == "Cube.fbx")
        out = MakeCube();
    else if (name == "New-Sphere.fbx")
        out = MakeSphere();
    else if (name == "New-Capsule.fbx")
        out = MakeCapsule();
    else if (name == "New-Cylinder.fbx")
        out = MakeCylinder();
    else if (name == "New-Plane.fbx")
        out = MakePlane();
    else if (name == "Quad.fbx")
        out = MakeQuad();
    else
        return false;
    return true;
}

bool FillPrimitiveMesh(const PrimitiveGeometry& g, Mesh& mesh)
{
    mesh.SetVertices(g.positions.data(), uint32_t(g.positions.size()));
    mesh.SetNormals(g.normals.data(), uint32_t(g.normals.size()));
    mesh.SetUVs(0, g.uvs.data(), uint32_t(g.uvs.size()));
    return mesh.SetIndices16(g.indices.data(), uint32_t(g.indices.size()), 0, kMeshTopologyTriangles);
}

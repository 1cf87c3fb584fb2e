#pragma once
// The built-in meshes of the primitive game objects, generated with normals and one uv set:
//   "Cube.fbx"          the unit cube around the origin (corners at ±0.5), four vertices a face;
//   "New-Sphere.fbx"    a sphere of radius 0.5 in latitude rows and longitude columns;
//   "New-Capsule.fbx"   radius 0.5, 2 high along y: two half-spheres around y = ±0.5;
//   "New-Cylinder.fbx"  radius 0.5, 2 high along y, with a cap at each end;
//   "New-Plane.fbx"     10 × 10 in the xz plane facing +y, 10 × 10 cells;
//   "Quad.fbx"          1 × 1 in the xy plane facing −z (towards a camera on −z looking along +z).
// Front faces are those whose first two edges' cross product points along the vertex normals,
// the winding the renderer keeps when it culls back faces. Seen from outside, textures read upright
// and unmirrored (u to the right, v up; tops and bottoms with +z up). The cube is also the box reflection
// probes are drawn with.
#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector3f.h"

class Mesh;

struct PrimitiveGeometry
{
    std::vector<Vector3f> positions;
    std::vector<Vector3f> normals;
    std::vector<Vector2f> uvs;
    std::vector<uint16_t> indices;
};

// Columns around the axis of the round shapes and rows from pole to pole of the sphere.
const int kPrimitiveSegments = 24;
const int kSphereRows = 16;

// The geometry of the primitive mesh of that name; false for any other name.
bool MakePrimitiveGeometry(const std::string& name, PrimitiveGeometry& out);
// False when the mesh refuses the triangles (the mesh logs why).
bool FillPrimitiveMesh(const PrimitiveGeometry& geometry, Mesh& mesh);

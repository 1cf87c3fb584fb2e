#pragma once
// The built-in volume meshes, generated: a subdivided icosphere and an icosahedron that each
// contain the unit sphere (every face plane at least 1 from the origin), a pyramid with its apex
// at the origin opening along +z to a square of half-width 1 at z = 1 (the light volumes). Faces
// wind so that the cross product of their first two edges points outwards. The cube reflection
// probe boxes are drawn with is the primitive cube (PrimitiveMeshes.h).
#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/Math/Vector3f.h"

class Mesh;

struct LightVolumeGeometry
{
    std::vector<Vector3f> positions;
    std::vector<uint16_t> indices;
};

// `subdivisions` splits every triangle into four that many times (0: the icosahedron).
LightVolumeGeometry MakeContainingIcosphere(int subdivisions);
LightVolumeGeometry MakeLightPyramid();

// The geometry of the built-in mesh of that name ("icosphere.fbx", "icosahedron.fbx",
// "pyramid.fbx"); false for any other name.
bool MakeLightVolumeGeometry(const std::string& name, LightVolumeGeometry& out);
// False when the mesh refuses the triangles (the mesh logs why).
bool FillLightVolumeMesh(const LightVolumeGeometry& geometry, Mesh& mesh);

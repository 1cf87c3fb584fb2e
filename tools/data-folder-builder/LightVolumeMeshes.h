#pragma once
// The built-in volume meshes, generated: a subdivided icosphere and an icosahedron that each
// contain the unit sphere (every face plane at least 1 from the origin), a pyramid with its apex
// at the origin opening along +z to a square of half-width 1 at z = 1 (the light volumes), and the
// unit cube around the origin that reflection probe boxes are drawn with. Faces wind so that the
// cross product of their first two edges points outwards.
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
// Corners at ±0.5.
LightVolumeGeometry MakeUnitCube();

// The geometry of the built-in mesh of that name ("icosphere.fbx", "icosahedron.fbx",
// "pyramid.fbx", "Cube.fbx"); false for any other name.
bool MakeLightVolumeGeometry(const std::string& name, LightVolumeGeometry& out);
// Fills the mesh when the name is one of the four; false (mesh untouched) otherwise.
bool FillLightVolumeMesh(const std::string& name, Mesh& mesh);

#pragma once
// The kit's cooked mesh bytes, little-endian:
//   header (24 bytes): magic "PKCM", version, kind, vertex count, triangle count, flags (0)
//   vertices: 3 floats each
//   triangle meshes only: 3 uint32 indices per triangle, then one uint32 source triangle each
// A convex mesh has no triangles. The size must be exactly what the counts say.
#include <cstddef>
#include <cstdint>
#include <vector>
#include "External/PhysicsKit/KitMath.h"

namespace pk
{
class OutputStream;

enum CookedKind : uint32_t
{
    kCookedConvex = 1,
    kCookedTriangles = 2,
};

const uint32_t kCookedVersion = 1;

struct CookedMesh
{
    std::vector<Vec3> vertices;
    std::vector<uint32_t> indices;
    std::vector<uint32_t> remap;
};

bool writeCookedMesh(CookedKind kind, const CookedMesh& mesh, OutputStream& stream);
// False, with a report naming what is wrong, for anything but a whole valid mesh of the kind.
bool readCookedMesh(CookedKind kind, const uint8_t* bytes, size_t size, CookedMesh& mesh);
} // namespace pk

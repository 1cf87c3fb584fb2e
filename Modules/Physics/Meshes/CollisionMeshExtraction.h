#pragma once
// A Mesh's geometry in the plain form the kit cooks: one array of positions and one list of
// 16-bit triangle indices over all sub-meshes (triangle lists as they are, strips converted),
// with vertices at exactly equal positions welded into the first of them.
// Main thread; reads the mesh's data without locking.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Math/Vector3f.h"

class Mesh;

// False when nothing usable came out: no vertices (silently), vertex data not on the CPU, a
// non-finite position, a sub-mesh without index data, an index at or beyond the vertex count,
// or a topology other than triangles and strips (each logged with the mesh's description).
// remap receives, for every mesh vertex, its index after welding. On failure the arrays are left
// as far as they were filled.
[[nodiscard]] bool ExtractCollisionData(const Mesh& mesh, dynamic_array<Vector3f>& vertices, dynamic_array<uint16_t>& triangles,
                                        dynamic_array<uint16_t>& remap);

// "Scene hierarchy path \"...\", Mesh asset path \"\", Mesh name \"...\"": the owner's place in the
// scene when the mesh was instantiated for a component that still exists, then the asset path
// (the player knows none) and the name.
core::string GetCollisionDescription(const Mesh& mesh);

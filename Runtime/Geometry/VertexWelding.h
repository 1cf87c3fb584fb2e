#pragma once
// Merges vertices of a triangle mesh that sit at exactly the same position, so that a mesh taken
// for collision has no duplicate points. Positions (and bone weights) are compacted in place in
// order of first appearance; the 16-bit indices are rewritten through the remap table.
//
// Equality is float equality per coordinate: 0 and -0 weld, a NaN coordinate never welds. With
// bone weights, the four weights must also lie within 0.000001 of each other and the four bone
// indices must be equal.
//
// Inputs of more than kMaxWeldVertexCount vertices cannot be addressed by 16-bit indices: they are
// refused with a logged error, the arrays untouched and the remap table empty.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Geometry/BoneWeights4.h"
#include "Runtime/Math/Vector3f.h"

const size_t kMaxWeldVertexCount = 65536;

// True when vertices were merged; false when every vertex was already unique, the input was empty
// or too large (then positions and indices are left as they were).
bool WeldVertices(dynamic_array<Vector3f>& positions, dynamic_array<uint16_t>& indices, dynamic_array<uint16_t>& remap);

// As WeldVertices; an empty bone-weight array lets positions alone decide.
bool WeldVerticesWithBoneWeights(dynamic_array<Vector3f>& positions, dynamic_array<BoneWeights4>& boneWeights,
    dynamic_array<uint16_t>& indices, dynamic_array<uint16_t>& remap);

#pragma once
// The batched vertex transform that dynamic batching and the geometry jobs call: writes
// `vertexCount` vertices of one mesh, transformed by `matrix`, back to back into `destination` so
// that every batched mesh ends up with one layout.
//
// Destination vertex, each part only under its condition: position (3 floats); normal (3 floats)
// when the source has one (normalOffset >= 0) or flag bit 0 is set; the colour word with flag bit
// 1; extraSize / 4 words copied from `extraSource` (null: none), which advances by `extraStride`;
// two zero floats with flag bit 2; tangent (4 floats) when the source has one or flag bit 3 is set.
//
// Flags: bit 0 synthesise a missing normal (the third column of the normal matrix); bit 1 append
// `colorWord`; bit 2 append an empty texture-coordinate pair; bit 3 synthesise a missing tangent
// (the first column of the matrix); bit 4 transform normals by the inverse of the upper 3x3;
// bit 5 negate the synthesised normal and the synthesised tangent's w; bits 6 and 7 mirror
// positions in x and y (normals and tangents keep the unmirrored matrix). Normals are not
// renormalised.
#include <cstdint>

struct Matrix4x4f;

void TransformVerticesStrided(float* destination, const Matrix4x4f& matrix, int32_t vertexCount, const uint8_t* source, int32_t normalOffset,
                              int32_t tangentOffset, int32_t sourceStride, const uint8_t* extraSource, int32_t extraStride, int32_t extraSize,
                              int32_t flags, uint32_t colorWord);

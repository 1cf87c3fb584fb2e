#pragma once
// Turns a polyline and its LineParameters into a non-indexed triangle strip of line vertices:
// a ribbon facing the building space's viewer, with mitred joints, optional rounded corners and
// end caps, colour and width along its length and texture coordinates by the texture mode.
// Stateless; safe on any thread as long as the parameters and points are not written meanwhile.
#include <cstddef>
#include <cstdint>
#include "Runtime/Graphics/Lines/LineSegments.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Math/Vector4f.h"

struct LineParameters;

// Vertex layouts, in bytes: position, colour, uv; or position, normal, colour, uv, tangent.
const uint32_t kLineVertexSize = 24;
const uint32_t kLitLineVertexSize = 52;

// The stack room BuildLineStrip gives the analysis and the corners: lines of up to about 250 points.
const size_t kLineSegmentsLocalBytes = 12288;

// The two vertex writers: position is a building-space point carried to the output by
// fromLineSpace; `offset` is the 2D direction the tangent is built from (lit form only). Each
// answers the address after the vertex.
uint8_t* WriteLineVertex(uint8_t* out, const Matrix4x4f& fromLineSpace, const Vector3f& position, uint32_t color, float u, float v);
uint8_t* WriteLineVertexWithLighting(uint8_t* out, const Matrix4x4f& fromLineSpace, const Vector3f& position, uint32_t color, float u,
                                     const Vector2f& offset, float v);

struct LineStripRequest
{
    const LineParameters* parameters;
    Matrix4x4f toLineSpace;    // points into the building space
    Matrix4x4f fromLineSpace;  // building space to the output (world) space
    const Vector3f* points;
    int32_t drawnPoints;       // point count, plus one for a loop
    bool loop;
    bool swapColorBytes;       // b, g, r, a instead of r, g, b, a
};

// Writes the strip into `out`, never more than `maxVertices` vertices; answers the number written.
// The answer equals GetLineVertexCount for the same points and parameters unless the scratch
// allocation failed (0) or the room was too small.
uint32_t BuildLineStrip(void* out, uint32_t maxVertices, const LineStripRequest& request);

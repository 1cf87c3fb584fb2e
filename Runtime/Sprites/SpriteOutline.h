#pragma once
// Turns the visible pixels of a sprite's rectangle of a texture into geometry: traced outlines
// around the pixels whose alpha exceeds a tolerance (or outlines the caller gives), returned in
// pixels around the pivot, tessellated into a tight sprite mesh, and their tight bounds.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Transfer/InstanceID.h"

struct SharedMeshData;

typedef dynamic_array<dynamic_array<Vector2f>> SpriteOutlines;

// 16-bit indices and the sprite's own override limit: a sprite mesh has at most this many vertices.
const uint32_t kMaxSpriteMeshVertices = 65535;

struct SpriteOutlineRequest
{
    InstanceID texture = kInstanceIDNone;
    // The sprite rectangle in texture pixels, and the pivot relative to its centre in pixels.
    Rectf rect;
    Vector2f pivotOffset;
    // A pixel is solid when its alpha is strictly greater.
    uint8_t alphaTolerance = 0;
    bool holeDetection = false;
    // Pixels the solid area grows by: 0 is taken as 1, anything above 32 (negative included) as 32.
    int32_t extrude = 0;
    float pixelsToUnits = 100.0f;
    // 0..1, more detail as it grows; negative: automatic.
    float detail = 0.0f;
    int32_t simplificationMode = 1;
    // Tessellated vertices of a polygon sprite keep their fractions; others are rounded.
    bool isPolygon = false;
};

// outlines: input when non-empty (pixels relative to the pixel rectangle's centre), else output
// (pixels relative to the pivot). mesh: receives the vertices (world units around the pivot), the
// indices in the reverse of the tessellator's order and one sub-mesh. outBounds: the outlines'
// bounds in the pixel rectangle's frame. outUVTransform: the render data's uv transform. Each
// output is optional. A texture that cannot be obtained or a rectangle outside it produces nothing;
// unreadable pixels log an error and produce nothing but the uv transform.
void GenerateSpriteOutline(const SpriteOutlineRequest& request, SpriteOutlines* outlines, SharedMeshData* mesh, Rectf* outBounds,
    Vector4f* outUVTransform);

// The tracer's simplification for a detail, and its dilation for an extrude.
float SpriteDetailToSimplification(float detail);
int32_t SpriteExtrudeToDilation(int32_t extrude);

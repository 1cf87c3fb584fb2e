#pragma once
// Small routines the sprite and tilemap code builds sprite meshes and render data with: the
// outline of a sprite mesh, device vertex colours, the pixel bounds of a sprite rectangle, tiled
// texture coordinates, the sprite vertex formats, box corners and primitive outlines.
// Main thread unless stated; nothing here keeps state except the registered vertex formats.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector4f.h"

class Texture;
class VertexFormat;

// The boundary of a triangle list (16-bit indices, three per triangle) as one chained outline:
// the start position of every edge no other triangle shares, in chain order. Positions are read
// as two floats every positionStride bytes. An index at or beyond vertexCount, or an index count
// that is not a multiple of 3, gives an empty outline.
void BuildOutlineFromTriangles(const uint16_t* indices, int32_t indexCount, const void* positions, int32_t positionStride,
    int32_t vertexCount, dynamic_array<Vector2f>& outline);

// The vertex colour the device expects: gamma-to-linear in a linear-space project (alpha kept),
// bytes rounded from 0..1, red and blue exchanged where the device orders them so.
ColorRGBA32 ConvertColorToDeviceColor32(const ColorRGBAf& color);

// The pixel rectangle [x0, x1) x [y0, y1) covering rect on a width x height texture; true when
// it starts below 0 or ends more than one pixel past the texture (x1 and y1 are then still
// limited to the texture). A rectangle whose corners are not finite numbers in the int32 range
// is out of bounds, with all four values 0.
bool RectToPixelBounds(int32_t width, int32_t height, const Rectf& rect, int32_t& x0, int32_t& y0, int32_t& x1, int32_t& y1);

// Texture coordinates of tiled sprite vertices, read from the position stream and written to the
// first two floats of each destination vertex until end. R = (sx, ox, sy, oy) maps positions to
// pixels; P, Q, S and O place the tile for flipping (Q and S use their z and w); flipMode bit 0
// flips u, bit 1 flips v; modes above 3 write nothing.
void WriteTiledSpriteUVs(uint8_t* destination, const uint8_t* end, int32_t destinationStride, const uint8_t* positions,
    int32_t positionStride, const Texture& texture, const Vector2f& P, const Vector4f& Q, float scale, const Vector4f& R,
    const Vector4f& S, const Vector2f& O, int32_t flipMode);

// The sprite vertex formats: position, colour and first texture coordinate, plus the normal
// and/or tangent the channel mask asks for. Registered once by the Sprites wiring; resolved when
// the graphics start.
void RegisterSpriteVertexFormats();
const VertexFormat* GetSpriteVertexFormat(uint32_t channelMask);
// The channel masks of the four formats, in registration order.
uint32_t GetSpriteVertexFormatMask(uint32_t channelMask);

// Every loaded sprite prepares its texture coordinates and device buffers again (after textures
// were reloaded for a new resolution limit).
void FlagAllSpritesForRebuild();

// The corners (x -+ ex, y -+ ey, z): lower left, lower right, upper left, upper right.
void CalculateAABBCornersXY(const AABB& box, Vector3f outCorners[4]);

// A regular polygon of sides points on the ellipse of radii width / 2 and height / 2 starting at
// the top and running towards -x, or for 0 sides the rectangle (-w/2, -h/2), (-w/2, h/2),
// (w/2, h/2), (w/2, -h/2). A negative side count is refused with an error (empty outline).
void BuildPrimitiveOutline(int32_t sides, dynamic_array<Vector2f>& outline, int32_t width, int32_t height);

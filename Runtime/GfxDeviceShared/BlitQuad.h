#pragma once
// The quad a full-screen blit draws: four vertices of position and texture coordinate covering
// the unit square, through the device's dynamic vertex buffer.
#include <cstdint>

class DynamicVBO;
struct DynamicVBOChunk;

// Position (x, y, z) then texture coordinate (u, v).
struct BlitVertex
{
    float position[3];
    float uv[2];
};
static_assert(sizeof(BlitVertex) == 20, "blit vertices are 20 bytes");

// In texture coordinates.
struct BlitSourceRect
{
    float x, y, width, height;
};

// Writes the quad into a chunk of the buffer; flip exchanges the top and bottom texture rows.
// False when the buffer has no room (nothing is drawn then).
[[nodiscard]] bool BuildBlitQuad(DynamicVBO& vbo, bool flip, const BlitSourceRect& rect, DynamicVBOChunk& chunk);
// Draws a released chunk whose vertices have the one-stream default layout of `formatChannels`,
// for a program reading `requestedChannels` (StandardVertexFormatHooks).
void DrawQuadChunk(DynamicVBO& vbo, uint32_t formatChannels, uint32_t requestedChannels, const DynamicVBOChunk& chunk);
// Blit vertices have the default layout of position and first texture coordinate.
void DrawBlitQuad(DynamicVBO& vbo, uint32_t requestedChannels, bool flip, const BlitSourceRect& rect);

#pragma once
// Reading triangle strips back as triangle lists (see TriangleStripBuilder.h for the strip
// convention). Degenerate triangles (two equal indices) are skipped.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"

// The number of non-degenerate triangles; 0 for fewer than 3 indices.
uint32_t CountStripTriangles(const uint16_t* strip, uint32_t count);
uint32_t CountStripTriangles(const uint32_t* strip, uint32_t count);

// Writes 3 indices per non-degenerate triangle; out must hold 3 * CountStripTriangles entries.
void StripToTriangleList(const uint16_t* strip, uint32_t count, uint16_t* out);
void StripToTriangleList(const uint16_t* strip, uint32_t count, uint32_t* out);
void StripToTriangleList(const uint32_t* strip, uint32_t count, uint32_t* out);

// Grows out by 3 * CountStripTriangles entries and writes the triangles into the new tail.
void AppendStripAsTriangleList(const uint16_t* strip, uint32_t count, dynamic_array<uint16_t>& out);
void AppendStripAsTriangleList(const uint16_t* strip, uint32_t count, dynamic_array<uint32_t>& out);
void AppendStripAsTriangleList(const uint32_t* strip, uint32_t count, dynamic_array<uint32_t>& out);

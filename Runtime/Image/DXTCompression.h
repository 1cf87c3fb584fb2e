#pragma once
// The DXT block compressor: RGBA32 pixels into DXT1 (8-byte colour blocks) or DXT5 (an alpha
// block in front of each colour block). A fast single pass per block: end points along the
// principal axis of the colours, one least-squares refinement, exact end points for flat blocks,
// and optional error-diffusion dithering. Every colour block is written with c0 >= c1, so it
// decodes in four-colour mode (or as one colour when the two are equal).
//
// No state besides constant tables built once on first use (safe when threads race), no
// allocation and no logging: calls on different buffers may run on any threads at once.
#include <cstdint>

// Source rows are packed (row y at y x width x 4 bytes); dest receives ceil(width / 4) x
// ceil(height / 4) blocks in row-major order. Partial edge blocks repeat their source pixels.
// A width or height below 1 writes nothing.
void CompressDXTImage(int width, int height, const uint8_t* source, uint8_t* dest, bool withAlpha, bool dither);

// One block of 16 RGBA32 pixels in row order into 8 (DXT1) or 16 (DXT5) bytes.
void CompressDXTBlock(uint8_t* dest, const uint8_t pixels[64], bool withAlpha, bool dither);

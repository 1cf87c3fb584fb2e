#pragma once
// Software decompression of block-compressed images: DXT1, DXT3, DXT5, BC4, BC5, BC6H and BC7
// blocks expand to plain pixels. Pure functions: no state, no allocation, no logging; callers own
// both buffers and may call from any thread.
#include <cstdint>
#include "Runtime/Image/TextureFormat.h"

// Expands one image of (width + 3) / 4 x (height + 3) / 4 packed blocks into a destination whose
// rows are destWidth pixels long; whole 4 x 4 blocks are written, so the destination must hold the
// size rounded up to multiples of 4. Output is RGBA32, except BC6H: RGBAHalf or RGBAFloat when
// destFormat names one, else RGBA32 clamped. destHeight is not used. Returns false, writing
// nothing, for any other source format.
[[nodiscard]] bool DecompressTextureBlocks(TextureFormat sourceFormat, TextureFormat destFormat, int width, int height,
                                           const void* source, int destWidth, int destHeight, void* dest);
// The same for callers that also pass the mip level, which is not needed.
[[nodiscard]] bool DecompressTextureBlocksForMip(TextureFormat sourceFormat, TextureFormat destFormat, int width, int height,
                                                 int mipLevel, const void* source, int destWidth, int destHeight, void* dest);

// One 16-byte block into 16 RGBA float pixels in row order. A reserved BC7 mode decodes to
// transparent black, a reserved BC6H mode code to opaque black; BC6H is the unsigned variant.
void DecodeBC7Block(float pixels[16][4], const uint8_t block[16]);
void DecodeBC6HBlock(float pixels[16][4], const uint8_t block[16]);
// Block rows of an image into RGBA32 (BC7), or into the layout destFormat names (BC6H).
void DecodeBC7Blocks(int blocksX, int blocksY, int destWidth, const uint8_t* source, uint8_t* dest);
void DecodeBC6HBlocks(int blocksX, int blocksY, int destWidth, const uint8_t* source, uint8_t* dest, TextureFormat destFormat);
// Each channel: not above 0 (or NaN) gives 0, 1 or more gives 255, else value x 255 + 0.001
// truncated, so 8-bit values divided by 255 come back unchanged.
void FloatColorToRGBA32(uint8_t out[4], const float color[4]);

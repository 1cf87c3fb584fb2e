#pragma once
// The blit core: copies one image into another, converting the pixel format and scaling to the
// destination's size by nearest pixel or bilinear filtering, row by row on the CPU.
//
// Images with a half or float format go through the floating-point blitter. Format pairs that no
// converter serves (RG16, R8, Packed16, RGB9e5Float and the like, other than same-format copies
// and point scaling) leave the destination unchanged: no routine is ever called through null.
// Blits into distinct destinations may run on any threads at once; the only shared state is
// constant data.
#include <cstddef>
#include "Runtime/Image/ImageReference.h"

struct ColorRGBA32;

void BlitImageWithMode(const ImageReference& source, ImageReference& destination, ImageBlitMode mode);
// Copies (with conversion, without scaling) the source with its top-left corner at (x, y) of the
// destination, clipped to the destination.
void BlitImageAtClipped(const ImageReference& source, ImageReference& destination, int x, int y);
// The same two with the source taken upside down: destination row 0 receives the last source row.
void BlitImageFromFlipped(const ImageReference& source, ImageReference& destination, ImageBlitMode mode);
void BlitImageFromFlippedAtClipped(const ImageReference& source, ImageReference& destination, int x, int y);

// The floating-point blitter, called by the core when either side has a half or float format.
void BlitFloatImage(const ImageReference& source, ImageReference& destination, ImageBlitMode mode);
// Scales a float or half source bilinearly into a destination of the same format.
void BlitFloatBilinear(const ImageReference& source, ImageReference& destination);

// Fills every pixel with the colour (bytes R, G, B, A); flags bit 0 selects the colour channels,
// bit 1 alpha, and unselected channels keep their bits. Half and float images are refused with a
// logged error.
void ClearImagePixels(ImageReference& image, ColorRGBA32 color, int flags);
// Turns the image upside down in place.
void FlipImageRows(ImageReference& image);

// Short forms of ImageReference::BlitImage.
void BlitImage(ImageReference& destination, const ImageReference& source, ImageBlitMode mode);
void BlitImage(ImageReference& destination, const ImageReference& source, ImageBlitMode mode, int colorSpace);
void BlitImageAt(ImageReference& destination, int x, int y, const ImageReference& source);
void BlitImageFlipped(ImageReference& destination, const ImageReference& source, ImageBlitMode mode);
void BlitImageFlipped(ImageReference& destination, const ImageReference& source, ImageBlitMode mode, int colorSpace);
void BlitImageFlippedAt(ImageReference& destination, int x, int y, const ImageReference& source);

// The resampler's work memory: 16-byte aligned blocks under "TempAlloc".
void* ResamplerAllocate(size_t size);
void ResamplerFree(void* pointer);

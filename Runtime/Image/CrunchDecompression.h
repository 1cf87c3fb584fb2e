#pragma once
// Expands a crunched texture (all images, the requested mip levels) into one new buffer of DXT
// blocks laid out as the texture classes expect: imageCount images one after the other, each the
// size of the full mip chain of the top level, levels in order within it.
#include <cstddef>
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Memory/MemoryLabels.h"

// Returns the buffer, 16-byte aligned under memoryLabel (freed by the caller under the same label),
// and sets size to its bytes and format to DXT1, DXT3 or DXT5. Returns null with an error logged,
// changing nothing, when the stream cannot be read ("Failed getting crunch texture info."), when
// its size, face or level count disagrees with the arguments (checked before anything is
// allocated), when mipCount is below 1 or a level cannot be unpacked ("Failed unpacking crunch mip
// level."), or when the kit cannot end ("Failed crunch end.").
[[nodiscard]] void* DecompressCrunchedData(const void* data, size_t& size, TextureFormat& format, int mipCount, int width,
                                           int height, int imageCount, MemLabelIdentifier memoryLabel);

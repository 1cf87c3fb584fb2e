#pragma once
// Fills the smaller levels of one contiguous mip chain from its level 0: each 2D level is a
// bilinear reduction of the previous one; a 3D level reduces slices 2j and 2j + 1 of the previous
// level and averages them. The memory must hold the whole chain of CalculateMipMapCount3D levels.
// Formats the image code cannot hold keep their 2D levels as they were. A width or height of 0
// logs a warning and changes nothing.
#include "Runtime/Image/TextureFormat.h"

void GenerateMipMaps(void* chain, int width, int height, int depth, TextureFormat format);

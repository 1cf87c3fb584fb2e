#pragma once
// What building detail patch meshes shares beyond the database's own calls.
#include <cstdint>
#include "Modules/Terrain/Data/DetailDatabase.h"

// destination[offset + i] = source[i] tinted: each 8-bit channel ((tint + 1) × source) >> 8.
void MultiplyColors(const ColorRGBA32* source, ColorRGBA32* destination, ColorRGBA32 tint, int32_t destinationOffset, int32_t count);
// A layer index takes part in a render mode's mesh when it names a prototype of that mode with
// geometry.
bool DetailLayerTakesPart(const dynamic_array<DetailPrototype>& prototypes, uint8_t layer, int32_t renderMode);

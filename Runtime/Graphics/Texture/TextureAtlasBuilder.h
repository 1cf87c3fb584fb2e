#pragma once
// Packing textures into one atlas texture: the atlas size and format are chosen from the sources,
// the sources placed with the packing tree, then every source's pixels (all its mip levels that
// the atlas has) copied into the atlas, block by block when the formats allow, else pixel by
// pixel with scaling.
#include <cstddef>
#include <cstdint>
#include "Runtime/Math/Rectf.h"

class Texture2D;

// Packs `count` entries (null entries allowed; one texture given twice is packed once) into the
// atlas, clamping the maximum size to the device's. Null entries get (0, 0, 0, 0), the others
// their rectangle in atlas units (0..1). With apply the atlas is uploaded, without readability
// when makeNoLongerReadable. False, with outRects not written, when the atlas cannot be built.
[[nodiscard]] bool PackTexturesIntoAtlas(Texture2D& atlas, int32_t maxAtlasSize, size_t count, Texture2D* const* textures, Rectf* outRects,
                                         int32_t padding, bool apply, bool makeNoLongerReadable);

// The builder behind it, on distinct non-null sources; outRects get one rectangle per source.
[[nodiscard]] bool BuildAtlasTexture(Texture2D& atlas, int32_t maxAtlasSize, size_t count, Texture2D* const* sources, Rectf* outRects, int32_t padding,
                                     bool forceMipmaps);

// Rebuilds the atlas's mip levels (block-compressed atlases keep theirs) and uploads it.
void ApplyAtlasTexture(Texture2D& atlas, bool makeNoLongerReadable);

#pragma once
// The built-in engine logo "TovanSplash-cube.png" that the splash screen shows: a 64 x 32 texture
// and the sprite over all of it. The image is the builder's own: white, with a transparent square
// window in its right half (texels x 40..55, y 8..23), so that a check sees both the logo and
// the background through it.
#include <cstdint>

namespace databuilder
{
class FileUnderConstruction;

const int32_t kEngineLogoWidth = 64;
const int32_t kEngineLogoHeight = 32;
// The window's texels, lower-left corner and size.
const int32_t kEngineLogoWindow[4] = {40, 8, 16, 16};

// Fills the objects of the built-in resources file named "TovanSplash-cube.png": the Texture2D
// with the image and the Sprite over the whole texture (pivot at its centre, 100 pixels per
// unit); either left as it is when the file has none. False (logged) when one cannot be made.
[[nodiscard]] bool FillEngineLogoSprite(FileUnderConstruction& builtin);
}

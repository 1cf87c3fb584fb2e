#pragma once
// The engine textures that hold realtime GI output and the GI debug views: one kind per use,
// each with its own name suffix, format, encoding, colour space and filtering.
#include <cstdint>

class Texture2D;

enum GITextureType : int32_t
{
    kGITextureCharting = 0,
    kGITextureAlbedo = 1,
    kGITextureEmissive = 2,
    kGITextureIrradiance = 3,
    kGITextureDirectionality = 4,
    kGITextureBaked = 5,
    kGITextureBakedDirectional = 6,
    kGITextureInputWorkspace = 7,
    kGITextureBakedAlbedo = 9,
    kGITextureBakedEmissive = 10,
    kGITextureBakedCharting = 11,
    kGITextureBakedTexelValidity = 12,
};

// A hidden runtime texture named "Tovan GI (<w>x<h>)<suffix>", clamped, its texels zero and
// uploaded once; the caller destroys it through the object model. A kind without a row logs an
// error and gets the defaults (no suffix, RGBA32, sRGB).
Texture2D* CreateGITexture(int32_t width, int32_t height, int32_t type);

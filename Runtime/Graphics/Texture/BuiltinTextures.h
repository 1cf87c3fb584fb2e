#pragma once
// The small textures the engine makes in memory once the graphics device exists: plain colours
// (white, black, red, grey, a flat normal map, the per-dimension defaults, black and grey cubes)
// and lookup tables computed by formula (a grey ramp, a halo falloff, light attenuation, a
// random-rotation table, a specular lookup and level-of-detail dither masks). Texture properties
// without a texture bind the default of their dimension; the device's built-in texture parameters
// start out bound to them. None of them is ever saved or unloaded.
// Threads: main thread only.
#include <cstdint>
#include "Runtime/Image/TextureFormat.h"

class Texture;
class Texture2D;
class Texture3D;
class Cubemap;
struct BuiltinTextureEnv;

// Creates every built-in texture, fills the per-dimension defaults and binds the device's
// built-in texture parameters; a second call does nothing.
void CreateBuiltinTextures();

// What was created (null or 0 before creation).
Texture2D* GetBuiltinWhiteTexture();
Texture2D* GetBuiltinBlackTexture();
int32_t GetBuiltinBlackTextureID();
Cubemap* GetBuiltinBlackCubeTexture();
int32_t GetBuiltinBlackCubeTextureID();
Texture2D* GetBuiltinAttenuationTexture();
Texture2D* GetBuiltinHaloTexture();
Texture2D* GetDitherMaskTexture2D();
// Null on a device without 3D textures.
Texture3D* GetDitherMaskTexture3D();
Texture3D* GetBuiltinDefaultTexture3D();

// The default texture id of a texture dimension (0 none ... 6 cube array); 0 for any other value,
// since dimensions come from material data.
int32_t GetDefaultTextureIDForDimension(int32_t dimension);
// The default binding record of a dimension; the record of dimension 0 for any other value.
const BuiltinTextureEnv* GetDefaultTexEnvForDimension(int32_t dimension);

// Binds the built-in shader texture parameters of the calling thread's device.
void SetBuiltinShaderTextures();

// Called once per texel of the top level, rows outer, with a pointer to the texel's bytes (null
// without image data).
typedef void (*BuiltinTexelFunction)(Texture2D& texture, uint8_t* texel, int x, int y, int width, int height);
Texture2D* CreateBuiltinTexture2D(const char* name, int width, int height, TextureFormat format, BuiltinTexelFunction function,
                                  int32_t colorSpace, bool mipmaps);
// The same for 16-bit alpha, without mips, in linear colour space.
Texture2D* CreateBuiltinTexture2D16(const char* name, int width, int height, BuiltinTexelFunction function);
void FillTextureWithFunction(Texture2D& texture, BuiltinTexelFunction function);
void FillTextureWithFunction16(Texture2D& texture, BuiltinTexelFunction function);

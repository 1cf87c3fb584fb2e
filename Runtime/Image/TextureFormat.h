#pragma once
// The texture format: one signed 32-bit code per pixel layout. The codes are stored in serialized
// files, so they never change. Every name, size and predicate comes from the one table in
// TextureFormatTable.inc.
#include <cstdint>

enum class TextureFormat : int32_t
{
    None = 0,
#define TEXTURE_FORMAT(code, name, displayName, kindName, bytes, storage, flags, desc) name = code,
#include "Runtime/Image/TextureFormatTable.inc"
#undef TEXTURE_FORMAT
};

// Bytes per pixel of an uncompressed format; 0 for compressed formats and code 0.
int GetBytesFromTextureFormat(TextureFormat format);
// width x bytes per pixel; 0 when that does not fit 32 bits.
int GetRowBytesFromWidthAndFormat(int width, TextureFormat format);
// Zeroed bytes an owned image keeps after its last row, so that block and vector readers may read
// past the end.
int GetTextureFormatPaddingBytes(TextureFormat format);

bool IsValidTextureFormat(TextureFormat format);
bool IsCompressedTextureFormat(TextureFormat format);
bool IsCrunchedTextureFormat(TextureFormat format);
// The pixel edge that region operations must be aligned to (4 for the 4 x 4 block formats).
int GetTextureFormatBlockSize(TextureFormat format);
int GetMinimumTextureMipWidth(TextureFormat format);
int GetMinimumTextureMipHeight(TextureFormat format);
bool HasAlphaTextureFormat(TextureFormat format);
TextureFormat GetTextureFormatWithAlpha(TextureFormat format);
bool IsHalfTextureFormat(TextureFormat format);
bool IsFloatTextureFormat(TextureFormat format);
bool IsHDRTextureFormat(TextureFormat format);

// Whether the current render target may be read back into a texture of this format on a device
// of the given renderer type.
bool CanReadPixelsIntoFormat(TextureFormat format, int rendererType);

// Predicates over the render-texture format codes.
bool IsDepthRenderTextureFormat(int rtFormat);
bool IsHalfRenderTextureFormat(int rtFormat);
bool IsFloatRenderTextureFormat(int rtFormat);
bool IsHDRRenderTextureFormat(int rtFormat);

const char* GetTextureFormatDisplayName(TextureFormat format);
const char* GetTextureFormatKindName(TextureFormat format);
const char* GetTextureColorSpaceName(int colorSpace);

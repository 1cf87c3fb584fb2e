// Script calls of Texture2D: creation, the CPU copy's pixels and raw bytes, uploads, resizing,
// compression and reading back the render target. Every pixel call checks readability first.
#include <cmath>
#include <cstring>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Graphics/Texture/BuiltinTextures.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Graphics/Texture/TextureAtlasBuilder.h"
#include "Runtime/Graphics/TextureScripting/TexturePixelRules.h"
#include "Runtime/Graphics/TextureScripting/TextureReceivers.h"
#include "Runtime/Graphics/TextureScripting/TextureScriptingWiring.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace
{
Texture2D& Texture2DSelf(ScriptingObjectPtr self) { return TextureReceiver<Texture2D>(self); }
// Used by calls that work on the CPU copy. GetRawTextureData is an exception: it takes the plain
// receiver and reports an unreadable texture itself, without raising.
Texture2D& ReadableTexture2D(ScriptingObjectPtr self) { return ReadableTextureReceiver<Texture2D>(self); }

ScriptingClassPtr ColorClass() { return FindEngineScriptingClass("Color"); }
ScriptingClassPtr Color32Class() { return FindEngineScriptingClass("Color32"); }

// Follows the same steps as the cubemap's creation, with one image instead of six: build,
// initialise, set the colour space, and bind to the wrapper last.
void Texture2D_Internal_Create(ScriptingObjectPtr wrapper, int32_t width, int32_t height, int32_t format, uint8_t mipmap, uint8_t linear, void* nativeTex)
{
    Texture2D* texture = NewObject<Texture2D>(kMemBaseObject);
    texture->Reset();
    const int flags = mipmap != 0 ? kTextureCreateMipMaps : 0;
    if (!texture->InitTexture(width, height, TextureFormat(format), flags, 1, -1, nativeTex))
    {
        // Destroyed before the raise because the raise does not return, and no wrapper holds the
        // texture yet.
        DestroySingleObject(texture);
        RaiseTovanException("Failed to create texture because of invalid parameters.");
    }
    // The flag is inverted here: linear gives colour space 0, everything else 1. It is set before
    // the binding, so scripts do not meet the texture without it.
    texture->SetColorSpace(linear != 0 ? 0 : 1);
    BindCreatedTexture(wrapper, *texture);
}

ScriptingObjectPtr Texture2D_get_whiteTexture() { return GetScriptingWrapper(GetBuiltinWhiteTexture()); }
ScriptingObjectPtr Texture2D_get_blackTexture() { return GetScriptingWrapper(GetBuiltinBlackTexture()); }
int32_t Texture2D_get_format(ScriptingObjectPtr self) { return int32_t(Texture2DSelf(self).GetTextureFormat()); }
int32_t Texture2D_get_mipmapCount(ScriptingObjectPtr self) { return Texture2DSelf(self).CountMipmaps(); }
void Texture2D_INTERNAL_CALL_Compress(ScriptingObjectPtr self, uint8_t highQuality) { Texture2DSelf(self).Compress(highQuality != 0); }

uint8_t Texture2D_Resize(ScriptingObjectPtr self, int32_t width, int32_t height, int32_t format, uint8_t hasMipMap)
{
    // Takes the plain receiver, so the texture need not be readable for this call to go ahead. A
    // refusal comes back as 0.
    return Texture2DSelf(self).Resize(width, height, TextureFormat(format), hasMipMap != 0) ? 1 : 0;
}

uint8_t Texture2D_Internal_ResizeWH(ScriptingObjectPtr self, int32_t width, int32_t height)
{
    Texture2D& texture = ReadableTexture2D(self);
    // Format and the presence of mips are read from the texture itself, so the size is all that
    // changes. Unlike Resize, this variant insists on a readable texture.
    return texture.Resize(width, height, texture.GetTextureFormat(), texture.HasMipMap()) ? 1 : 0;
}

void Texture2D_UpdateExternalTexture(ScriptingObjectPtr self, void* nativeTex)
{
    Texture2D& texture = Texture2DSelf(self);
    // The texture keeps its id and the given native object is registered under it, so whatever
    // refers to the texture by id needs no update.
    GetGfxDevice().RegisterNativeTexture(texture.GetTextureID(), nativeTex, kTexDim2D);
}

ScriptingArrayPtr Texture2D_GetRawTextureData(ScriptingObjectPtr self)
{
    Texture2D& texture = Texture2DSelf(self);
    const SharedTextureData* data = texture.GetTextureData();
    // Covers all images, and the product is formed in 64 bits. A texture without data counts as 0
    // bytes.
    const int64_t size = data != nullptr ? data->imageSize * int64_t(data->imageCount) : 0;
    // Made even for size 0, so the script gets an empty array and not null when there is no data.
    ScriptingArrayPtr bytes = CreateScriptingArray(GetCommonScriptingClasses().Class(kCommonByte), 1, int32_t(size));
    // Bytes are copied when the store really holds all of them, which keeps the copy inside the
    // source. Otherwise an unreadable texture is reported, and the array is returned all the same.
    if (size > 0 && int64_t(data->data.size()) >= size)
        memcpy(GetScriptingArrayElementPtr(bytes, 0, 1), data->data.data(), size_t(size));
    else if (!texture.IsReadable())
        ErrorStringObject("Texture needs to be marked as Read/Write to be able to GetRawTextureData in player", texture.GetInstanceID());
    return bytes;
}

// Shared by the pointer and the array call, which both check readability before coming here.
void LoadRawTextureData(Texture2D& texture, const void* data, int64_t size)
{
    // Missing data is logged and the call ends normally, whereas data that is merely too short
    // raises further down.
    if (size <= 0 || data == nullptr)
    {
        ErrorStringObject("No texture data provided to LoadRawTextureData", texture.GetInstanceID());
        return;
    }
    if (!texture.LoadRawTextureData(data, size_t(size)))
    {
        const SharedTextureData* own = texture.GetTextureData();
        // Of the possible failures, too little data is the one that raises: an image of 64 bytes
        // given 60 does. After any other failure the call returns without a message from here.
        if (own != nullptr && own->imageSize > size)
            RaiseTovanException("LoadRawTextureData: not enough data provided (will result in overread).");
    }
}

// The caller has to guarantee that the pointer covers size bytes, since a raw pointer carries no
// length to compare with.
void Texture2D_LoadRawTextureData_ImplPointer(ScriptingObjectPtr self, const void* data, int32_t size) { LoadRawTextureData(ReadableTexture2D(self), data, size); }

void Texture2D_LoadRawTextureData_ImplArray(ScriptingObjectPtr self, ScriptingArrayPtr data)
{
    Texture2D& texture = ReadableTexture2D(self);
    // The elements are single bytes, so the array length is the byte count.
    LoadRawTextureData(texture, ScriptArrayElements<uint8_t>(data), ScriptArrayLength(data));
}

void Texture2D_Apply(ScriptingObjectPtr self, uint8_t updateMipmaps, uint8_t makeNoLongerReadable)
{
    ReadableTexture2D(self).Apply(updateMipmaps != 0, makeNoLongerReadable != 0);
}

void Texture2D_INTERNAL_CALL_GetPixel(ScriptingObjectPtr self, int32_t x, int32_t y, ColorRGBAf* out)
{
    // The receiver comes before the pointer test, so an unreadable texture is the first thing
    // reported. The other calls that take a pointer keep this order.
    Texture2D& texture = ReadableTexture2D(self);
    RaiseNullReferenceIfNull(out);
    *out = texture.GetPixel(0, x, y);
}

void Texture2D_INTERNAL_CALL_GetPixelBilinear(ScriptingObjectPtr self, float u, float v, ColorRGBAf* out)
{
    Texture2D& texture = ReadableTexture2D(self);
    RaiseNullReferenceIfNull(out);
    *out = texture.GetPixelBilinear(0, u, v);
}

void Texture2D_INTERNAL_CALL_SetPixel(ScriptingObjectPtr self, int32_t x, int32_t y, const ColorRGBAf* color)
{
    Texture2D& texture = ReadableTexture2D(self);
    RaiseNullReferenceIfNull(color);
    // The leading 0 is the image index. Internal_Create asks for a single image, so there is no
    // other to choose.
    texture.SetPixel(0, x, y, *color);
}

ScriptingArrayPtr Texture2D_GetPixels(ScriptingObjectPtr self, int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, int32_t mip)
{
    Texture2D& texture = ReadableTexture2D(self);
    // Multiplied in 64 bits: 65536x65536 is 4294967296, which is refused with null here but would
    // wrap to 0 in 32 bits. An area with one negative side is refused too.
    const int64_t area = int64_t(blockWidth) * int64_t(blockHeight);
    if (area < 0 || area > INT32_MAX)
        return nullptr;
    // The array is sized from the requested block, not from the texture. The result of the read is
    // dropped, so the script gets the array even when the native call refuses the block.
    ScriptingArrayPtr colors = CreateScriptingArray(ColorClass(), int32_t(sizeof(ColorRGBAf)), int32_t(area));
    (void)texture.GetPixels(x, y, blockWidth, blockHeight, mip, ScriptArrayElements<ColorRGBAf>(colors), 0);
    return colors;
}

void Texture2D_SetPixels(ScriptingObjectPtr self, int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, ScriptingArrayPtr colors, int32_t mip)
{
    Texture2D& texture = ReadableTexture2D(self);
    // No area is compared with the array here: the length goes along with the pointer for the
    // native call to use.
    texture.SetPixels(x, y, blockWidth, blockHeight, ScriptArrayElements<ColorRGBAf>(colors), ScriptArrayLength(colors), mip, 0);
}

ScriptingArrayPtr Texture2D_GetPixels32(ScriptingObjectPtr self, int32_t mip)
{
    Texture2D& texture = ReadableTexture2D(self);
    const int32_t mipCount = texture.CountMipmaps();
    // Levels run from 0 to one less than the count, so a texture with 7 mips takes 0 to 6.
    // Anything else is logged and answered with null.
    if (mip < 0 || mip >= mipCount)
    {
        ErrorStringObjectFormat(texture.GetInstanceID(), "GetPixels32 failed: invalid miplevel, must be between 0 and %d", mipCount);
        return nullptr;
    }
    // Block formats do not shrink below one block. A 64x64 texture of format 10 has a minimum side
    // of 4, so mip 5 yields 4x4, 16 colours, and not the 2x2 that the shift alone gives.
    const int32_t minimum = MinimumMipSizeForFormat(int32_t(texture.GetTextureFormat()));
    // The cast on the first factor makes the whole product 64-bit.
    const int64_t count = int64_t(MipSide(texture.GetDataWidth(), mip, minimum)) * MipSide(texture.GetDataHeight(), mip, minimum);
    ScriptingArrayPtr colors = CreateScriptingArray(Color32Class(), int32_t(sizeof(ColorRGBA32)), int32_t(count));
    (void)texture.GetPixels32(mip, ScriptArrayElements<ColorRGBA32>(colors), count);
    return colors;
}

// Shared by the two SetPixels32 calls. It logs a bad level and returns false, and both callers
// then leave without touching the texture or raising.
bool CheckPixels32Mip(Texture2D& texture, int32_t mip)
{
    const int32_t mipCount = texture.CountMipmaps();
    if (mip >= 0 && mip < mipCount)
        return true;
    ErrorStringObjectFormat(texture.GetInstanceID(), "SetPixels32 failed: invalid miplevel, must be between 0 and %d", mipCount);
    return false;
}

void Texture2D_SetBlockOfPixels32(ScriptingObjectPtr self, int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, ScriptingArrayPtr colors,
                                  int32_t mip)
{
    Texture2D& texture = ReadableTexture2D(self);
    if (!CheckPixels32Mip(texture, mip))
        return;
    const int32_t length = ScriptArrayLength(colors);
    // This test has to come before the write because SetBlockOfPixels32 is given no length and
    // cannot notice a short array. A 3x3 block needs 9 colours, so an array of 8 is reported and
    // dropped.
    if (!BlockFitsInArray(blockWidth, blockHeight, length))
    {
        ErrorStringObjectFormat(texture.GetInstanceID(), "SetPixels32 failed: array of size %d cannot contain %dx%d area", length, blockWidth, blockHeight);
        return;
    }
    texture.SetBlockOfPixels32(x, y, blockWidth, blockHeight, mip, ScriptArrayElements<ColorRGBA32>(colors));
}

void Texture2D_SetAllPixels32(ScriptingObjectPtr self, ScriptingArrayPtr colors, int32_t mip)
{
    Texture2D& texture = ReadableTexture2D(self);
    if (!CheckPixels32Mip(texture, mip))
        return;
    // Here the length does go along, so no area is tested first.
    texture.SetAllPixels32(mip, ScriptArrayElements<ColorRGBA32>(colors), ScriptArrayLength(colors));
}

void Texture2D_INTERNAL_CALL_ReadPixels(ScriptingObjectPtr self, const Rectf* source, int32_t destX, int32_t destY, uint8_t recalculateMipMaps)
{
    Texture2D& texture = ReadableTexture2D(self);
    RaiseNullReferenceIfNull(source);
    // The rectangle comes as floats, and casting NaN or a value beyond the integer range would be
    // undefined. PixelCoordinateOf gives 0 for NaN, 2 for 2.9 and the largest integer for 3e9.
    texture.ReadPixels(0, PixelCoordinateOf(source->x), PixelCoordinateOf(source->y), PixelCoordinateOf(source->width), PixelCoordinateOf(source->height),
                       destX, destY, false, recalculateMipMaps != 0);
}

// Sources that are not readable have no pixels to copy: each is reported and packed as a null
// entry. Null when the atlas cannot be built.
ScriptingArrayPtr Texture2D_PackTextures(ScriptingObjectPtr self, ScriptingArrayPtr textures, int32_t padding, int32_t maxAtlasSize,
                                         uint8_t makeNoLongerReadable)
{
    // Raises come before anything native is allocated: they unwind past its destructors.
    RaiseNullReferenceIfNull(textures);
    // The atlas may be unreadable, as the plain receiver shows; the demand for readable pixels
    // applies to the sources.
    Texture2D& atlas = Texture2DSelf(self);
    const int32_t count = ScriptArrayLength(textures);
    dynamic_array<Texture2D*> sources(kMemTempAlloc);
    sources.resize_initialized(size_t(count), nullptr);
    for (int32_t i = 0; i < count; ++i)
    {
        // The array holds object references, hence the stride of one pointer. A null element
        // becomes a null source without a message, in contrast to an unreadable one.
        Texture2D* source = EngineObjectAs<Texture2D>(*static_cast<ScriptingObjectPtr*>(GetScriptingArrayElementPtr(textures, i, int32_t(sizeof(void*)))));
        if (source != nullptr && !source->IsReadable())
        {
            ErrorString("Texture atlas needs textures to have Readable flag set!");
            source = nullptr;
        }
        // Rejected sources keep their place instead of being left out, so that rectangle i in the
        // result still belongs to texture i of the input.
        sources[size_t(i)] = source;
    }
    dynamic_array<Rectf> packed(kMemTempAlloc);
    // Starts as empty rectangles, so an entry that the packer leaves alone reads as zero size
    // rather than as leftover memory.
    packed.resize_initialized(size_t(count), Rectf(0.0f, 0.0f, 0.0f, 0.0f));
    if (!PackTexturesIntoAtlas(atlas, maxAtlasSize, size_t(count), sources.data(), packed.data(), padding, true, makeNoLongerReadable != 0))
        return nullptr;
    // Created after packing has succeeded, so a failed atlas costs no managed array. The count
    // equals that of the input, null entries included.
    ScriptingArrayPtr rects = CreateScriptingArray(FindEngineScriptingClass("Rect"), int32_t(sizeof(Rectf)), count);
    Rectf* out = ScriptArrayElements<Rectf>(rects);
    for (int32_t i = 0; i < count; ++i)
        out[i] = packed[size_t(i)];
    return rects;
}

// One word gives both names, so the functions need the Texture2D_ prefix followed by the exact
// script name, _ImplArray and similar endings included.
#define TEXTURE2D_CALL(name) {"TovanEngine.Texture2D::" #name, reinterpret_cast<const void*>(Texture2D_##name)}
// The null pair ends the list; a new call needs its row above it to become reachable from scripts.
const InternalCallEntry kTexture2DCalls[] = {
    TEXTURE2D_CALL(Internal_Create),
    TEXTURE2D_CALL(get_whiteTexture),
    TEXTURE2D_CALL(get_blackTexture),
    TEXTURE2D_CALL(get_format),
    TEXTURE2D_CALL(get_mipmapCount),
    TEXTURE2D_CALL(INTERNAL_CALL_Compress),
    TEXTURE2D_CALL(Resize),
    TEXTURE2D_CALL(Internal_ResizeWH),
    TEXTURE2D_CALL(UpdateExternalTexture),
    TEXTURE2D_CALL(GetRawTextureData),
    TEXTURE2D_CALL(LoadRawTextureData_ImplPointer),
    TEXTURE2D_CALL(LoadRawTextureData_ImplArray),
    TEXTURE2D_CALL(Apply),
    TEXTURE2D_CALL(INTERNAL_CALL_GetPixel),
    TEXTURE2D_CALL(INTERNAL_CALL_GetPixelBilinear),
    TEXTURE2D_CALL(INTERNAL_CALL_SetPixel),
    TEXTURE2D_CALL(GetPixels),
    TEXTURE2D_CALL(SetPixels),
    TEXTURE2D_CALL(GetPixels32),
    TEXTURE2D_CALL(SetBlockOfPixels32),
    TEXTURE2D_CALL(SetAllPixels32),
    TEXTURE2D_CALL(INTERNAL_CALL_ReadPixels),
    TEXTURE2D_CALL(PackTextures),
    {nullptr, nullptr},
};
#undef TEXTURE2D_CALL
}

void RegisterTexture2DBindings()
{
    RegisterInternalCallBlock(kTexture2DCalls);
}

// Script calls of Cubemap: creation, the six faces' pixels (images 0 to 5 of its data), edge
// smoothing and the upload. Every pixel call checks readability first.
#include "Runtime/Graphics/Texture/Cubemap.h"
#include "Runtime/Graphics/TextureScripting/TexturePixelRules.h"
#include "Runtime/Graphics/TextureScripting/TextureReceivers.h"
#include "Runtime/Graphics/TextureScripting/TextureScriptingWiring.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace
{
Cubemap& CubemapSelf(ScriptingObjectPtr self) { return TextureReceiver<Cubemap>(self); }
Cubemap& ReadableCubemap(ScriptingObjectPtr self) { return ReadableTextureReceiver<Cubemap>(self); }

// The native object is made first and tied to the script wrapper last, once InitTexture has
// accepted the parameters. The one size serves as width and height, and 6 is the number of images,
// one for each face.
void Cubemap_Internal_Create(ScriptingObjectPtr wrapper, int32_t size, int32_t format, uint8_t mipmap, void* nativeTex)
{
    Cubemap* cubemap = NewObject<Cubemap>(kMemBaseObject);
    cubemap->Reset();
    if (!cubemap->InitTexture(size, size, TextureFormat(format), mipmap != 0 ? kTextureCreateMipMaps : 0, 6, -1, nativeTex))
    {
        // The object has to go before the raise, which does not come back here: no wrapper refers
        // to it yet, so nothing would be left to destroy it.
        DestroySingleObject(cubemap);
        RaiseTovanException("Failed to create texture because of invalid parameters.");
    }
    BindCreatedTexture(wrapper, *cubemap);
}

int32_t Cubemap_get_format(ScriptingObjectPtr self) { return int32_t(CubemapSelf(self).GetTextureFormat()); }
int32_t Cubemap_get_mipmapCount(ScriptingObjectPtr self) { return CubemapSelf(self).CountMipmaps(); }
void Cubemap_SmoothEdges(ScriptingObjectPtr self, int32_t width) { CubemapSelf(self).SmoothEdges(width); }

void Cubemap_INTERNAL_CALL_GetPixel(ScriptingObjectPtr self, int32_t face, int32_t x, int32_t y, ColorRGBAf* out)
{
    // The receiver is resolved before the result pointer is tested, so an unreadable cubemap is
    // what gets reported when both are wrong. SetPixel keeps the same order.
    Cubemap& cubemap = ReadableCubemap(self);
    RaiseNullReferenceIfNull(out);
    *out = cubemap.GetPixel(face, x, y);
}

void Cubemap_INTERNAL_CALL_SetPixel(ScriptingObjectPtr self, int32_t face, int32_t x, int32_t y, const ColorRGBAf* color)
{
    Cubemap& cubemap = ReadableCubemap(self);
    RaiseNullReferenceIfNull(color);
    cubemap.SetPixel(face, x, y, *color);
}

ScriptingArrayPtr Cubemap_GetPixels(ScriptingObjectPtr self, int32_t face, int32_t mip)
{
    Cubemap& cubemap = ReadableCubemap(self);
    // Faces are square, so one side gives the whole count: a 64-texel face at mip 3 has side 8 and
    // 64 colours. A mip of -1 or 32 gives side 0, and the script then receives an empty array
    // instead of null.
    const int32_t side = MipSide(cubemap.GetDataWidth(), mip);
    const int32_t count = side * side;
    ScriptingArrayPtr colors = CreateScriptingArray(FindEngineScriptingClass("Color"), int32_t(sizeof(ColorRGBAf)), count);
    // An empty array has no element 0 whose address could be taken, hence the null pointer for a
    // count of 0.
    ColorRGBAf* elements = count > 0 ? static_cast<ColorRGBAf*>(GetScriptingArrayElementPtr(colors, 0, int32_t(sizeof(ColorRGBAf)))) : nullptr;
    (void)cubemap.GetPixels(0, 0, side, side, mip, elements, face);
    return colors;
}

void Cubemap_SetPixels(ScriptingObjectPtr self, ScriptingArrayPtr colors, int32_t face, int32_t mip)
{
    Cubemap& cubemap = ReadableCubemap(self);
    const int32_t side = MipSide(cubemap.GetDataWidth(), mip);
    // A null array is treated like an empty one. Either way the pointer below is null and the
    // length 0.
    const int32_t length = colors != nullptr ? GetScriptingArrayLength(colors) : 0;
    const ColorRGBAf* elements = length > 0 ? static_cast<const ColorRGBAf*>(GetScriptingArrayElementPtr(colors, 0, int32_t(sizeof(ColorRGBAf)))) : nullptr;
    // The area is the whole face at this mip, while the array comes from the script with a length
    // of its own, so that length is handed over beside the pointer.
    cubemap.SetPixels(0, 0, side, side, elements, length, mip, face);
}

void Cubemap_Apply(ScriptingObjectPtr self, uint8_t updateMipmaps, uint8_t makeNoLongerReadable)
{
    ReadableCubemap(self).Apply(updateMipmaps != 0, makeNoLongerReadable != 0);
}

// Builds the script name and the function name from one word: GetPixels becomes
// "TovanEngine.Cubemap::GetPixels" and Cubemap_GetPixels. A function that does not follow this
// pattern cannot be listed with it.
#define CUBEMAP_CALL(name) {"TovanEngine.Cubemap::" #name, reinterpret_cast<const void*>(Cubemap_##name)}
// The null pair ends the table, so new entries go above it.
const InternalCallEntry kCubemapCalls[] = {
    CUBEMAP_CALL(Internal_Create),
    CUBEMAP_CALL(get_format),
    CUBEMAP_CALL(get_mipmapCount),
    CUBEMAP_CALL(SmoothEdges),
    CUBEMAP_CALL(INTERNAL_CALL_GetPixel),
    CUBEMAP_CALL(INTERNAL_CALL_SetPixel),
    CUBEMAP_CALL(GetPixels),
    CUBEMAP_CALL(SetPixels),
    CUBEMAP_CALL(Apply),
    {nullptr, nullptr},
};
#undef CUBEMAP_CALL
}

void RegisterCubemapBindings()
{
    RegisterInternalCallBlock(kCubemapCalls);
}

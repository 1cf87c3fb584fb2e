// Script calls of Texture2DArray and CubemapArray: creation, the pixels of one slice (or one face
// of one cube) per call and the upload. Every pixel call checks readability first.
#include "Runtime/Graphics/Texture/CubemapArray.h"
#include "Runtime/Graphics/Texture/Texture2DArray.h"
#include "Runtime/Graphics/TextureScripting/TexturePixelRules.h"
#include "Runtime/Graphics/TextureScripting/TextureReceivers.h"
#include "Runtime/Graphics/TextureScripting/TextureScriptingWiring.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace
{
// Picks the script class by the size of the native colour. NewColors passes that same size as the
// element size, so the class and the native layout have to describe the same struct.
template<class Color>
ScriptingClassPtr ClassOf() { return FindEngineScriptingClass(sizeof(Color) == sizeof(ColorRGBA32) ? "Color32" : "Color"); }

template<class Color>
ScriptingArrayPtr NewColors(int32_t count) { return CreateScriptingArray(ClassOf<Color>(), int32_t(sizeof(Color)), count); }

// ---- Texture2DArray --------------------------------------------------------------------------------

void Texture2DArray_Internal_Create(ScriptingObjectPtr wrapper, int32_t width, int32_t height, int32_t depth, int32_t format, uint8_t mipmap,
                                    uint8_t linear)
{
    Texture2DArray* texture = NewObject<Texture2DArray>(kMemBaseObject);
    texture->Reset();
    // Initialisation comes before any link to the wrapper, so on failure only the native object
    // has to be undone and the script object never points at a destroyed texture.
    if (!texture->InitTexture(width, height, depth, TextureFormat(format), mipmap != 0))
    {
        // Destroyed ahead of the raise, because no statement or destructor of this function runs
        // after it.
        DestroySingleObject(texture);
        RaiseTovanException("Failed to create 2D array texture because of invalid parameters.");
    }
    // The script flag is inverted on the way in: linear 1 stores colour space 0, linear 0 stores
    // 1. It is set before BindCreatedTexture so that the texture already has it when it awakens.
    texture->SetColorSpace(linear != 0 ? 0 : 1);
    BindCreatedTexture(wrapper, *texture);
}

int32_t Texture2DArray_get_depth(ScriptingObjectPtr self) { return TextureReceiver<Texture2DArray>(self).GetDepth(); }
int32_t Texture2DArray_get_format(ScriptingObjectPtr self) { return int32_t(TextureReceiver<Texture2DArray>(self).GetTextureFormat()); }

template<class Color>
ScriptingArrayPtr Texture2DArray_GetPixelsOf(ScriptingObjectPtr self, int32_t element, int32_t mip)
{
    Texture2DArray& texture = ReadableTextureReceiver<Texture2DArray>(self);
    // Each side is shifted and held at 1 separately: a 64 x 16 slice at mip 5 has sides 2 and 1,
    // so 2 colours. The default minimum applies for block formats too, so a 2 x 2 level gives 4
    // colours and not a whole 4 x 4 block. A mip outside 0..31 gives 0.
    const int32_t count = MipSide(texture.GetDataWidth(), mip) * MipSide(texture.GetDataHeight(), mip);
    ScriptingArrayPtr colors = NewColors<Color>(count);
    // The slice index is not checked here; it goes to the texture with the count and the level.
    // The read's result is dropped, so the array is returned even after a failed read.
    if constexpr (sizeof(Color) == sizeof(ColorRGBA32))
        (void)texture.GetPixels32(count, ScriptArrayElements<Color>(colors), element, mip);
    else
        (void)texture.GetPixels(count, ScriptArrayElements<Color>(colors), element, mip);
    return colors;
}

// The length travels with the pointer, and a null script array becomes length 0 with a null
// pointer. The array's length is not compared with the slice's size here, unlike the getter, which
// sizes its own array.
template<class Color>
void Texture2DArray_SetPixelsOf(ScriptingObjectPtr self, ScriptingArrayPtr colors, int32_t element, int32_t mip)
{
    Texture2DArray& texture = ReadableTextureReceiver<Texture2DArray>(self);
    if constexpr (sizeof(Color) == sizeof(ColorRGBA32))
        texture.SetPixels32(ScriptArrayLength(colors), ScriptArrayElements<Color>(colors), element, mip);
    else
        texture.SetPixels(ScriptArrayLength(colors), ScriptArrayElements<Color>(colors), element, mip);
}

void Texture2DArray_Apply(ScriptingObjectPtr self, uint8_t updateMipmaps, uint8_t makeNoLongerReadable)
{
    // The readability check comes first, so a texture that has already given up its CPU copy
    // raises here instead of reaching Apply.
    ReadableTextureReceiver<Texture2DArray>(self).Apply(updateMipmaps != 0, makeNoLongerReadable != 0);
}

// ---- CubemapArray ----------------------------------------------------------------------------------

void CubemapArray_Internal_Create(ScriptingObjectPtr wrapper, int32_t faceSize, int32_t cubemapCount, int32_t format, uint8_t mipmap, uint8_t linear)
{
    CubemapArray* texture = NewObject<CubemapArray>(kMemBaseObject);
    texture->Reset();
    // The one face size serves as both width and height, which is why the pixel getter below can
    // work from the width alone. The third argument is the number of cubes, not of faces.
    if (!texture->InitTexture(faceSize, faceSize, cubemapCount, TextureFormat(format), mipmap != 0))
    {
        DestroySingleObject(texture);
        RaiseTovanException("Failed to create cubemap array texture because of invalid parameters.");
    }
    // Same inversion as for Texture2DArray, and again ahead of the awakening in
    // BindCreatedTexture.
    texture->SetColorSpace(linear != 0 ? 0 : 1);
    BindCreatedTexture(wrapper, *texture);
}

int32_t CubemapArray_get_cubemapCount(ScriptingObjectPtr self) { return TextureReceiver<CubemapArray>(self).GetCubemapCount(); }
int32_t CubemapArray_get_format(ScriptingObjectPtr self) { return int32_t(TextureReceiver<CubemapArray>(self).GetTextureFormat()); }

template<class Color>
ScriptingArrayPtr CubemapArray_GetPixelsOf(ScriptingObjectPtr self, int32_t face, int32_t element, int32_t mip)
{
    CubemapArray& texture = ReadableTextureReceiver<CubemapArray>(self);
    // Faces are square, so one side gives the count: a face of 128 at mip 3 has side 16 and 256
    // colours. A mip outside 0..31 gives side 0, an empty array and a null pointer, and the read
    // below is still made.
    const int32_t side = MipSide(texture.GetDataWidth(), mip);
    ScriptingArrayPtr colors = NewColors<Color>(side * side);
    if constexpr (sizeof(Color) == sizeof(ColorRGBA32))
        (void)texture.GetPixels32(side * side, ScriptArrayElements<Color>(colors), face, element, mip);
    else
        (void)texture.GetPixels(side * side, ScriptArrayElements<Color>(colors), face, element, mip);
    return colors;
}

// Face comes before element in the script call and in the texture's methods alike. Both are plain
// integers, so swapping them would compile and write to the wrong image.
template<class Color>
void CubemapArray_SetPixelsOf(ScriptingObjectPtr self, ScriptingArrayPtr colors, int32_t face, int32_t element, int32_t mip)
{
    CubemapArray& texture = ReadableTextureReceiver<CubemapArray>(self);
    if constexpr (sizeof(Color) == sizeof(ColorRGBA32))
        texture.SetPixels32(ScriptArrayLength(colors), ScriptArrayElements<Color>(colors), face, element, mip);
    else
        texture.SetPixels(ScriptArrayLength(colors), ScriptArrayElements<Color>(colors), face, element, mip);
}

void CubemapArray_Apply(ScriptingObjectPtr self, uint8_t updateMipmaps, uint8_t makeNoLongerReadable)
{
    ReadableTextureReceiver<CubemapArray>(self).Apply(updateMipmaps != 0, makeNoLongerReadable != 0);
}

// The class name is turned into text and joined with its neighbours, so Texture2DArray with
// "Apply" becomes "TovanEngine.Texture2DArray::Apply". One table can therefore serve both classes.
#define CALL(klass, name, function) {"TovanEngine." #klass "::" name, reinterpret_cast<const void*>(function)}
// Each template is listed once per colour type, and the name must go with the right one: the plain
// names take ColorRGBAf, those ending in 32 take ColorRGBA32. The cast hides a mix-up from the
// compiler.
const InternalCallEntry kTextureArrayCalls[] = {
    CALL(Texture2DArray, "Internal_Create", Texture2DArray_Internal_Create),
    CALL(Texture2DArray, "get_depth", Texture2DArray_get_depth),
    CALL(Texture2DArray, "get_format", Texture2DArray_get_format),
    CALL(Texture2DArray, "GetPixels", Texture2DArray_GetPixelsOf<ColorRGBAf>),
    CALL(Texture2DArray, "GetPixels32", Texture2DArray_GetPixelsOf<ColorRGBA32>),
    CALL(Texture2DArray, "SetPixels", Texture2DArray_SetPixelsOf<ColorRGBAf>),
    CALL(Texture2DArray, "SetPixels32", Texture2DArray_SetPixelsOf<ColorRGBA32>),
    CALL(Texture2DArray, "Apply", Texture2DArray_Apply),
    CALL(CubemapArray, "Internal_Create", CubemapArray_Internal_Create),
    CALL(CubemapArray, "get_cubemapCount", CubemapArray_get_cubemapCount),
    CALL(CubemapArray, "get_format", CubemapArray_get_format),
    CALL(CubemapArray, "GetPixels", CubemapArray_GetPixelsOf<ColorRGBAf>),
    CALL(CubemapArray, "GetPixels32", CubemapArray_GetPixelsOf<ColorRGBA32>),
    CALL(CubemapArray, "SetPixels", CubemapArray_SetPixelsOf<ColorRGBAf>),
    CALL(CubemapArray, "SetPixels32", CubemapArray_SetPixelsOf<ColorRGBA32>),
    CALL(CubemapArray, "Apply", CubemapArray_Apply),
    {nullptr, nullptr},
};
#undef CALL
}

void RegisterTextureArrayBindings()
{
    RegisterInternalCallBlock(kTextureArrayCalls);
}

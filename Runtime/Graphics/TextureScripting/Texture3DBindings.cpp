// Script calls of Texture3D: creation, whole-level pixel access and the upload. Every pixel call
// checks readability first.
#include "Runtime/Graphics/Texture/Texture3D.h"
#include "Runtime/Graphics/TextureScripting/TextureReceivers.h"
#include "Runtime/Graphics/TextureScripting/TextureScriptingWiring.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingManager.h"

namespace
{
// Tells the two colour types apart by size alone, so any other type of ColorRGBA32's size would
// also take the 32-bit path and the Color32 script class.
template<class Color>
constexpr bool kIsColor32 = sizeof(Color) == sizeof(ColorRGBA32);

void Texture3D_Internal_Create(ScriptingObjectPtr wrapper, int32_t width, int32_t height, int32_t depth, int32_t format, uint8_t mipmap)
{
    Texture3D* texture = NewObject<Texture3D>(kMemBaseObject);
    texture->Reset();
    if (!texture->InitTexture(width, height, depth, TextureFormat(format), mipmap != 0))
    {
        // The raise does not come back here, so the half-made texture has to be destroyed first or
        // nothing would ever free it.
        DestroySingleObject(texture);
        RaiseTovanException("Failed to create texture because of invalid parameters.");
    }
    BindCreatedTexture(wrapper, *texture);
}

int32_t Texture3D_get_depth(ScriptingObjectPtr self) { return TextureReceiver<Texture3D>(self).GetDepth(); }
int32_t Texture3D_get_format(ScriptingObjectPtr self) { return int32_t(TextureReceiver<Texture3D>(self).GetTextureFormat()); }

// A new array of the level's texel count (0 for a level outside the chain, which logs its error).
template<class Color>
ScriptingArrayPtr Texture3D_GetPixelsOf(ScriptingObjectPtr self, int32_t mip)
{
    Texture3D& texture = ReadableTextureReceiver<Texture3D>(self);
    const int64_t texels = texture.GetMipTexelCount(mip);
    // The texel count arrives in 64 bits and is checked before it is narrowed: 2048 x 2048 x 512
    // texels make 2^31, one more than INT32_MAX, so such a level yields 0 instead of a negative
    // array length.
    const int32_t count = texels > 0 && texels <= INT32_MAX ? int32_t(texels) : 0;
    ScriptingArrayPtr colors = CreateScriptingArray(FindEngineScriptingClass(kIsColor32<Color> ? "Color32" : "Color"), int32_t(sizeof(Color)), count);
    // Runs for a count of 0 as well, then with a null element pointer, so the texture still sees
    // the level asked for. The result is dropped: the script gets its array whether or not the
    // read worked.
    if constexpr (kIsColor32<Color>)
        (void)texture.GetPixels32(count, ScriptArrayElements<Color>(colors), mip);
    else
        (void)texture.GetPixels(count, ScriptArrayElements<Color>(colors), mip);
    return colors;
}

// A null or empty script array reaches the texture as length 0 with a null pointer. Nothing here
// compares the length with the level's size.
template<class Color>
void Texture3D_SetPixelsOf(ScriptingObjectPtr self, ScriptingArrayPtr colors, int32_t mip)
{
    Texture3D& texture = ReadableTextureReceiver<Texture3D>(self);
    if constexpr (kIsColor32<Color>)
        texture.SetPixels32(ScriptArrayLength(colors), ScriptArrayElements<Color>(colors), mip);
    else
        texture.SetPixels(ScriptArrayLength(colors), ScriptArrayElements<Color>(colors), mip);
}

void Texture3D_Apply(ScriptingObjectPtr self, uint8_t updateMipmaps, uint8_t makeNoLongerReadable)
{
    ReadableTextureReceiver<Texture3D>(self).Apply(updateMipmaps != 0, makeNoLongerReadable != 0);
}

// The cast erases the function's signature, so the compiler cannot notice when a parameter list
// here no longer matches the script side's declaration.
#define CALL(name, function) {"TovanEngine.Texture3D::" name, reinterpret_cast<const void*>(function)}
const InternalCallEntry kTexture3DCalls[] = {
    CALL("Internal_Create", Texture3D_Internal_Create),
    CALL("get_depth", Texture3D_get_depth),
    CALL("get_format", Texture3D_get_format),
    CALL("GetPixels", Texture3D_GetPixelsOf<ColorRGBAf>),
    CALL("GetPixels32", Texture3D_GetPixelsOf<ColorRGBA32>),
    CALL("SetPixels", Texture3D_SetPixelsOf<ColorRGBAf>),
    CALL("SetPixels32", Texture3D_SetPixelsOf<ColorRGBA32>),
    CALL("Apply", Texture3D_Apply),
    {nullptr, nullptr},
};
#undef CALL
}

void RegisterTexture3DBindings()
{
    RegisterInternalCallBlock(kTexture3DCalls);
}

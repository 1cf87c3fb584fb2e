// Script entries of the texture copies and conversions. Script objects become their native
// textures first (null for a null or destroyed object, which the copies report themselves).
#include "Runtime/Camera/CameraBindingBlocks.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Graphics/Texture/TextureCopy.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingWrappers.h"

namespace
{
// The result is discarded because the script entry returns void, so a script can't tell from the
// call itself whether the copy took place.
void Graphics_CopyTexture_Full(ScriptingObjectPtr source, ScriptingObjectPtr destination)
{
    (void)CopyTexture(EngineObjectAs<Texture>(source), EngineObjectAs<Texture>(destination));
}

// The CopyTexture overload is chosen by the argument list alone: two textures copy everything,
// four arguments name an element on each side, six add a mip on each side, and twelve add the
// region.
void Graphics_CopyTexture_Slice_AllMips(ScriptingObjectPtr source, int32_t sourceElement, ScriptingObjectPtr destination, int32_t destinationElement)
{
    (void)CopyTexture(EngineObjectAs<Texture>(source), sourceElement, EngineObjectAs<Texture>(destination), destinationElement);
}

void Graphics_CopyTexture_Slice(ScriptingObjectPtr source, int32_t sourceElement, int32_t sourceMip, ScriptingObjectPtr destination,
                                int32_t destinationElement, int32_t destinationMip)
{
    (void)CopyTexture(EngineObjectAs<Texture>(source), sourceElement, sourceMip, EngineObjectAs<Texture>(destination), destinationElement, destinationMip);
}

// Width and height are given once, with the source, so the destination has a position but no size
// of its own.
void Graphics_CopyTexture_Region(ScriptingObjectPtr source, int32_t sourceElement, int32_t sourceMip, int32_t sourceX, int32_t sourceY,
                                 int32_t width, int32_t height, ScriptingObjectPtr destination, int32_t destinationElement,
                                 int32_t destinationMip, int32_t destinationX, int32_t destinationY)
{
    (void)CopyTexture(EngineObjectAs<Texture>(source), sourceElement, sourceMip, sourceX, sourceY, width, height, EngineObjectAs<Texture>(destination),
                      destinationElement, destinationMip, destinationX, destinationY);
}

// Unlike the copies, the conversions answer the script: the bool becomes exactly 1 or 0 in a
// single byte.
uint8_t Graphics_ConvertTexture_Full(ScriptingObjectPtr source, ScriptingObjectPtr destination)
{
    return ConvertTexture(EngineObjectAs<Texture>(source), EngineObjectAs<Texture>(destination)) ? 1 : 0;
}

// An element index accompanies each texture, so a slice may land at a different index from the one
// it came from.
uint8_t Graphics_ConvertTexture_Slice(ScriptingObjectPtr source, int32_t sourceElement, ScriptingObjectPtr destination, int32_t destinationElement)
{
    return ConvertTexture(EngineObjectAs<Texture>(source), sourceElement, EngineObjectAs<Texture>(destination), destinationElement) ? 1 : 0;
}

// The casts erase the signatures, so the compiler can't notice when a function's parameters stop
// matching the managed declaration; change both together. The pair of nulls closes the table.
const InternalCallEntry kTextureCopyCalls[] = {
    {"TovanEngine.Graphics::CopyTexture_Full", reinterpret_cast<const void*>(Graphics_CopyTexture_Full)},
    {"TovanEngine.Graphics::CopyTexture_Slice_AllMips", reinterpret_cast<const void*>(Graphics_CopyTexture_Slice_AllMips)},
    {"TovanEngine.Graphics::CopyTexture_Slice", reinterpret_cast<const void*>(Graphics_CopyTexture_Slice)},
    {"TovanEngine.Graphics::CopyTexture_Region", reinterpret_cast<const void*>(Graphics_CopyTexture_Region)},
    {"TovanEngine.Graphics::ConvertTexture_Full", reinterpret_cast<const void*>(Graphics_ConvertTexture_Full)},
    {"TovanEngine.Graphics::ConvertTexture_Slice", reinterpret_cast<const void*>(Graphics_ConvertTexture_Slice)},
    {nullptr, nullptr},
};

}

// The table is handed over without a count, so new entries belong above the closing null pair.
void RegisterTextureCopyBindings()
{
    RegisterInternalCallBlock(kTextureCopyCalls);
}

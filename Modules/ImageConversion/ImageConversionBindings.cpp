// Script calls of ImageConversion: a readable texture's pixels encoded as PNG, JPG or EXR bytes,
// and PNG or JPG bytes decoded into a texture.
#include "Modules/ImageConversion/ImageConversion.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingWrappers.h"

namespace
{
// Turns a script argument into a texture or raises. A null argument, a wrapper with no engine
// object behind it and an object of another type all end in the same null exception, so callers
// can use the reference without checking.
Texture2D& TextureArgument(ScriptingObjectPtr texture)
{
    Object* object = texture != nullptr ? GetEngineObjectFromScriptingObject(texture) : nullptr;
    if (object == nullptr || !object->Is<Texture2D>())
        RaiseNullException();
    return *static_cast<Texture2D*>(object);
}

// The texture is checked before anything is allocated: raising unwinds past native destructors.
ScriptingArrayPtr Encode(ScriptingObjectPtr textureObject, TextureEncodeKind kind, int32_t value)
{
    Texture2D& texture = TextureArgument(textureObject);
    if (!texture.IsReadable())
        RaiseTovanException("Texture '%s' is not readable, the texture memory can not be accessed from scripts. You can make the texture readable in the "
                            "Texture Import Settings.",
                            texture.GetName());
    dynamic_array<uint8_t, 16> bytes(kMemTempAlloc);
    // A failed encoding gives the script null, not an empty array.
    if (!texture.EncodeTo(bytes, kind, value))
        return nullptr;
    ScriptingArrayPtr result = CreateScriptingArray(GetCommonScriptingClasses().Class(kCommonByte), 1, int32_t(bytes.size()));
    // An empty array has no element 0 to take the address of, so the copy is skipped.
    if (!bytes.empty())
        memcpy(GetScriptingArrayElementPtr(result, 0, 1), bytes.data(), bytes.size());
    return result;
}

ScriptingArrayPtr ImageConversion_EncodeToPNG(ScriptingObjectPtr texture) { return Encode(texture, kTextureEncodePNG, 0); }
ScriptingArrayPtr ImageConversion_EncodeToJPG(ScriptingObjectPtr texture, int32_t quality)
{
    // Out-of-range qualities are pulled to the nearest end: 150 becomes 100 and -5 becomes 0.
    return Encode(texture, kTextureEncodeJPG, std::clamp(quality, 0, 100));
}
ScriptingArrayPtr ImageConversion_EncodeToEXR(ScriptingObjectPtr texture, int32_t flags) { return Encode(texture, kTextureEncodeEXR, flags); }

uint8_t ImageConversion_LoadImage(ScriptingObjectPtr textureObject, ScriptingArrayPtr data, uint8_t nonReadable)
{
    Texture2D& texture = TextureArgument(textureObject);
    RaiseNullReferenceIfNull(data);
    const int32_t size = GetScriptingArrayLength(data);
    const TextureFormat format = texture.GetTextureFormat();
    // Read before the load, which can change the format. A texture that is DXT-compressed at this
    // point passes 2 to LoadImage and any other passes 0.
    const bool compress = format == TextureFormat::DXT1 || format == TextureFormat::DXT3 || format == TextureFormat::DXT5;
    // A null array has already raised, but an empty one is allowed and goes on as a null pointer
    // with size 0.
    const void* bytes = size > 0 ? GetScriptingArrayElementPtr(data, 0, 1) : nullptr;
    return texture.LoadImage(bytes, size_t(size), compress ? 2 : 0, nonReadable != 0) ? 1 : 0;
}

// Builds the script name and the function name from one token: LoadImage gives
// "TovanEngine.ImageConversion::LoadImage" and ImageConversion_LoadImage. The two must therefore
// keep matching names.
#define IMAGE_CALL(name) {"TovanEngine.ImageConversion::" #name, reinterpret_cast<const void*>(ImageConversion_##name)}
// The pair of nulls ends the table, since registration is given no count.
const InternalCallEntry kImageConversionCalls[] = {
    IMAGE_CALL(EncodeToPNG),
    IMAGE_CALL(EncodeToJPG),
    IMAGE_CALL(EncodeToEXR),
    IMAGE_CALL(LoadImage),
    {nullptr, nullptr},
};
#undef IMAGE_CALL
}

void RegisterImageConversionBindings()
{
    RegisterInternalCallBlock(kImageConversionCalls);
}

// Conversion between texture formats: the source is drawn into a temporary render texture of a
// format that matches the destination's, which the device then copies into the destination.
#include "Runtime/Graphics/Texture/TextureCopy.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Graphics/Texture/Cubemap.h"
#include "Runtime/Graphics/Texture/CubemapArray.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/TempRenderTexturePool.h"
#include "Runtime/Graphics/Texture/Texture2DArray.h"
#include "Runtime/Graphics/Texture/Texture3D.h"
#include "Runtime/Graphics/Texture/TextureBlitHooks.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/ShaderRuntime/Material.h"

namespace
{
// The render-texture format each texture format converts through; kNoRenderTextureFormat where
// none serves.
const int32_t kNoRenderTextureFormat = 28;
// Valid table indices are 0 to 63; ConversionTargetFormat checks the range before it looks
// anything up.
const int32_t kConvertibleFormatCount = 64;
// Runs at compile time, so the table needs no setup at startup. The struct is local to the
// function, and callers get at it through auto.
constexpr auto MakeConversionFormats()
{
    struct Table { int32_t entries[kConvertibleFormatCount]; } table{};
    // Zero cannot stand for a missing entry, because 0 is itself a render-texture format in the
    // pairs below.
    for (int32_t& entry : table.entries)
        entry = kNoRenderTextureFormat;
    // Each pair is a texture format followed by its render-texture format. Several may share a
    // target: 3, 4 and 5 all convert through 0.
    const int32_t pairs[][2] = {{2, 5}, {3, 0}, {4, 0}, {5, 0}, {6, 2}, {7, 4}, {13, 5}, {15, 15}, {16, 13},
                                {17, 2}, {18, 14}, {19, 12}, {20, 11}, {62, 25}, {63, 16}};
    for (const auto& pair : pairs)
        table.entries[pair[0]] = pair[1];
    return table;
}
constexpr auto kConversionFormats = MakeConversionFormats();

// The copy-texture ability the conversion needs.
const uint32_t kCopyTextureSupportsConversion = 16;
const uint32_t kBlitSetTargetAndMainTexture = 3;

// Reads the format through the concrete class, since each has its own accessor. For a type not
// tested here the answer is -1, which ConversionTargetFormat turns into its unsupported-format
// error.
int32_t StoredFormatOf(const Texture& texture)
{
    if (texture.Is<Texture2D>())
        return int32_t(static_cast<const Texture2D&>(texture).GetTextureFormat());
    if (texture.Is<Texture2DArray>())
        return int32_t(static_cast<const Texture2DArray&>(texture).GetTextureFormat());
    if (texture.Is<CubemapArray>())
        return int32_t(static_cast<const CubemapArray&>(texture).GetTextureFormat());
    if (texture.Is<Texture3D>())
        return int32_t(static_cast<const Texture3D&>(texture).GetTextureFormat());
    return -1;
}

// The render-texture format for the destination, or -1 (after the error) when none can be drawn.
int32_t ConversionTargetFormat(int32_t textureFormat, const Texture& destination)
{
    const int32_t format = textureFormat >= 0 && textureFormat < kConvertibleFormatCount ? kConversionFormats.entries[textureFormat] : kNoRenderTextureFormat;
    // The missing-entry value is ruled out first, so it is not used as an index into the device's
    // support table. Failure is -1 and not 0, as 0 is a usable format.
    if (format == kNoRenderTextureFormat || !GetGraphicsCaps().renderTextureFormatSupport[format])
    {
        ErrorStringObjectFormat(destination.GetInstanceID(), "Unsupported destination format in Graphics.ConvertTexture (%i). This is likely because the device does not support this format as a rendertarget format.",
                                textureFormat);
        return -1;
    }
    return format;
}

// Draws one face of the source into the same face of the target. The face number goes in twice: to
// the shader as _faceIndex, to choose what is sampled, and to the blit as the cube face to draw
// into.
void DrawCubeFace(Cubemap& source, RenderTexture& target, int32_t face)
{
    TextureBlitHooks& hooks = GetTextureBlitHooks();
    Material* material = hooks.blitMaterial(kTextureBlitMaterialConvert);
    if (material == nullptr)
        return;
    // The static keeps the property name from being looked up again for each face.
    static const FastPropertyName s_FaceIndex = FastPropertyName::FromName("_faceIndex");
    // The material is the cached built-in one, shared between draws, so the face has to be set
    // before each blit.
    material->SetFloat(s_FaceIndex, float(face));
    hooks.blitTextureWithMaterial(&source, &target, *material, 0, kBlitSetTargetAndMainTexture, face);
}

// Only flat 2D sources and cubes can be drawn. Anything else (arrays, volumes, render textures)
// would leave the temporary undrawn and copy garbage into the destination while answering success.
bool CanDrawConversion(Texture& source, Texture& destination)
{
    // The cube test comes first and decides alone for cubes: they may go to a cube or a cube
    // array, and nothing else. Any other source has to be a Texture2D.
    if (source.Is<Cubemap>() ? (destination.Is<Cubemap>() || destination.Is<CubemapArray>()) : source.Is<Texture2D>())
        return true;
    ErrorStringObjectFormat(source.GetInstanceID(), "Graphics.ConvertTexture called with unsupported source and destination texture types (src=%i dst=%i)",
                            source.GetDimension(), destination.GetDimension());
    return false;
}

// Fills the temporary with as much of the source as the destination needs. A flat source takes one
// blit. A cube going into a cube array draws just the requested face, at that face's own index,
// where the element copy later looks for it. A cube going into a cube draws all six, because the
// whole-texture copy takes all of them.
void DrawSourceInto(Texture& source, int32_t sourceElement, Texture& destination, RenderTexture& target)
{
    if (!source.Is<Cubemap>())
    {
        GetTextureBlitHooks().blitTexture(&source, &target);
        return;
    }
    Cubemap& cube = static_cast<Cubemap&>(source);
    if (destination.Is<CubemapArray>())
    {
        DrawCubeFace(cube, target, sourceElement);
        return;
    }
    for (int32_t face = 0; face < 6; ++face)
        DrawCubeFace(cube, target, face);
}

// Runs before either ConvertTexture touches its arguments; true means that both pointers are
// non-null. The render-texture test comes before the null test on the source, which is why it
// looks up the source's ID conditionally.
bool CheckConversionAllowed(Texture* source, Texture* destination)
{
    if ((GetGraphicsCaps().copyTextureSupport & kCopyTextureSupportsConversion) == 0)
    {
        ErrorString("Graphics.ConvertTexture is not supported on the target device.");
        return false;
    }
    if (destination != nullptr && destination->Is<RenderTexture>())
    {
        ErrorStringObject("Graphics.ConvertTexture called with a RenderTexture destination.  Please use Graphics.Blit instead.", source != nullptr ? source->GetInstanceID() : 0);
        return false;
    }
    if (source == nullptr)
    {
        ErrorString("Graphics.CopyTexture called with null source texture");
        return false;
    }
    if (destination == nullptr)
    {
        ErrorString("Graphics.CopyTexture called with null destination texture");
        return false;
    }
    return true;
}
}

// Draws the source into a pooled render texture and returns it, or null on failure. On success the
// caller must hand it back with ReleaseTempBuffer once the copy is issued. Only the top level has
// been drawn by then, so a caller that needs the smaller mips generates them first.
RenderTexture* ConvertTextureToTemporary(Texture* source, int32_t sourceElement, Texture* destination, int32_t destinationElement)
{
    if (source == nullptr || destination == nullptr)
    {
        ErrorString(source == nullptr ? "Graphics.CopyTexture called with null source texture" : "Graphics.CopyTexture called with null destination texture");
        return nullptr;
    }
    // Both elements are checked at mip 0 before a temporary is requested, so a bad index costs no
    // buffer.
    if (!ValidateCopyTextureElements(source, sourceElement, 0, destination, destinationElement, 0))
        return nullptr;
    const int32_t format = ConversionTargetFormat(StoredFormatOf(*destination), *destination);
    if (format < 0 || !CanDrawConversion(*source, *destination))
        return nullptr;
    // A cube source needs a temporary with six faces, even when just one of them will be drawn.
    const bool cubeToCube = source->Is<Cubemap>() && (destination->Is<Cubemap>() || destination->Is<CubemapArray>());
    // Creation is deferred so that the mipmap setting can still be changed below.
    const uint32_t requestFlags = cubeToCube ? (kTempBufferCube | kTempBufferDeferCreation) : kTempBufferDeferCreation;
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    // The temporary has the destination's size, so any scaling happens in the draw and the device
    // copy works between equal sizes.
    RenderTexture* target = pool != nullptr ? pool->GetTempBuffer(destination->GetDataWidth(), destination->GetDataHeight(), 0, format, requestFlags, 1, 1, 0) : nullptr;
    if (target == nullptr)
        return nullptr;
    if (target->HasMipMap() != destination->HasMipMap())
    {
        // The pool may hand out a buffer that already exists on the device. It is released first,
        // so that it is created again with the new mipmap setting.
        if (target->IsCreated())
            target->Release();
        target->SetMipMap(destination->HasMipMap());
    }
    // Automatic generation would run on partly drawn cubes; both ConvertTexture functions generate
    // the mips once, after the last draw.
    target->SetAutoGenerateMips(false);
    DrawSourceInto(*source, sourceElement, *destination, *target);
    return target;
}

bool ConvertTexture(Texture* source, Texture* destination)
{
    if (!CheckConversionAllowed(source, destination))
        return false;
    // The whole-texture copy needs the same dimension on both sides. The element version below has
    // no such test, so a 2D texture can go into one slice of an array.
    if (source->GetDimension() != destination->GetDimension())
    {
        ErrorStringObjectFormat(source->GetInstanceID(), "Graphics.ConvertTexture called with mismatched texture types (src=%i dst=%i)", source->GetDimension(), destination->GetDimension());
        return false;
    }
    RenderTexture* target = ConvertTextureToTemporary(source, 0, destination, 0);
    if (target == nullptr)
        return false;
    // This must come after the drawing and before the copy, which takes the smaller levels along
    // with the top one.
    if (destination->HasMipMap())
        target->GenerateMips();
    GetGfxDevice().CopyTexture(target->GetTextureID(), destination->GetTextureID());
    // The pool needs no null check here, because the temporary came from it.
    GetTempRenderTexturePool()->ReleaseTempBuffer(target);
    return true;
}

// Converts one element of the source into one element of the destination, leaving the
// destination's other elements alone.
bool ConvertTexture(Texture* source, int32_t sourceElement, Texture* destination, int32_t destinationElement)
{
    if (!CheckConversionAllowed(source, destination))
        return false;
    RenderTexture* target = ConvertTextureToTemporary(source, sourceElement, destination, destinationElement);
    if (target == nullptr)
        return false;
    GfxDevice& device = GetGfxDevice();
    if (destination->HasMipMap())
    {
        target->GenerateMips();
        // The source's element number also addresses the temporary, since DrawSourceInto puts a
        // cube's face at its own index. Levels are copied one by one because this device call
        // handles a single mip: a chain of 4 levels takes 4 calls.
        for (int32_t mip = 0; mip < target->GetMipmapCount(); ++mip)
            device.CopyTextureElement(target->GetTextureID(), sourceElement, mip, destination->GetTextureID(), destinationElement, mip);
    }
    else
    {
        // Without mipmaps, the top level is all there is to copy.
        device.CopyTextureElement(target->GetTextureID(), sourceElement, 0, destination->GetTextureID(), destinationElement, 0);
    }
    GetTempRenderTexturePool()->ReleaseTempBuffer(target);
    return true;
}

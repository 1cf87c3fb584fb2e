/*
 * Creates the GI textures in two steps: KindOf maps a type to its format, encoding, colour space
 * and filtering, and CreateGITexture builds a texture from that row. The order matters there: the
 * object is reset and awakened before it is configured, and its storage is initialised before the
 * texels are cleared and uploaded. No reference is kept here, so the caller holds the only pointer
 * this code hands out.
 */
#include "Runtime/GI/Enlighten/Runtime/GITextures.h"
#include <cstdio>
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GI/Enlighten/Runtime/GIOutputFormat.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Objects/ObjectDefines.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
const uint32_t kGITextureHideFlags = 61;
const int32_t kUsageRGBM = 2;
const int32_t kLinear = 0;
const int32_t kSRGB = 1;
const int32_t kClamp = 1;
const int32_t kPointFilter = 0;

struct GITextureKind
{
    const char* suffix;
    TextureFormat format;
    int32_t usageMode;
    int32_t colourSpace;
    bool pointFilter;
};

GITextureKind KindOf(int32_t type)
{
    switch (type)
    {
        case kGITextureCharting: return {" Charting", TextureFormat(4), 0, kSRGB, true};
        case kGITextureAlbedo: return {" Albedo", TextureFormat(4), 0, kSRGB, true};
        case kGITextureEmissive: return {" Emissive fp16", TextureFormat(17), 0, kLinear, true};
        case kGITextureIrradiance:
            // The format follows the device capabilities directly, not GetGIOutputFormat, so a
            // value given to SetGIOutputFormat does not alter this row.
            if (GetGraphicsCaps().textureFormatSupport[kGIOutputFormatRGB9e5])
                return {" Irradiance RGB9e5", TextureFormat(22), 0, kLinear, false};
            return {" Irradiance RGBM", TextureFormat(4), kUsageRGBM, kLinear, false};
        case kGITextureDirectionality: return {" Directionality RGBM", TextureFormat(4), kUsageRGBM, kLinear, false};
        case kGITextureBaked: return {" Baked", TextureFormat(4), kUsageRGBM, kSRGB, false};
        case kGITextureBakedDirectional: return {" Baked Dir", TextureFormat(4), 0, kSRGB, false};
        case kGITextureInputWorkspace: return {" Input Workspace", TextureFormat(4), 0, kSRGB, true};
        case kGITextureBakedAlbedo: return {" Baked Albedo", TextureFormat(5), 0, kSRGB, true};
        case kGITextureBakedEmissive: return {" Baked Emissive fp16", TextureFormat(17), 0, kLinear, true};
        case kGITextureBakedCharting: return {" Baked Charting", TextureFormat(4), 0, kSRGB, true};
        case kGITextureBakedTexelValidity: return {" Baked Texel Validity", TextureFormat(4), 0, kSRGB, true};
        // Reached by 8, which the enum skips, and by values outside it; the caller still gets a
        // usable row.
        default:
            ErrorString("Explicitly handle all the GI texture types in BuildSystemTexture.");
            return {"", TextureFormat(4), 0, kSRGB, false};
    }
}
}

Texture2D* CreateGITexture(int32_t width, int32_t height, int32_t type)
{
    const GITextureKind kind = KindOf(type);
    char name[96];
    // The longest name fits: 10 characters of prefix, two numbers of up to 11, the "x", the ")"
    // and a 21-character suffix make 55, plus the terminator.
    snprintf(name, sizeof(name), "Tovan GI (%dx%d)%s", width, height, kind.suffix);

    Texture2D* texture = NewObject<Texture2D>();
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    texture->SetHideFlags(kGITextureHideFlags);
    // A size or format the texture refuses is reported by it; the texture stays, without data.
    (void)texture->InitTexture(width, height, kind.format, 0, 1, -1);
    texture->SetName(name);
    texture->SetUsageModeNoApply(kind.usageMode);
    texture->SetWrapMode(kClamp);
    texture->SetColorSpaceNoApply(kind.colourSpace);
    // Without writable data the upload is skipped, and an empty buffer skips only the clearing.
    // Zero bytes read as black in byte, half-float and RGB9e5 texels alike.
    if (SharedTextureData* data = texture->GetWritableTextureData())
    {
        if (!data->data.empty())
            memset(data->data.data(), 0, data->data.size());
        texture->UpdateImageDataDontTouchMipmap();
    }
    // Other kinds keep the filter mode the texture already has.
    if (kind.pointFilter)
        texture->SetFilterMode(kPointFilter);
    return texture;
}

/*
 * Creates the shared GUI clip texture and materials lazily and holds them through PPtr handles, so
 * every getter first resolves its handle and builds the object only if that gives null. Asking for
 * a material also sets up the clip texture, which ties the mask to the draws that rely on it.
 * DrawTextureClipped joins the parts: it packs the colour, fetches the clip material and hands
 * both to the texture drawing.
 */
#include "Modules/IMGUI/GUIDrawingResources.h"

#include <algorithm>
#include "Runtime/Camera/GUI/GUITextureDrawing.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Graphics/Texture/TextureSettings.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/ScriptMapper.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
const int kClipTextureSize = 16;
const uint32_t kClipTextureHideFlags = 125;
const uint32_t kGUIMaterialHideFlags = 61;

struct StaticGUIDrawingPropertyNames : GUIDrawingPropertyNames
{
    StaticGUIDrawingPropertyNames()
    {
        color.Init("_Color");
        clipTexture.Init("_GUIClipTexture");
    }
};
StaticGUIDrawingPropertyNames s_PropertyNames;

PPtr<Texture2D> s_ClipTexture;

enum GUIMaterialSlot
{
    kTextureClipSlot,
    kTextureClipTextSlot,
    kRoundedRectSlot,
    kBlitSlot,
    kGUIMaterialSlotCount,
};
// Indexed by GUIMaterialSlot, so the names must stay in the order of the enum.
const char* const kShaderNames[kGUIMaterialSlotCount] = {"Hidden/Internal-GUITextureClip", "Hidden/Internal-GUITextureClipText",
                                                         "Hidden/Internal-GUIRoundedRect", "Hidden/Internal-GUITextureBlit"};
PPtr<Material> s_Materials[kGUIMaterialSlotCount];

Texture2D* CreateClipTexture()
{
    Texture2D* texture = NewObject<Texture2D>(kMemBaseObject);
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    texture->SetHideFlags(kClipTextureHideFlags);
    if (!texture->InitTexture(kClipTextureSize, kClipTextureSize, TextureFormat::Alpha8, 0, 1, 1))
    {
        // The object already exists when its storage cannot be made, so it is destroyed here
        // instead of being left without an owner.
        DestroySingleObject(texture);
        return nullptr;
    }
    texture->SetName("TovanGUIClip");
    texture->SetColorSpaceNoApply(0);
    SharedTextureData* data = texture->GetWritableTextureData();
    if (data != nullptr)
    {
        uint8_t* texels = data->GetImagePixels(0);
        for (int y = 0; y < kClipTextureSize; ++y)
            for (int x = 0; x < kClipTextureSize; ++x)
            {
                const bool ring = x == 0 || y == 0 || x == kClipTextureSize - 1 || y == kClipTextureSize - 1;
                texels[y * kClipTextureSize + x] = ring ? 0 : 255;
            }
    }
    // Uploads the texels written by the loop, so it has to come after it.
    texture->UpdateImageDataDontTouchMipmap();
    // Nearest filtering keeps the mask hard, with no blend between 0 and 255, and clamping makes
    // every coordinate beyond the texture read the 0 of the border ring.
    texture->SetFilterMode(kTexFilterNearest);
    texture->SetWrapMode(kTexWrapClamp);
    return texture;
}

Material* GetMaterial(GUIMaterialSlot slot)
{
    InitializeGUIClipTexture();
    // A material destroyed elsewhere resolves to null and is made again below.
    if (Material* material = s_Materials[slot].Get())
        return material;
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? mapper->FindShader(kShaderNames[slot]) : nullptr;
    // The failure is not remembered: the slot stays empty and the next call looks the shader up
    // again.
    if (shader == nullptr)
        return nullptr;
    Material* material = Material::CreateMaterial(shader, kGUIMaterialHideFlags);
    s_Materials[slot] = PPtr<Material>(material);
    return material;
}
}

void InitializeGUIClipTexture()
{
    // Made on the first use with a device: the texture is uploaded once, at creation.
    if (s_ClipTexture.Get() != nullptr || !IsGfxDevice())
        return;
    Texture2D* texture = CreateClipTexture();
    if (texture == nullptr)
        return;
    s_ClipTexture = PPtr<Texture2D>(texture);
    ShaderPassContext* context = GetDefaultPassContextPtr();
    if (context != nullptr && context->properties != nullptr)
        context->properties->SetTextureByName(s_PropertyNames.clipTexture, texture);
}

const GUIDrawingPropertyNames& GetGUIDrawingPropertyNames()
{
    return s_PropertyNames;
}

Texture2D* GetGUIClipTexture()
{
    return s_ClipTexture.Get();
}

Material* GetGUITextureClipMaterial() { return GetMaterial(kTextureClipSlot); }
Material* GetGUITextureClipTextMaterial() { return GetMaterial(kTextureClipTextSlot); }
Material* GetGUIRoundedRectMaterial() { return GetMaterial(kRoundedRectSlot); }
Material* GetGUIBlitMaterial() { return GetMaterial(kBlitSlot); }

uint32_t GUIColorToPacked(const ColorRGBAf& color)
{
    // Adding 0.5 before the truncation rounds to the nearest step: 0.5 gives 127.5 + 0.5 = 128.
    // Clamping first keeps each channel within 8 bits, so it cannot spill into its neighbour.
    auto channel = [](float value) { return uint32_t(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f); };
    // Red lies in the lowest byte and alpha in the highest: (1, 0.5, 0, 1) gives 255, 128, 0 and
    // 255, packed as 0xFF0080FF.
    return channel(color.r) | channel(color.g) << 8 | channel(color.b) << 16 | channel(color.a) << 24;
}

void DrawTextureClipped(const Rectf& rect, Texture* texture, const ColorRGBAf& color, float left, float right, float top, float bottom)
{
    if (texture == nullptr || !IsGfxDevice())
        return;
    DrawGUITextureFullSource(rect, texture, int32_t(left), int32_t(right), int32_t(top), int32_t(bottom), 1.0f, GUIColorToPacked(color),
                             GetGUITextureClipMaterial(), -1);
}

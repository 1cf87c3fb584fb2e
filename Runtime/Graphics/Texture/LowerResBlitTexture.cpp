/*
 * Keeps one texture object and one copy material behind two static pointers and uses them to draw
 * a reduced back buffer to the window. SetupLowerResBlit is the entry point for a draw: it fetches
 * the texture, gives it the screen's current size, builds the material if there is none and
 * applies its pass. ReleaseLowerResBlitDeviceTexture drops the device side alone, while
 * CleanupLowerResBlit destroys both objects.
 */
#include "Runtime/Graphics/Texture/LowerResBlitTexture.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Settings/ScreenManager.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/ScriptMapper.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"

IMPLEMENT_OBJECT_CLASS(LowerResBlitTexture, {.persistentTypeID = 1480428607})

namespace
{
const uint32_t kBlitObjectHideFlags = 61;
PPtr<LowerResBlitTexture> s_Texture;
PPtr<Material> s_Material;
}

void LowerResBlitTexture::MainThreadCleanup()
{
    // The id is unregistered before the base clean-up runs, while this object still holds it.
    if (GfxDevice* device = GetThreadOrMainGfxDevice())
        device->UnregisterNativeTexture(GetTextureID());
    Super::MainThreadCleanup();
}

void LowerResBlitTexture::SetSize(int width, int height)
{
    m_DataWidth = width;
    m_DataHeight = height;
    // A zero size gives infinite texel sizes, as the division says.
    m_TexelSize = Vector2f(1.0f / float(width), 1.0f / float(height));
}

LowerResBlitTexture* GetLowerResBlitTexture()
{
    if (LowerResBlitTexture* texture = s_Texture.Get())
        return texture;
    LowerResBlitTexture* texture = NewObject<LowerResBlitTexture>();
    texture->Reset();
    texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    texture->SetHideFlags(kBlitObjectHideFlags);
    s_Texture = PPtr<LowerResBlitTexture>(texture);
    return texture;
}

// Null until SetupLowerResBlit has made the material; unlike the texture getter, this creates
// nothing.
Material* GetLowerResBlitMaterial()
{
    return s_Material.Get();
}

int32_t SetupLowerResBlit()
{
    LowerResBlitTexture* texture = GetLowerResBlitTexture();
    ScreenManager* screen = GetScreenManagerPtr();
    // Read again on each call so that a changed screen size reaches the texture; without a screen
    // manager the last size stays, 0 by 0 on a new texture.
    if (screen != nullptr)
        texture->SetSize(screen->GetWidth(), screen->GetHeight());
    Material* material = s_Material.Get();
    if (material == nullptr)
    {
        ScriptMapper* mapper = GetScriptMapperPtr();
        Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/BlitCopy") : nullptr;
        material = Material::CreateMaterial(shader, kBlitObjectHideFlags);
        s_Material = PPtr<Material>(material);
        static const FastPropertyName s_MainTex = FastPropertyName::FromName("_MainTex");
        // Assigned only when the material is made, so a live material relies on the same texture
        // object staying alive.
        material->SetTexture(s_MainTex, texture);
    }
    return material->SetPass(0, GetDefaultPassContext(), 0, true);
}

void ReleaseLowerResBlitDeviceTexture()
{
    LowerResBlitTexture* texture = s_Texture.Get();
    GfxDevice* device = GetThreadOrMainGfxDevice();
    if (texture != nullptr && device != nullptr)
        device->DeleteTexture(texture->GetTextureID());
}

void CleanupLowerResBlit()
{
    if (Material* material = s_Material.Get())
        DestroySingleObject(material);
    if (LowerResBlitTexture* texture = s_Texture.Get())
        DestroySingleObject(texture);
    s_Material = PPtr<Material>();
    s_Texture = PPtr<LowerResBlitTexture>();
}

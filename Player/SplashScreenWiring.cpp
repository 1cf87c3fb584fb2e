/*
 * Gives the splash screen its drawing backend: one static renderer that resolves sprites and
 * textures from instance IDs, clears the target and draws textured quads through the device's
 * immediate mode. Quads are meant to be drawn between PushScreenSpace, which saves the device's
 * matrices and switches to pixel coordinates, and PopScreenSpace, which puts the matrices back.
 * There is one set of saved matrices, so pushes cannot be nested. The install and remove functions
 * register and unregister the renderer.
 */
#include "Player/SplashScreenWiring.h"
#include "Runtime/Camera/Component/RenderingHelpers.h"
#include "Runtime/Camera/GUI/GUITextureDrawing.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/VRDeviceInterface.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/ImmediateMode.h"
#include "Runtime/Graphics/Texture/BuiltinTextures.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Player/SplashScreen.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/ScriptMapper.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/Sprites/Sprite.h"

namespace
{
const char kEngineLogoName[] = "TovanSplash-cube.png";
const char kSplashShaderName[] = "Hidden/Internal-GUITexture";
// Hidden, not saved, not unloaded with the scenes: the material lives for the process.
const uint32_t kSplashMaterialHideFlags = 61;

// Asks the ID map and answers null when the ID is none, is not found or belongs to an object of
// another type. The type test is what makes the static_cast valid.
template <class T>
T* FindLoaded(InstanceID id)
{
    Object* object = id != kInstanceIDNone ? FindObjectInIdMap(id) : nullptr;
    return object != nullptr && object->IsDerivedFrom(T::GetTypeStatic()) ? static_cast<T*>(object) : nullptr;
}

// Objects are passed around as instance IDs and looked up again at each use, so one that has gone
// is noticed instead of being reached through a stale pointer.
class PlayerSplashScreenRenderer final : public SplashScreenRenderer
{
public:
    InstanceID FindEngineLogoSprite() override
    {
        BuiltinResourceManager* resources = GetBuiltinResourceManagerPtr();
        Object* sprite = resources != nullptr ? resources->GetResource(Sprite::GetTypeStatic(), core::string(kEngineLogoName)) : nullptr;
        return sprite != nullptr ? sprite->GetInstanceID() : kInstanceIDNone;
    }

    // Writes to out only on success; a sprite without a texture counts as unresolved.
    bool ResolveSprite(InstanceID id, SplashSprite& out) override
    {
        const Sprite* sprite = FindLoaded<Sprite>(id);
        const Texture2D* texture = sprite != nullptr ? sprite->GetRenderData().texture.Get() : nullptr;
        if (texture == nullptr)
            return false;
        out.texture = texture->GetInstanceID();
        out.rect = sprite->GetRect();
        out.textureRect = sprite->GetRenderData().textureRect;
        out.textureWidth = float(texture->GetDataWidth());
        out.textureHeight = float(texture->GetDataHeight());
        return true;
    }

    bool TextureExists(InstanceID texture) override { return FindLoaded<Texture>(texture) != nullptr; }

    // A VR device that wants its own splash shows it in the headset; the window's is then over.
    bool VRDeviceShowsSplash() override
    {
        VRDeviceInterface* vr = GetVRDeviceInterface();
        return vr != nullptr && vr->ShouldShowSplash();
    }

    InstanceID GetWhiteTexture() override
    {
        Texture2D* white = GetBuiltinWhiteTexture();
        return white != nullptr ? white->GetInstanceID() : kInstanceIDNone;
    }

    void Clear(const ColorRGBAf& color, float depth, int32_t stencil) override
    {
        const float rgba[4] = {color.r, color.g, color.b, color.a};
        ClearRenderTarget(kClearAll, rgba, uint32_t(stencil), depth);
    }

    void PushScreenSpace(int32_t width, int32_t height) override
    {
        GfxDevice& device = GetGfxDevice();
        // The matrices must be saved before LoadPixelOrtho and SetWorldMatrix replace the device's
        // state. PopScreenSpace restores these three only; the viewport set below stays.
        m_World = device.GetWorldMatrix();
        m_View = device.GetViewMatrix();
        m_Projection = device.GetProjectionMatrix();
        const Rectf screen(0.0f, 0.0f, float(width), float(height));
        SetViewportFromRect(screen);
        LoadPixelOrtho(device, screen, true);
        // With an identity world matrix the vertex positions in DrawQuad are screen pixels as they
        // stand.
        Matrix4x4f identity;
        identity.SetIdentity();
        device.SetWorldMatrix(identity);
    }

    void PopScreenSpace() override
    {
        GfxDevice& device = GetGfxDevice();
        device.SetProjectionMatrix(m_Projection);
        device.SetViewMatrix(m_View);
        device.SetWorldMatrix(m_World);
    }

    void DrawQuad(const Rectf& rect, InstanceID textureID, const ColorRGBAf& color, const Rectf& uvs) override
    {
        Material* material = GetMaterial();
        Texture* texture = FindLoaded<Texture>(textureID);
        // Draws nothing when the shader is not found or the texture is no longer loaded.
        if (material == nullptr || texture == nullptr)
            return;
        // The texture is set before SetPass so that the pass is applied with it; the channels
        // SetPass answers tell ImmediateBegin what the vertices feed.
        material->SetTexture(GetGUITexturePropertyNames().mainTex, texture);
        const int32_t channels = material->SetPass(0, GetDefaultPassContext(), material->GetShader()->GetActiveSubShaderIndex(), false);
        GfxDevice& device = GetGfxDevice();
        device.ImmediateBegin(kPrimitiveQuads, uint32_t(channels));
        device.ImmediateColor(color.r, color.g, color.b, color.a);
        // Unit corners in order around the edge, since a quad with crossed corners would fold over
        // itself. They scale both rectangles: a rect with x 100 and width 50 gets x positions 100,
        // 100, 150 and 150.
        const float corners[4][2] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}};
        for (const float* corner : corners)
        {
            // The coordinate comes before its vertex, because in immediate mode a vertex takes the
            // attributes current when it is issued.
            device.ImmediateTexCoordAll(uvs.x + corner[0] * uvs.width, uvs.y + corner[1] * uvs.height, 0.0f);
            device.ImmediateVertex(rect.x + corner[0] * rect.width, rect.y + corner[1] * rect.height, 0.0f);
        }
        device.ImmediateEnd();
    }

    // Drops the reference without destroying the material; the next draw would create a new one.
    void Forget() { m_Material = PPtr<Material>(); }

private:
    // Creates the material on the first draw and again if the reference no longer resolves. When
    // the shader is not found nothing is kept, so the next draw tries again.
    Material* GetMaterial()
    {
        if (Material* material = m_Material.Get())
            return material;
        ScriptMapper* mapper = GetScriptMapperPtr();
        Shader* shader = mapper != nullptr ? mapper->FindShader(kSplashShaderName) : nullptr;
        if (shader == nullptr)
            return nullptr;
        Material* material = Material::CreateMaterial(shader, kSplashMaterialHideFlags);
        m_Material = PPtr<Material>(material);
        return material;
    }

    PPtr<Material> m_Material;
    Matrix4x4f m_World;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
};

PlayerSplashScreenRenderer s_Renderer;
} // namespace

void InstallPlayerSplashScreenWiring()
{
    SetSplashScreenRenderer(&s_Renderer);
}

void RemovePlayerSplashScreenWiring()
{
    // Unregistered before the material is forgotten, so that the splash screen no longer draws
    // through a renderer that would create it anew.
    SetSplashScreenRenderer(nullptr);
    s_Renderer.Forget();
}

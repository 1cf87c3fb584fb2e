/*
 * Fills a level with one camera and two sprite objects that share a white texture and a sprite
 * material. The texture, shader and material come first, because the sprites are cut from the
 * texture and the renderers refer to the material. AddSprites then fills a local list, and each
 * renderer takes its sprite from there by instance ID. The helpers report failure as null or
 * false, and AddSpriteRunScene turns that into one logged error and a false result.
 */
#include "tools/data-folder-builder/SpriteRunScene.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/Sprites/SpriteRenderer.h"
#include "tools/data-folder-builder/PlacedObjects.h"
#include "tools/data-folder-builder/SampleFrameContent.h"
#include "tools/data-folder-builder/SpriteAssets.h"

namespace databuilder
{
namespace
{
// At 16 pixels per unit the 8 texels span 8 / 16 = 0.5 units, which is the size the red sprite is
// given below.
const int kTextureSize = 8;
const float kPixelsPerUnit = 16.0f;

Texture2D* AddWhiteTexture(FileUnderConstruction& level)
{
    Texture2D* texture = level.Add<Texture2D>();
    if (texture == nullptr)
        return nullptr;
    texture->SetName("SpriteRunTexels");
    // Four bytes per texel make 8 * 8 * 4 = 256 bytes, the exact size handed to
    // LoadRawTextureData. With each channel at 255 the texture is opaque white, so the colour on
    // screen comes from the renderer's tint.
    uint8_t texels[kTextureSize * kTextureSize * 4];
    for (uint8_t& texel : texels)
        texel = 255;
    const int kNoMipMaps = 0;
    if (!texture->InitTexture(kTextureSize, kTextureSize, TextureFormat::RGBA32, kNoMipMaps, 1, 1) || !texture->LoadRawTextureData(texels, sizeof(texels)))
        return nullptr;
    const int32_t kPointFilter = 0;
    const int32_t kClampWrap = 1;
    texture->SetFilterMode(kPointFilter);
    texture->SetWrapMode(kClampWrap);
    return texture;
}

bool AddCamera(FileUnderConstruction& level)
{
    GameObject* go = AddPlacedObject(level, "SpriteCamera", Vector3f(0.0f, 0.0f, -10.0f));
    Camera* camera = go != nullptr ? AddComponentTo<Camera>(level, *go) : nullptr;
    if (camera == nullptr)
        return false;
    camera->SetClearFlags(kCameraClearSolidColor);
    camera->SetBackgroundColor(ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f));
    camera->SetOrthographic(true);
    camera->SetOrthographicSize(1.0f);
    // The sprites lie at z = 0, 10 units in front of the camera, well inside the range from 0.3 to
    // 100.
    camera->SetNear(0.3f);
    camera->SetFar(100.0f);
    camera->SetAllowHDR(false);
    camera->SetAllowMSAA(false);
    return true;
}

// The sprite is not loaded while its file is written, so the size is given, not taken from it.
bool AddSpriteObject(FileUnderConstruction& level, const char* name, float x, const Object& sprite, const Material& material, const ColorRGBAf& color,
                     int32_t drawMode, const Vector2f& size)
{
    GameObject* go = AddPlacedObject(level, name, Vector3f(x, 0.0f, 0.0f));
    // A missing object also leaves the renderer null, so the single test below covers both
    // failures.
    SpriteRenderer* renderer = go != nullptr ? AddComponentTo<SpriteRenderer>(level, *go) : nullptr;
    if (renderer == nullptr)
        return false;
    // The one material slot is made before slot 0 is filled.
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(MaterialReference::FromInstanceID(material.GetInstanceID()), 0);
    renderer->SetSprite(sprite.GetInstanceID());
    renderer->SetColor(color);
    renderer->SetDrawMode(drawMode);
    renderer->SetSize(size);
    return true;
}
}

bool AddSpriteRunScene(FileUnderConstruction& level, const std::string&, int, std::vector<Object*>&)
{
    Texture2D* texture = AddWhiteTexture(level);
    Shader* shader = AddPackedShader(level, "Sprites-Default.json");
    // Without the shader no material is added, so the null test on the material also reports a
    // missing shader.
    Material* material = shader != nullptr ? level.Add<Material>() : nullptr;
    std::vector<Object*> sprites;
    if (texture == nullptr || material == nullptr)
    {
        ErrorString("The data-folder builder cannot write the sprite run's texture or material");
        return false;
    }
    material->SetName("SpriteRunMaterial");
    material->SetShader(shader);
    const Rectf rect(0.0f, 0.0f, float(kTextureSize), float(kTextureSize));
    SpriteAsset red{"RedSprite", 0, rect, Vector2f(0.5f, 0.5f), kPixelsPerUnit, 0};
    // The copy keeps the rectangle, centre pivot and scale of the red sprite. Its 2-pixel borders
    // are 2 / 16 = 0.125 units wide; at a width of 0.6 they keep that width and the middle grows
    // from 0.25 to 0.35 units.
    SpriteAsset green = red;
    green.name = "GreenSprite";
    green.border = Vector4f(2.0f, 2.0f, 2.0f, 2.0f);
    // The order matters: the list must be known to hold two sprites before its elements are read.
    // Around their centres the red sprite covers x from -0.85 to -0.35 and the green one from 0.3
    // to 0.9, so they do not overlap.
    if (!AddSprites(level, {red, green}, {texture}, sprites) || sprites.size() != 2 || !AddCamera(level) ||
        !AddSpriteObject(level, "RedSpriteObject", -0.6f, *sprites[0], *material, ColorRGBAf(1, 0, 0, 1), kSpriteDrawModeSimple, Vector2f(0.5f, 0.5f)) ||
        !AddSpriteObject(level, "GreenSpriteObject", 0.6f, *sprites[1], *material, ColorRGBAf(0, 1, 0, 1), kSpriteDrawModeSliced, Vector2f(0.6f, 0.5f)))
    {
        ErrorString("The data-folder builder cannot write the sprite run's objects");
        return false;
    }
    return true;
}
}

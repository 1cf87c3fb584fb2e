/*
 * Paints the logo's texels in memory, stores them in the named texture, then builds the sprite of
 * the same name over it. The texture must be filled first, because both the sprite check and the
 * sprite's initialisation take it. Both objects are found in the file under construction and
 * changed in place; a refused step logs an error and returns false.
 */
#include "tools/data-folder-builder/EngineLogoSprite.h"
#include <vector>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Sprites/Sprite.h"
#include "tools/data-folder-builder/DataFolderBuilderFiles.h"

namespace databuilder
{
namespace
{
const char kEngineLogoName[] = "TovanSplash-cube.png";
const float kPixelsPerUnit = 100.0f;

bool InWindow(int32_t x, int32_t y)
{
    // Half-open on both axes: x 55 and y 23 are inside, x 56 and y 24 are not.
    return x >= kEngineLogoWindow[0] && x < kEngineLogoWindow[0] + kEngineLogoWindow[2] && y >= kEngineLogoWindow[1] &&
           y < kEngineLogoWindow[1] + kEngineLogoWindow[3];
}
} // namespace

bool FillEngineLogoSprite(FileUnderConstruction& builtin)
{
    Texture2D* texture = static_cast<Texture2D*>(builtin.FindNamed(Texture2D::GetTypeStatic(), kEngineLogoName));
    Sprite* sprite = static_cast<Sprite*>(builtin.FindNamed(Sprite::GetTypeStatic(), kEngineLogoName));
    // One missing object skips both, and that counts as success.
    if (texture == nullptr || sprite == nullptr)
        return true;
    // Bottom row first; white, and transparent black in the window.
    std::vector<uint8_t> texels(size_t(kEngineLogoWidth) * kEngineLogoHeight * 4, 255);
    // Four bytes per texel, rows packed without padding: texel (40, 8) starts at byte (8 * 64 +
    // 40) * 4 = 2208.
    for (int32_t y = 0; y < kEngineLogoHeight; ++y)
        for (int32_t x = 0; x < kEngineLogoWidth; ++x)
            if (InWindow(x, y))
                for (int c = 0; c < 4; ++c)
                    texels[(size_t(y) * kEngineLogoWidth + x) * 4 + c] = 0;
    const int kNoMipMaps = 0;
    if (!texture->InitTexture(kEngineLogoWidth, kEngineLogoHeight, TextureFormat::RGBA32, kNoMipMaps, 1, 1) ||
        !texture->LoadRawTextureData(texels.data(), texels.size()))
    {
        ErrorString("The data-folder builder cannot store the engine logo's texels");
        return false;
    }
    const int32_t kPointFilter = 0;
    const int32_t kClampWrap = 1;
    texture->SetFilterMode(kPointFilter);
    texture->SetWrapMode(kClampWrap);
    const Rectf rect(0.0f, 0.0f, float(kEngineLogoWidth), float(kEngineLogoHeight));
    char error[256] = {};
    // Checked before the sprite is reset, so a refusal leaves the sprite as it was.
    if (!CheckSpriteCreation(*texture, rect, kPixelsPerUnit, error, sizeof(error)))
    {
        ErrorStringFormat("The data-folder builder cannot write the engine logo's sprite: %s", error);
        return false;
    }
    const int32_t kFullRect = 0;
    const uint32_t kExtrude = 1;
    sprite->Reset();
    sprite->SetName(kEngineLogoName);
    // The pivot is a fraction of the rect; at 100 pixels per unit the sprite measures 0.64 x 0.32
    // units.
    sprite->Initialize(*texture, rect, Vector2f(0.5f, 0.5f), kPixelsPerUnit, -1.0f, kExtrude, kFullRect, Vector4f(0.0f, 0.0f, 0.0f, 0.0f), false,
        nullptr, nullptr);
    return true;
}
}

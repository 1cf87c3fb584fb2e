#pragma once
// What the texture tests share: the object model, graphics capabilities reset to a capable
// device, and a recording device that keeps every 2D upload (with the bytes of its first level)
// and every sampling-parameter record.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/Interface/TextureUploadTypes.h"
#include "Runtime/Graphics/Texture/Texture2D.h"

namespace texturetest
{
struct RecordedUpload
{
    TextureID id;
    TextureUploadDesc desc;
    std::vector<uint8_t> firstLevel;
};

struct RecordedParams
{
    TextureID id;
    GfxTextureParams params;
};

class TextureDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A new texture; destroyed in TearDown when still alive.
    Texture2D* NewTexture(const char* name = "");
    void DestroyTexture(Texture2D* texture);
    // A texture of the given layout whose pixels count up byte by byte.
    Texture2D* NewFilledTexture(int width, int height, TextureFormat format, bool mips);

    RecordingGfxDevice* device = nullptr;
    std::vector<RecordedUpload> uploads;
    std::vector<RecordedParams> params;
    std::vector<Texture2D*> textures;
};

void EnsureTextureEnvironment();
// Capabilities of a capable desktop device: full non-power-of-two support, 16384 texels.
void ResetTextureCaps();
}

/*
 * Runs texture tests against a fresh recording device, installed as both the current and the real
 * device. SetUp prepares the process-wide environment once, resets the capabilities and hooks two
 * device answers, which append to uploads and params as the test runs. Textures made through the
 * fixture are listed so that TearDown can destroy them before the device goes.
 */
#include "Runtime/Testing/Graphics/TextureTestSupport.h"
#include <algorithm>
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace texturetest
{
void EnsureTextureEnvironment()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    rendertest::EnsureRendererEnvironment();
    CreateGraphicsCapsInstance();
}

void ResetTextureCaps()
{
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.maxTextureSize = 16384;
    caps.npotSupport = 2;
    caps.npotExcludesCompressed = false;
    caps.hasMirrorOnceWrap = true;
    caps.hasFloatFiltering = true;
    caps.hasHalfFloatFiltering = true;
    caps.hasTextureMaxLevel = true;
    caps.decodeBC6HToHalf = false;
    std::fill(std::begin(caps.textureFormatSupport), std::end(caps.textureFormatSupport), true);
}

void TextureDeviceTest::SetUp()
{
    EnsureTextureEnvironment();
    ResetTextureCaps();
    device = TOVAN_NEW(RecordingGfxDevice, kMemGfxDevice)();
    SetGfxDevice(device);
    SetRealGfxDevice(device);
    device->answers.UploadTexture2D = [this](TextureID id, const TextureUploadDesc& desc) {
        // The copied desc still points at the caller's pixels, so the bytes are copied separately
        // for checks made after the call.
        RecordedUpload upload{id, desc, {}};
        // At most 1 MiB is kept: a dataSize of 4194304 leaves 1048576 bytes in firstLevel.
        const size_t levelBytes = size_t(std::min<uint64_t>(desc.dataSize, 1u << 20));
        const uint8_t* bytes = static_cast<const uint8_t*>(desc.data);
        upload.firstLevel.assign(bytes, bytes + levelBytes);
        uploads.push_back(std::move(upload));
    };
    device->answers.SetTextureParams = [this](TextureID id, const GfxTextureParams& p) { params.push_back({id, p}); };
    Texture::SetMasterTextureLimit(0, false);
    Texture::SetAnisotropicFilteringMode(kAnisotropicEnable, true);
}

void TextureDeviceTest::TearDown()
{
    // Textures go while the device is still installed, so whatever they release reaches a live
    // device.
    for (Texture2D* texture : textures)
        DestroySingleObject(texture);
    textures.clear();
    Texture::SetMasterTextureLimit(0, false);
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
    TOVAN_DELETE(device, kMemGfxDevice);
    ResetTextureCaps();
}

Texture2D* TextureDeviceTest::NewTexture(const char* name)
{
    Texture2D* texture = NewObject<Texture2D>();
    texture->SetName(name);
    textures.push_back(texture);
    return texture;
}

void TextureDeviceTest::DestroyTexture(Texture2D* texture)
{
    // Taken off the list first, so that TearDown does not destroy it a second time.
    textures.erase(std::remove(textures.begin(), textures.end(), texture), textures.end());
    DestroySingleObject(texture);
}

Texture2D* TextureDeviceTest::NewFilledTexture(int width, int height, TextureFormat format, bool mips)
{
    Texture2D* texture = NewTexture();
    EXPECT_TRUE(texture->InitTexture(width, height, format, mips ? kTextureCreateMipMaps : 0, 1, -1));
    SharedTextureData* data = texture->GetWritableTextureData();
    // EXPECT_TRUE reports a failed InitTexture without stopping, hence the null test. Byte i holds
    // (i * 7 + 3) modulo 256: 3, 10, 17 and so on, with byte 36 at 255 and byte 37 wrapping to 6.
    if (data != nullptr)
        for (size_t i = 0; i < data->data.size(); ++i)
            data->data[i] = uint8_t(i * 7 + 3);
    return texture;
}
}

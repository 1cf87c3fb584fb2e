/*
 * Sets up a device that supports array and volume textures and records each cube, array and volume
 * upload made through it. SetUp raises the capabilities and installs the recorders, tests read
 * kindUploads, and TearDown destroys the remaining objects before it lowers the capabilities
 * again.
 */
#include "Runtime/Graphics/Tests/TextureKindTestSupport.h"
#include <algorithm>
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace texturetest
{
void EnableTextureArrays(int maxSlices)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    // Only adds bits, leaving the others alone. TearDown clears the same two, so both places must
    // change together.
    caps.shaderCaps |= 0x400u | 0x2000u;
    caps.maxTextureArraySlices = maxSlices;
}

namespace
{
RecordedKindUpload RecordKindUpload(const char* call, TextureID id, const TextureUploadDesc& desc)
{
    RecordedKindUpload upload{call, id, desc, {}};
    // Copies at most 1048576 bytes; desc.dataSize still tells the full size of a larger upload.
    const size_t bytes = size_t(std::min<uint64_t>(desc.dataSize, 1u << 20));
    const uint8_t* data = static_cast<const uint8_t*>(desc.data);
    if (data != nullptr)
        upload.bytes.assign(data, data + bytes);
    return upload;
}
}

void TextureKindTest::SetUp()
{
    TextureDeviceTest::SetUp();
    EnableTextureArrays(2048);
    // The recorders capture this, so they must not be called once the fixture is gone.
    device->answers.UploadTextureCube = [this](TextureID id, const TextureUploadDesc& d) { kindUploads.push_back(RecordKindUpload("UploadTextureCube", id, d)); };
    device->answers.UploadTexture2DArray = [this](TextureID id, const TextureUploadDesc& d) { kindUploads.push_back(RecordKindUpload("UploadTexture2DArray", id, d)); };
    device->answers.UploadTextureCubeArray = [this](TextureID id, const TextureUploadDesc& d) { kindUploads.push_back(RecordKindUpload("UploadTextureCubeArray", id, d)); };
    device->answers.UploadTexture3D = [this](TextureID id, const TextureUploadDesc& d) { kindUploads.push_back(RecordKindUpload("UploadTexture3D", id, d)); };
    GetGraphicsCaps().has3DTextures = true;
}

void TextureKindTest::TearDown()
{
    for (Object* texture : kinds)
        DestroySingleObject(texture);
    kinds.clear();
    GetGraphicsCaps().shaderCaps &= ~(0x400u | 0x2000u);
    GetGraphicsCaps().maxTextureArraySlices = 1;
    GetGraphicsCaps().has3DTextures = false;
    TextureDeviceTest::TearDown();
}

void TextureKindTest::DestroyKind(Object* texture)
{
    // Taken off the list first, or TearDown would destroy the object a second time.
    kinds.erase(std::remove(kinds.begin(), kinds.end(), texture), kinds.end());
    DestroySingleObject(texture);
}

Cubemap* TextureKindTest::NewFilledCube(int edge, TextureFormat format, bool mips)
{
    Cubemap* cube = NewKind<Cubemap>();
    EXPECT_TRUE(cube->InitTexture(edge, edge, format, mips ? kTextureCreateMipMaps : 0, 6, -1));
    SharedTextureData* data = cube->GetWritableTextureData();
    // Values step by 5 and wrap at 256: bytes 0, 1 and 51 get 1, 6 and 0.
    if (data != nullptr)
        for (size_t i = 0; i < data->data.size(); ++i)
            data->data[i] = uint8_t(i * 5 + 1);
    return cube;
}
}

#pragma once
// What the cube, array and volume texture tests share: the texture fixture with a device that
// supports 2D and cube arrays (2048 slices) and 3D textures, and records of every cube, array and
// volume upload.
#include <vector>
#include "Runtime/Testing/Graphics/TextureTestSupport.h"
#include "Runtime/Graphics/Texture/Cubemap.h"
#include "Runtime/Graphics/Texture/CubemapArray.h"
#include "Runtime/Graphics/Texture/Texture2DArray.h"
#include "Runtime/Graphics/Texture/Texture3D.h"

namespace texturetest
{
struct RecordedKindUpload
{
    const char* call;   // "UploadTextureCube", "UploadTexture2DArray", "UploadTextureCubeArray" or "UploadTexture3D"
    TextureID id;
    TextureUploadDesc desc;
    std::vector<uint8_t> bytes;   // the first (up to) 1 MB of the uploaded data
};

class TextureKindTest : public TextureDeviceTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A new object of the kind, destroyed in TearDown when still alive.
    template<class T>
    T* NewKind(const char* name = "")
    {
        T* texture = NewObject<T>();
        texture->SetName(name);
        kinds.push_back(texture);
        return texture;
    }
    void DestroyKind(Object* texture);
    // A cube whose pixels count up byte by byte.
    Cubemap* NewFilledCube(int edge, TextureFormat format, bool mips);

    std::vector<RecordedKindUpload> kindUploads;
    std::vector<Object*> kinds;
};

// Capabilities with both array kinds and the given slice maximum.
void EnableTextureArrays(int maxSlices);
}

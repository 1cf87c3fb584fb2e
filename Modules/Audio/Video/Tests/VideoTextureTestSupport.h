#pragma once
// What the video texture tests share: the texture fixture's recording device and a concrete
// video texture that counts its updates and names its own buffer format.
#include <vector>
#include "Modules/Audio/Video/BaseVideoTexture.h"
#include "Runtime/Testing/Graphics/TextureTestSupport.h"

namespace videotexturetest
{
class TestVideoTexture final : public BaseVideoTexture
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(TestVideoTexture, BaseVideoTexture)
public:
    TestVideoTexture(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}
    void Update() override { ++updates; }
    TextureFormat GetBufferTextureFormat() const override { return format; }

    int updates = 0;
    TextureFormat format = TextureFormat::ARGB32;
};

class VideoTextureDeviceTest : public texturetest::TextureDeviceTest
{
protected:
    void TearDown() override;
    // A new awake texture, destroyed in TearDown when still alive.
    TestVideoTexture* NewVideoTexture();
    void DestroyVideoTexture(Object* texture);
    // Keeps an object of another kind for destruction in TearDown.
    void Keep(Object* object) { m_Objects.push_back(object); }

private:
    std::vector<Object*> m_Objects;
};
}

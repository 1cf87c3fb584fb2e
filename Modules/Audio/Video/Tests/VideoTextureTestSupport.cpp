/*
 * Makes video textures for tests and destroys those still alive at teardown. Creation puts a
 * texture in the fixture's list and early destruction takes it out, so that TearDown does not
 * destroy it again.
 */
#include "Modules/Audio/Video/Tests/VideoTextureTestSupport.h"
#include <algorithm>

namespace videotexturetest
{
IMPLEMENT_OBJECT_CLASS(TestVideoTexture, {.persistentTypeID = kFirstTestPersistentTypeID + 29901})

void VideoTextureDeviceTest::TearDown()
{
    for (Object* object : m_Objects)
        DestroySingleObject(object);
    m_Objects.clear();
    // The base comes last, so the objects are destroyed while the texture fixture is still set up.
    texturetest::TextureDeviceTest::TearDown();
}

TestVideoTexture* VideoTextureDeviceTest::NewVideoTexture()
{
    TestVideoTexture* texture = NewObject<TestVideoTexture>();
    texture->Reset();
    texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    m_Objects.push_back(texture);
    return texture;
}

void VideoTextureDeviceTest::DestroyVideoTexture(Object* texture)
{
    m_Objects.erase(std::remove(m_Objects.begin(), m_Objects.end(), texture), m_Objects.end());
    DestroySingleObject(texture);
}
}

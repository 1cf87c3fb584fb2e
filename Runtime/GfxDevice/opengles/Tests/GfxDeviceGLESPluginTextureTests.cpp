// A native plug-in's texture update on the GL device over the software renderer: the callback
// hands pixels at the start event, they land in level 0, and it hears the end event.
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Runtime/GfxDevice/Interface/TextureUploadTypes.h"
#include "Runtime/GfxDevice/opengles/GLSurfaceConstants.h"
#include "Runtime/GfxDevice/opengles/GLTextureRecord.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/GLES/GLTestSupport.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace plugintexture
{
const int32_t kTextureRGBA8 = 8;
const int kSize = 4;

// Lives at file scope because the callback only stores its address in the update, so the bytes
// must still be there after the callback has returned.
uint8_t s_Pixels[kSize * kSize * 4];
std::vector<int> s_Events;
// Overwritten at each event, so after a complete update it holds what came with the end event.
PluginTextureUpdate s_Seen;

void SupplyPixels(int eventId, void* data)
{
    PluginTextureUpdate& update = *static_cast<PluginTextureUpdate*>(data);
    s_Events.push_back(eventId);
    // Copied before data is set below, so the copy shows the update as the device handed it over.
    s_Seen = update;
    if (eventId == kPluginTextureUpdateStart)
        update.data = s_Pixels;
}

int CheckPluginFillsTheTexture()
{
    DeviceOnEgl run(EglContextApi::DesktopCore45);
    if (!run.Ready())
        return 10;
    {
        ConsoleCapture quiet;
        if (!run.device->Init(12))
            return 11;
    }
    GfxDeviceGLES& device = *run.device;
    // Level 0 starts as zeros, so any texel the update misses differs from the pattern checked
    // later.
    std::vector<uint8_t> zeros(kSize * kSize * 4, 0);
    TextureUploadDesc desc = TextureUploadDesc();
    desc.dimension = 2;
    desc.data = zeros.data();
    desc.dataSize = zeros.size();
    desc.width = kSize;
    desc.height = kSize;
    desc.graphicsFormat = kTextureRGBA8;
    desc.mipCount = 1;
    desc.depth = 1;
    desc.imageSize = zeros.size();
    const TextureID id = device.CreateTextureID();
    device.UploadTexture2D(id, desc);
    // Steps of 7 give 64 different bytes, none of them zero: 1, 8, 15, 22 for the first pixel, and
    // 253 then 4 where i goes from 36 to 37 and wraps. A swapped channel or row would show.
    for (int i = 0; i < kSize * kSize * 4; ++i)
        s_Pixels[i] = uint8_t(i * 7 + 1);

    device.IssuePluginTextureUpdate(&SupplyPixels, 0, id, 42);
    // The size is tested first, so the two elements are read only when they exist.
    GLES_CHILD_CHECK(s_Events.size() == 2 && s_Events[0] == kPluginTextureUpdateStart && s_Events[1] == kPluginTextureUpdateEnd, 20);
    GLES_CHILD_CHECK(s_Seen.width == kSize && s_Seen.height == kSize && s_Seen.bytesPerPixel == 4 && s_Seen.userData == 42, 21);

    GLFunctionsGLES& api = device.GetApi();
    const GLTextureRecord* record = FindGLTextureRecord(id);
    GLES_CHILD_CHECK(record != nullptr, 22);
    // The texture is read through a framebuffer made here with plain GL calls, independent of the
    // device's own read-back.
    GLuint framebuffer = 0;
    api.gl.glGenFramebuffers(1, &framebuffer);
    api.gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    api.gl.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, record->name, 0);
    uint8_t readBack[kSize * kSize * 4] = {};
    api.gl.glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, readBack);
    api.gl.glDeleteFramebuffers(1, &framebuffer);
    GLES_CHILD_CHECK(memcmp(readBack, s_Pixels, sizeof(readBack)) == 0, 23);

    // An unknown texture asks the plug-in nothing.
    s_Events.clear();
    // No texture was made under this id. The events were cleared above, so an empty list means
    // that neither start nor end was sent.
    device.IssuePluginTextureUpdate(&SupplyPixels, 0, id + 1000, 0);
    GLES_CHILD_CHECK(s_Events.empty(), 24);
    return 0;
}
}

TEST(GfxDeviceGLESPluginTexture, TheCallbacksPixelsFillLevelZero)
{
    ChildResult result = RunInChild(&plugintexture::CheckPluginFillsTheTexture);
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

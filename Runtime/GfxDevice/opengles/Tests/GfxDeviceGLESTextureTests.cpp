// Texture uploads and copies of the GL device on the software renderer: cube uploads level by
// level, the format-group rule of texture copies and element copies read back. Each case runs in a
// child.
#include <gtest/gtest.h>
#include <vector>
#include "Runtime/GfxDevice/Interface/TextureUploadTypes.h"
#include "Runtime/GfxDevice/opengles/GLSurfaceConstants.h"
#include "Runtime/GfxDevice/opengles/GLTextureRecord.h"
#include "Runtime/Testing/CountingGL.h"
#include "Runtime/Testing/GLES/GLTestSupport.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Image/GfxFormat.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
const int32_t kTextureRGBA8 = 8;
const int32_t kTextureR32Float = 49;
const int32_t kTextureRGBA16Float = 48;

// Every level of every face filled with its own byte (face * 16 + level + 1).
std::vector<uint8_t> LevelBytes(int32_t format, int width, int height, int faces, int mips, uint64_t& faceStride)
{
    faceStride = uint64_t(ComputeMipChainSize(width, height, 1, GfxFormat(format), mips, 1, false));
    std::vector<uint8_t> bytes(size_t(faceStride) * faces);
    for (int face = 0; face < faces; ++face)
    {
        size_t offset = size_t(faceStride) * face;
        for (int mip = 0; mip < mips; ++mip)
        {
            const size_t size = size_t(ComputeMipSize(std::max(width >> mip, 1), std::max(height >> mip, 1), GfxFormat(format)));
            std::fill(bytes.begin() + offset, bytes.begin() + offset + size, uint8_t(face * 16 + mip + 1));
            offset += size;
        }
    }
    return bytes;
}

TextureID UploadPlain(GfxDeviceGLES& device, int32_t format, int width, int height, int mips, std::vector<uint8_t>& keep)
{
    uint64_t stride = 0;
    keep = LevelBytes(format, width, height, 1, mips, stride);
    TextureUploadDesc desc = TextureUploadDesc();
    desc.dimension = 2;
    desc.data = keep.data();
    desc.dataSize = keep.size();
    desc.width = width;
    desc.height = height;
    desc.graphicsFormat = format;
    desc.mipCount = mips;
    desc.depth = 1;
    desc.imageSize = stride;
    const TextureID id = device.CreateTextureID();
    device.UploadTexture2D(id, desc);
    return id;
}

// The first texel of a texture's level, read through a framebuffer of the test's own.
bool ReadTexel(GfxDeviceGLES& device, TextureID id, int level, uint8_t* texel, int count)
{
    GLFunctionsGLES& api = device.GetApi();
    const GLTextureRecord* record = FindGLTextureRecord(id);
    if (record == nullptr)
        return false;
    GLuint framebuffer = 0;
    api.gl.glGenFramebuffers(1, &framebuffer);
    api.gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    api.gl.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, record->name, level);
    api.gl.glReadPixels(0, 0, count, 1, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    const FramebufferHandleGLES read = api.GetFramebufferBinding(1);
    api.gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, read.name);
    api.gl.glDeleteFramebuffers(1, &framebuffer);
    return true;
}

int CheckCubeUploadMakesEveryLevel()
{
    DeviceOnEgl run(EglContextApi::DesktopCore45);
    if (!run.Ready())
        return 0;
    ConsoleCapture console;
    GLES_CHILD_CHECK(run.device->Init(12), 10);
    GfxDeviceGLES& device = *run.device;
    uint64_t stride = 0;
    std::vector<uint8_t> bytes = LevelBytes(kTextureRGBA8, 4, 4, 6, 3, stride);
    TextureUploadDesc desc = TextureUploadDesc();
    desc.dimension = 4;
    desc.data = bytes.data();
    desc.width = desc.height = 4;
    desc.graphicsFormat = kTextureRGBA8;
    desc.mipCount = 3;
    desc.depth = 1;
    desc.imageSize = stride;
    const TextureID id = device.CreateTextureID();
    CountingGL counting(device.GetApi());
    device.UploadTextureCube(id, desc);
    const uint32_t uploads = counting.CountOf("glTexImage2D") + counting.CountOf("glTexSubImage2D");
    GLES_CHILD_CHECK(uploads == 18, 20);
    const GLTextureRecord* record = FindGLTextureRecord(id);
    GLES_CHILD_CHECK(record != nullptr && record->depth == 6 && record->mipCount == 3 && record->target == GL_TEXTURE_CUBE_MAP, 21);
    device.DeleteTexture(id);
    GLES_CHILD_CHECK(FindGLTextureRecord(id) == nullptr, 22);
    return 0;
}

int CheckCopiesKeepToFormatGroups()
{
    DeviceOnEgl run(EglContextApi::DesktopCore45);
    if (!run.Ready())
        return 0;
    ConsoleCapture console;
    GLES_CHILD_CHECK(run.device->Init(12), 10);
    GfxDeviceGLES& device = *run.device;
    if (GetGraphicsCaps().copyTextureSupport == 0)
        return 0;
    std::vector<uint8_t> a, b, c, d, e;
    const TextureID rgba8 = UploadPlain(device, kTextureRGBA8, 4, 4, 1, a);
    const TextureID half = UploadPlain(device, kTextureRGBA16Float, 4, 4, 1, b);
    const TextureID single = UploadPlain(device, kTextureR32Float, 4, 4, 1, c);
    {
        LogCapture log;
        CountingGL counting(device.GetApi());
        device.CopyTexture(rgba8, half);
        GLES_CHILD_CHECK(log.Count("Graphics.CopyTexture can only copy between same texture format groups (OpenGL internal formats: "
                                   "src=32856, blockSize=4 ; dst=34842, blockSize=8)") == 1, 20);
        GLES_CHILD_CHECK(counting.CountOf("glCopyImageSubData") == 0, 21);
    }
    {
        LogCapture log;
        CountingGL counting(device.GetApi());
        device.CopyTexture(rgba8, single);
        GLES_CHILD_CHECK(log.CountOfType(kLogTypeError) == 0, 22);
        GLES_CHILD_CHECK(counting.CountOf("glCopyImageSubData") == 1, 23);
    }
    {
        LogCapture log;
        device.CopyTexture(rgba8, device.CreateTextureID());
        GLES_CHILD_CHECK(log.Contains("Graphics.CopyTexture could not find destination GL texture object."), 24);
    }
    // Mip 3 of a 16 x 4 texture is 2 x 1 texels.
    const TextureID source = UploadPlain(device, kTextureRGBA8, 16, 4, 5, d);
    const TextureID target = UploadPlain(device, kTextureRGBA8, 2, 1, 1, e);
    device.CopyTextureElement(source, 0, 3, target, 0, 0);
    uint8_t texels[8] = {};
    GLES_CHILD_CHECK(ReadTexel(device, target, 0, texels, 2), 25);
    for (uint8_t texel : texels)
        GLES_CHILD_CHECK(texel == 4, 26);
    return 0;
}
}

TEST(GfxDeviceGLESTextures, CubeUploadMakesEighteenLevelUploads)
{
    ChildResult result = RunInChild(&CheckCubeUploadMakesEveryLevel);
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(GfxDeviceGLESTextures, CopiesKeepToFormatGroups)
{
    ChildResult result = RunInChild(&CheckCopiesKeepToFormatGroups);
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

// Texture uploads and copies of the GL device on the software renderer: cube uploads level by
// level, a texture's name as its GL label, the format-group rule of texture copies and element
// copies read back. Each case runs in a child.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/Interface/ParameterValueBuffer.h"
#include "Runtime/GfxDevice/Interface/TextureUploadTypes.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESHooks.h"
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

// A texture's name becomes the GL label of that texture: the label kind is GL's texture type, not
// that of another object that may or may not carry the same number.
int CheckTextureNameLabelsItsTexture()
{
    DeviceOnEgl run(EglContextApi::DesktopCore45);
    if (!run.Ready())
        return 0;
    ConsoleCapture console;
    GLES_CHILD_CHECK(run.device->Init(12), 10);
    GfxDeviceGLES& device = *run.device;
    GLES_CHILD_CHECK(GetGraphicsCapsForGLES(nullptr).gl.debugLabels, 20);
    std::vector<uint8_t> bytes;
    const TextureID id = UploadPlain(device, kTextureRGBA8, 4, 4, 1, bytes);
    const GLTextureRecord* record = FindGLTextureRecord(id);
    GLES_CHILD_CHECK(record != nullptr && record->name != 0, 21);
    GLFunctionsGLES& api = device.GetApi();
    while (api.gl.glGetError() != GL_NO_ERROR)
    {
    }
    device.SetTextureName(id, "RTDeviceEyeTextureLeft0");
    GLES_CHILD_CHECK(api.gl.glGetError() == GL_NO_ERROR, 22);
    char label[64] = {};
    GLsizei length = 0;
    api.gl.glGetObjectLabelEXT(GL_TEXTURE, record->name, GLsizei(sizeof(label)), &length, label);
    GLES_CHILD_CHECK(std::string(label, size_t(length)) == "RTDeviceEyeTextureLeft0", 23);
    device.DeleteTexture(id);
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

GfxTextureParams Sampling(int32_t filter, int32_t wrap)
{
    GfxTextureParams params = GfxTextureParams();
    params.dimension = 2;
    params.filterMode = filter;
    params.wrapU = params.wrapV = params.wrapW = wrap;
    params.shadowSamplingMode = 2;
    return params;
}

// Runs a check of sampling parameters on a device of the software renderer; 0 without one, or
// without the direct-state read the checks look at the texture through.
int OnSamplingDevice(int (*check)(GfxDeviceGLES& device))
{
    DeviceOnEgl run(EglContextApi::DesktopCore45);
    if (!run.Ready())
        return 0;
    ConsoleCapture console;
    GLES_CHILD_CHECK(run.device->Init(12), 10);
    if (run.device->GetApi().gl.glGetTextureParameteriv == nullptr)
        return 0;
    return check(*run.device);
}

// A parameter as the GL texture holds it, read without touching the bindings.
GLint HeldParameter(GfxDeviceGLES& device, TextureID id, uint32_t name)
{
    const GLTextureRecord* record = FindGLTextureRecord(id);
    GLint value = -1;
    if (record != nullptr)
        device.GetApi().gl.glGetTextureParameteriv(record->name, name, &value);
    return value;
}

// Sampling sets against what the GL texture then holds: an equal set sends nothing, a changed
// filter sends the filters alone, and a texture whose parameters were written outside the device
// gets its whole set again after InvalidateState.
int CheckSamplingSetsSendOnlyChanges(GfxDeviceGLES& device)
{
    std::vector<uint8_t> bytes;
    const TextureID id = UploadPlain(device, kTextureRGBA8, 4, 4, 1, bytes);
    const int32_t kPoint = 0, kBilinear = 1, kRepeat = 0, kClamp = 1;
    struct Step
    {
        GfxTextureParams params;
        bool outsideWrite;  // the filter is set to nearest behind the device, which is told so
        uint32_t parameterCalls;
        GLint minFilter;
        GLint wrap;
    };
    const Step steps[] = {
        {Sampling(kBilinear, kClamp), false, 0xFFFFFFFFu, GL_LINEAR, GL_CLAMP_TO_EDGE},
        {Sampling(kBilinear, kClamp), false, 0, GL_LINEAR, GL_CLAMP_TO_EDGE},
        {Sampling(kPoint, kClamp), false, 2, GL_NEAREST, GL_CLAMP_TO_EDGE},
        {Sampling(kBilinear, kClamp), false, 2, GL_LINEAR, GL_CLAMP_TO_EDGE},
        {Sampling(kBilinear, kRepeat), false, 3, GL_LINEAR, GL_REPEAT},
        {Sampling(kBilinear, kRepeat), true, 0xFFFFFFFFu, GL_LINEAR, GL_REPEAT},
    };
    int check = 20;
    uint32_t fullSet = 0;
    for (const Step& step : steps)
    {
        if (step.outsideWrite)
        {
            GLFunctionsGLES& api = device.GetApi();
            const int32_t unit = std::max(api.state.activeTextureUnit, 0);
            api.gl.glBindTexture(GL_TEXTURE_2D, FindGLTextureRecord(id)->name);
            api.gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            api.gl.glBindTexture(api.state.textureTargets[unit], api.state.textureNames[unit]);
            device.InvalidateState();
        }
        CountingGL counting(device.GetApi());
        device.SetTextureParams(id, step.params);
        const uint32_t calls = counting.CountOf("glTexParameteri") + counting.CountOf("glTexParameterf");
        if (fullSet == 0)
            fullSet = calls;
        const uint32_t expected = step.parameterCalls == 0xFFFFFFFFu ? fullSet : step.parameterCalls;
        if (calls != expected)
            fprintf(stderr, "step %d: %u parameter calls, %u expected\n", check, calls, expected);
        GLES_CHILD_CHECK(calls == expected, check);
        GLES_CHILD_CHECK(step.parameterCalls != 0 || counting.Total() == 0, check + 1);
        GLES_CHILD_CHECK(HeldParameter(device, id, GL_TEXTURE_MIN_FILTER) == step.minFilter, check + 2);
        GLES_CHILD_CHECK(HeldParameter(device, id, GL_TEXTURE_WRAP_S) == step.wrap, check + 3);
        check += 4;
    }
    GLES_CHILD_CHECK(fullSet > 3, 60);
    return 0;
}

// A sampled texture already bound sends nothing and leaves the active unit where it was; a
// sampling set after that still reaches its own texture and not the one of the active unit.
int CheckBoundTexturesKeepTheActiveUnit(GfxDeviceGLES& device)
{
    std::vector<uint8_t> a, b;
    const TextureID first = UploadPlain(device, kTextureRGBA8, 4, 4, 1, a);
    const TextureID second = UploadPlain(device, kTextureRGBA8, 4, 4, 1, b);
    device.SetTextureParams(first, Sampling(1, 1));
    device.SetTextureParams(second, Sampling(1, 1));
    const GfxTextureBinding bindings[2] = {{0, -1, first}, {1, -1, second}};
    device.SetTextures(0, 2, bindings);
    {
        CountingGL counting(device.GetApi());
        device.SetTextures(0, 2, bindings);
        GLES_CHILD_CHECK(counting.Total() == 0, 20);
    }
    device.SetTextureParams(first, Sampling(0, 1));
    GLES_CHILD_CHECK(HeldParameter(device, first, GL_TEXTURE_MIN_FILTER) == GL_NEAREST, 21);
    GLES_CHILD_CHECK(HeldParameter(device, second, GL_TEXTURE_MIN_FILTER) == GL_LINEAR, 22);
    // The set bound the first texture on unit 0; unit 1 still holds the second.
    const GLTextureRecord* secondRecord = FindGLTextureRecord(second);
    GLES_CHILD_CHECK(device.GetApi().state.textureNames[1] == secondRecord->name, 23);
    return 0;
}
}

TEST(GfxDeviceGLESTextures, CubeUploadMakesEighteenLevelUploads)
{
    ChildResult result = RunInChild(&CheckCubeUploadMakesEveryLevel);
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(GfxDeviceGLESTextures, ATexturesNameIsItsGLLabel)
{
    ChildResult result = RunInChild(&CheckTextureNameLabelsItsTexture);
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(GfxDeviceGLESTextures, CopiesKeepToFormatGroups)
{
    ChildResult result = RunInChild(&CheckCopiesKeepToFormatGroups);
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(GfxDeviceGLESTextures, SamplingSetsSendOnlyChanges)
{
    ChildResult result = RunInChild([] { return OnSamplingDevice(&CheckSamplingSetsSendOnlyChanges); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(GfxDeviceGLESTextures, BoundTexturesKeepTheActiveUnit)
{
    ChildResult result = RunInChild([] { return OnSamplingDevice(&CheckBoundTexturesKeepTheActiveUnit); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

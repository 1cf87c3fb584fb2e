// Cube maps, texture arrays, volume textures and reading the active target into a Texture2D, on
// the OpenGL device and Mesa's software renderer: every face and slice reads back from the GL as
// uploaded, and
// ReadPixels copies the part of the target it names. Each case runs in a child; they skip under
// the thread sanitizer, which cannot see the software renderer's own synchronisation.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/opengles/FramebufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/GLFunctionsGLES.h"
#include "Runtime/GfxDevice/opengles/GLTextureRecord.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Testing/Graphics/TextureTestSupport.h"
#include "Runtime/Graphics/Texture/Cubemap.h"
#include "Runtime/Graphics/Texture/RenderSurfaceMap.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Graphics/Texture/SparseTexture.h"
#include "Runtime/Graphics/Texture/Texture2DArray.h"
#include "Runtime/Graphics/Texture/Texture3D.h"
#include "Runtime/Graphics/Texture/VolumeLayout.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
const uint32_t kGLCubeFacePositiveX = 0x8515;
const uint32_t kGLTextureKindScissorTest = 0x0C11;
const uint32_t kGLTextureKindColorBufferBit = 0x00004000;
const uint32_t kGLTextureKindColorAttachment0 = 0x8CE0;
const uint32_t kGLTextureKindTriangles = 0x0004;
const int32_t kGLTextureKindRGBA8Format = 8;
const uint32_t kGLTextureKindCullFace = 0x0B44;
const uint32_t kGLTextureKindDepthTest = 0x0B71;
const uint32_t kGLTextureKindBlend = 0x0BE2;
using KindGetTexImageProc = void (*)(GLenum, GLint, GLenum, GLenum, void*);

bool TextureKindWindowSize(int32_t& width, int32_t& height)
{
    width = height = EglContext::kSurfaceSize;
    return true;
}

// The GL device as the process's device, on an EGL context, with render textures available.
struct TextureKindsOnGL
{
    TextureKindsOnGL()
    {
        texturetest::EnsureTextureEnvironment();
        run = new DeviceOnEgl(EglContextApi::DesktopCore45);
        contextMissing = !run->Ready() || !run->egl.HasSurface();
        if (contextMissing || !run->device->Init(12))
            return;
        getTexImage = run->egl.Proc<KindGetTexImageProc>("glGetTexImage");
        if (getTexImage == nullptr)
            return;
        SetBackBufferSizeQueryGLES(&TextureKindWindowSize);
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.maxRenderTextureSize = std::max(caps.maxRenderTextureSize, caps.maxTextureSize);
        SetGfxDevice(run->device);
        SetRealGfxDevice(run->device);
        CreateRenderSurfaceMap();
        Texture::SetMasterTextureLimit(0, false);
        ready = true;
    }
    int NotReadyResult() const { return contextMissing ? 0 : 12; }

    // The RGBA bytes of one level of one image target of a texture's GL texture.
    bool ReadImage(TextureID id, uint32_t bindTarget, uint32_t imageTarget, int level, size_t byteCount, std::vector<uint8_t>& bytes)
    {
        const GLTextureRecord* record = FindGLTextureRecord(id);
        if (record == nullptr || record->name == 0 || record->target != bindTarget)
            return false;
        run->device->GetApi().gl.glBindTexture(bindTarget, record->name);
        bytes.assign(byteCount, 0);
        getTexImage(imageTarget, level, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
        return true;
    }

    DeviceOnEgl* run = nullptr;  // left to the child's exit: the objects above still use it
    KindGetTexImageProc getTexImage = nullptr;
    bool contextMissing = true;
    bool ready = false;
};

int CheckCubeFacesReadBackEveryLevel()
{
    if (kUnderThreadSanitizer)
        return 0;
    TextureKindsOnGL gl;
    if (!gl.ready)
        return gl.NotReadyResult();
    Cubemap* cube = NewObject<Cubemap>();
    GLES_CHILD_CHECK(cube->InitTexture(16, 16, TextureFormat::RGBA32, kTextureCreateMipMaps, 6, -1), 20);
    SharedTextureData* data = cube->GetWritableTextureData();
    GLES_CHILD_CHECK(data->imageCount == 6 && data->mipCount == 5, 21);
    for (int face = 0; face < 6; ++face)
    {
        uint8_t* pixels = data->GetImagePixels(face);
        for (int64_t i = 0; i < data->imageSize; ++i)
            pixels[i] = uint8_t(face * 40 + i % 37);
    }
    cube->UploadTexture();
    for (int face = 0; face < 6; ++face)
    {
        for (int mip = 0; mip < 2; ++mip)
        {
            const int size = 16 >> mip;
            std::vector<uint8_t> bytes;
            GLES_CHILD_CHECK(gl.ReadImage(cube->GetTextureID(), GL_TEXTURE_CUBE_MAP, kGLCubeFacePositiveX + face, mip, size_t(size) * size * 4, bytes), 22);
            const uint8_t* expected = data->GetImagePixels(face) + CalculateImageMipMapSize(16, 16, TextureFormat::RGBA32, mip);
            GLES_CHILD_CHECK(memcmp(bytes.data(), expected, bytes.size()) == 0, 23);
        }
    }
    return 0;
}

int CheckArraySlicesReadBack()
{
    if (kUnderThreadSanitizer)
        return 0;
    TextureKindsOnGL gl;
    if (!gl.ready)
        return gl.NotReadyResult();
    Texture2DArray* array = NewObject<Texture2DArray>();
    GLES_CHILD_CHECK(array->InitTexture(8, 8, 3, TextureFormat::RGBA32, false), 20);
    for (int slice = 0; slice < 3; ++slice)
    {
        std::vector<ColorRGBA32> colors(64);
        for (int i = 0; i < 64; ++i)
            colors[i] = ColorRGBA32(uint8_t(slice * 80 + i), uint8_t(i * 3), uint8_t(255 - slice), 255);
        array->SetPixels32(64, colors.data(), slice, 0);
    }
    array->Apply(false);
    GLES_CHILD_CHECK(array->IsUploaded(), 21);
    std::vector<uint8_t> bytes;
    GLES_CHILD_CHECK(gl.ReadImage(array->GetTextureID(), GL_TEXTURE_2D_ARRAY, GL_TEXTURE_2D_ARRAY, 0, 8 * 8 * 4 * 3, bytes), 22);
    for (int slice = 0; slice < 3; ++slice)
    {
        const uint8_t* expected = array->GetPixelData() + array->GetSliceSize() * uint64_t(slice);
        GLES_CHILD_CHECK(memcmp(bytes.data() + size_t(slice) * 8 * 8 * 4, expected, 8 * 8 * 4) == 0, 23);
    }
    return 0;
}

// Every slice of a volume and of its rebuilt smaller levels reads back from the 3D texture as the
// buffer holds it.
int CheckVolumeSlicesReadBack()
{
    if (kUnderThreadSanitizer)
        return 0;
    TextureKindsOnGL gl;
    if (!gl.ready)
        return gl.NotReadyResult();
    GLES_CHILD_CHECK(GetGraphicsCaps().has3DTextures, 19);
    Texture3D* volume = NewObject<Texture3D>();
    GLES_CHILD_CHECK(volume->InitTexture(8, 4, 4, TextureFormat::RGBA32, true), 20);
    std::vector<ColorRGBA32> colors(8 * 4 * 4);
    for (size_t i = 0; i < colors.size(); ++i)
        colors[i] = ColorRGBA32(uint8_t((i / 32) * 60), uint8_t(i * 5), uint8_t(200 - i), 255);
    volume->SetPixels32(int(colors.size()), colors.data(), 0);
    volume->Apply(true);
    GLES_CHILD_CHECK(volume->IsUploaded(), 21);
    for (int level = 0; level < volume->GetMipmapCount(); ++level)
    {
        const size_t bytes = size_t(volume->GetMipTexelCount(level)) * 4;
        std::vector<uint8_t> read;
        GLES_CHILD_CHECK(gl.ReadImage(volume->GetTextureID(), GL_TEXTURE_3D, GL_TEXTURE_3D, level, bytes, read), 22);
        const uint8_t* expected = volume->GetPixelData() + CalculateVolumeChainSize(8, 4, 4, TextureFormat::RGBA32, level);
        GLES_CHILD_CHECK(memcmp(read.data(), expected, bytes) == 0, 23 + level);
    }
    // Slice 2 of level 0 holds the colour written there.
    std::vector<uint8_t> read;
    GLES_CHILD_CHECK(gl.ReadImage(volume->GetTextureID(), GL_TEXTURE_3D, GL_TEXTURE_3D, 0, 8 * 4 * 4 * 4, read), 30);
    GLES_CHILD_CHECK(read[2 * 32 * 4] == 120, 31);
    return 0;
}

// A shader sampling the middle of slice 2 of a volume uploaded with its chain draws that slice's
// colour: the device texture is complete and sampled as a 3D texture.
const char kVolumeVertexShader[] =
    "#version 150\n"
    "void main() { gl_Position = vec4(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID >> 1) * 4 - 1), 0.0, 1.0); }\n";
const char kVolumeFragmentShader[] =
    "#version 150\nuniform sampler3D tex;\nout vec4 colour;\n"
    "void main() { colour = texture(tex, vec3(0.5, 0.5, 0.625)); }\n";

int CheckVolumeSampledByShader()
{
    if (kUnderThreadSanitizer)
        return 0;
    TextureKindsOnGL gl;
    if (!gl.ready)
        return gl.NotReadyResult();
    Texture3D* volume = NewObject<Texture3D>();
    GLES_CHILD_CHECK(volume->InitTexture(4, 4, 4, TextureFormat::RGBA32, true), 20);
    std::vector<ColorRGBA32> colors(64);
    for (size_t i = 0; i < colors.size(); ++i)
    {
        const int slice = int(i / 16);
        colors[i] = ColorRGBA32(uint8_t(slice * 60), uint8_t(200 - slice * 40), uint8_t(30 + slice), 255);
    }
    volume->SetPixels32(64, colors.data(), 0);
    volume->Apply(true);
    const GLTextureRecord* record = FindGLTextureRecord(volume->GetTextureID());
    GLES_CHILD_CHECK(record != nullptr && record->name != 0 && record->target == GL_TEXTURE_3D, 21);

    GLFunctionsGLES& api = gl.run->device->GetApi();
    const uint32_t target = api.CreateTexture(GL_TEXTURE_2D, kGLTextureKindRGBA8Format, 1, 4, 4, 1);
    FramebufferHandleGLES framebuffer = api.GenFramebuffer();
    api.BindFramebuffer(0, framebuffer.name, framebuffer.context);
    api.gl.glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, kGLTextureKindColorAttachment0, GL_TEXTURE_2D, target, 0);
    api.gl.glViewport(0, 0, 4, 4);
    uint32_t vertex = api.CreateShader(kShaderStageKindVertex, kVolumeVertexShader);
    uint32_t fragment = api.CreateShader(kShaderStageKindFragment, kVolumeFragmentShader);
    GLES_CHILD_CHECK(api.CheckShader(vertex) && api.CheckShader(fragment), 22);
    uint32_t program = api.CreateProgram(vertex, 0, 0, 0, fragment);
    api.LinkProgram(program);
    GLES_CHILD_CHECK(api.CheckProgram(program), 23);
    api.UseProgram(program, 0);
    api.gl.glActiveTexture(GL_TEXTURE0);
    api.gl.glBindTexture(GL_TEXTURE_3D, record->name);
    // Whatever state the device left, every pixel of the target is drawn as the shader says.
    api.gl.glDisable(kGLTextureKindCullFace);
    api.gl.glDisable(kGLTextureKindScissorTest);
    api.gl.glDisable(kGLTextureKindDepthTest);
    api.gl.glDisable(kGLTextureKindBlend);
    api.gl.glColorMask(1, 1, 1, 1);
    // The core profile draws only with a vertex array bound, even one without attributes.
    GLuint vertexArray = 0;
    api.gl.glGenVertexArrays(1, &vertexArray);
    api.gl.glBindVertexArray(vertexArray);
    api.gl.glDrawArrays(kGLTextureKindTriangles, 0, 3);
    api.gl.glFinish();
    api.BindFramebuffer(1, framebuffer.name, framebuffer.context);
    std::vector<uint8_t> pixels(4 * 4 * 4);
    api.gl.glReadPixels(0, 0, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    const int want[4] = {120, 120, 32, 255};
    for (size_t i = 0; i < pixels.size(); ++i)
        GLES_CHILD_CHECK(std::abs(int(pixels[i]) - want[i % 4]) <= 1, 24);
    return 0;
}

// The software renderer has no sparse textures: the capabilities say so and creation is refused.
int CheckSparseTexturesAreRefused()
{
    if (kUnderThreadSanitizer)
        return 0;
    TextureKindsOnGL gl;
    if (!gl.ready)
        return gl.NotReadyResult();
    GLES_CHILD_CHECK(!GetGraphicsCaps().hasSparseTextures, 20);
    SparseTexture* texture = NewObject<SparseTexture>();
    LogCapture log;
    GLES_CHILD_CHECK(!texture->Create(256, 256, TextureFormat::RGBA32, -1, 0), 21);
    GLES_CHILD_CHECK(log.Count("Sparse textures are not supported") == 1, 22);
    GLES_CHILD_CHECK(!texture->IsCreated(), 23);
    return 0;
}

// The target's left half green and right half red; a read straddling the middle lands at the
// destination offset and leaves the rest of the texture as it was.
int CheckReadPixelsCopiesTheNamedPart()
{
    if (kUnderThreadSanitizer)
        return 0;
    TextureKindsOnGL gl;
    if (!gl.ready)
        return gl.NotReadyResult();
    GfxDeviceGLES& device = *gl.run->device;
    RenderTexture* target = NewObject<RenderTexture>();
    target->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    target->SetWidth(32);
    target->SetHeight(32);
    GLES_CHILD_CHECK(RenderTexture::SetActive(target), 20);
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    device.Clear(kClearColor, red, 1.0f, 0);
    GLEntryPoints& api = device.GetApi().gl;
    api.glEnable(kGLTextureKindScissorTest);
    api.glScissor(0, 0, 16, 32);
    api.glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    api.glClear(kGLTextureKindColorBufferBit);
    api.glDisable(kGLTextureKindScissorTest);

    Texture2D* texture = NewObject<Texture2D>();
    GLES_CHILD_CHECK(texture->InitTexture(16, 16, TextureFormat::RGBA32, 0, 1, -1), 21);
    SharedTextureData* data = texture->GetWritableTextureData();
    memset(data->data.data(), 0, size_t(data->imageSize));
    texture->ReadPixels(0, 12, 3, 8, 4, 2, 5, false, false);
    const uint8_t* pixels = texture->GetTextureData()->data.data();
    for (int y = 0; y < 16; ++y)
    {
        for (int x = 0; x < 16; ++x)
        {
            const uint8_t* texel = pixels + (size_t(y) * 16 + x) * 4;
            const bool inside = x >= 2 && x < 10 && y >= 5 && y < 9;
            const bool green = inside && x < 6;
            const uint8_t want[4] = {uint8_t(inside && !green ? 255 : 0), uint8_t(green ? 255 : 0), 0, uint8_t(inside ? 255 : 0)};
            GLES_CHILD_CHECK(memcmp(texel, want, 4) == 0, 22);
        }
    }
    RenderTexture::SetActive(nullptr);
    return 0;
}
}

TEST(TextureKindsOnGL, CubeFacesReadBackAtEveryLevel)
{
    ChildResult result = RunInChild(&CheckCubeFacesReadBackEveryLevel);
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(TextureKindsOnGL, ArraySlicesReadBack)
{
    ChildResult result = RunInChild(&CheckArraySlicesReadBack);
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(TextureKindsOnGL, VolumeSlicesReadBackAtEveryLevel)
{
    ChildResult result = RunInChild(&CheckVolumeSlicesReadBack);
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(TextureKindsOnGL, VolumeSampledByAShaderGivesTheSliceColour)
{
    ChildResult result = RunInChild(&CheckVolumeSampledByShader);
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(TextureKindsOnGL, ReadPixelsCopiesTheNamedPartOfTheTarget)
{
    ChildResult result = RunInChild(&CheckReadPixelsCopiesTheNamedPart);
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(TextureKindsOnGL, SparseTexturesAreRefusedBySoftwareRenderer)
{
    ChildResult result = RunInChild(&CheckSparseTexturesAreRefused);
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

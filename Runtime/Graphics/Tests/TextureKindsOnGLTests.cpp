// Cube maps, texture arrays, volume textures and reading the active target into a Texture2D, on
// the OpenGL device and Mesa's software renderer: every face and slice reads back from the GL as
// uploaded, a cube filtered on the CPU and uploaded is sampled in each direction as the filter
// computed that direction's texel, and ReadPixels copies the part of the target it names. Each case runs in a child; they skip under
// the thread sanitizer, which cannot see the software renderer's own synchronisation.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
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
#include "Runtime/Image/CubeMapFiltering.h"
#include "Runtime/Jobs/JobSystem.h"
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

// Draws every pixel of a new width x height RGBA8 target with the fragment shader, the texture
// bound to unit 0, and reads the target back; 0, or the failed step's exit code.
int DrawTargetWithTexture(GLFunctionsGLES& api, uint32_t textureTarget, uint32_t textureName, const char* fragmentShader, int width, int height,
                          std::vector<uint8_t>& pixels)
{
    const uint32_t target = api.CreateTexture(GL_TEXTURE_2D, kGLTextureKindRGBA8Format, 1, width, height, 1);
    FramebufferHandleGLES framebuffer = api.GenFramebuffer();
    api.BindFramebuffer(0, framebuffer.name, framebuffer.context);
    api.gl.glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, kGLTextureKindColorAttachment0, GL_TEXTURE_2D, target, 0);
    api.gl.glViewport(0, 0, width, height);
    uint32_t vertex = api.CreateShader(kShaderStageKindVertex, kVolumeVertexShader);
    uint32_t fragment = api.CreateShader(kShaderStageKindFragment, fragmentShader);
    GLES_CHILD_CHECK(api.CheckShader(vertex) && api.CheckShader(fragment), 22);
    uint32_t program = api.CreateProgram(vertex, 0, 0, 0, fragment);
    api.LinkProgram(program);
    GLES_CHILD_CHECK(api.CheckProgram(program), 23);
    api.UseProgram(program, 0);
    api.gl.glActiveTexture(GL_TEXTURE0);
    api.gl.glBindTexture(textureTarget, textureName);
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
    pixels.assign(size_t(width) * size_t(height) * 4, 0);
    api.gl.glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return 0;
}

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

    std::vector<uint8_t> pixels;
    if (const int failed = DrawTargetWithTexture(gl.run->device->GetApi(), GL_TEXTURE_3D, record->name, kVolumeFragmentShader, 4, 4, pixels))
        return failed;
    const int want[4] = {120, 120, 32, 255};
    for (size_t i = 0; i < pixels.size(); ++i)
        GLES_CHILD_CHECK(std::abs(int(pixels[i]) - want[i % 4]) <= 1, 24);
    return 0;
}

// The filter's face axes against the GL's cube faces: a source whose colour is a function of the
// direction (not symmetric about any face) is filtered by a 40-degree cone into a cube of 8 x 8
// faces, which is uploaded point-sampled; a shader samples it at two texel centres of every face,
// each pixel of the target one direction, and reads the texel the filter computed there. A face
// taken in another order, mirrored or turned on either side reads another texel.
const int kFilteredSize = 8;
const int kSampledTexels[2][2] = {{1, 2}, {6, 5}};

uint8_t ToByte(float value)
{
    return uint8_t(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

void FilterDirectionPatternCube(FloatFaceImage filtered[6])
{
    const int sourceSize = 16;
    FloatFaceImage source[6];
    for (int face = 0; face < 6; ++face)
    {
        source[face].Init(sourceSize, sourceSize, 4);
        filtered[face].Init(kFilteredSize, kFilteredSize, 4);
        for (int y = 0; y < sourceSize; ++y)
            for (int x = 0; x < sourceSize; ++x)
            {
                Vector3f d;
                TexelToDirection(face, sourceSize, d, 0, float(x), float(y));
                float* texel = source[face].GetTexel(x, y);
                texel[0] = 0.5f + 0.45f * d.x;
                texel[1] = 0.5f + 0.3f * d.y + 0.15f * d.x * d.z;
                texel[2] = 0.2f + 0.6f * d.z * d.z + 0.1f * d.y;
                texel[3] = 1.0f;
            }
    }
    CubeFilterTables tables;
    SetUpCubeFilter(tables, kCubeFilterCone, sourceSize, 0, 40.0f, 0.0f);
    FilterCubeLevel(source, filtered, kCubeFilterCone, true, 0, 40.0f, 0.0f, 1.0f, 0, tables, CubeFilterProgress());
}

std::string CubeSamplingShader(const std::vector<Vector3f>& directions)
{
    std::string source = "#version 150\nuniform samplerCube tex;\nout vec4 colour;\nconst vec3 directions[" + std::to_string(directions.size()) + "] = vec3[](";
    char number[160];
    for (size_t i = 0; i < directions.size(); ++i)
    {
        snprintf(number, sizeof(number), "%svec3(%.9g, %.9g, %.9g)", i == 0 ? "" : ", ", directions[i].x, directions[i].y, directions[i].z);
        source += number;
    }
    source += ");\nvoid main() { colour = texture(tex, directions[int(gl_FragCoord.x)]); }\n";
    return source;
}

int CheckFilteredCubeSampledByShader()
{
    if (kUnderThreadSanitizer)
        return 0;
    TextureKindsOnGL gl;
    if (!gl.ready)
        return gl.NotReadyResult();
    if (!JobSystemExists())
        CreateJobSystem(2);
    FloatFaceImage filtered[6];
    FilterDirectionPatternCube(filtered);
    Cubemap* cube = NewObject<Cubemap>();
    GLES_CHILD_CHECK(cube->InitTexture(kFilteredSize, kFilteredSize, TextureFormat::RGBA32, 0, 6, -1), 20);
    SharedTextureData* data = cube->GetWritableTextureData();
    for (int face = 0; face < 6; ++face)
        for (size_t i = 0; i < filtered[face].texels.size(); ++i)
            data->GetImagePixels(face)[i] = ToByte(filtered[face].texels[i]);
    cube->SetFilterMode(0);
    cube->UploadTexture();
    const GLTextureRecord* record = FindGLTextureRecord(cube->GetTextureID());
    GLES_CHILD_CHECK(record != nullptr && record->name != 0 && record->target == GL_TEXTURE_CUBE_MAP, 21);

    std::vector<Vector3f> directions;
    std::vector<const uint8_t*> expected;
    for (int face = 0; face < 6; ++face)
        for (const auto& xy : kSampledTexels)
        {
            Vector3f d;
            TexelToDirection(face, kFilteredSize, d, 0, float(xy[0]), float(xy[1]));
            directions.push_back(d);
            expected.push_back(data->GetImagePixels(face) + (size_t(xy[1]) * kFilteredSize + size_t(xy[0])) * 4);
        }
    const int count = int(directions.size());

    std::vector<uint8_t> pixels;
    const std::string shader = CubeSamplingShader(directions);
    if (const int failed = DrawTargetWithTexture(gl.run->device->GetApi(), GL_TEXTURE_CUBE_MAP, record->name, shader.c_str(), count, 1, pixels))
        return failed;
    for (int i = 0; i < count; ++i)
        for (int c = 0; c < 3; ++c)
            if (pixels[size_t(i) * 4 + size_t(c)] != expected[size_t(i)][c])
            {
                fprintf(stderr, "face %d texel %d channel %d: sampled %d, filtered %d\n", i / 2, i % 2, c, pixels[size_t(i) * 4 + size_t(c)],
                        expected[size_t(i)][c]);
                return 24;
            }
    // The cone mixes neighbouring texels: the filtered cube is not the source pattern copied.
    const float* first = filtered[0].GetTexel(0, 0);
    const float* last = filtered[0].GetTexel(kFilteredSize - 1, kFilteredSize - 1);
    GLES_CHILD_CHECK(std::fabs(first[1] - last[1]) > 0.02f, 25);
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

TEST(TextureKindsOnGL, AFilteredCubeIsSampledInEachDirectionAsTheFilterComputedIt)
{
    ChildResult result = RunInChild(&CheckFilteredCubeSampledByShader);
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

// Line renderers drawn through the whole camera road on the GL device over Mesa's software
// renderer, with the packed unlit vertex-colour shader and an orthographic camera of size 1 on the
// 64 x 64 surface: a gradient line covers the column its width gives and runs from white at the
// bottom to red at the top, and a looping square closes its outline. Each scene is drawn directly
// and through the threaded device client, which must give the same image. Each case runs in a
// child (the device, the capabilities and the context module are process-wide).
#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Testing/Camera/CameraRoadPixelSupport.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/Graphics/Lines/LineRenderer.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Testing/GLES/PackedShaderTestSupport.h"

namespace linepixels
{
using roadpixels::kSize;

// Where the child leaves its image for the parent to compare, and the scene it draws.
std::string s_ImagePath;
int (*s_Scene)(GfxDevice&) = nullptr;

const uint8_t* Pixel(const std::vector<uint8_t>& pixels, int x, int y)
{
    return pixels.data() + (size_t(y) * kSize + size_t(x)) * 4;
}

// Brighter than the grey background in red, as every part of these lines is.
bool IsLit(const uint8_t* p)
{
    return p[0] > 2 * roadpixels::kClearByte;
}

bool Within(int value, int expected, int tolerance)
{
    return std::abs(value - expected) <= tolerance;
}

bool WriteImage(const std::vector<uint8_t>& image)
{
    FILE* file = fopen(s_ImagePath.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = fwrite(image.data(), 1, image.size(), file) == image.size();
    return fclose(file) == 0 && written;
}

std::vector<uint8_t> ReadImage(const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (FILE* file = fopen(path.c_str(), "rb"))
    {
        uint8_t block[4096];
        size_t got = 0;
        while ((got = fread(block, 1, sizeof(block), file)) > 0)
            bytes.insert(bytes.end(), block, block + got);
        fclose(file);
    }
    remove(path.c_str());
    return bytes;
}

// One world-space line with the vertex-colour material, seen by an orthographic camera of size 1
// at z = -5 looking along +z: world x and y from -1 to 1 fill the surface.
struct LineScene
{
    Material* material = nullptr;
    Camera* camera = nullptr;
    LineRenderer* line = nullptr;

    bool Build(const std::vector<Vector3f>& points)
    {
        Shader* shader = glpixeltest::LoadPackedShader("Internal-Colored.json");
        if (shader == nullptr || !shader->IsSupported())
            return false;
        material = Material::CreateMaterial(shader, 0);
        const float position[3] = {0.0f, 0.0f, -5.0f};
        camera = roadpixels::NewCamera(position);
        camera->SetOrthographic(true);
        camera->SetOrthographicSize(1.0f);
        GameObject* go = roadpixels::NewGameObject("Line");
        line = NewObject<LineRenderer>();
        go->AppendComponent(line);
        line->Reset();
        line->SetPositionsCount(int32_t(points.size()));
        line->SetPositions(points.data(), int32_t(points.size()));
        line->SetMaterialCount(1);
        line->SetMaterial(MaterialReference::FromInstanceID(material->GetInstanceID()), 0);
        go->Activate();
        return true;
    }

    std::vector<uint8_t> Draw(GfxDevice& device)
    {
        roadpixels::RenderFrame();
        std::vector<uint8_t> image(size_t(kSize) * kSize * 4);
        if (!device.CaptureScreenshot(0, 0, kSize, kSize, image.data()))
            image.clear();
        return image;
    }
};

// Bottom (0, -1) to top (0, 1), width 0.2, white to red.
int GradientColumn(GfxDevice& device)
{
    LineScene scene;
    GLES_CHILD_CHECK(scene.Build({{0, -1, 0}, {0, 1, 0}}), 20);
    LineParameters& p = scene.line->GetWritableParameters();
    p.widthMultiplier = 0.2f;
    const GradientColorKey colors[2] = {{ColorRGBAf(1, 1, 1, 1), 0.0f}, {ColorRGBAf(1, 0, 0, 1), 1.0f}};
    p.colorGradient.SetColorKeys(colors, 2);
    const std::vector<uint8_t> pixels = scene.Draw(device);
    GLES_CHILD_CHECK(!pixels.empty(), 21);
    const int middle = kSize / 2;
    int width = 0;
    for (int x = 0; x < kSize; ++x)
        width += IsLit(Pixel(pixels, x, middle)) ? 1 : 0;
    if (width < 6 || width > 7)
        fprintf(stderr, "lit column %d pixels wide; corner %d %d %d\n", width, pixels[0], pixels[1], pixels[2]);
    GLES_CHILD_CHECK(width >= 6 && width <= 7, 22);
    const uint8_t* bottom = Pixel(pixels, middle, 1);
    const uint8_t* top = Pixel(pixels, middle, kSize - 2);
    const uint8_t* centre = Pixel(pixels, middle, middle);
    fprintf(stderr, "bottom %d %d %d, centre %d %d %d, top %d %d %d\n", bottom[0], bottom[1], bottom[2], centre[0], centre[1], centre[2], top[0], top[1],
            top[2]);
    // The middle row samples t = 0.508 (pixel centres), within the tolerance of (255, 128, 128).
    GLES_CHILD_CHECK(bottom[0] >= 250 && bottom[1] >= 245 && bottom[2] >= 245, 23);
    GLES_CHILD_CHECK(top[0] >= 250 && top[1] <= 10 && top[2] <= 10, 24);
    GLES_CHILD_CHECK(Within(centre[0], 255, 2) && Within(centre[1], 128, 2) && Within(centre[2], 128, 2), 25);
    GLES_CHILD_CHECK(WriteImage(pixels), 26);
    return 0;
}

// A looping square with rounded corners: every side and every corner is lit, the inside is not.
int ClosedSquare(GfxDevice& device)
{
    LineScene scene;
    GLES_CHILD_CHECK(scene.Build({{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}}), 30);
    scene.line->SetLoop(true);
    LineParameters& p = scene.line->GetWritableParameters();
    p.widthMultiplier = 0.1f;
    p.numCornerVertices = 4;
    const std::vector<uint8_t> pixels = scene.Draw(device);
    GLES_CHILD_CHECK(!pixels.empty(), 31);
    // -0.5 and 0.5 fall on pixels 16 and 48.
    const int points[8][2] = {{16, 16}, {48, 16}, {48, 48}, {16, 48}, {32, 16}, {48, 32}, {32, 48}, {16, 32}};
    for (const auto& point : points)
    {
        if (!IsLit(Pixel(pixels, point[0], point[1])))
            fprintf(stderr, "unlit outline pixel (%d, %d)\n", point[0], point[1]);
        GLES_CHILD_CHECK(IsLit(Pixel(pixels, point[0], point[1])), 32);
    }
    GLES_CHILD_CHECK(!IsLit(Pixel(pixels, 32, 32)), 33);
    GLES_CHILD_CHECK(WriteImage(pixels), 34);
    return 0;
}

// Draws the scene directly and through the threaded client, each in a child, and compares.
void ExpectSameImageDirectlyAndThreaded(int (*scene)(GfxDevice&), const char* name)
{
    std::vector<uint8_t> images[2];
    for (const bool threaded : {false, true})
    {
        if (threaded && kUnderThreadSanitizer)
            continue;
        const std::string path = testing::TempDir() + "line-" + name + "-" + std::to_string(getpid()) + (threaded ? "-threaded" : "-direct");
        ChildResult result = RunInChild([&]() {
            s_ImagePath = path;
            s_Scene = scene;
            return threaded ? roadpixels::RunOnEglClient(scene) : roadpixels::RunOnEgl([](GfxDeviceGLES& device) { return s_Scene(device); });
        });
        EXPECT_EQ(result.exitCode, 0) << (threaded ? "threaded: " : "direct: ") << result.output;
        images[threaded ? 1 : 0] = ReadImage(path);
    }
    if (images[0].empty() || images[1].empty())
        GTEST_SKIP() << "no pbuffer to draw into, or under the thread sanitizer";
    EXPECT_TRUE(images[0] == images[1]) << "the threaded client's image differs from the direct one";
}
}

TEST(LineDrawingOnSoftwareRenderer, AGradientLineCoversItsColumnFromWhiteToRed)
{
    linepixels::ExpectSameImageDirectlyAndThreaded(linepixels::GradientColumn, "gradient");
}

TEST(LineDrawingOnSoftwareRenderer, ALoopingSquareClosesItsOutline)
{
    linepixels::ExpectSameImageDirectlyAndThreaded(linepixels::ClosedSquare, "square");
}

// Detail grass drawn through the camera road on the GL device over Mesa's software renderer: a
// flat 100 x 100 terrain covered with one green grass prototype, seen from 5 above at 45 degrees
// down into a 128 x 128 target cleared black. The ground point each pixel's ray meets decides what
// the pixel may show: within the detail distance much of it is grass, beyond the distance and one
// patch none is. Runs in a child.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <vector>
#include "Modules/Terrain/Data/TerrainData.h"
#include "Modules/Terrain/Details/DetailRenderer.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/MeshRendering/MeshIntermediateRenderer.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/ShaderRuntime/ScriptMapper.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/Testing/Camera/CameraRoadPixelSupport.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Testing/GLES/PackedShaderTestSupport.h"

namespace detailpixels
{
const int kSize = 128;
const float kDistance = 10.0f;
const int kPatchCount = 32;
const float kTerrainSide = 100.0f;
// 100 / 32 = 3.125 units. This is also the margin allowed beyond the detail distance, because
// patches are drawn or dropped whole.
const float kPatchSide = kTerrainSide / kPatchCount;
const float kCameraHeight = 5.0f;
const float kPitch = 45.0f * 3.14159265f / 180.0f;
// Half of the vertical field of view. The test sets no field of its own, so this has to agree with
// the camera that roadpixels::NewCamera returns.
const float kHalfFov = 30.0f * 3.14159265f / 180.0f;

// The distance from the camera to where the ray of pixel (x, y) (y up) meets the ground; infinite
// above the horizon.
float GroundDistance(int x, int y)
{
    // Half the height of the image plane one unit ahead. The target is square, so the same value
    // serves for the width.
    const float t = std::tan(kHalfFov);
    // The 0.5 aims at the pixel's centre. Column 0 gives (1 / 128 - 1) × 0.577 = -0.573.
    const float cx = (2.0f * (float(x) + 0.5f) / kSize - 1.0f) * t;
    const float cy = (2.0f * (float(y) + 0.5f) / kSize - 1.0f) * t;
    // The camera's forward (0, -sin p, cos p), up (0, cos p, sin p), right (1, 0, 0).
    const float down = std::sin(kPitch) - cy * std::cos(kPitch);
    // A ray that does not descend never meets the ground. With this pitch and field even the top
    // row descends, by 0.707 × (1 - 0.573) = 0.30, so the case matters only if the constants
    // change.
    if (down <= 0.0f)
        return INFINITY;
    const float forward = std::cos(kPitch) + cy * std::sin(kPitch);
    // Stretches the ray until it has dropped by the camera's height. Straight ahead, down is
    // 0.707, so s is 7.07; the ray has length 1 there, and the distance is 7.07 too.
    const float s = kCameraHeight / down;
    return s * std::sqrt(cx * cx + forward * forward + down * down);
}

// Compares channels with each other rather than with fixed levels, so darkened grass still counts.
// The texture's (30, 200, 20) passes, as 200 > 60 and 200 > 40, and the black background fails, as
// 0 > 0 is false.
bool IsGrass(const uint8_t* rgba)
{
    return rgba[1] > 2 * rgba[0] && rgba[1] > 2 * rgba[2];
}

Texture2D* NewGrassTexture()
{
    Texture2D* texture = NewObject<Texture2D>();
    if (!texture->InitTexture(8, 8, TextureFormat::RGBA32, 0, 1, -1))
        return nullptr;
    std::vector<ColorRGBA32> pixels(64, ColorRGBA32(30, 200, 20, 255));
    texture->SetAllPixels32(0, pixels.data(), int64_t(pixels.size()));
    return texture;
}

// Returns null if the database refuses the resolution or the layer; the caller turns that into an
// exit code.
TerrainData* NewGrassTerrain(Texture2D& grass)
{
    TerrainData* data = NewObject<TerrainData>();
    data->GetHeightmap().SetResolution(0);
    data->GetHeightmap().SetSize(Vector3f(kTerrainSide, 10.0f, kTerrainSide));
    DetailDatabase& details = data->GetDetailDatabase();
    if (!details.SetDetailResolution(kPatchCount, 8))
        return nullptr;
    // With amount and strength at 0 the grass should stand still, so the picture does not depend
    // on the time.
    details.m_WavingGrassAmount = 0.0f;
    details.m_WavingGrassStrength = 0.0f;
    dynamic_array<DetailPrototype> prototypes(1, kMemTempAlloc);
    DetailPrototype& blade = prototypes[0];
    blade.prototypeTexture = PPtr<Texture2D>(&grass);
    blade.renderMode = kDetailGrass;
    blade.minWidth = 0.5f;
    blade.maxWidth = 1.0f;
    blade.minHeight = blade.maxHeight = 0.5f;
    // A white tint leaves the texture's green as it is, which IsGrass relies on.
    blade.dryColor = blade.healthyColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    details.SetDetailPrototypes(prototypes);
    const int32_t side = kPatchCount * 8;
    // Each of the 256 × 256 cells gets 4 instances, which makes 256 in a patch of 64 cells at
    // density 1.
    const std::vector<int32_t> density(size_t(side) * size_t(side), 4);
    if (!details.SetLayer(0, 0, side, side, 0, density.data(), density.size()))
        return nullptr;
    return data;
}

// Returns 0 on success. Each check has its own number, 20 to 25 for the set-up and the readback
// and 30 to 32 for the picture, so the exit code tells which one failed.
int GrassWithinTheDistance(GfxDeviceGLES& device)
{
    // Patches reach the camera as intermediate renderers, so their pool has to exist before the
    // first Render.
    CreateMeshIntermediateRendererPool();
    if (GetScriptMapperPtr() == nullptr)
        SetManagerInContext(kScriptMapperSlot, NewObject<ScriptMapper>());
    // One shader for each render mode. They have to be in the mapper before the DetailRenderer is
    // constructed, since it looks them up there.
    for (const char* description : {"TerrainEngine-Details-WavingDoublePass.json", "TerrainEngine-Details-BillboardWavingDoublePass.json",
                                    "TerrainEngine-Details-Vertexlit.json"})
    {
        Shader* shader = glpixeltest::LoadPackedShader(description);
        GLES_CHILD_CHECK(shader != nullptr && shader->IsSupported(), 20);
        GetScriptMapper().AddShader(*shader);
    }
    Texture2D* grass = NewGrassTexture();
    GLES_CHILD_CHECK(grass != nullptr, 21);
    TerrainData* terrain = NewGrassTerrain(*grass);
    GLES_CHILD_CHECK(terrain != nullptr, 22);

    // From here the view meets the ground between about z = 21 and z = 38 and less than 10 to
    // either side. The terrain's edge stays out of the picture.
    const float position[3] = {50.0f, kCameraHeight, 20.0f};
    Camera* camera = roadpixels::NewCamera(position);
    camera->SetBackgroundColor(ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f));
    // A turn by the pitch about the x axis, which takes the forward direction to the (0, -sin p,
    // cos p) that GroundDistance assumes.
    camera->GetGameObject().QueryComponent<Transform>()->SetRotation(Quaternionf(std::sin(kPitch / 2.0f), 0.0f, 0.0f, std::cos(kPitch / 2.0f)));
    RenderTexture* target = NewObject<RenderTexture>();
    target->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    target->SetWidth(kSize);
    target->SetHeight(kSize);
    // Keeps colour space conversion out of the bytes that are read back.
    target->SetSRGBReadWrite(false);
    GLES_CHILD_CHECK(target->Create(), 23);
    camera->SetTargetTexture(target);

    DetailRenderer details(terrain->GetInstanceID(), Vector3f(0.0f, 0.0f, 0.0f));
    // Only adds the patches to the camera's scene. The drawing happens in RenderFrame, so the
    // order of the two calls matters.
    details.Render(*camera, 0, true, kDistance, 1.0f);
    roadpixels::RenderFrame();

    std::vector<uint8_t> pixels(size_t(kSize) * size_t(kSize) * 4, 0);
    // The readback takes its pixels from the active target, so this has to come first.
    GLES_CHILD_CHECK(RenderTexture::SetActive(target), 24);
    // Wraps `pixels` without owning it, so the readback writes straight into the vector.
    ImageReference image(kSize, kSize, kSize * 4, TextureFormat::RGBA32, pixels.data());
    GLES_CHILD_CHECK(device.ReadbackImage(image, 0, 0, kSize, kSize, 0, 0), 25);
    RenderTexture::SetActive(nullptr);

    // Rows come back bottom first.
    int within = 0, grassWithin = 0, grassBeyond = 0, beyond = 0;
    // Pixels between 10 and 13.125 units count for neither side, because a patch that starts
    // within the distance may reach that far.
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            const float distance = GroundDistance(x, y);
            const bool grassy = IsGrass(&pixels[(size_t(y) * kSize + size_t(x)) * 4]);
            if (distance <= kDistance)
            {
                ++within;
                grassWithin += grassy ? 1 : 0;
            }
            else if (distance > kDistance + kPatchSide)
            {
                ++beyond;
                grassBeyond += grassy ? 1 : 0;
            }
        }
    fprintf(stderr, "grass: %d of %d within the distance, %d of %d beyond it and a patch\n", grassWithin, within, grassBeyond, beyond);
    // Without this, an empty class would pass the next two checks with 0 >= 0 and 0 == 0.
    GLES_CHILD_CHECK(within > 0 && beyond > 0, 30);
    // At least 30 percent, in whole numbers: 300 of 1000 passes with 3000 >= 3000.
    GLES_CHILD_CHECK(grassWithin * 10 >= within * 3, 31);
    GLES_CHILD_CHECK(grassBeyond == 0, 32);
    camera->SetTargetTexture(nullptr);
    return 0;
}
}

TEST(DetailRendererPixels, GrassCoversTheGroundWithinTheDetailDistanceAndNothingBeyond)
{
    // The child's exit code is the value returned by GrassWithinTheDistance once a context exists,
    // so 0 here means that every check held.
    ChildResult result = RunInChild([]() { return roadpixels::RunOnEgl(detailpixels::GrassWithinTheDistance); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

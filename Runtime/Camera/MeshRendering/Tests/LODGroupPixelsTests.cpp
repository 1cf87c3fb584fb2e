// LOD groups drawn through the whole camera road on the GL device over Mesa's software renderer:
// red, green and blue unit cubes on levels 0, 1 and 2 of one group of size 2 (heights 0.6, 0.3 and
// 0.1) seen along the group's axis by cameras of field of view 60 at several distances; and a
// cross-fading level whose shader writes the fade it is given as red. Each case runs in a child.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <vector>
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Testing/Camera/CameraRoadPixelSupport.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/LOD/LODGroup.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/Testing/Camera/CameraGLTestSupport.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"

namespace lodpixels
{
using roadpixels::kClearByte;
using roadpixels::kSize;

struct Level
{
    float height;
    float fadeWidth;
    // The cube's colour; a negative red leaves the level without a renderer.
    ColorRGBAf colour;
};

// One group at the origin of size 2 whose levels each hold one unit cube at the origin.
struct LODScene
{
    GameObject* root = nullptr;
    LODGroup* group = nullptr;
    Mesh* mesh = nullptr;
    std::vector<GameObject*> cubes;
    std::vector<Material*> materials;

    bool Build(Shader& shader, std::initializer_list<Level> levels, int32_t fadeMode)
    {
        mesh = roadpixels::NewUnitCube();
        if (mesh == nullptr)
            return false;
        std::vector<LOD> lods;
        for (const Level& level : levels)
        {
            LOD& lod = lods.emplace_back();
            lod.screenRelativeHeight = level.height;
            lod.fadeTransitionWidth = level.fadeWidth;
            if (level.colour.r < 0.0f)
                continue;
            Material* material = Material::CreateMaterial(&shader, 0);
            material->SetColor(FastPropertyName::FromName("_Color"), Vector4f(level.colour.r, level.colour.g, level.colour.b, 1.0f));
            materials.push_back(material);
            MeshRenderer* renderer = roadpixels::NewMeshRendererObject("Cube", *mesh, *material);
            GameObject* cube = &renderer->GetGameObject();
            cubes.push_back(cube);
            cube->Activate();
            LODRenderer entry;
            entry.renderer = renderer;
            lod.renderers.push_back(entry);
        }
        // The group registers, and binds its renderers, when its game object becomes active.
        root = roadpixels::NewGameObject("Group");
        group = NewObject<LODGroup>();
        group->Reset();
        root->AppendComponent(group);
        group->SetFadeMode(fadeMode);
        group->SetLODs(lods.data(), uint32_t(lods.size()));
        group->SetSize(2.0f);
        root->Activate();
        return group->GetLODGroupIndex() != 0;
    }

    void Destroy()
    {
        DestroyGameObjectHierarchy(*root);
        for (GameObject* cube : cubes)
            DestroyGameObjectHierarchy(*cube);
        for (Material* material : materials)
            DestroySingleObject(material);
        DestroySingleObject(mesh);
    }
};

// A camera on the group's axis, `distance` in front of its reference point, draws one frame; the
// centre pixel is read back. Each distance gets a camera of its own, whose selection is evaluated
// afresh.
bool CentrePixelAt(GfxDeviceGLES& device, float distance, uint8_t pixel[4])
{
    const float position[3] = {0.0f, 0.0f, -distance};
    Camera* camera = roadpixels::NewCamera(position);
    roadpixels::RenderFrame();
    const bool read = device.CaptureScreenshot(kSize / 2, kSize / 2, 1, 1, pixel);
    DestroyGameObjectHierarchy(camera->GetGameObject());
    return read;
}

// The distance measure of a perspective camera of field of view 60 at bias 1.
float DistanceMeasure(float distance)
{
    return distance * 2.0f * std::tan(30.0f * 3.1415927f / 180.0f);
}

struct ColourCase
{
    float distance;
    int r, g, b;
};

int LevelColours(GfxDeviceGLES& device)
{
    Shader* shader = roadpixels::LoadColourShader(false);
    GLES_CHILD_CHECK(shader != nullptr && shader->IsSupported(), 20);
    LODScene scene;
    GLES_CHILD_CHECK(scene.Build(*shader, {{0.6f, 0.0f, ColorRGBAf(1, 0, 0, 1)}, {0.3f, 0.0f, ColorRGBAf(0, 1, 0, 1)}, {0.1f, 0.0f, ColorRGBAf(0, 0, 1, 1)}},
                                 kLODFadeModeNone),
                     21);
    // Level distances 2 / 0.6, 2 / 0.3 and 2 / 0.1 (the cull distance) against the measure.
    const ColourCase cases[] = {
        {2.0f, 255, 0, 0},                            // measure 2.31: level 0
        {3.0f, 0, 255, 0},                            // 3.46: level 1
        {10.0f, 0, 0, 255},                           // 11.5: level 2
        {30.0f, kClearByte, kClearByte, kClearByte},  // 34.6: beyond the cull distance
    };
    for (const ColourCase& c : cases)
    {
        uint8_t pixel[4] = {};
        GLES_CHILD_CHECK(CentrePixelAt(device, c.distance, pixel), 30);
        if (!cameragltest::PixelNear(pixel, c.r, c.g, c.b))
        {
            fprintf(stderr, "camera at distance %g\n", c.distance);
            return 31;
        }
    }
    scene.Destroy();
    return 0;
}

int CrossFadeBand(GfxDeviceGLES& device)
{
    Shader* shader = roadpixels::LoadColourShader(true);
    GLES_CHILD_CHECK(shader != nullptr && shader->IsSupported(), 20);
    // Only level 0 draws, so that no second cube covers it inside the band. Its band is half of
    // its height range 1..0.6 at the low end: heights 0.8 down to 0.6, measures 2.5 up to 3.33.
    LODScene scene;
    GLES_CHILD_CHECK(scene.Build(*shader, {{0.6f, 0.5f, ColorRGBAf(1, 1, 1, 1)}, {0.3f, 0.0f, ColorRGBAf(-1, 0, 0, 1)}}, kLODFadeModeCrossFade), 21);
    const float levelEnd = 2.0f / 0.6f;
    const float bandWidth = levelEnd - 2.0f / 0.8f;
    for (const float distance : {1.8f, 2.3f, 2.6f, 2.8f})
    {
        const float measure = DistanceMeasure(distance);
        // Outside the band the level shows alone, with no fade.
        const float fade = measure < levelEnd - bandWidth ? 0.0f : (levelEnd - measure) / bandWidth;
        uint8_t pixel[4] = {};
        GLES_CHILD_CHECK(CentrePixelAt(device, distance, pixel), 30);
        if (!cameragltest::PixelNear(pixel, int(std::lround(fade * 255.0f)), 0, 0))
        {
            fprintf(stderr, "camera at distance %g, measure %g, fade %g\n", distance, measure, fade);
            return 31;
        }
    }
    scene.Destroy();
    return 0;
}
}

TEST(LODGroupPixels, EachDistanceShowsItsLevelsColourAndFarCamerasTheClearColour)
{
    ChildResult result = RunInChild([]() { return roadpixels::RunOnEgl(lodpixels::LevelColours); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(LODGroupPixels, ACrossFadingLevelIsGivenItsFadeInsideTheBand)
{
    ChildResult result = RunInChild([]() { return roadpixels::RunOnEgl(lodpixels::CrossFadeBand); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

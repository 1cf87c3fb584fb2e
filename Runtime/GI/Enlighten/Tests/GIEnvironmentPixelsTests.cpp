// The skybox rendered into the GI environment cube on Mesa's software renderer: a packed six-pass
// sky whose pass f writes white through its own colour mask, so each face of the cube shows which
// pass drew it, a sky coloured by the direction it is seen in, which shows which way each texel
// looks, and a one-pass sky of one colour that fills every face; with no sun the skybox's light
// points along -Z.
#include <gtest/gtest.h>
#include <cstdio>
#include <cmath>
#include <vector>
#include "Runtime/Camera/Environment/SkyboxMeshes.h"
#include "Runtime/GI/Enlighten/Inputs/GIEnvironment.h"
#include "Runtime/GI/Enlighten/Tests/CubeTexelDirections.h"
#include "Runtime/GfxDevice/Interface/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/TempRenderTexturePool.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/Testing/Camera/CameraGLTestSupport.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Testing/GLES/PackedShaderTestSupport.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Testing/Shaders/ShaderTestSupport.h"

namespace gienvironmentpixels
{
const int kSize = 8;

int SixFacesOfTheSky(GfxDeviceGLES& device)
{
    Shader* shader = glpixeltest::LoadPackedShader("Test-SkyboxFaces.json");
    GLES_CHILD_CHECK(shader != nullptr && shader->IsSupported(), 20);
    Material* material = Material::CreateMaterial(shader, 0);
    std::vector<float> cube(6 * kSize * kSize * 4, -1.0f);
    // Inside the caller's frame, the caller's render target is active again afterwards.
    RenderTexture* callers = GetTempRenderTexturePool()->GetTempBuffer(4, 4, 0, 0, 0, 1, 1, 0);
    device.BeginFrame();
    GLES_CHILD_CHECK(callers != nullptr && RenderTexture::SetActive(callers), 27);
    GLES_CHILD_CHECK(RenderSkyboxToCube(*material, kSize, cube.data(), 1.0f), 21);
    GLES_CHILD_CHECK(RenderTexture::GetActive() == callers, 28);
    RenderTexture::SetActive(nullptr);
    device.EndFrame();
    GetTempRenderTexturePool()->ReleaseTempBuffer(callers);

    // Face f draws pass 2, 3, 4, 5, 0, 1; pass p masks R, G, B, RG, RB, GB.
    const float masks[6][3] = {{0, 0, 1}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}, {1, 0, 0}, {0, 1, 0}};
    int failed = 0;
    for (int face = 0; face < 6; ++face)
    {
        bool faceFailed = false;
        for (int t = 0; t < kSize * kSize && !faceFailed; ++t)
        {
            const float* texel = &cube[(size_t(face) * kSize * kSize + t) * 4];
            for (int c = 0; c < 3; ++c)
                if (std::fabs(texel[c] - masks[face][c]) > 1e-3f)
                {
                    fprintf(stderr, "face %d texel %d: %f %f %f\n", face, t, texel[0], texel[1], texel[2]);
                    failed = failed != 0 ? failed : 30 + face;
                    faceFailed = true;
                    break;
                }
            GLES_CHILD_CHECK(texel[3] == 1.0f, 40 + face);
        }
    }
    GLES_CHILD_CHECK(failed == 0, failed);

    int index = -1;
    GLES_CHILD_CHECK(FindBuiltinVector("_WorldSpaceLightPos0", &index), 22);
    const float* light = device.GetBuiltinParamValues().vectors[index];
    GLES_CHILD_CHECK(light[0] == 0.0f && light[1] == 0.0f && light[2] == -1.0f && light[3] == 0.0f, 23);

    // A sky coloured by the direction it is seen in shows which way each texel looks.
    Shader* directionShader = glpixeltest::LoadPackedShader("Test-SkyboxDirection.json");
    GLES_CHILD_CHECK(directionShader != nullptr && directionShader->IsSupported(), 50);
    Material* direction = Material::CreateMaterial(directionShader, 0);
    GLES_CHILD_CHECK(RenderSkyboxToCube(*direction, kSize, cube.data(), 1.0f), 51);
    for (int face = 0; face < 6; ++face)
        GLES_CHILD_CHECK(cubetexels::CountTexelsLookingElsewhere(cube.data(), kSize, face) == 0, 52 + face);
    DestroySingleObject(direction);
    DestroySingleObject(directionShader);

    // A one-pass sky draws itself whole into every face (its colour interpolated over the sphere).
    Shader* onePass = glpixeltest::LoadPackedShader("Test-SkyboxOnePass.json");
    GLES_CHILD_CHECK(onePass != nullptr && onePass->IsSupported(), 24);
    Material* sky = Material::CreateMaterial(onePass, 0);
    sky->SetColor(FastPropertyName::FromName("_Color"), Vector4f(0.5f, 1.0f, 0.0f, 1.0f));
    GLES_CHILD_CHECK(RenderSkyboxToCube(*sky, kSize, cube.data(), 1.0f), 25);
    for (size_t t = 0; t < cube.size(); t += 4)
        GLES_CHILD_CHECK(std::fabs(cube[t] - GIGammaToLinear(0.5f)) < 2e-3f && std::fabs(cube[t + 1] - 1.0f) < 2e-3f && cube[t + 2] == 0.0f, 26);

    ReleaseSkyboxMeshes();
    DestroySingleObject(sky);
    DestroySingleObject(onePass);
    DestroySingleObject(material);
    DestroySingleObject(shader);
    return 0;
}
}

TEST(GIEnvironmentPixels, EachCubeFaceShowsThePassOfItsFace)
{
    ChildResult result = RunInChild([]() {
        EnsureShaderRuntime();
        testclasses::EnsureObjectModel();
        cameragltest::InstallPackedShaderDrawing(kGammaColorSpace);
        cameragltest::SoftwareGLRun options;
        options.renderTextures = true;
        return cameragltest::RunOnSoftwareGL(options, gienvironmentpixels::SixFacesOfTheSky);
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

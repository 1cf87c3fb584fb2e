// A camera rendered into cubemaps through the whole camera road on the GL device over Mesa's
// software renderer: six unit cubes of six colours at +-3 on each axis around the camera give each
// face's centre its cube's colour, in a cube render texture and in a readable RGBA32 Cubemap read
// back through its pixels. Each case runs in a child.
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include "Runtime/Camera/CameraRender/CameraStandaloneRender.h"
#include "Runtime/Camera/CameraRender/ImageEffectBlits.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Testing/Camera/CameraRoadPixelSupport.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Graphics/Texture/Cubemap.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/ScriptMapper.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Testing/GLES/PackedShaderTestSupport.h"

namespace cubemappixels
{
const int kFaceSize = 32;
// Face i looks along: +X, -X, +Y, -Y, +Z, -Z.
const float kDirections[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
// Entry i belongs to direction i. The six colours all differ, so a face that shows another face's
// cube cannot pass.
const int kColours[6][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {255, 0, 255}, {0, 255, 255}};

// The six cubes share one mesh, but each gets its own material, since the colour is a material
// property. False only when the mesh cannot be made.
bool BuildScene(Shader& shader)
{
    Mesh* mesh = roadpixels::NewUnitCube();
    if (mesh == nullptr)
        return false;
    for (int i = 0; i < 6; ++i)
    {
        Material* material = Material::CreateMaterial(&shader, 0);
        material->SetColor(FastPropertyName::FromName("_Color"),
                           Vector4f(kColours[i][0] / 255.0f, kColours[i][1] / 255.0f, kColours[i][2] / 255.0f, 1.0f));
        GameObject* cube = roadpixels::NewGameObject("Cube");
        MeshFilter* filter = NewObject<MeshFilter>();
        MeshRenderer* renderer = NewObject<MeshRenderer>();
        cube->AppendComponent(filter);
        cube->AppendComponent(renderer);
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(MaterialReference::FromInstanceID(material->GetInstanceID()), 0);
        filter->SetSharedMesh(mesh->GetInstanceID());
        // A unit cube 3 units out has its near side at 2.5. In a face's 90 degree view that side
        // reaches 0.5 / 2.5, a fifth of the half width, or about 3 of 16 pixels around the centre,
        // so the pixel read at 16, 16 lies on the cube.
        cube->QueryComponent<Transform>()->SetPosition(Vector3f(3 * kDirections[i][0], 3 * kDirections[i][1], 3 * kDirections[i][2]));
        // Activated last, once the mesh, the material and the position are in place.
        cube->Activate();
    }
    return true;
}

// One step of difference per channel is allowed for rounding. A miss is printed with its face, and
// the test shows the child's output when it fails.
bool Near(const int expected[3], int r, int g, int b, int face)
{
    if (std::abs(r - expected[0]) <= 1 && std::abs(g - expected[1]) <= 1 && std::abs(b - expected[2]) <= 1)
        return true;
    fprintf(stderr, "face %d: %d %d %d, expected %d %d %d\n", face, r, g, b, expected[0], expected[1], expected[2]);
    return false;
}

// Runs in the child process. Each check has its own code from 20 to 31, so the exit code tells
// which step failed.
int FacesSeeTheirCubes(GfxDeviceGLES& device)
{
    Shader* colour = roadpixels::LoadColourShader(false);
    GLES_CHILD_CHECK(colour != nullptr, 20);
    if (GetScriptMapperPtr() == nullptr)
        SetManagerInContext(kScriptMapperSlot, NewObject<ScriptMapper>());
    Shader* blit = glpixeltest::LoadPackedShader("Internal-BlitCopy.json");
    GLES_CHILD_CHECK(blit != nullptr, 21);
    // The blit shader is added to the script mapper before the camera renders, which is why a
    // mapper is made above when none exists.
    GetScriptMapper().AddShader(*blit);
    GLES_CHILD_CHECK(BuildScene(*colour), 22);
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    Camera* camera = roadpixels::NewCamera(origin);

    RenderTexture* cube = NewObject<RenderTexture>();
    cube->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    cube->SetWidth(kFaceSize);
    cube->SetHeight(kFaceSize);
    // Set before Create, so that the surfaces are made for a cube and not for a flat texture.
    cube->SetDimension(kTexDimCUBE);
    GLES_CHILD_CHECK(cube->Create(), 23);
    // 63 has the six low bits set, one for each face, and the loop below checks all six.
    GLES_CHILD_CHECK(RenderCameraToCubemap(*camera, cube, 63, nullptr, nullptr, 1), 24);
    for (int face = 0; face < 6; ++face)
    {
        // ReadbackImage is not told which face to read, so each face is made the active target
        // first.
        GLES_CHILD_CHECK(RenderTexture::SetActive(cube, 0, face, 0), 25);
        uint8_t rgba[4] = {};
        ImageReference image(1, 1, 4, TextureFormat::RGBA32, rgba);
        GLES_CHILD_CHECK(device.ReadbackImage(image, kFaceSize / 2, kFaceSize / 2, 1, 1, 0, 0), 26);
        GLES_CHILD_CHECK(Near(kColours[face], rgba[0], rgba[1], rgba[2], face), 27);
    }
    // Lets go of the last face before the camera renders again.
    RenderTexture::SetActive(nullptr);

    Cubemap* cubemap = NewObject<Cubemap>();
    GLES_CHILD_CHECK(cubemap->InitTexture(kFaceSize, kFaceSize, TextureFormat::RGBA32, 0, 6, 1), 28);
    cubemap->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    GLES_CHILD_CHECK(RenderCameraToCubemap(*camera, cubemap, 63, nullptr, nullptr, 1), 29);
    for (int face = 0; face < 6; ++face)
    {
        const ColorRGBAf pixel = cubemap->GetPixel(face, kFaceSize / 2, kFaceSize / 2);
        // Adding 0.5 rounds to the nearest step: 0.9999 * 255 is 254.97, which would otherwise be
        // cut to 254.
        GLES_CHILD_CHECK(Near(kColours[face], int(pixel.r * 255.0f + 0.5f), int(pixel.g * 255.0f + 0.5f), int(pixel.b * 255.0f + 0.5f), face),
                         30);
    }
    // Both renders must leave the camera as it was, with its field of view at 60, no target
    // texture and no saved field of view.
    GLES_CHILD_CHECK(camera->GetFov() == 60.0f && camera->GetTargetTexture() == nullptr && camera->GetSavedFieldOfView() == 0.0f, 31);
    return 0;
}
}

TEST(CubemapRenderPixels, EachFaceSeesTheCubeAlongItsAxis)
{
    ChildResult result = RunInChild([]() { return roadpixels::RunOnEgl(cubemappixels::FacesSeeTheirCubes); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

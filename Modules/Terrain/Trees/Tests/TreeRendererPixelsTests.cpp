// Far trees drawn as billboards through the camera road on the GL device over Mesa's software
// renderer: 50 green cube trees in five rows beyond the billboard distance, seen from above the
// terrain's edge. The same cubes drawn as scene meshes from the same spot give the reference: the
// pixels inside both silhouettes match within 8 per channel, and a good part of the meshes'
// interiors is covered by billboards. Runs in a child.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>
#include "Modules/Terrain/Data/TerrainData.h"
#include "Modules/Terrain/Trees/TreeRenderer.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/MeshRendering/MeshIntermediateRenderer.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/ScriptMapper.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Testing/Camera/CameraRoadPixelSupport.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Testing/GLES/PackedShaderTestSupport.h"

namespace treepixels
{
const int kSize = 128;
const float kTerrainSide = 100.0f;
const float kTreeScale = 3.0f;

GameObject* NewCubeObject(Mesh& cube, Material& material, const Vector3f& position)
{
    GameObject* go = roadpixels::NewGameObject("Tree");
    MeshFilter* filter = NewObject<MeshFilter>();
    MeshRenderer* renderer = NewObject<MeshRenderer>();
    go->AppendComponent(filter);
    go->AppendComponent(renderer);
    filter->SetSharedMesh(cube.GetInstanceID());
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(MaterialReference::FromInstanceID(material.GetInstanceID()), 0);
    go->QueryComponent<Transform>()->SetPosition(position);
    return go;
}

RenderTexture* NewTarget()
{
    RenderTexture* target = NewObject<RenderTexture>();
    target->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    target->SetWidth(kSize);
    target->SetHeight(kSize);
    target->SetSRGBReadWrite(false);
    return target->Create() ? target : nullptr;
}

bool ReadTarget(GfxDeviceGLES& device, RenderTexture& target, std::vector<uint8_t>& pixels)
{
    pixels.assign(size_t(kSize) * size_t(kSize) * 4, 0);
    if (!RenderTexture::SetActive(&target))
        return false;
    ImageReference image(kSize, kSize, kSize * 4, TextureFormat::RGBA32, pixels.data());
    const bool read = device.ReadbackImage(image, 0, 0, kSize, kSize, 0, 0);
    RenderTexture::SetActive(nullptr);
    return read;
}

bool IsTree(const uint8_t* rgba) { return rgba[1] > 2 * rgba[0] + 20 && rgba[1] > 2 * rgba[2] + 20; }

// A pixel whose neighbours within r pixels are trees too: inside the silhouette, clear of the edge
// where the imposter picture's filtering blends in its clear colour.
bool Inside(const std::vector<uint8_t>& pixels, int x, int y, int r)
{
    if (x < r || y < r || x >= kSize - r || y >= kSize - r)
        return false;
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx)
            if (!IsTree(&pixels[(size_t(y + dy) * kSize + size_t(x + dx)) * 4]))
                return false;
    return true;
}

int BillboardsMatchTheMeshes(GfxDeviceGLES& device)
{
    CreateMeshIntermediateRendererPool();
    if (GetScriptMapperPtr() == nullptr)
        SetManagerInContext(kScriptMapperSlot, NewObject<ScriptMapper>());
    Shader* billboardShader = glpixeltest::LoadPackedShader("TerrainEngine-BillboardTree.json");
    GLES_CHILD_CHECK(billboardShader != nullptr && billboardShader->IsSupported(), 20);
    GetScriptMapper().AddShader(*billboardShader);
    Shader* colour = roadpixels::LoadColourShader(false);
    GLES_CHILD_CHECK(colour != nullptr, 21);
    Mesh* cube = roadpixels::NewUnitCube();
    Material* green = Material::CreateMaterial(colour, 0);
    green->SetColor(FastPropertyName::FromName("_Color"), Vector4f(0.1f, 0.8f, 0.1f, 1.0f));

    // The prototype: a unit cube standing on its origin (its mesh centred one half up).
    GameObject* prefab = NewCubeObject(*cube, *green, Vector3f(0.0f, 0.0f, 0.0f));
    TerrainData* terrain = NewObject<TerrainData>();
    terrain->GetHeightmap().SetResolution(0);
    terrain->GetHeightmap().SetSize(Vector3f(kTerrainSide, 10.0f, kTerrainSide));
    TreeDatabase& trees = terrain->GetTreeDatabase();
    dynamic_array<TreePrototype> prototypes(1, kMemTempAlloc);
    prototypes[0].prefab = PPtr<GameObject>(prefab);
    trees.GetPrototypesForWrite() = prototypes;
    trees.RefreshPrototypes();
    GLES_CHILD_CHECK(trees.GetPrototypeRecords()[0].kind == kTreePrototypeMesh, 22);

    // Five rows of ten cubes 3 wide, 30 to 70 ahead of the camera; the billboards stand where the cubes' centres are.
    // Seen from above at 25 degrees down, so that the rows do not hide one another.
    const Vector3f eye(50.0f, 20.0f, 0.0f);
    const float pitch = 25.0f * 3.14159265f / 180.0f;
    std::vector<Vector3f> positions;
    for (int row = 0; row < 5; ++row)
        for (int column = 0; column < 10; ++column)
            positions.push_back(Vector3f(23.0f + 6.0f * float(column) + 3.0f * float(row), 0.0f, 30.0f + 10.0f * float(row)));
    for (const Vector3f& p : positions)
    {
        TreeInstance tree;
        tree.position = Vector3f(p.x / kTerrainSide, 0.0f, p.z / kTerrainSide);
        tree.widthScale = tree.heightScale = kTreeScale;
        tree.color = tree.lightmapColor = ColorRGBA32(255, 255, 255, 255);
        trees.GetInstances().push_back(tree);
    }

    const float position[3] = {eye.x, eye.y, eye.z};
    Camera* camera = roadpixels::NewCamera(position);
    camera->SetFar(200.0f);
    camera->GetGameObject().QueryComponent<Transform>()->SetRotation(Quaternionf(std::sin(pitch / 2.0f), 0.0f, 0.0f, std::cos(pitch / 2.0f)));
    RenderTexture* meshTarget = NewTarget();
    RenderTexture* billboardTarget = NewTarget();
    GLES_CHILD_CHECK(meshTarget != nullptr && billboardTarget != nullptr, 23);

    // The reference: the cubes as scene meshes.
    std::vector<GameObject*> meshes;
    for (const Vector3f& p : positions)
    {
        meshes.push_back(NewCubeObject(*cube, *green, p));
        meshes.back()->QueryComponent<Transform>()->SetLocalScale(Vector3f(kTreeScale, kTreeScale, kTreeScale));
        meshes.back()->Activate();
    }
    camera->SetTargetTexture(meshTarget);
    roadpixels::RenderFrame();
    for (GameObject* go : meshes)
        go->Deactivate(kNormalDeactivate);

    // The billboards: every tree beyond the billboard distance of 10.
    std::unique_ptr<TreeRenderer> renderer(new TreeRenderer(trees, Vector3f(0.0f, 0.0f, 0.0f)));
    TreeRenderCamera view;
    view.position = eye;
    view.worldToClip = camera->GetWorldToClipMatrix();
    view.viewDirection = Vector3f(0.0f, -std::sin(pitch), std::cos(pitch));
    view.rotationAngles[0] = pitch;
    view.cameraID = camera->GetInstanceID();
    view.sceneCullingMask = camera->GetGameObject().GetSceneCullingMask();
    camera->SetTargetTexture(billboardTarget);
    renderer->Render(view, nullptr, 0, 0, 0, 150.0f, 10.0f, 0.0f);
    GLES_CHILD_CHECK(renderer->GetNearList().empty() && !renderer->GetDrawnCells().empty(), 24);
    roadpixels::RenderFrame();

    std::vector<uint8_t> reference, drawn;
    GLES_CHILD_CHECK(ReadTarget(device, *meshTarget, reference), 25);
    GLES_CHILD_CHECK(ReadTarget(device, *billboardTarget, drawn), 26);
    int meshPixels = 0, covered = 0, compared = 0, worst = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            if (!Inside(reference, x, y, 2))
                continue;
            ++meshPixels;
            if (!Inside(drawn, x, y, 2))
                continue;
            ++covered;
            ++compared;
            const uint8_t* a = &reference[(size_t(y) * kSize + size_t(x)) * 4];
            const uint8_t* b = &drawn[(size_t(y) * kSize + size_t(x)) * 4];
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(int(a[c]) - int(b[c])));

        }
    fprintf(stderr, "mesh interior %d, covered by billboards %d, worst channel difference %d\n", meshPixels, covered, worst);
    GLES_CHILD_CHECK(meshPixels > 50, 30);
    // The pictures are orthographic and the quads upright, so the silhouettes differ at their rims;
    // a good part of every mesh interior is still billboard interior.
    GLES_CHILD_CHECK(covered * 4 >= meshPixels, 31);
    GLES_CHILD_CHECK(worst <= 8, 32);
    camera->SetTargetTexture(nullptr);
    renderer.reset();
    return 0;
}
} // namespace treepixels

TEST(TreeRendererPixels, FarBillboardsMatchTheMeshesTheyStandFor)
{
    ChildResult result = RunInChild([]() { return roadpixels::RunOnEgl(treepixels::BillboardsMatchTheMeshes); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

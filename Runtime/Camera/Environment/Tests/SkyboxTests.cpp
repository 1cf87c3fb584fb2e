// The skybox component and the skybox drawing on a recording device: the sphere mesh, the
// component's stored form, the camera's choice of material, the six-faced and sphere paths, the
// infinite projection and the skybox lighting during a cubemap capture.
#include <gtest/gtest.h>
#include "Runtime/Camera/ForwardLighting/LightShaderData.h"
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>
#include "Runtime/Camera/Environment/RenderSettings.h"
#include "Runtime/Camera/Environment/Skybox.h"
#include "Runtime/Camera/Environment/SkyboxDrawing.h"
#include "Runtime/Camera/Environment/SkyboxMeshes.h"
#include "Runtime/GfxDevice/Interface/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/Interface/GpuProgram.h"
#include "Runtime/Testing/Graphics/LightTestSupport.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/ShaderRuntime/ShaderProgram.h"
#include "Runtime/Testing/Graphics/SkyboxTestSupport.h"
#include "Runtime/Testing/Shaders/ShaderRuntimeTestSupport.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Transfer/TypeTree.h"

namespace
{
// The vertex range of one recorded draw call, which is enough to tell a cube face from the whole
// sphere.
struct SkyboxDraw
{
    uint32_t firstVertex, vertexCount;
};

// A null mode leaves the pass without any LightMode tag, which is a different case from an unknown
// tag value.
shaderruntimetests::PassDesc PassWithLightMode(const char* mode)
{
    shaderruntimetests::PassDesc pass;
    if (mode != nullptr)
        pass.tags = {{"LightMode", mode}};
    return pass;
}

// Replaces some of the device's answers with recorders, so that the tests can check which vertex
// ranges were drawn and which matrices were set, in call order. It also puts a fresh
// RenderSettings in the manager context for each test.
class SkyboxTest : public lighttest::LightTest
{
protected:
    void SetUp() override
    {
        LightTest::SetUp();
        shaderruntimetests::EnsureShaderObjectModel();
        // The passes need a program object to be drawn, but nothing here runs a shader, so a bare
        // GpuProgram is enough.
        device->answers.CreateGpuProgram = [](int, const uint8_t*, uint32_t, CreateGpuProgramOutput&) -> GpuProgram* {
            return TOVAN_NEW(GpuProgram, kMemGfxDevice)();
        };
        // Only the first range of a call is kept, so the number of entries equals the number of
        // DrawBuffers calls.
        device->answers.DrawBuffers = [this](GfxBuffer*, const VertexStreamSource*, int, const DrawBuffersRange* ranges, int, VertexDeclaration*) {
            draws.push_back({ranges[0].firstVertex, ranges[0].vertexCount});
        };
        // The matrix is recorded and then passed on to the base device, so that code which reads
        // the current projection, to restore it later, still finds the real value. The qualified
        // call goes straight to the base implementation without virtual dispatch.
        device->answers.SetProjectionMatrix = [this](const Matrix4x4f& m) {
            projections.push_back(m);
            device->NullGfxDevice::SetProjectionMatrix(m);
        };
        device->answers.SetWorldMatrix = [this](const Matrix4x4f& m) {
            worlds.push_back(m);
            device->NullGfxDevice::SetWorldMatrix(m);
        };
        CreateDefaultPassContext();
        renderSettings = NewObject<RenderSettings>();
        renderSettings->Reset();
        SetManagerInContext(kRenderSettingsSlot, renderSettings);
    }
    void TearDown() override
    {
        // The capture state and the meshes outlive a single test, so they are reset here whatever
        // the test did.
        EndSkyboxCubemapCapture();
        ReleaseSkyboxMeshes();
        // The slot is emptied before the object is destroyed, so the context does not keep a
        // pointer to a dead RenderSettings.
        SetManagerInContext(kRenderSettingsSlot, nullptr);
        DestroySingleObject(renderSettings);
        for (Object* o : created)
            DestroySingleObject(o);
        DestroyDefaultPassContext();
        LightTest::TearDown();
    }
    Material* NewSkyboxMaterial(const std::vector<shaderruntimetests::PassDesc>& passes)
    {
        // The name uses the number of objects created so far. Each call adds two, so the shaders
        // of one test get different names, for example Shader0 and then Shader2.
        Shader* shader = shaderruntimetests::MakeLoadedShader("SkyboxTest/Shader" + std::to_string(created.size()), {shaderruntimetests::SubShaderDesc{passes}});
        skyboxtest::GiveSkyboxPassesPrograms(*shader);
        Material* material = Material::CreateMaterial(shader, 0);
        // TearDown destroys in insertion order, so the material goes before the shader it uses.
        created.push_back(material);
        created.push_back(shader);
        return material;
    }
    // Looks up the vector's index by name and copies its four floats, so the result keeps its
    // value when a later setup call overwrites the device's vectors.
    Vector4f Builtin(const char* name) const
    {
        int index = -1;
        EXPECT_TRUE(FindBuiltinVector(name, &index)) << name;
        const float* v = device->GetBuiltinParamValues().vectors[index];
        return Vector4f(v[0], v[1], v[2], v[3]);
    }

    RenderSettings* renderSettings = nullptr;
    std::vector<Object*> created;
    std::vector<SkyboxDraw> draws;
    std::vector<Matrix4x4f> projections;
    std::vector<Matrix4x4f> worlds;
};
}

TEST(SkyboxSphere, UnitVerticesAndTheReferenceTriangleCount)
{
    dynamic_array<Vector3f> positions(kMemTempAlloc);
    GenerateSkyboxSphereTriangles(positions);
    // The mesh is a plain triangle list without indices: every three positions make one triangle.
    ASSERT_EQ(positions.size() % 3, 0u);
    for (const Vector3f& p : positions)
        ASSERT_NEAR(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z), 1.0f, 1e-6f);

    const char* root = getenv("TOVAN_SOURCE_DIR");
    ASSERT_NE(root, nullptr) << "TOVAN_SOURCE_DIR names the checkout (set by CTest)";
    // The expected count comes from a separate script, not from a constant here, so a change to
    // the tessellation has to agree with both.
    ChildResult result = RunProgram("/usr/bin/python3", {std::string(root) + "/Runtime/Camera/Environment/Tests/skybox_sphere_reference.py"});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    // The counts are compared as text, and only the first line of the script's output is used.
    EXPECT_EQ(std::to_string(positions.size() / 3), result.output.substr(0, result.output.find('\n')));
}

TEST_F(SkyboxTest, StoredFormIsTheMaterialAfterTheBehaviour)
{
    Skybox* skybox = NewObject<Skybox>();
    created.push_back(skybox);
    TypeTree tree;
    GenerateObjectTypeTree(*skybox, tree);
    EXPECT_EQ(tree.Root().GetNode().m_Version, 1);
    std::vector<std::string> names;
    for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull(); child = child.Next())
        names.push_back(child.GetName());
    // Only the last two children are pinned down, so fields that the base classes store before
    // m_Enabled do not matter here. The size check keeps names.size() - 2 from wrapping round.
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names[names.size() - 2], "m_Enabled");
    EXPECT_EQ(names.back(), "m_CustomSkybox");
    EXPECT_STREQ(tree.Root().FindChild("m_CustomSkybox").GetType(), "PPtr<Material>");

    Material* material = NewSkyboxMaterial({PassWithLightMode(nullptr)});
    skybox->SetMaterial(material);
    dynamic_array<uint8_t> bytes;
    WriteObjectToByteArray(*skybox, bytes);
    Skybox* copy = NewObject<Skybox>();
    created.push_back(copy);
    ASSERT_TRUE(ReadObjectFromByteArray(*copy, bytes));
    // The pointers are compared: the stored reference has to resolve to the same live material,
    // not to an equal copy.
    EXPECT_EQ(copy->GetMaterial(), material);
}

TEST_F(SkyboxTest, CameraUsesItsEnabledSkyboxMaterialElseTheScenes)
{
    Camera* camera = NewCamera();
    Material* own = NewSkyboxMaterial({PassWithLightMode(nullptr)});
    Material* scene = NewSkyboxMaterial({PassWithLightMode(nullptr)});
    EXPECT_EQ(GetCameraSkyboxMaterial(*camera), nullptr) << "neither";
    renderSettings->SetSkyboxMaterial(scene);
    EXPECT_EQ(GetCameraSkyboxMaterial(*camera), scene);

    // The component is added in steps, because its mere presence must not hide the scene's
    // material: it takes over only while it is enabled and has a material of its own.
    Skybox* skybox = NewObject<Skybox>();
    camera->GetGameObject().AppendComponent(skybox);
    EXPECT_EQ(GetCameraSkyboxMaterial(*camera), scene) << "a component without a material";
    skybox->SetMaterial(own);
    EXPECT_EQ(GetCameraSkyboxMaterial(*camera), own);
    skybox->SetEnabled(false);
    EXPECT_EQ(GetCameraSkyboxMaterial(*camera), scene) << "a disabled component";
}

TEST_F(SkyboxTest, OnlyCamerasClearingWithTheSkyboxDrawIt)
{
    Camera* camera = NewCamera();
    renderSettings->SetSkyboxMaterial(NewSkyboxMaterial({PassWithLightMode(nullptr)}));
    camera->SetClearFlags(kCameraClearSkybox);
    RenderCameraSkybox(camera);
    EXPECT_EQ(draws.size(), 1u);
    // Any other clear flag must leave the count at the one draw made above.
    camera->SetClearFlags(kCameraClearSkybox + 1);
    RenderCameraSkybox(camera);
    EXPECT_EQ(draws.size(), 1u);
}

TEST_F(SkyboxTest, SixPassShadersDrawOneCubeFacePerPass)
{
    Camera* camera = NewCamera();
    // Exactly six passes select the six-faced path; the sphere tests use other pass counts.
    Material* material = NewSkyboxMaterial(std::vector<shaderruntimetests::PassDesc>(6, PassWithLightMode(nullptr)));
    DrawSkybox(material, *camera);
    ASSERT_EQ(draws.size(), 6u);
    for (uint32_t face = 0; face < 6; ++face)
    {
        // A face is two triangles, so six vertices: face 3, for example, starts at vertex 18.
        EXPECT_EQ(draws[face].firstVertex, 6 * face);
        EXPECT_EQ(draws[face].vertexCount, 6u);
    }
}

// The ambient capture's cube faces (+X, −X, +Y, −Y, +Z, −Z) take the six-pass shader's passes
// 2, 3, 4, 5, 0 and 1: each draw is its pass's own face of the cube mesh.
TEST_F(SkyboxTest, CubeFaceCaptureDrawsPassesTwoToFiveThenZeroAndOne)
{
    Material* material = NewSkyboxMaterial(std::vector<shaderruntimetests::PassDesc>(6, PassWithLightMode(nullptr)));
    // The capture's face order differs from the mesh's, so this table maps one to the other.
    // Capture face 0 uses pass 2 and must start at vertex 12, while face 4 uses pass 0 and starts
    // at vertex 0.
    const uint32_t passOfFace[6] = {2, 3, 4, 5, 0, 1};
    for (int face = 0; face < 6; ++face)
        DrawSkyboxForCubeFace(*material, face, *device);
    ASSERT_EQ(draws.size(), 6u);
    for (uint32_t face = 0; face < 6; ++face)
    {
        EXPECT_EQ(draws[face].firstVertex, 6 * passOfFace[face]) << "face " << face;
        EXPECT_EQ(draws[face].vertexCount, 6u) << "face " << face;
    }
    draws.clear();
    DrawSkyboxForCubeFace(*material, 6, *device);
    DrawSkyboxForCubeFace(*material, -1, *device);
    EXPECT_TRUE(draws.empty()) << "faces outside 0..5 draw nothing";
}

TEST_F(SkyboxTest, OtherShadersDrawTheSphereOncePerPassOfASkyPassType)
{
    Camera* camera = NewCamera();
    // Five passes keep the material off the six-faced path. The recorded draws do not name their
    // pass, so the test shows that three of the five are drawn, not which three.
    Material* material = NewSkyboxMaterial({PassWithLightMode(nullptr), PassWithLightMode("Vertex"), PassWithLightMode("ForwardAdd"),
                                            PassWithLightMode("ForwardBase"), PassWithLightMode("ShadowCaster")});
    DrawSkybox(material, *camera);
    dynamic_array<Vector3f> positions(kMemTempAlloc);
    GenerateSkyboxSphereTriangles(positions);
    ASSERT_EQ(draws.size(), 3u);
    for (const SkyboxDraw& draw : draws)
    {
        EXPECT_EQ(draw.firstVertex, 0u);
        EXPECT_EQ(draw.vertexCount, uint32_t(positions.size()));
    }

    draws.clear();
    DrawSkybox(nullptr, *camera);
    EXPECT_TRUE(draws.empty()) << "no material, nothing drawn";
}

TEST_F(SkyboxTest, ProjectionHasAnInfiniteFarPlaneAndIsRestored)
{
    Camera* camera = NewCamera();
    // The skybox projection uses a hundredth of the camera's near distance, so 0.5 here becomes
    // the 0.005 expected below.
    camera->SetNear(0.5f);
    camera->SetOrthographic(true);
    Material* material = NewSkyboxMaterial({PassWithLightMode(nullptr)});
    Matrix4x4f before;
    // An uneven scale is unlike any projection the skybox would set, so finding it again proves a
    // real restore.
    before.SetScale(Vector3f(2, 3, 4));
    device->SetProjectionMatrix(before);
    // Drops the entry that the setup call above has just recorded, leaving only what DrawSkybox
    // sets.
    projections.clear();
    DrawSkybox(material, *camera);
    ASSERT_EQ(projections.size(), 2u);
    Matrix4x4f expected;
    expected.SetIdentity();
    const float nearPlane = 0.005f;
    // With these terms the depth of a distant point tends to 1 - 1e-6, just inside the far plane,
    // so the sky is not clipped however far away it is. The offset in (2, 3) comes to about -0.01.
    expected.Get(2, 2) = 1e-6f - 1.0f;
    expected.Get(2, 3) = (1e-6f - 2.0f) * nearPlane;
    expected.Get(3, 2) = -1.0f;
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(projections[0].m_Data[i], expected.m_Data[i]) << i;
    // Restoring copies the matrix without computing anything, so exact equality is required here,
    // unlike for the computed one above.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(projections[1].m_Data[i], before.m_Data[i]) << i;

    // The near distance is still 0.5, so the perspective camera must give the same depth terms as
    // the orthographic one.
    camera->SetOrthographic(false);
    projections.clear();
    DrawSkybox(material, *camera);
    ASSERT_FALSE(projections.empty());
    EXPECT_FLOAT_EQ(projections[0].Get(3, 2), -1.0f);
    EXPECT_FLOAT_EQ(projections[0].Get(2, 3), (1e-6f - 2.0f) * nearPlane);
}

TEST_F(SkyboxTest, StereoCamerasKeepTheEyeProjectionsWhenTheDeviceLeavesTheSkyboxToUs)
{
    UseVRDevice();
    vr.keepsMonoSkybox = false;
    Camera* camera = NewCamera();
    camera->GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(1, 2, 3));
    ASSERT_TRUE(camera->GetStereoEnabled());
    Material* material = NewSkyboxMaterial({PassWithLightMode(nullptr)});
    projections.clear();
    worlds.clear();
    DrawSkybox(material, *camera);
    ASSERT_GE(worlds.size(), 1u);
    // The last factor is 1/√3, the ratio of a cube's half edge to its half diagonal. A cube of ±1
    // at this scale has its corners at 0.99 of the far distance, inside the far plane of the eye
    // projections. A far distance of 1000 gives a scale of about 571.6.
    const float scale = camera->GetFar() * 0.99f * 0.57735026f;
    EXPECT_FLOAT_EQ(worlds[0].Get(0, 0), scale);
    EXPECT_FLOAT_EQ(worlds[0].Get(2, 2), scale);
    // Column 3 holds the translation: the mesh is centred on the camera, whose y is 2.
    EXPECT_FLOAT_EQ(worlds[0].Get(1, 3), 2.0f);
    ASSERT_EQ(projections.size(), 1u) << "only the restore sets a projection";

    // A device that draws the skybox itself (query true) leaves the mono placement.
    vr.keepsMonoSkybox = true;
    worlds.clear();
    DrawSkybox(material, *camera);
    ASSERT_GE(worlds.size(), 1u);
    // Ten times the far distance would be clipped by the camera's ordinary projection; this
    // placement relies on the infinite one.
    EXPECT_FLOAT_EQ(worlds[0].Get(0, 0), camera->GetFar() * 10.0f);
}

TEST_F(SkyboxTest, CubemapCaptureBlackensTheSunButKeepsItsDirection)
{
    Camera* camera = NewCamera();
    Light* sun = NewLight();
    sun->SetType(kLightDirectional);
    sun->SetColor(ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f));
    // A quarter turn about Y, which takes +Z to +X. The sun therefore shines along +X, and the
    // shader vector, which points towards the light, must be -X.
    sun->GetGameObject().QueryComponent<Transform>()->SetRotation(Quaternionf(0.0f, 0.7071068f, 0.0f, 0.7071068f));
    renderSettings->SetSun(sun);
    const ColorRGBAf finalColor = sun->GetLightData().m_FinalColor;
    // The sun must have a colour to begin with, or the black expected during the capture would
    // prove nothing.
    ASSERT_GT(finalColor.r, 0.0f);

    SetupSkyboxLighting(*camera, *device);
    const Vector4f direction = Builtin("_WorldSpaceLightPos0");
    EXPECT_NEAR(direction.x, -1.0f, 1e-5f);
    EXPECT_NEAR(direction.z, 0.0f, 1e-5f);
    // A w of 0 marks a directional light, so xyz is a direction and not a position.
    EXPECT_EQ(direction.w, 0.0f);
    EXPECT_FLOAT_EQ(Builtin("_LightColor0").x, finalColor.r);

    BeginSkyboxCubemapCapture();
    SetupSkyboxLighting(*camera, *device);
    const Vector4f captured = Builtin("_LightColor0");
    EXPECT_EQ(captured.x, 0.0f);
    EXPECT_EQ(captured.y, 0.0f);
    EXPECT_EQ(captured.z, 0.0f);
    EXPECT_EQ(captured.w, 0.0f);
    // Only the colour is blackened: a sky shader can still place things by the sun's direction
    // during the capture.
    EXPECT_NEAR(Builtin("_WorldSpaceLightPos0").x, -1.0f, 1e-5f);
    EndSkyboxCubemapCapture();
}

TEST_F(SkyboxTest, TheSkyIsLitByNoVertexLights)
{
    Camera* camera = NewCamera();
    BuiltinShaderParamValues& builtins = device->GetBuiltinParamValues();
    // What the draw before the sky left: one vertex light.
    float* color = builtins.GetVector(kBuiltinVecVertexLightColor0);
    color[0] = color[1] = color[2] = color[3] = 1.0f;
    builtins.GetVector(kBuiltinVecVertexLightParams)[0] = 1.0f;
    // The setup has to overwrite these values itself, since built-in values stay on the device
    // from one draw to the next.
    SetupSkyboxLighting(*camera, *device);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(builtins.GetVector(kBuiltinVecVertexLightColor0)[i], 0.0f) << i;
    EXPECT_EQ(builtins.GetVector(kBuiltinVecVertexLightParams)[0], 0.0f) << "no vertex lights";
}

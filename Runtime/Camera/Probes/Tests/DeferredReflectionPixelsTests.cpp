// Deferred reflections drawn for real on the GL device over Mesa's software renderer: a camera on
// the deferred shading path looks down at a fully reflective plane; a realtime box probe over the
// plane's -x half has captured a uniform red box above it. With deferred reflections on, plane
// pixels inside the probe's box turn red, and pixels outside it keep the value they have with
// reflections off. Each case runs in a child.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <vector>
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/Deferred/DeferredShading.h"
#include "Runtime/Camera/Environment/RenderSettings.h"
#include "Runtime/Testing/Camera/CameraRoadPixelSupport.h"
#include "Runtime/Camera/Probes/ProbesWiring.h"
#include "Runtime/Camera/Probes/ReflectionProbe.h"
#include "Runtime/Camera/Probes/ReflectionProbes.h"
#include "Runtime/GfxDevice/opengles/FramebufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Math/Rotation.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/ScriptMapper.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Testing/GLES/PackedShaderTestSupport.h"

namespace deferredreflectionpixels
{
// The plane is put on this layer and the probe's culling mask leaves the layer out, so the plane
// can't appear in the cube that it later reflects.
const int kPlaneLayer = 8;
const float kEyeHeight = 4.0f;
// Largest difference, in 8-bit steps, at which a channel still counts as unchanged between the two
// frames.
const int kTolerance = 3;

// Builds one drawable object with a material of its own. Mesh, material, layer and transform are
// all set before Activate, so the object never becomes active half configured. The Transform is
// dereferenced unchecked, so NewGameObject has to supply one.
MeshRenderer* AddRenderer(Mesh& mesh, Shader& shader, const ColorRGBAf& colour, const Vector3f& position, const Vector3f& scale, int layer)
{
    Material* material = Material::CreateMaterial(&shader, 0);
    // Alpha is fixed at 1; the alpha of the colour passed in is ignored.
    material->SetColor(FastPropertyName::FromName("_Color"), Vector4f(colour.r, colour.g, colour.b, 1.0f));
    GameObject* go = roadpixels::NewGameObject("Renderer");
    MeshFilter* filter = NewObject<MeshFilter>();
    MeshRenderer* renderer = NewObject<MeshRenderer>();
    go->AppendComponent(filter);
    go->AppendComponent(renderer);
    // The slot count comes first because the next line writes slot 0.
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(MaterialReference::FromInstanceID(material->GetInstanceID()), 0);
    filter->SetSharedMesh(mesh.GetInstanceID());
    go->SetLayer(layer);
    Transform& transform = *go->QueryComponent<Transform>();
    transform.SetPosition(position);
    transform.SetLocalScale(scale);
    go->Activate();
    return renderer;
}

// The plane y = 0 from -6 to 6, facing up (clockwise seen from above).
Mesh* NewPlane()
{
    const float s = 6.0f;
    // The order of the corners fixes which side faces up. For the first triangle the edges are (0,
    // 0, 12) and (12, 0, 12), whose cross product is (0, 144, 0), along the normals below. The
    // second triangle shares the diagonal from corner 0 to corner 2.
    const Vector3f positions[4] = {Vector3f(-s, 0, -s), Vector3f(-s, 0, s), Vector3f(s, 0, s), Vector3f(s, 0, -s)};
    const Vector3f normals[4] = {Vector3f(0, 1, 0), Vector3f(0, 1, 0), Vector3f(0, 1, 0), Vector3f(0, 1, 0)};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    Mesh* mesh = NewObject<Mesh>();
    mesh->SetVertices(positions, 4);
    mesh->SetNormals(normals, 4);
    // A refused index buffer gives null, which the caller turns into exit code 21.
    return mesh->SetIndices16(indices, 6, 0, kMeshTopologyTriangles) ? mesh : nullptr;
}

// The built-in unit cube the probes' boxes are drawn with (the data-folder builder generates it).
bool ProvideCubeMesh()
{
    // Both managers are made only when absent, so ones that already exist are kept. The cube's id
    // can be looked up only once the built-in resources are initialized.
    if (GetPersistentManagerPtr() == nullptr)
        CreatePersistentManager();
    if (GetBuiltinResourceManagerPtr() == nullptr)
        CreateBuiltinResourceManager();
    if (!GetBuiltinResourceManager().AreResourcesAvailable())
        GetBuiltinResourceManager().InitializeResources();
    const InstanceID id = GetBuiltinResourceManager().FindInstanceID(Mesh::GetTypeStatic(), core::string("Cube.fbx"));
    if (id == kInstanceIDNone)
        return false;
    // The mesh is produced under the id that the resource manager gave for the cube, not under a
    // fresh one, so that looking up the built-in cube by that id leads to the geometry filled in
    // here.
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(Mesh::GetTypeStatic(), Mesh::GetTypeStatic(), id, kMemBaseObject, kCreateObjectDefault));
    Vector3f corners[8];
    // Each bit of the index picks the sign on one axis: bit 0 for x, bit 1 for y, bit 2 for z.
    // Corner 5, binary 101, is (0.5, -0.5, 0.5). The index list below depends on this numbering.
    for (int i = 0; i < 8; ++i)
        corners[i] = Vector3f((i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f);
    // Outward faces, clockwise seen from outside.
    const uint16_t indices[36] = {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4, 2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5};
    mesh->SetVertices(corners, 8);
    return mesh->SetIndices16(indices, 36, 0, kMeshTopologyTriangles);
}

// Puts in place the managers, shaders and settings that the probe capture and the deferred path
// read, and must run before the scene is built. Returns false as soon as a shader fails to load,
// or when one of the two deferred shaders is unsupported.
bool InstallSettings()
{
    QualitySettings* quality = NewObject<QualitySettings>();
    quality->Reset();
    // Index 0 is selected next, so at least one quality level has to exist.
    if (quality->GetLevelsForEditing().empty())
        quality->GetLevelsForEditing().push_back(QualitySetting());
    quality->SetCurrentIndexForEditing(0);
    quality->SetRealtimeReflectionProbes(true);
    SetManagerInContext(kQualitySettingsSlot, quality);
    InstallProbesWiring();
    ReflectionProbes::Create();
    if (GetScriptMapperPtr() == nullptr)
        SetManagerInContext(kScriptMapperSlot, NewObject<ScriptMapper>());
    // These helper shaders are registered with the script mapper, while the two deferred ones
    // below are assigned through the graphics settings. Here only loading is checked, not support.
    for (const char* name : {"Internal-BlitCopy.json", "Internal-CubeBlend.json", "Internal-CubeBlur.json", "Internal-CubeCopy.json"})
    {
        Shader* shader = glpixeltest::LoadPackedShader(name);
        if (shader == nullptr)
            return false;
        GetScriptMapper().AddShader(*shader);
    }
    Shader* shading = glpixeltest::LoadPackedShader("Internal-DeferredShading.json");
    Shader* reflections = glpixeltest::LoadPackedShader("Internal-DeferredReflections.json");
    if (shading == nullptr || reflections == nullptr || !shading->IsSupported() || !reflections->IsSupported())
        return false;
    GraphicsSettings* graphics = GetGraphicsSettingsPtr();
    if (graphics == nullptr)
    {
        graphics = NewObject<GraphicsSettings>();
        SetManagerInContext(kGraphicsSettingsSlot, graphics);
    }
    // The first pair spells out its type so that the type of the list can be deduced; the second
    // one converts to it.
    for (const auto& [kind, shader] : {std::pair<int32_t, Shader*>{kBuiltinShaderDeferred, shading}, {kBuiltinShaderDeferredReflections, reflections}})
    {
        BuiltinShaderSettings& setting = graphics->GetBuiltinShaderSettings(kind);
        setting.m_Shader = PPtr<Shader>::FromInstanceID(shader->GetInstanceID());
        // Mode 1 turns the shader on for both kinds. The frame loop of the test later rewrites the
        // mode of the reflections entry to 0 and then 1.
        setting.m_Mode = 1;
    }
    // Set by hand so that the camera may take the deferred path; exit code 23 reports when it
    // still doesn't.
    GetGraphicsCaps().supportsDeferredShadingPath = true;
    RenderSettings* environment = GetRenderSettingsPtr();
    if (environment == nullptr)
    {
        environment = NewObject<RenderSettings>();
        environment->Reset();
        SetManagerInContext(kRenderSettingsSlot, environment);
    }
    // A flat grey ambient lights both frames equally, so it drops out when they are compared.
    environment->SetAmbientMode(kAmbientModeFlat);
    environment->SetAmbientSkyColor(ColorRGBAf(0.4f, 0.4f, 0.4f, 1.0f));
    return true;
}

struct Pixel
{
    int x, y;
};

// Takes a world point through view and projection, divides by w and scales from -1..1 to pixels. A
// point on the camera's axis has clip x / w = 0 and so lands in column kSize / 2. The point must
// lie in front of the camera and inside its view, because the result indexes the captured frame
// directly.
Pixel PixelOf(Camera& camera, const Vector3f& p)
{
    Matrix4x4f viewProjection = camera.GetProjectionMatrix();
    viewProjection *= camera.GetWorldToCameraMatrix();
    float clip[4];
    for (int r = 0; r < 4; ++r)
        clip[r] = viewProjection.Get(r, 0) * p.x + viewProjection.Get(r, 1) * p.y + viewProjection.Get(r, 2) * p.z + viewProjection.Get(r, 3);
    return Pixel{int(std::floor((clip[0] / clip[3] * 0.5f + 0.5f) * float(roadpixels::kSize))),
                 int(std::floor((clip[1] / clip[3] * 0.5f + 0.5f) * float(roadpixels::kSize)))};
}

// The EGL surface is the screen: the deferred camera's copy from its intermediate sizes its
// viewport by the back buffer.
bool SurfaceSize(int32_t& width, int32_t& height)
{
    width = height = roadpixels::kSize;
    return true;
}

// Exit codes: 20 to 29 the set-up, 30 an inside pixel not tinted, 31 an outside pixel changed.
int AProbeTintsOnlyThePixelsInsideItsBox(GfxDeviceGLES& device)
{
    // Each check ends the case with its own code, so the exit code alone tells which step of the
    // set-up failed.
    GLES_CHILD_CHECK(InstallSettings(), 20);
    GLES_CHILD_CHECK(ProvideCubeMesh(), 25);
    Shader* reflective = glpixeltest::LoadPackedShader("Test-DeferredReflective.json");
    Mesh* plane = NewPlane();
    GLES_CHILD_CHECK(reflective != nullptr && reflective->IsSupported() && plane != nullptr, 21);
    AddRenderer(*plane, *reflective, ColorRGBAf(0.25f, 0.25f, 0.25f, 1.0f), Vector3f(0, 0, 0), Vector3f(1, 1, 1), kPlaneLayer);

    GameObject* probeObject = roadpixels::NewGameObject("Probe");
    ReflectionProbe* probe = NewObject<ReflectionProbe>();
    probe->Reset();
    probeObject->AppendComponent(probe);
    // With the size set next, the box spans x -6 to 0, y -1 to 3 and z -6 to 6. It therefore holds
    // the plane's -x half at y = 0, and the camera at y = 4 stays above it.
    probeObject->QueryComponent<Transform>()->SetPosition(Vector3f(-3.0f, 1.0f, 0.0f));
    probe->SetBoxSize(Vector3f(6.0f, 4.0f, 12.0f));
    probe->SetMode(kReflectionProbeModeRealtime);
    // Refreshing by script leaves the capture to the explicit RenderProbe call below, and without
    // time slicing that one call isn't spread over several frames.
    probe->SetRefreshMode(kReflectionProbeRefreshViaScripting);
    probe->SetTimeSlicingMode(kReflectionProbeNoTimeSlicing);
    probe->SetHDR(false);
    probe->SetResolution(32);
    probe->SetCullingMask(~(1u << kPlaneLayer));
    // It sees nothing but its background: a uniform red cube.
    probe->SetClearFlags(2);
    probe->SetBackgroundColor(ColorRGBAf(1, 0, 0, 1));
    probeObject->Activate();

    const float position[3] = {0.0f, kEyeHeight, 0.0f};
    Camera* camera = roadpixels::NewCamera(position);
    camera->SetRenderingPath(kRenderingPathDeferred);
    Quaternionf rotation;
    // The view direction is straight down, so the up vector must be something other than the y
    // axis; a parallel one would leave the rotation undefined. With +z as up, +x points right on
    // the screen and the probe's half is on the left.
    GLES_CHILD_CHECK(LookRotationToQuaternion(Vector3f(0, -1, 0), Vector3f(0, 0, 1), rotation), 22);
    camera->GetGameObject().QueryComponent<Transform>()->SetRotation(rotation);
    // On any other path the deferred reflections shader would not be what is measured, so the case
    // stops here.
    GLES_CHILD_CHECK(camera->CalculateRenderingPath() == kRenderingPathDeferred, 23);
    (void)GetReflectionProbesPtr()->RenderProbe(*probe, kReflectionProbeNoTimeSlicing, kInstanceIDNone, false);

    // Reflections off, then on.
    std::vector<uint8_t> frames[2];
    // The loop index serves both as the shader mode and as the frame's place in the array:
    // frames[0] has reflections off, frames[1] on. Nothing else changes between the two, and the
    // probe was captured before both, so a difference comes from the reflections.
    for (int f = 0; f < 2; ++f)
    {
        GetGraphicsSettingsPtr()->GetBuiltinShaderSettings(kBuiltinShaderDeferredReflections).m_Mode = f;
        roadpixels::RenderFrame();
        // Four bytes per pixel, allocated before the capture writes through the raw pointer.
        frames[f].assign(size_t(roadpixels::kSize * roadpixels::kSize * 4), 0);
        GLES_CHILD_CHECK(device.CaptureScreenshot(0, 0, roadpixels::kSize, roadpixels::kSize, frames[f].data()), 24);
    }
    struct Sample
    {
        const char* name;
        Vector3f point;
        bool inside;
    };
    // Inside: x below -1 (the box ends at x = 0, its blend distance 1 beyond); outside: x above 1.5.
    const Sample samples[] = {
        {"inside, near", Vector3f(-1.2f, 0, 0.0f), true}, {"inside, front", Vector3f(-1.5f, 0, 0.8f), true},
        {"inside, back", Vector3f(-1.5f, 0, -0.8f), true}, {"outside, near", Vector3f(1.6f, 0, 0.0f), false},
        {"outside, front", Vector3f(1.8f, 0, 0.8f), false}, {"outside, back", Vector3f(1.8f, 0, -0.8f), false},
    };
    int result = 0;
    for (const Sample& sample : samples)
    {
        const Pixel pixel = PixelOf(*camera, sample.point);
        const uint8_t* off = &frames[0][size_t((pixel.y * roadpixels::kSize + pixel.x) * 4)];
        const uint8_t* on = &frames[1][size_t((pixel.y * roadpixels::kSize + pixel.x) * 4)];
        int failed = 0;
        // Red must rise by at least 40 steps while green stays within the tolerance, which tells a
        // red tint from a general brightening. A rise from 60 to 99 is 39 and fails.
        if (sample.inside && (int(on[0]) - int(off[0]) < 40 || std::abs(int(on[1]) - int(off[1])) > kTolerance))
            failed = 30;
        // Outside the box each of the three colour channels has to hold still; alpha is not
        // compared.
        if (!sample.inside)
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(on[c]) - int(off[c])) > kTolerance)
                    failed = 31;
        if (failed == 0)
            continue;
        fprintf(stderr, "%s at pixel %d %d: off %d %d %d, on %d %d %d\n", sample.name, pixel.x, pixel.y, off[0], off[1], off[2], on[0], on[1], on[2]);
        // The loop goes on after a failure so that each bad sample is printed, but the exit code
        // is that of the first one.
        result = result == 0 ? failed : result;
    }
    return result;
}
}

TEST(DeferredReflectionPixels, ABoxProbeTintsOnlyThePlanePixelsInsideItsBox)
{
    ChildResult result = RunInChild([]() {
        // The size query is installed inside the child and before the device starts, so the parent
        // process keeps its own state.
        SetBackBufferSizeQueryGLES(&deferredreflectionpixels::SurfaceSize);
        return roadpixels::RunOnEgl(deferredreflectionpixels::AProbeTintsOnlyThePixelsInsideItsBox);
    });
    // The child's output carries the per-sample lines printed on failure, so they show up in the
    // test's message.
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

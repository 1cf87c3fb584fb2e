// The light pre-pass and the deferred shading paths against the forward path through the whole
// camera road, on the GL device over Mesa's software renderer: a white plane y = 0 with a unit cube spanning y 1 to 2
// above it, both drawn with the project's packed lit shader, a directional light with hard shadows
// and a red point light beside the cube, and one camera rendered on path 1 and then on path 2 or 3. At
// nine points on the plane and the cube the two frames agree within 3 of 255 and equal the lit
// shader's formula (ambient, the sun's facing term, the point light's attenuated facing term)
// within 3; plane points well inside the cube's shadow miss the sun's term in both. The same with
// an HDR camera on a graphics tier that uses HDR, which renders into a float target. With
// TOVAN_PIXEL_IMAGES naming a folder (CTest sets the build folder), each case also leaves its two
// frames side by side there as a PNG (path 1 on the left) for a person to look at. Each case runs in a child (the device, the managers and the wiring are
// process-wide).
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Camera/CameraRenderingWiring.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/Environment/RenderSettings.h"
#include "Runtime/Camera/MeshRendering/MeshRendererNodes.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/opengles/FramebufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Camera/Light/Light.h"
#include "Runtime/Camera/Light/SharedLightData.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/opengles/GLConstants.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/Rotation.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Settings/ScreenManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/ScriptMapper.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/SharedMaterialData.h"
#include "Runtime/Testing/Shaders/ShaderTestSupport.h"
#include "Runtime/Testing/Camera/CameraGLTestSupport.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/EglContext.h"
#include "Runtime/Testing/GLES/PackedShaderTestSupport.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Threads/ThreadId.h"

namespace prepassroad
{
const int kSize = EglContext::kSurfaceSize;
const Vector3f kEye(0.0f, 7.0f, 5.0f);
const float kPlaneHalfSize = 6.0f;
const float kAmbient = 0.2f;
const float kSunIntensity = 0.5f;
const Vector3f kSunDirection(0.4364358f, -0.8728716f, 0.2182179f);
const Vector3f kPointPosition(-1.5f, 1.0f, 1.5f);
const float kPointRange = 3.0f;
const int kTolerance = 3;

// The EGL surface is the screen: the end-of-camera copy sizes its viewport by the back buffer.
bool SurfaceSize(int32_t& width, int32_t& height)
{
    width = height = kSize;
    return true;
}

class TestScreen : public ScreenManager
{
public:
    int GetWidth() const override { return kSize; }
    int GetHeight() const override { return kSize; }
};
ScreenManager* CreateTestScreen() { return new TestScreen(); }
void DestroyTestScreen(ScreenManager* screen) { delete screen; }

GameObject* NewGameObject(const char* name)
{
    GameObject* go = NewObject<GameObject>();
    go->SetName(name);
    go->AppendComponent(NewObject<Transform>());
    return go;
}

// Front faces are clockwise seen from outside.
Mesh* NewMesh(const std::vector<Vector3f>& positions, const std::vector<Vector3f>& normals, const std::vector<uint16_t>& indices)
{
    Mesh* mesh = NewObject<Mesh>();
    mesh->SetVertices(positions.data(), uint32_t(positions.size()));
    mesh->SetNormals(normals.data(), uint32_t(normals.size()));
    std::vector<Vector2f> uvs(positions.size(), Vector2f(0.5f, 0.5f));
    mesh->SetUVs(0, uvs.data(), uint32_t(uvs.size()));
    return mesh->SetIndices16(indices.data(), uint32_t(indices.size()), 0, kMeshTopologyTriangles) ? mesh : nullptr;
}

Mesh* NewPlane()
{
    const float s = kPlaneHalfSize;
    return NewMesh({Vector3f(-s, 0, -s), Vector3f(-s, 0, s), Vector3f(s, 0, s), Vector3f(s, 0, -s)}, std::vector<Vector3f>(4, Vector3f(0, 1, 0)),
                   {0, 1, 2, 0, 2, 3});
}

Mesh* NewCube()
{
    std::vector<Vector3f> positions, normals;
    std::vector<uint16_t> indices;
    glpixeltest::UnitCubeGeometry(positions, normals, indices);
    // The shared cube winds its faces counter-clockwise seen from outside.
    for (size_t i = 0; i + 2 < indices.size(); i += 3)
        std::swap(indices[i + 1], indices[i + 2]);
    return NewMesh(positions, normals, indices);
}

Transform* AddRenderer(const char* name, Mesh& mesh, Material& material, const Vector3f& position)
{
    GameObject* go = NewGameObject(name);
    MeshFilter* filter = NewObject<MeshFilter>();
    MeshRenderer* renderer = NewObject<MeshRenderer>();
    go->AppendComponent(filter);
    go->AppendComponent(renderer);
    renderer->SetCastShadows(1);
    renderer->SetReceiveShadows(true);
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(MaterialReference::FromInstanceID(material.GetInstanceID()), 0);
    filter->SetSharedMesh(mesh.GetInstanceID());
    go->QueryComponent<Transform>()->SetPosition(position);
    go->Activate();
    return go->QueryComponent<Transform>();
}

void AddLight(int32_t type, const ColorRGBAf& colour, float intensity, const Vector3f& position, const Vector3f& forward, int32_t shadows)
{
    GameObject* go = NewGameObject("Light");
    Light* light = NewObject<Light>();
    go->AppendComponent(light);
    light->Reset();
    light->SetType(type);
    light->SetColor(colour);
    light->SetIntensity(intensity);
    light->SetRange(kPointRange);
    light->SetShadows(shadows);
    // Full strength with small biases, so that the shadow starts where the cube's does.
    light->EnsureUniqueLightData();
    ShadowSettings& settings = light->GetLightData().m_Shadows;
    settings.m_Strength = 1.0f;
    settings.m_Bias = 0.02f;
    settings.m_NormalBias = 0.0f;
    Quaternionf rotation = Quaternionf::Identity();
    (void)LookRotationToQuaternion(forward, std::fabs(forward.y) > 0.99f ? Vector3f(0, 0, 1) : Vector3f(0, 1, 0), rotation);
    go->QueryComponent<Transform>()->SetPositionAndRotation(position, rotation);
    go->Activate();
}

// Exit codes: 20 to 29.
int InstallSettings()
{
    Shader* lighting = glpixeltest::LoadPackedShader("Internal-PrePassLighting.json");
    Shader* shading = glpixeltest::LoadPackedShader("Internal-DeferredShading.json");
    Shader* mask = glpixeltest::LoadPackedShader("Internal-ScreenSpaceShadows.json");
    if (lighting == nullptr || shading == nullptr || mask == nullptr || !lighting->IsSupported() || !shading->IsSupported() || !mask->IsSupported())
        return 20;
    GraphicsSettings* graphics = NewObject<GraphicsSettings>();
    SetManagerInContext(kGraphicsSettingsSlot, graphics);
    for (int32_t tier = 0; tier < 3; ++tier)
        graphics->GetTierSettings(tier).useCascadedShadowMaps = true;
    const struct
    {
        int32_t kind;
        Shader* shader;
    } builtins[] = {{kBuiltinShaderLegacyDeferred, lighting}, {kBuiltinShaderDeferred, shading}, {kBuiltinShaderScreenSpaceShadows, mask}};
    for (const auto& builtin : builtins)
    {
        BuiltinShaderSettings& setting = graphics->GetBuiltinShaderSettings(builtin.kind);
        setting.m_Shader = PPtr<Shader>::FromInstanceID(builtin.shader->GetInstanceID());
        setting.m_Mode = 1;
    }
    GetGraphicsCaps().supportsLegacyDeferredPath = true;
    GetGraphicsCaps().supportsDeferredShadingPath = true;
    // The camera stack's copy to the screen and the point light's volume pre-pass.
    ScriptMapper* mapper = NewObject<ScriptMapper>();
    SetManagerInContext(kScriptMapperSlot, mapper);
    for (const char* description : {"Internal-BlitCopy.json", "Internal-StencilWrite.json"})
    {
        Shader* builtin = glpixeltest::LoadPackedShader(description);
        if (builtin == nullptr || !builtin->IsSupported())
            return 21;
        mapper->AddShader(*builtin);
    }
    BuildSettings* build = NewObject<BuildSettings>();
    build->hasShadows = true;
    SetManagerInContext(kBuildSettingsSlot, build);
    QualitySettings* quality = NewObject<QualitySettings>();
    if (quality->GetLevelsForEditing().empty())
        quality->GetLevelsForEditing().push_back(QualitySetting());
    quality->SetCurrentIndexForEditing(0);
    SetManagerInContext(kQualitySettingsSlot, quality);
    QualitySetting& level = quality->GetLevelsForEditing()[0];
    level.pixelLightCount = 4;
    level.shadows = 2;
    level.shadowDistance = 20.0f;
    level.shadowResolution = 3;
    level.shadowCascades = 1;
    level.shadowProjection = 0;
    RenderSettings* environment = NewObject<RenderSettings>();
    environment->Reset();
    environment->SetAmbientMode(kAmbientModeFlat);
    environment->SetAmbientSkyColor(ColorRGBAf(kAmbient, kAmbient, kAmbient, 1.0f));
    SetManagerInContext(kRenderSettingsSlot, environment);
    return 0;
}

// A point of the scene with its normal, and whether it lies well inside the cube's shadow.
struct Sample
{
    const char* name;
    Vector3f point;
    Vector3f normal;
    bool inShadow;
};

const Sample kSamples[] = {
    {"plane by the lamp", Vector3f(-2.0f, 0.0f, 1.0f), Vector3f(0, 1, 0), false},
    {"plane, sun only", Vector3f(2.0f, 0.0f, 2.0f), Vector3f(0, 1, 0), false},
    {"plane in front", Vector3f(-1.0f, 0.0f, 3.0f), Vector3f(0, 1, 0), false},
    {"plane to the right", Vector3f(2.5f, 0.0f, -1.5f), Vector3f(0, 1, 0), false},
    {"plane in the shadow's middle", Vector3f(0.75f, 0.0f, 0.375f), Vector3f(0, 1, 0), true},
    {"plane in the upper shadow", Vector3f(1.0f, 0.0f, 0.6f), Vector3f(0, 1, 0), true},
    {"cube top", Vector3f(0.0f, 2.0f, 0.0f), Vector3f(0, 1, 0), false},
    {"cube top, lamp side", Vector3f(-0.25f, 2.0f, 0.25f), Vector3f(0, 1, 0), false},
    {"cube front", Vector3f(0.0f, 1.5f, 0.5f), Vector3f(0, 0, 1), false},
};

struct Pixel
{
    int x, y;
    // The surface point the pixel's centre sees.
    Vector3f surface;
};

Pixel PixelOf(const Matrix4x4f& viewProjection, const Sample& sample)
{
    float clip[4];
    const Vector3f& p = sample.point;
    for (int r = 0; r < 4; ++r)
        clip[r] = viewProjection.Get(r, 0) * p.x + viewProjection.Get(r, 1) * p.y + viewProjection.Get(r, 2) * p.z + viewProjection.Get(r, 3);
    Pixel pixel;
    pixel.x = int(std::floor((clip[0] / clip[3] * 0.5f + 0.5f) * float(kSize)));
    pixel.y = int(std::floor((clip[1] / clip[3] * 0.5f + 0.5f) * float(kSize)));
    Matrix4x4f clipToWorld;
    (void)viewProjection.InvertGeneral(clipToWorld);
    const float ndcX = (float(pixel.x) + 0.5f) / float(kSize) * 2.0f - 1.0f;
    const float ndcY = (float(pixel.y) + 0.5f) / float(kSize) * 2.0f - 1.0f;
    float world[4];
    for (int r = 0; r < 4; ++r)
        world[r] = clipToWorld.Get(r, 0) * ndcX + clipToWorld.Get(r, 1) * ndcY + clipToWorld.Get(r, 3);
    const Vector3f direction = Vector3f(world[0] / world[3], world[1] / world[3], world[2] / world[3]) - kEye;
    // Along the ray to the sample's own surface plane.
    const float t = Dot(sample.point - kEye, sample.normal) / Dot(direction, sample.normal);
    pixel.surface = kEye + t * direction;
    return pixel;
}

// The lit shader's terms at a surface point: red, green and blue, and the sun's part alone.
void ExpectedLight(const Vector3f& p, const Vector3f& n, bool shadowed, float out[3])
{
    const float sun = shadowed ? 0.0f : kSunIntensity * std::max(0.0f, -Dot(n, kSunDirection));
    const Vector3f toPoint = kPointPosition - p;
    const float q = Dot(toPoint, toPoint) / (kPointRange * kPointRange);
    const float attenuation = std::clamp(1.0f - (q - 0.64f) / 0.36f, 0.0f, 1.0f) / (1.0f + 25.0f * q);
    const float facing = std::max(0.0f, Dot(n, toPoint) / std::sqrt(Dot(toPoint, toPoint)));
    out[0] = std::min(sun + facing * attenuation + kAmbient, 1.0f);
    out[1] = std::min(sun + kAmbient, 1.0f);
    out[2] = std::min(sun + kAmbient, 1.0f);
}

void RenderFrame()
{
    GetRendererUpdateManager().UpdateAll(GetRendererScene());
    GetRenderManager().RenderCameras(0);
}

// The two frames (rows from the bottom) side by side in one PNG, when TOVAN_PIXEL_IMAGES names a folder.
void WriteSideBySide(const std::vector<uint8_t> (&frames)[2], int32_t secondPath, bool hdr)
{
    const char* folder = getenv("TOVAN_PIXEL_IMAGES");
    if (folder == nullptr || folder[0] == '\0')
        return;
    const size_t row = size_t(kSize) * 4;
    std::vector<uint8_t> joined(2 * row * size_t(kSize));
    for (int y = 0; y < kSize; ++y)
        for (int f = 0; f < 2; ++f)
            std::memcpy(&joined[size_t(y) * 2 * row + size_t(f) * row], &frames[f][size_t(y) * row], row);
    // Opaque, whatever alpha the path left: the colours are what the checks compare.
    for (size_t a = 3; a < joined.size(); a += 4)
        joined[a] = 255;
    const std::string path = std::string(folder) + "/PrePassRoadPixels-path1-path" + std::to_string(secondPath) + (hdr ? "-hdr" : "-ldr") + ".png";
    const ImageReference image(2 * kSize, kSize, int(2 * row), TextureFormat::RGBA32, joined.data());
    dynamic_array<uint8_t, 16> png(kMemTempAlloc);
    FILE* file = image.EncodeToPNG(png) ? fopen(path.c_str(), "wb") : nullptr;
    if (file == nullptr || fwrite(png.data(), 1, png.size(), file) != png.size())
        fprintf(stderr, "could not write %s\n", path.c_str());
    if (file != nullptr)
        fclose(file);
}

// Exit codes: 20 to 39 the set-up, 40 a frame off the formula, 41 the frames apart.
int DrawBothPaths(GfxDeviceGLES& device, bool hdr, int32_t secondPath)
{
    if (const int failed = InstallSettings())
        return failed;
    // A camera allowing HDR renders into a float target only where the graphics tier uses HDR.
    for (int32_t tier = 0; tier < 3; ++tier)
        GetGraphicsSettingsPtr()->GetTierSettings(tier).useHDR = hdr;
    Shader* lit = glpixeltest::LoadPackedShader("SampleLitTexture.json");
    if (lit == nullptr || !lit->IsSupported())
        return 30;
    Material* material = Material::CreateMaterial(lit, 0);
    material->UnshareMaterialData();
    material->GetSharedMaterialData()->m_Properties.SetTextureId(FastPropertyName::FromName("_MainTex"), glpixeltest::UploadWhiteTexel(device), 2, 0);
    Mesh* plane = NewPlane();
    Mesh* cube = NewCube();
    if (plane == nullptr || cube == nullptr)
        return 31;
    AddRenderer("Plane", *plane, *material, Vector3f(0, 0, 0));
    AddRenderer("Cube", *cube, *material, Vector3f(0, 1.5f, 0));
    AddLight(kLightDirectional, ColorRGBAf(1, 1, 1, 1), kSunIntensity, Vector3f(0, 5, 0), kSunDirection, 1);
    AddLight(kLightPoint, ColorRGBAf(1, 0, 0, 1), 1.0f, kPointPosition, Vector3f(0, 0, 1), 0);

    GameObject* cameraObject = NewGameObject("Camera");
    Camera* camera = NewObject<Camera>();
    camera->Reset();
    cameraObject->AppendComponent(camera);
    camera->SetClearFlags(kCameraClearSolidColor);
    camera->SetBackgroundColor(ColorRGBAf(0, 0, 0.25f, 1));
    camera->SetFov(60.0f);
    camera->SetNear(0.3f);
    camera->SetFar(50.0f);
    camera->SetAllowHDR(hdr);
    camera->SetAllowMSAA(false);
    Quaternionf rotation = Quaternionf::Identity();
    if (!LookRotationToQuaternion(-1.0f * kEye, Vector3f(0, 1, 0), rotation))
        return 32;
    cameraObject->QueryComponent<Transform>()->SetPositionAndRotation(kEye, rotation);
    cameraObject->Activate();

    std::vector<uint8_t> frames[2];
    const int32_t paths[2] = {kRenderingPathForward, secondPath};
    for (int f = 0; f < 2; ++f)
    {
        camera->SetRenderingPath(paths[f]);
        if (camera->CalculateRenderingPath() != paths[f])
            return 33 + f;
        // Nothing of the other path's frame may remain on the screen.
        RenderTexture::SetActive(nullptr);
        const float magenta[4] = {1.0f, 0.0f, 1.0f, 1.0f};
        device.Clear(kClearColor | kClearDepth | kClearStencil, magenta, 1.0f, 0);
        RenderFrame();
        if (camera->IsUsingHDRTarget() != hdr)
        {
            fprintf(stderr, "path %d: the camera %s an HDR target\n", paths[f], hdr ? "did not use" : "used");
            return 36;
        }
        frames[f].assign(size_t(kSize * kSize * 4), 0);
        if (!device.CaptureScreenshot(0, 0, kSize, kSize, frames[f].data()))
            return 35;
    }

    WriteSideBySide(frames, secondPath, hdr);
    Matrix4x4f viewProjection = camera->GetProjectionMatrix();
    viewProjection *= camera->GetWorldToCameraMatrix();
    int result = 0;
    for (const Sample& sample : kSamples)
    {
        const Pixel pixel = PixelOf(viewProjection, sample);
        float expected[3];
        ExpectedLight(pixel.surface, sample.normal, sample.inShadow, expected);
        const uint8_t* seen[2] = {&frames[0][size_t((pixel.y * kSize + pixel.x) * 4)], &frames[1][size_t((pixel.y * kSize + pixel.x) * 4)]};
        for (int c = 0; c < 3; ++c)
        {
            const int want = int(std::lround(255.0f * expected[c]));
            const int path1 = seen[0][c], path2 = seen[1][c];
            int failed = 0;
            if (std::abs(path1 - path2) > kTolerance)
                failed = 41;
            else if (std::abs(path1 - want) > kTolerance || std::abs(path2 - want) > kTolerance)
                failed = 40;
            if (failed == 0)
                continue;
            fprintf(stderr, "%s at pixel %d %d (%.2f, %.2f, %.2f): path 1 %d %d %d, other path %d %d %d, expected %.1f %.1f %.1f\n", sample.name, pixel.x,
                    pixel.y, pixel.surface.x, pixel.surface.y, pixel.surface.z, seen[0][0], seen[0][1], seen[0][2], seen[1][0], seen[1][1], seen[1][2],
                    255.0f * expected[0], 255.0f * expected[1], 255.0f * expected[2]);
            result = result == 0 ? failed : result;
            break;
        }
    }
    return result;
}

Vector3f NdcOf(const Matrix4x4f& m, const Vector3f& p)
{
    float clip[4];
    for (int r = 0; r < 4; ++r)
        clip[r] = m.Get(r, 0) * p.x + m.Get(r, 1) * p.y + m.Get(r, 2) * p.z + m.Get(r, 3);
    return Vector3f(clip[0] / clip[3], clip[1] / clip[3], clip[2] / clip[3]);
}

// The white lit plane and the cube above it; the cube's transform, or null when a mesh failed.
Transform* AddPlaneAndCube(GfxDeviceGLES& device, Shader& lit)
{
    Material* material = Material::CreateMaterial(&lit, 0);
    material->UnshareMaterialData();
    material->GetSharedMaterialData()->m_Properties.SetTextureId(FastPropertyName::FromName("_MainTex"), glpixeltest::UploadWhiteTexel(device), 2, 0);
    Mesh* plane = NewPlane();
    Mesh* cube = NewCube();
    if (plane == nullptr || cube == nullptr)
        return nullptr;
    AddRenderer("Plane", *plane, *material, Vector3f(0, 0, 0));
    return AddRenderer("Cube", *cube, *material, Vector3f(0, 1.5f, 0));
}

// An LDR camera at the eye looking at the origin on the given path, with the given depth texture
// mode; null when its rotation cannot be made.
Camera* AddDeferredCamera(int32_t path, uint32_t depthTextureMode)
{
    GameObject* cameraObject = NewGameObject("Camera");
    Camera* camera = NewObject<Camera>();
    camera->Reset();
    cameraObject->AppendComponent(camera);
    camera->SetClearFlags(kCameraClearSolidColor);
    camera->SetBackgroundColor(ColorRGBAf(0, 0, 0.25f, 1));
    camera->SetFov(60.0f);
    camera->SetNear(0.3f);
    camera->SetFar(50.0f);
    camera->SetAllowHDR(false);
    camera->SetAllowMSAA(false);
    camera->SetRenderingPath(path);
    camera->SetDepthTextureMode(depthTextureMode);
    Quaternionf rotation = Quaternionf::Identity();
    if (!LookRotationToQuaternion(-1.0f * kEye, Vector3f(0, 1, 0), rotation))
        return nullptr;
    cameraObject->QueryComponent<Transform>()->SetPositionAndRotation(kEye, rotation);
    cameraObject->Activate();
    return camera;
}

// Reads the whole render texture a global texture property names, as RGBA of the given GL type.
bool ReadGlobalTexture(GfxDeviceGLES& device, const char* name, uint32_t type, void* pixels)
{
    const ShaderPropertySheet* sheet = GetDefaultPassContext().properties;
    const int32_t index = sheet != nullptr ? sheet->Find(FastPropertyName::FromName(name), kShaderPropTexture) : -1;
    if (index < 0)
        return false;
    const int32_t id = sheet->GetTextureEntryAt(int32_t(ShaderPropertySheet::GetOffset(sheet->GetDescriptor(index))))->textureId;
    RenderTexture* texture = dynamic_cast<RenderTexture*>(Texture::FindTextureByID(id));
    if (texture == nullptr || !RenderTexture::SetActive(texture))
        return false;
    device.GetFramebufferManager().ApplyPendingRenderTargets(device);
    // Read from the framebuffer the device just bound for drawing.
    GLEntryPoints& gl = device.GetApi().gl;
    GLint drawn = 0;
    gl.glGetIntegerv(0x8CA6, &drawn);
    gl.glBindFramebuffer(0x8CA8, GLuint(drawn));
    gl.glReadPixels(0, 0, kSize, kSize, GL_RGBA, type, pixels);
    return true;
}

// Exit codes: 20 to 39 the set-up, 50 no motion texture, 51 a pixel off its expected motion.
int DrawMotion(GfxDeviceGLES& device)
{
    if (const int failed = InstallSettings())
        return failed;
    Shader* motion = glpixeltest::LoadPackedShader("Internal-MotionVectors.json");
    Shader* lit = glpixeltest::LoadPackedShader("SampleLitTexture.json");
    if (motion == nullptr || !motion->IsSupported() || lit == nullptr || !lit->IsSupported())
        return 30;
    BuiltinShaderSettings& setting = GetGraphicsSettingsPtr()->GetBuiltinShaderSettings(kBuiltinShaderMotionVectors);
    setting.m_Shader = PPtr<Shader>::FromInstanceID(motion->GetInstanceID());
    setting.m_Mode = 1;
    Transform* movingCube = AddPlaneAndCube(device, *lit);
    if (movingCube == nullptr)
        return 31;
    Camera* camera = AddDeferredCamera(kRenderingPathDeferred, kDepthTextureModeMotionVectors | kDepthTextureModeDepth);
    if (camera == nullptr)
        return 32;
    Transform* eye = camera->GetGameObject().QueryComponent<Transform>();
    const Quaternionf rotation = eye->GetRotation();

    RenderFrame();
    Matrix4x4f previous = camera->GetProjectionMatrix();
    previous *= camera->GetWorldToCameraMatrix();
    GetRenderManager().StorePreviousViewProjection();
    const Vector3f step(0.1f, 0.0f, 0.05f);
    eye->SetPositionAndRotation(kEye + step, rotation);
    const Vector3f cubeStep(0.05f, 0.0f, -0.1f);
    movingCube->SetPosition(Vector3f(0, 1.5f, 0) + cubeStep);
    RenderFrame();
    Matrix4x4f current = camera->GetProjectionMatrix();
    current *= camera->GetWorldToCameraMatrix();

    std::vector<float> motionPixels(size_t(kSize * kSize * 4), 0.0f);
    if (!ReadGlobalTexture(device, "_CameraMotionVectorsTexture", GL_FLOAT, motionPixels.data()))
        return 50;

    int result = 0;
    for (const Sample& sample : kSamples)
    {
        // Cube samples on the top face only, where the moved cube still covers the pixel.
        const bool onCube = sample.point.y > 0.0f;
        if (onCube && sample.normal.y < 0.5f)
            continue;
        Sample moved = sample;
        if (onCube)
            moved.point = sample.point + cubeStep;
        const Pixel pixel = PixelOf(current, moved);
        const Vector3f now = NdcOf(current, pixel.surface);
        const Vector3f before = NdcOf(previous, onCube ? pixel.surface - cubeStep : pixel.surface);
        const float expected[2] = {0.5f * (now.x - before.x), 0.5f * (now.y - before.y)};
        const float* seen = &motionPixels[size_t((pixel.y * kSize + pixel.x) * 4)];
        const bool off = std::fabs(seen[0] - expected[0]) > 1.0f / 255.0f || std::fabs(seen[1] - expected[1]) > 1.0f / 255.0f;
        if (!off)
            continue;
        fprintf(stderr, "%s at pixel %d %d: motion %.5f %.5f, expected %.5f %.5f\n", sample.name, pixel.x, pixel.y, seen[0], seen[1], expected[0],
                expected[1]);
        result = result == 0 ? 51 : result;
    }
    return result;
}

// Exit codes: 20 to 39 the set-up, 60 no depth-normals texture, 61 a pixel off its encoding.
int DrawDepthNormals(GfxDeviceGLES& device, int32_t path)
{
    if (const int failed = InstallSettings())
        return failed;
    Shader* combine = glpixeltest::LoadPackedShader("Internal-CombineDepthNormals.json");
    Shader* lit = glpixeltest::LoadPackedShader("SampleLitTexture.json");
    if (combine == nullptr || !combine->IsSupported() || lit == nullptr || !lit->IsSupported())
        return 30;
    GetScriptMapperPtr()->AddShader(*combine);
    if (AddPlaneAndCube(device, *lit) == nullptr)
        return 31;
    AddLight(kLightDirectional, ColorRGBAf(1, 1, 1, 1), kSunIntensity, Vector3f(0, 5, 0), kSunDirection, 0);
    Camera* camera = AddDeferredCamera(path, kDepthTextureModeDepthNormals);
    if (camera == nullptr)
        return 32;
    if (camera->CalculateRenderingPath() != path)
        return 33;
    RenderFrame();
    std::vector<uint8_t> encoded(size_t(kSize * kSize * 4), 0);
    if (!ReadGlobalTexture(device, "_CameraDepthNormalsTexture", GL_UNSIGNED_BYTE, encoded.data()))
        return 60;

    // Each sample's view-space normal (z towards the camera) projected stereographically and
    // scaled by 1 / 1.7777 into 0..1, and its camera distance along the view axis over the far
    // plane, in a coarse and a 255 times finer byte.
    const Matrix4x4f worldToCamera = camera->GetWorldToCameraMatrix();
    Matrix4x4f viewProjection = camera->GetProjectionMatrix();
    viewProjection *= worldToCamera;
    int result = 0;
    for (const Sample& sample : kSamples)
    {
        const Pixel pixel = PixelOf(viewProjection, sample);
        const Vector3f view = worldToCamera.MultiplyVector3(sample.normal);
        const float expectedNormal[2] = {view.x / (view.z + 1.0f) / 1.7777f * 0.5f + 0.5f, view.y / (view.z + 1.0f) / 1.7777f * 0.5f + 0.5f};
        const float expectedDepth = -worldToCamera.MultiplyPoint3(pixel.surface).z / 50.0f;
        const uint8_t* seen = &encoded[size_t((pixel.y * kSize + pixel.x) * 4)];
        const float depth = float(seen[2]) / 255.0f + float(seen[3]) / (255.0f * 255.0f);
        const bool off = std::fabs(float(seen[0]) / 255.0f - expectedNormal[0]) > 2.0f / 255.0f ||
                         std::fabs(float(seen[1]) / 255.0f - expectedNormal[1]) > 2.0f / 255.0f || std::fabs(depth - expectedDepth) > 1e-3f;
        if (!off)
            continue;
        fprintf(stderr, "path %d, %s at pixel %d %d: %d %d %d %d (depth %.5f), expected normal %.3f %.3f and depth %.5f\n", path, sample.name,
                pixel.x, pixel.y, seen[0], seen[1], seen[2], seen[3], depth, expectedNormal[0], expectedNormal[1], expectedDepth);
        result = result == 0 ? 61 : result;
    }
    return result;
}

// Runs a scene's drawing on the software renderer in a child, with the camera road wired (the
// device, the managers and the wiring are process-wide).
template <class Draw>
ChildResult DrawInChild(Draw draw)
{
    return RunInChild([draw]() {
        SetMainThreadId();
        EnsureShaderRuntime();
        rendertest::EnsureRendererEnvironment();
        CreateGraphicsCapsInstance();
        if (!FastPropertyName::RegistryExists())
            FastPropertyName::InitializeRegistry();
        cameragltest::InstallPackedShaderDrawing(kGammaColorSpace);
        InstallCameraRenderingWiring();
        RegisterMeshRendererNodeCallbacks();
        SetScreenManagerFactory({&CreateTestScreen, &DestroyTestScreen});
        SetBackBufferSizeQueryGLES(&SurfaceSize);
        if (!CreateScreenManager())
            return 12;
        if (!JobSystemExists())
            CreateJobSystem(2);
        cameragltest::SoftwareGLRun options;
        options.renderTextures = true;
        return cameragltest::RunOnSoftwareGL(options, draw);
    });
}

void ExpectBothPathsAgree(bool hdr, int32_t secondPath)
{
    ChildResult result = DrawInChild([hdr, secondPath](GfxDeviceGLES& device) { return DrawBothPaths(device, hdr, secondPath); });
    EXPECT_EQ(result.exitCode, 0) << "path " << secondPath << (hdr ? ", HDR: " : ", LDR: ") << result.output;
}
}

TEST(PrePassRoadPixels, PathTwoLightsAndShadowsTheSceneAsPathOne)
{
    prepassroad::ExpectBothPathsAgree(false, kRenderingPathLegacyDeferred);
}

TEST(PrePassRoadPixels, AnHDRCameraLightsAndShadowsTheSceneAlikeOnBothPaths)
{
    prepassroad::ExpectBothPathsAgree(true, kRenderingPathLegacyDeferred);
}

// Frame 2 of a camera moved by a known step, with the cube moved by another: each plane sample's
// motion is the difference of its positions under last and this frame's view-projection, and a
// point on the cube's top moves by the camera's and its own step together.
TEST(PrePassRoadPixels, MotionVectorsFollowTheCameraAndAMovedCube)
{
    ChildResult result = prepassroad::DrawInChild([](GfxDeviceGLES& device) { return prepassroad::DrawMotion(device); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(PrePassRoadPixels, PathThreeLightsAndShadowsTheSceneAsPathOne)
{
    prepassroad::ExpectBothPathsAgree(false, kRenderingPathDeferred);
}

TEST(PrePassRoadPixels, AnHDRCameraOnPathThreeLightsAndShadowsTheSceneAsPathOne)
{
    prepassroad::ExpectBothPathsAgree(true, kRenderingPathDeferred);
}

// A deferred camera asking for depth and normals derives them from its normals buffer and depth:
// at each sample the texture holds the encoding of the surface's view-space normal and depth.
TEST(PrePassRoadPixels, BothDeferredPathsDeriveTheDepthNormalsTexture)
{
    for (int32_t path : {kRenderingPathLegacyDeferred, kRenderingPathDeferred})
    {
        ChildResult result = prepassroad::DrawInChild([path](GfxDeviceGLES& device) { return prepassroad::DrawDepthNormals(device, path); });
        EXPECT_EQ(result.exitCode, 0) << "path " << path << ": " << result.output;
    }
}

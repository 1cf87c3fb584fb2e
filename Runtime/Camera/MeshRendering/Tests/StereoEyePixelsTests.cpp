// A stereo camera drawn through the render manager on the GL device over Mesa's software renderer,
// under a fake stereo device whose eyes sit 0.032 either side of the camera and show 64 x 64 eye
// textures: a small red cube just beyond the near plane in front of a large green one. Each eye's
// texture shows the red cube where that eye's own view and projection put it (the two images
// shifted opposite ways). Without HDR the stack draws straight into the eye textures (type 4);
// with HDR it draws into an intermediate of the eye size and copies it into each eye texture at
// the end of the camera (type 3). Each case runs in a child.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include "Runtime/Camera/CameraRender/CameraStacks.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/Component/CameraVRDevice.h"
#include "Runtime/Testing/Camera/CameraRoadPixelSupport.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer.h"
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

namespace stereopixels
{
const int kEyeSize = 64;
const float kHalfSeparation = 0.032f;
const float kNear = 0.3f;
const float kFar = 100.0f;
const Vector3f kNearCube(0.0f, 0.0f, 0.5f);

// Two eye textures, eye views offset along the camera's x axis, and what the stack looked like.
class EyeTextureDevice : public CameraVRDevice
{
public:
    bool IsActive() const override { return true; }
    float GetFieldOfView() const override { return 60.0f; }
    bool SuppliesEyeSeparation() const override { return false; }
    float GetEyeSeparation() const override { return 2.0f * kHalfSeparation; }
    // Eye 0 sits at -x of the camera, eye 1 at +x: view space moves the other way. Both come
    // from the camera's transform, as a head pose would, not from the matrices of the eye before.
    Matrix4x4f GetEyeViewMatrix(const Camera& camera, int eye) override
    {
        Matrix4x4f offset;
        offset.SetTranslate(Vector3f(eye == 0 ? kHalfSeparation : -kHalfSeparation, 0.0f, 0.0f));
        Matrix4x4f head;
        camera.CalculateWorldToCameraMatrix(head);
        offset *= head;
        return offset;
    }
    Matrix4x4f GetEyeProjectionMatrix(const Camera&, int) override
    {
        Matrix4x4f projection;
        projection.SetPerspective(60.0f, 1.0f, kNear, kFar);
        return projection;
    }
    Matrix4x4f GetCullingViewMatrix(const Camera& camera) override
    {
        Matrix4x4f head;
        camera.CalculateWorldToCameraMatrix(head);
        return head;
    }
    int GetEyeTextureWidth() const override { return kEyeSize; }
    int GetEyeTextureHeight() const override { return kEyeSize; }
    int GetEyeTextureDimension() const override { return 2; }
    void RegisterCamera(InstanceID) override {}
    void UnregisterCamera(InstanceID) override {}
    void SetCamera(InstanceID) override {}

    void BeginEye(Camera&, int eye) override
    {
        if (CameraStackRenderingState* stack = GetCurrentCameraStackState())
            stack->SetEyeIndex(eye);
    }
    void EndEye(Camera&, int, const StereoEyeResult&) override
    {
        if (CameraStackRenderingState* stack = GetCurrentCameraStackState())
            drawnInto = stack->GetCurrentTarget(1);
        if (drawnInto != nullptr)
        {
            drawnWidth = drawnInto->GetWidth();
            drawnFormat = drawnInto->GetColorFormat();
        }
    }
    RenderTexture* GetEyeTexture(int eye) override { return eyes[eye == 1 ? 1 : 0]; }
    void FinishCameraStack() override
    {
        if (CameraStackRenderingState* stack = GetCurrentCameraStackState())
            stackType = stack->GetTargetType();
    }

    RenderTexture* eyes[2] = {};
    RenderTexture* drawnInto = nullptr;
    int drawnWidth = 0;
    int32_t drawnFormat = -1;
    int32_t stackType = -1;
};

EyeTextureDevice s_Device;
bool s_HDR = false;

bool AddCube(Shader& shader, const Vector3f& position, float scale, const Vector4f& colour)
{
    Mesh* mesh = roadpixels::NewUnitCube();
    if (mesh == nullptr)
        return false;
    Material* material = Material::CreateMaterial(&shader, 0);
    material->SetColor(FastPropertyName::FromName("_Color"), colour);
    GameObject* go = roadpixels::NewGameObject("Cube");
    MeshFilter* filter = NewObject<MeshFilter>();
    MeshRenderer* renderer = NewObject<MeshRenderer>();
    go->AppendComponent(filter);
    go->AppendComponent(renderer);
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(MaterialReference::FromInstanceID(material->GetInstanceID()), 0);
    filter->SetSharedMesh(mesh->GetInstanceID());
    Transform* transform = go->QueryComponent<Transform>();
    transform->SetPosition(position);
    transform->SetLocalScale(Vector3f(scale, scale, scale));
    go->Activate();
    return true;
}

// The middle of the red run on the eye texture's middle row, in pixels; -1 without one.
float RedCentre(GfxDeviceGLES& device, RenderTexture& eye)
{
    std::vector<uint8_t> row(size_t(kEyeSize) * 4);
    ImageReference image(kEyeSize, 1, kEyeSize * 4, TextureFormat::RGBA32, row.data());
    if (!RenderTexture::SetActive(&eye) || !device.ReadbackImage(image, 0, kEyeSize / 2, kEyeSize, 1, 0, 0))
        return -1.0f;
    int first = -1, last = -1;
    for (int x = 0; x < kEyeSize; ++x)
    {
        const uint8_t* p = &row[size_t(x) * 4];
        if (p[0] > 200 && p[1] < 50 && p[2] < 50)
        {
            first = first < 0 ? x : first;
            last = x;
        }
    }
    return first < 0 ? -1.0f : 0.5f * float(first + last + 1);
}

// Where the eye's view and projection put the near cube's centre, in pixels.
float ExpectedCentre(Camera& camera, int eye)
{
    Matrix4x4f viewProjection = s_Device.GetEyeProjectionMatrix(camera, eye);
    viewProjection *= s_Device.GetEyeViewMatrix(camera, eye);
    const Vector3f& p = kNearCube;
    const float x = viewProjection.Get(0, 0) * p.x + viewProjection.Get(0, 1) * p.y + viewProjection.Get(0, 2) * p.z + viewProjection.Get(0, 3);
    const float w = viewProjection.Get(3, 0) * p.x + viewProjection.Get(3, 1) * p.y + viewProjection.Get(3, 2) * p.z + viewProjection.Get(3, 3);
    return (x / w * 0.5f + 0.5f) * float(kEyeSize);
}

RenderTexture* NewEyeTexture()
{
    RenderTexture* texture = NewObject<RenderTexture>();
    texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    texture->SetWidth(kEyeSize);
    texture->SetHeight(kEyeSize);
    return texture->Create() ? texture : nullptr;
}

// Exit codes: 20 to 29 the set-up, 30 and up the checks.
int DrawBothEyes(GfxDeviceGLES& device)
{
    Shader* colour = roadpixels::LoadColourShader(false);
    GLES_CHILD_CHECK(colour != nullptr, 20);
    GLES_CHILD_CHECK(AddCube(*colour, kNearCube, 0.1f, Vector4f(1, 0, 0, 1)) && AddCube(*colour, Vector3f(0, 0, 20), 30.0f, Vector4f(0, 1, 0, 1)), 21);
    s_Device.eyes[0] = NewEyeTexture();
    s_Device.eyes[1] = NewEyeTexture();
    GLES_CHILD_CHECK(s_Device.eyes[0] != nullptr && s_Device.eyes[1] != nullptr, 22);
    // The quality tier lets cameras render in HDR.
    GraphicsSettings* settings = NewObject<GraphicsSettings>();
    SetManagerInContext(kGraphicsSettingsSlot, settings);
    settings->GetActiveTierSettings().useHDR = true;
    // The end-of-camera copy from the intermediate into the eye texture.
    Shader* blit = glpixeltest::LoadPackedShader("Internal-BlitCopy.json");
    GLES_CHILD_CHECK(blit != nullptr && blit->IsSupported(), 24);
    ScriptMapper* mapper = NewObject<ScriptMapper>();
    SetManagerInContext(kScriptMapperSlot, mapper);
    mapper->AddShader(*blit);
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    Camera* camera = roadpixels::NewCamera(origin);
    SetCameraVRInterface(&s_Device);
    camera->SetNear(kNear);
    camera->SetFar(kFar);
    camera->SetAllowHDR(s_HDR);
    GLES_CHILD_CHECK(camera->GetStereoEnabled(), 23);

    roadpixels::RenderFrame();
    if (s_HDR)
    {
        GLES_CHILD_CHECK(s_Device.stackType == kStackTargetStereoIntermediate, 30);
        // An intermediate of the eye size in a floating-point format, not the eye texture.
        GLES_CHILD_CHECK(s_Device.drawnInto != nullptr && s_Device.drawnInto != s_Device.eyes[0] && s_Device.drawnInto != s_Device.eyes[1], 31);
        GLES_CHILD_CHECK(s_Device.drawnWidth == kEyeSize && s_Device.drawnFormat != s_Device.eyes[0]->GetColorFormat(), 32);
    }
    else
        GLES_CHILD_CHECK(s_Device.stackType == kStackTargetStereoEyeTexture, 33);
    float seen[2];
    for (int eye = 0; eye < 2; ++eye)
    {
        seen[eye] = RedCentre(device, *s_Device.eyes[eye]);
        const float expected = ExpectedCentre(*camera, eye);
        if (std::fabs(seen[eye] - expected) > 1.0f)
            fprintf(stderr, "eye %d: red centre at %.1f, expected %.1f\n", eye, seen[eye], expected);
        GLES_CHILD_CHECK(std::fabs(seen[eye] - expected) <= 1.0f, 34 + eye);
    }
    // The left eye sees the near cube to the right of where the right eye sees it.
    GLES_CHILD_CHECK(seen[0] > seen[1] + 4.0f, 36);
    RenderTexture::SetActive(nullptr);
    SetCameraVRInterface(nullptr);
    return 0;
}

void ExpectEyesInChild(bool hdr)
{
    ChildResult result = RunInChild([hdr]() {
        s_HDR = hdr;
        return roadpixels::RunOnEgl(DrawBothEyes);
    });
    EXPECT_EQ(result.exitCode, 0) << (hdr ? "HDR: " : "LDR: ") << result.output;
}
}

TEST(StereoEyePixels, EachEyeTextureShowsTheSceneFromItsEye)
{
    stereopixels::ExpectEyesInChild(false);
}

TEST(StereoEyePixels, AnHDRStackDrawsThroughAnEyeSizedIntermediate)
{
    stereopixels::ExpectEyesInChild(true);
}

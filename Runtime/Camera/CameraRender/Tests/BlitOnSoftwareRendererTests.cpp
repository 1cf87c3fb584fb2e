// Pixels on the GL device and Mesa's software renderer. Graphics.Blit with the packed copy shader
// found by name: a red 8 x 8 texture copied into a 64 x 64 target reads back red everywhere. A
// camera's target bound through its surfaces and cleared under its viewport rectangle (the
// clear the camera render makes) changes only the right half, also beside a VR module that renders
// nothing. Each case runs in a child (the
// device, the capabilities and the context module are process-wide).
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include "Runtime/Camera/CameraRender/CameraTargetBuffers.h"
#include "Runtime/Camera/CameraRender/ImageEffectBlits.h"
#include "Runtime/Testing/Camera/CameraGLTestSupport.h"
#include "Runtime/Camera/CameraRender/CameraRenderRoad.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/Component/CameraVRDevice.h"
#include "Runtime/Camera/Component/RenderingHelpers.h"
#include "Runtime/Graphics/Texture/RenderTextureHooks.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/ParameterValueBuffer.h"
#include "Runtime/GfxDevice/opengles/BufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/ConstantBuffersGLES.h"
#include "Runtime/GfxDevice/opengles/GpuProgramGLES.h"
#include "Runtime/Testing/GLES/GLTestSupport.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Testing/GLES/PackedShaderTestSupport.h"
#include "Runtime/Graphics/Texture/RenderSurfaceMap.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/TempRenderTexturePool.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/ShaderRuntime/ScriptMapper.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/Testing/Shaders/ShaderRuntimeTestSupport.h"
#include "Runtime/Testing/ChildProcess.h"

namespace blitgl
{
// Sets the size but leaves Create to the caller, so formats can still be changed first, as the
// depth case does. The caller owns the texture and destroys it with DestroySingleObject.
RenderTexture* NewTarget(int size)
{
    RenderTexture* texture = NewObject<RenderTexture>();
    texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    texture->SetWidth(size);
    texture->SetHeight(size);
    return texture;
}

int BlitRedIntoTarget(GfxDeviceGLES& device)
{
    // BlitTexture is handed no shader and finds the copy shader by name, so the mapper must be in
    // the context and hold the shader before the blit runs.
    ScriptMapper* mapper = NewObject<ScriptMapper>();
    SetManagerInContext(kScriptMapperSlot, mapper);
    Shader* shader = glpixeltest::LoadPackedShader("Internal-BlitCopy.json");
    GLES_CHILD_CHECK(shader != nullptr && shader->IsSupported(), 20);
    mapper->AddShader(*shader);

    RenderTexture* red = NewTarget(8);
    RenderTexture* target = NewTarget(64);
    GLES_CHILD_CHECK(red->Create() && target->Create(), 21);
    // The device clears whatever is bound, so the source has to be made active before its red
    // clear, and the target before its blue one.
    GLES_CHILD_CHECK(RenderTexture::SetActive(red), 22);
    const float redColor[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    device.Clear(kClearColor | kClearDepth, redColor, 1.0f, 0);
    GLES_CHILD_CHECK(RenderTexture::SetActive(target), 23);
    // Blue is wrong in both the red and the blue channel, so a pixel that the blit misses cannot
    // pass the comparison below.
    const float blue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    device.Clear(kClearColor | kClearDepth, blue, 1.0f, 0);

    const float scale[2] = {1.0f, 1.0f};
    const float offset[2] = {0.0f, 0.0f};
    // Scale 1 and offset 0 map the whole source onto the whole target, stretching 8 texels over 64
    // pixels. The source is one flat colour, so filtering cannot change the result. The blit must
    // leave the target bound, because the readback reads the bound surface.
    BlitTexture(GetDefaultPassContext(), red, target, 0, scale, offset, false);
    GLES_CHILD_CHECK(RenderTexture::GetActive(0) == target, 24);

    std::vector<uint8_t> pixels(64 * 64 * 4, 0);
    // One row takes 64 * 4 = 256 bytes, which matches the 16384 bytes allocated above.
    ImageReference image(64, 64, 64 * 4, TextureFormat::RGBA32, pixels.data());
    GLES_CHILD_CHECK(device.ReadbackImage(image, 0, 0, 64, 64, 0, 0), 25);
    // Steps one RGBA pixel at a time, so i / 4 is the pixel number: byte 260 is pixel 65, column 1
    // of row 1. Channels 1.0 and 0.0 store exactly as 255 and 0, hence no tolerance. Alpha is not
    // compared.
    for (size_t i = 0; i < pixels.size(); i += 4)
    {
        if (pixels[i] != 255 || pixels[i + 1] != 0 || pixels[i + 2] != 0)
        {
            fprintf(stderr, "pixel %zu: %d %d %d\n", i / 4, pixels[i], pixels[i + 1], pixels[i + 2]);
            return 26;
        }
    }
    // Tear-down order matters: the target is unbound before it is destroyed, the blit materials go
    // before their shader, and the mapper leaves the context before it is deleted.
    RenderTexture::SetActive(nullptr);
    CleanupBlitMaterials();
    DestroySingleObject(red);
    DestroySingleObject(target);
    SetManagerInContext(kScriptMapperSlot, nullptr);
    DestroySingleObject(mapper);
    DestroySingleObject(shader);
    return 0;
}

// A depth-only render texture cleared to 0.25 and drawn through the copy shader: its red channel
// is the depth, 0.25 of full scale.
int CopyClearedDepthTexture(GfxDeviceGLES& device)
{
    // The shader is used directly through a material here, so this case needs no ScriptMapper in
    // the context.
    Shader* shader = glpixeltest::LoadPackedShader("Internal-BlitCopy.json");
    GLES_CHILD_CHECK(shader != nullptr && shader->IsSupported(), 40);
    Material* copy = Material::CreateMaterial(shader, 0);

    RenderTexture* depth = NewTarget(16);
    // Both formats are set before Create. IsDepthTexture is checked afterwards, so a fallback to a
    // colour texture would end the case with 42.
    depth->SetColorFormat(kRTFormatDepth);
    depth->SetDepthFormat(kDepthFormat24Stencil);
    RenderTexture* target = NewTarget(16);
    GLES_CHILD_CHECK(depth->Create() && target->Create(), 41);
    GLES_CHILD_CHECK(depth->IsDepthTexture(), 42);
    GLES_CHILD_CHECK(RenderTexture::SetActive(depth), 43);
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    // Clears depth alone; the colour argument has no effect without kClearColor.
    device.Clear(kClearDepth, black, 0.25f, 0);
    GLES_CHILD_CHECK(RenderTexture::SetActive(target), 44);
    // The target starts with red at 0, so a value near 64 has to come from the draw.
    device.Clear(kClearColor, black, 1.0f, 0);

    const float scale[2] = {1.0f, 1.0f};
    const float offset[2] = {0.0f, 0.0f};
    // The flags have the blit bind the target and set the source as the main texture itself; the
    // check that follows relies on the target staying bound.
    BlitTextureWithMaterial(GetDefaultPassContext(), depth, target, 0, *copy, 0, kBlitSetRenderTarget | kBlitSetMainTexture, -1, scale, offset);
    GLES_CHILD_CHECK(RenderTexture::GetActive(0) == target, 45);
    uint8_t rgba[4] = {};
    ImageReference image(1, 1, 4, TextureFormat::RGBA32, rgba);
    // One pixel in the middle of the 16 x 16 target is enough, since the cleared depth is the same
    // everywhere.
    GLES_CHILD_CHECK(device.ReadbackImage(image, 8, 8, 1, 1, 0, 0), 46);
    // 0.25 * 255 = 63.75, which rounds to 64; 63 to 65 pass. The pixel is printed before the check
    // so that the child's output shows the values behind exit code 47.
    if (std::abs(int(rgba[0]) - 64) > 1)
        fprintf(stderr, "depth read through the copy: %d %d %d %d\n", rgba[0], rgba[1], rgba[2], rgba[3]);
    GLES_CHILD_CHECK(std::abs(int(rgba[0]) - 64) <= 1, 47);

    // The material refers to the shader, so it is destroyed first and the shader last.
    RenderTexture::SetActive(nullptr);
    DestroySingleObject(copy);
    DestroySingleObject(depth);
    DestroySingleObject(target);
    DestroySingleObject(shader);
    return 0;
}

// Reads from the surface bound at the time of the call, so the caller must have the wanted target
// active. Returns false when the readback fails; rgba must have room for four bytes.
bool ReadPixel(GfxDeviceGLES& device, int x, int y, uint8_t rgba[4])
{
    ImageReference image(1, 1, 4, TextureFormat::RGBA32, rgba);
    return device.ReadbackImage(image, x, y, 1, 1, 0, 0);
}

// A VR module that is loaded but renders nothing: the desktop cameras' clears keep their rectangles.
class IdleVRDevice : public CameraVRDevice
{
public:
    // The answer that makes this module idle: it is registered as the VR interface yet reports
    // itself inactive, so ClearCamera has to keep to the camera's own rectangle.
    bool IsActive() const override { return false; }
    float GetFieldOfView() const override { return 60.0f; }
    bool SuppliesEyeSeparation() const override { return false; }
    float GetEyeSeparation() const override { return 0.0f; }
    Matrix4x4f GetEyeViewMatrix(const Camera&, int) override { return Identity(); }
    Matrix4x4f GetEyeProjectionMatrix(const Camera&, int) override { return Identity(); }
    Matrix4x4f GetCullingViewMatrix(const Camera&) override { return Identity(); }
    int GetEyeTextureWidth() const override { return 0; }
    int GetEyeTextureHeight() const override { return 0; }
    int GetEyeTextureDimension() const override { return 2; }
    void RegisterCamera(InstanceID) override {}
    void UnregisterCamera(InstanceID) override {}
    void SetCamera(InstanceID) override {}

private:
    static Matrix4x4f Identity()
    {
        Matrix4x4f m;
        m.SetIdentity();
        return m;
    }
};

// The camera's target is black, then the clear under the camera's rectangle (the right half) runs
// as asked: straight through ClearWithScissor, or as the camera render clears, beside a VR module.
enum class RightHalfClear
{
    // Calls ClearWithScissor with the flags, colour and area spelled out.
    kScissored,
    // Goes through ClearCamera, which takes the clear mode, colour and rectangle from the camera.
    kCameraBesideVRModule,
};

// Both variants share this set-up and these pixel checks, so the two roads must leave the same
// picture: black on the left, grey on the right.
int ClearCameraTargetUnderItsRectangle(GfxDeviceGLES& device, RightHalfClear how)
{
    RenderTexture* target = NewTarget(64);
    GLES_CHILD_CHECK(target->Create(), 30);
    GLES_CHILD_CHECK(RenderTexture::SetActive(target), 31);
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    device.Clear(kClearColor | kClearDepth, black, 1.0f, 0);
    // Unbinding here means that the clear reaches the target only if BindCameraTargetSurfaces
    // binds it again.
    RenderTexture::SetActive(nullptr);

    GameObject* go = NewObject<GameObject>();
    go->AppendComponent(NewObject<Transform>());
    Camera* camera = NewObject<Camera>();
    camera->Reset();
    go->AppendComponent(camera);
    camera->SetTargetTexture(target);
    // On the 64 pixel target this is x 32 to 63 over the full height.
    camera->SetNormalizedViewportRect(Rectf(0.5f, 0.0f, 0.5f, 1.0f));
    // Set by hand because this case runs no camera render that would choose the current target.
    camera->SetCurrentTargetTexture(target);
    GLES_CHILD_CHECK(!BindCameraTargetSurfaces(*camera), 32);
    const Rectf area = camera->GetRenderRectangle();
    // GL clears ignore the viewport and obey the scissor, so setting the viewport alone would not
    // protect the left half.
    device.SetViewport(RectToPixelRect(area));
    const ColorRGBAf grey(0.5f, 0.5f, 0.5f, 1.0f);
    // Lives on the stack, so the registration below must be taken back before this function
    // returns.
    IdleVRDevice vr;
    if (how == RightHalfClear::kScissored)
        ClearWithScissor(kClearColor | kClearDepth | kClearStencil, grey, area);
    else
    {
        SetCameraVRInterface(&vr);
        camera->SetClearFlags(kCameraClearSolidColor);
        camera->SetBackgroundColor(grey);
        ClearCamera(*camera, false);
        SetCameraVRInterface(nullptr);
    }

    uint8_t left[4] = {};
    uint8_t right[4] = {};
    // x 8 lies inside the left half and x 56 inside the right, both well away from the edge at 32.
    GLES_CHILD_CHECK(ReadPixel(device, 8, 32, left), 33);
    GLES_CHILD_CHECK(ReadPixel(device, 56, 32, right), 34);
    GLES_CHILD_CHECK(left[0] == 0 && left[1] == 0 && left[2] == 0, 35);
    // 0.5 * 255 = 127.5 may round either way, so 127 and 128 both pass; alpha 1.0 must be exactly
    // 255.
    GLES_CHILD_CHECK(right[0] >= 127 && right[0] <= 128 && right[1] >= 127 && right[1] <= 128 && right[3] == 255, 36);
    // The camera still points at the target, so its game object is destroyed before the texture.
    RenderTexture::SetActive(nullptr);
    DestroyGameObjectHierarchy(*go);
    DestroySingleObject(target);
    return 0;
}

// RunOnEgl takes a function with the device as its sole parameter, so each variant gets a small
// wrapper that fixes the second argument.
int ClearScissoredUnderTheCameraRectangle(GfxDeviceGLES& device)
{
    return ClearCameraTargetUnderItsRectangle(device, RightHalfClear::kScissored);
}

int ClearCameraBesideAVRModule(GfxDeviceGLES& device)
{
    return ClearCameraTargetUnderItsRectangle(device, RightHalfClear::kCameraBesideVRModule);
}

// Exit codes: 0 passed (or no pbuffer to read back), 11 device Init failed, 20 + n the checks.
int RunOnEgl(int (*scenario)(GfxDeviceGLES&))
{
    // The object model comes first because the scenarios create shaders, materials and game
    // objects. The gamma colour space keeps the 0.5 grey unconverted, which the 127 to 128 range
    // depends on.
    shaderruntimetests::EnsureShaderObjectModel();
    cameragltest::InstallPackedShaderDrawing(kGammaColorSpace);
    cameragltest::SoftwareGLRun options;
    options.renderTextures = true;
    return cameragltest::RunOnSoftwareGL(options, scenario);
}
}

TEST(BlitOnSoftwareRenderer, CameraTargetClearedOnlyUnderTheCameraRectangle)
{
    // Each variant gets its own child, so state left by the first cannot help the second pass.
    for (int (*scenario)(GfxDeviceGLES&) : {blitgl::ClearScissoredUnderTheCameraRectangle, blitgl::ClearCameraBesideAVRModule})
    {
        ChildResult result = RunInChild([scenario]() { return blitgl::RunOnEgl(scenario); });
        // The child's output is attached to a failure, so the pixel values printed to stderr
        // appear beside the exit code.
        EXPECT_EQ(result.exitCode, 0) << result.output;
    }
}

TEST(BlitOnSoftwareRenderer, ClearedDepthTextureReadsBackThroughTheCopyShader)
{
    ChildResult result = RunInChild([]() { return blitgl::RunOnEgl(blitgl::CopyClearedDepthTexture); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(BlitOnSoftwareRenderer, RedTextureBlitsIntoTheWholeTarget)
{
    ChildResult result = RunInChild([]() { return blitgl::RunOnEgl(blitgl::BlitRedIntoTarget); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

// Render passes of a render context on the OpenGL core device over Mesa's software renderer, which
// has no native passes: the device emulates each subpass with render targets, and the context
// renders the window's surfaces that cannot take part into substitutes. A pass whose depth is the
// window's beside a texture's colour clears the texture (through a depth substitute given back at
// the end); a second subpass reading the first one's transient colour as an input copies it; a
// window colour read as an input is rendered into a substitute that is copied to the screen with
// the window depth's substitute when the pass ends. Each case runs in a child (the device, the
// capabilities and the pass context are process-wide).
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include "Runtime/Camera/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Camera/ScriptableRenderLoop/ScriptableRenderContext.h"
#include "Runtime/Camera/ScriptableRenderLoop/ScriptableRenderLoopWiring.h"
#include "Runtime/GfxDeviceShared/RendererType.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/RenderPassAttachment.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/TempRenderTexturePool.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Settings/ScreenManager.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/ScriptMapper.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/Testing/Shaders/ShaderTestSupport.h"
#include "Runtime/Testing/Camera/CameraGLTestSupport.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/EglContext.h"
#include "Runtime/Testing/GLES/PackedShaderTestSupport.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"

namespace passpixels
{
const int kSize = EglContext::kSurfaceSize;
const int32_t kTargetNone = 0;
const int32_t kTargetBackBufferColor = 2;
const int32_t kTargetBackBufferDepth = 3;
const int32_t kTargetSurfacePointer = -2;
const int32_t kLoadActionClear = 1;
const int32_t kStoreActionStore = 0;
const int32_t kStoreActionDontCare = 3;
const int32_t kFormatARGB32 = 0;
const int32_t kFormatDepth = 1;
// Clear colours whose 8-bit values are exact.
const float kFirstColour[4] = {0.2f, 0.4f, 0.6f, 1.0f};
const float kSecondColour[4] = {0.8f, 0.2f, 0.4f, 1.0f};

RenderTexture* NewTarget()
{
    RenderTexture* target = NewObject<RenderTexture>();
    target->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    target->SetWidth(kSize);
    target->SetHeight(kSize);
    target->SetSRGBReadWrite(false);
    target->SetColorFormat(kFormatARGB32);
    return target->Create() ? target : nullptr;
}

RenderPassAttachment* NewAttachment(int32_t type, void* surface, int32_t format, int32_t storeAction, const float* clearColour)
{
    RenderPassAttachment* attachment = NewObject<RenderPassAttachment>();
    attachment->m_LoadStoreTarget.type = type;
    attachment->m_LoadStoreTarget.surface = surface;
    attachment->m_Format = format;
    attachment->m_LoadAction = kLoadActionClear;
    attachment->m_StoreAction = storeAction;
    for (int c = 0; c < 4 && clearColour != nullptr; ++c)
        attachment->m_ClearColor[c] = clearColour[c];
    return attachment;
}

// A quad over the whole view of identity matrices.
Mesh* NewScreenQuad()
{
    const Vector3f corners[4] = {Vector3f(-1, -1, 0), Vector3f(-1, 1, 0), Vector3f(1, 1, 0), Vector3f(1, -1, 0)};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    Mesh* mesh = NewObject<Mesh>();
    mesh->SetVertices(corners, 4);
    (void)mesh->SetIndices16(indices, 6, 0, kMeshTopologyTriangles);
    return mesh;
}

// Records a draw of the quad with the material's first pass.
void RecordQuad(ScriptableRenderContext& context, Mesh& quad, Material& material)
{
    Matrix4x4f identity;
    identity.SetIdentity();
    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
    buffer->DrawMesh(quad.GetInstanceID(), identity, material.GetInstanceID(), 0, 0, nullptr);
    context.ExecuteCommandBuffer(*buffer);
    buffer->Release();
}

// Every pixel of the active target (null: the window) within 1 of the colour.
bool TargetHolds(GfxDeviceGLES& device, RenderTexture* target, const float colour[4], const char* what)
{
    std::vector<uint8_t> pixels(size_t(kSize * kSize * 4), 0);
    ImageReference image(kSize, kSize, kSize * 4, TextureFormat::RGBA32, pixels.data());
    if (!RenderTexture::SetActive(target) || !device.ReadbackImage(image, 0, 0, kSize, kSize, 0, 0))
    {
        fprintf(stderr, "%s: no read-back\n", what);
        return false;
    }
    for (size_t p = 0; p < pixels.size(); p += 4)
        if (!cameragltest::PixelNear(&pixels[p], int(colour[0] * 255.0f + 0.5f), int(colour[1] * 255.0f + 0.5f), int(colour[2] * 255.0f + 0.5f)))
        {
            fprintf(stderr, "%s: pixel %zu\n", what, p / 4);
            return false;
        }
    return true;
}

// Exit codes: 30 to 39 the set-up; 40 and above a case's finding.
int Prepare(GfxDeviceGLES& device, Material*& copy)
{
    if (device.GetRenderer() != kGfxRendererOpenGLCore || GetGraphicsCaps().hasNativeRenderPass)
        return 30;
    // A blit material an earlier test of the process made holds that test's shader.
    if (Material* blit = GetRenderContextBlitMaterial())
        DestroySingleObject(blit);
    if (GetScriptMapperPtr() == nullptr)
        SetManagerInContext(kScriptMapperSlot, NewObject<ScriptMapper>());
    for (const char* name : {"Internal-BlitCopy.json", "Internal-BlitCopyWithDepth.json"})
    {
        Shader* shader = glpixeltest::LoadPackedShader(name);
        if (shader == nullptr || !shader->IsSupported())
            return 31;
        GetScriptMapper().AddShader(*shader);
    }
    Shader* inputCopy = glpixeltest::LoadPackedShader("Test-PipelineInputCopy.json");
    if (inputCopy == nullptr || !inputCopy->IsSupported())
        return 32;
    copy = Material::CreateMaterial(inputCopy, 0);
    glpixeltest::SetIdentityView(device);
    return 0;
}

int WindowDepthBesideATexture(GfxDeviceGLES& device)
{
    Material* copy = nullptr;
    if (const int code = Prepare(device, copy))
        return code;
    RenderTexture* texture = NewTarget();
    if (texture == nullptr)
        return 33;
    RenderPassAttachment* color = NewAttachment(kTargetSurfacePointer, texture->GetColorSurface(), kFormatARGB32, kStoreActionStore, kFirstColour);
    RenderPassAttachment* depth = NewAttachment(kTargetBackBufferDepth, nullptr, kFormatDepth, kStoreActionDontCare, nullptr);
    const int takenBefore = GetTempRenderTexturePool()->GetTakenCount();
    {
        ScriptableRenderContext context;
        if (!context.BeginRenderPass(kSize, kSize, 1, &color, 1, depth) || !context.BeginSubPass(&color, 1, nullptr, 0, false))
            return 34;
        context.EndRenderPass();
        context.Submit();
    }
    if (!TargetHolds(device, texture, kFirstColour, "the texture"))
        return 40;
    return GetTempRenderTexturePool()->GetTakenCount() == takenBefore ? 0 : 41;
}

int SecondSubpassReadsTheFirst(GfxDeviceGLES& device)
{
    Material* copy = nullptr;
    if (const int code = Prepare(device, copy))
        return code;
    RenderTexture* texture = NewTarget();
    Mesh* quad = NewScreenQuad();
    if (texture == nullptr)
        return 33;
    RenderPassAttachment* first = NewAttachment(kTargetNone, nullptr, kFormatARGB32, kStoreActionDontCare, kFirstColour);
    RenderPassAttachment* second = NewAttachment(kTargetSurfacePointer, texture->GetColorSurface(), kFormatARGB32, kStoreActionStore, kSecondColour);
    RenderPassAttachment* colors[2] = {first, second};
    {
        ScriptableRenderContext context;
        if (!context.BeginRenderPass(kSize, kSize, 1, colors, 2, nullptr) || !context.BeginSubPass(&first, 1, nullptr, 0, false)
            || !context.BeginSubPass(&second, 1, &first, 1, false))
            return 34;
        RecordQuad(context, *quad, *copy);
        context.EndRenderPass();
        context.Submit();
    }
    return TargetHolds(device, texture, kFirstColour, "the second subpass's target") ? 0 : 42;
}

int WindowColourReadAsAnInput(GfxDeviceGLES& device)
{
    Material* copy = nullptr;
    if (const int code = Prepare(device, copy))
        return code;
    RenderTexture* texture = NewTarget();
    Mesh* quad = NewScreenQuad();
    if (texture == nullptr)
        return 33;
    // The window starts black: what the pass leaves there comes from the copy at its end.
    RenderTexture::SetActive(nullptr);
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    device.Clear(kClearColor | kClearDepth, black, 1.0f, 0);
    RenderPassAttachment* window = NewAttachment(kTargetBackBufferColor, nullptr, kFormatARGB32, kStoreActionStore, kSecondColour);
    RenderPassAttachment* color = NewAttachment(kTargetSurfacePointer, texture->GetColorSurface(), kFormatARGB32, kStoreActionStore, kFirstColour);
    RenderPassAttachment* depth = NewAttachment(kTargetBackBufferDepth, nullptr, kFormatDepth, kStoreActionStore, nullptr);
    RenderPassAttachment* colors[2] = {color, window};
    const int takenBefore = GetTempRenderTexturePool()->GetTakenCount();
    {
        ScriptableRenderContext context;
        if (!context.BeginRenderPass(kSize, kSize, 1, colors, 2, depth) || !context.BeginSubPass(&window, 1, nullptr, 0, false)
            || !context.BeginSubPass(&color, 1, &window, 1, false))
            return 34;
        RecordQuad(context, *quad, *copy);
        context.EndRenderPass();
        context.Submit();
    }
    if (!TargetHolds(device, texture, kSecondColour, "the texture reading the window's colour"))
        return 43;
    if (!TargetHolds(device, nullptr, kSecondColour, "the window"))
        return 44;
    return GetTempRenderTexturePool()->GetTakenCount() == takenBefore ? 0 : 45;
}

// The window the copies to the screen size their viewport by.
class SurfaceScreen : public ScreenManager
{
public:
    int GetWidth() const override { return kSize; }
    int GetHeight() const override { return kSize; }
};

void ExpectPassesInChild(int (*scenario)(GfxDeviceGLES&))
{
    ChildResult result = RunInChild([&]() {
        EnsureShaderRuntime();
        testclasses::EnsureObjectModel();
        rendertest::EnsureRendererEnvironment();
        cameragltest::InstallPackedShaderDrawing(kGammaColorSpace);
        // Binds the emulated passes' inputs.
        InstallScriptableRenderLoopWiring();
        SetScreenManagerFactory({[]() -> ScreenManager* { return new SurfaceScreen(); }, [](ScreenManager* screen) { delete screen; }});
        if (!CreateScreenManager())
            return 35;
        cameragltest::SoftwareGLRun options;
        options.renderTextures = true;
        return cameragltest::RunOnSoftwareGL(options, [&](GfxDeviceGLES& device) { return scenario(device); });
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
}

TEST(RenderPassPixels, WindowDepthBesideATextureRendersThroughADepthSubstitute)
{
    passpixels::ExpectPassesInChild(&passpixels::WindowDepthBesideATexture);
}

TEST(RenderPassPixels, SecondSubpassReadsTheFirstOnesColourAsAnInput)
{
    passpixels::ExpectPassesInChild(&passpixels::SecondSubpassReadsTheFirst);
}

TEST(RenderPassPixels, WindowColourReadAsAnInputIsCopiedToTheScreenAtTheEnd)
{
    passpixels::ExpectPassesInChild(&passpixels::WindowColourReadAsAnInput);
}

// Command buffers drawing through the GL device on Mesa's software renderer: a buffer attached to
// a camera's opaque event clears to red and draws a green quad with the packed unlit shader; the
// border reads red and the centre green. A temporary render texture bound by name takes a clear
// of its own while the back buffer keeps its colour, and goes back to the pool after the run. A
// buffer drawing twice with a named and an unnamed grab pass copies the target into the named
// texture once and into the unnamed one at each draw. Each case runs in a child (the device, the
// capabilities and the context module are process-wide).
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include "Runtime/Camera/CommandBuffers/RenderEventsContext.h"
#include "Runtime/Camera/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Camera/CameraRender/GrabPassWiring.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/Component/RenderManagerCameras.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Camera/CameraRender/GrabPass.h"
#include "Runtime/Testing/Camera/CameraGLTestSupport.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/ParameterValueBuffer.h"
#include "Runtime/GfxDevice/Interface/TextureUploadTypes.h"
#include "Runtime/GfxDevice/opengles/BufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/ConstantBuffersGLES.h"
#include "Runtime/GfxDevice/opengles/GpuProgramGLES.h"
#include "Runtime/Testing/GLES/GLTestSupport.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Testing/GLES/PackedShaderTestSupport.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Graphics/Texture/RenderSurfaceMap.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/TempRenderTexturePool.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/ShaderRuntime/SharedMaterialData.h"
#include "Runtime/Testing/Shaders/ShaderTestSupport.h"
#include "Runtime/Testing/ChildProcess.h"
#include "tools/shaderpack/ShaderPack.h"

namespace commandbuffergl
{
using glpixeltest::LoadPackedShader;
using glpixeltest::UploadWhiteTexel;
using glpixeltest::SetIdentityView;
using cameragltest::PixelNear;

// A quad over the middle half of clip space, in both windings (the pass culls back faces).
Mesh* NewCentreQuad()
{
    Mesh* mesh = NewObject<Mesh>();
    // With identity matrices, corners at -0.5 and 0.5 fall at a quarter and three quarters of the
    // target. On a target 32 pixels wide that is 8 to 24, so pixel 16 is inside the quad.
    const Vector3f positions[4] = {Vector3f(-0.5f, -0.5f, 0), Vector3f(0.5f, -0.5f, 0), Vector3f(0.5f, 0.5f, 0), Vector3f(-0.5f, 0.5f, 0)};
    mesh->SetVertices(positions, 4);
    const uint16_t triangles[12] = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
    (void)mesh->SetIndices16(triangles, 12, 0, kMeshTopologyTriangles);
    return mesh;
}

// Each check has a number of its own, which becomes the child's exit code and so names the step
// that failed.
int DrawAtOpaqueEvent(GfxDeviceGLES& device)
{
    SetIdentityView(device);
    Shader* shader = LoadPackedShader("Unlit.json");
    GLES_CHILD_CHECK(shader != nullptr && shader->IsSupported(), 20);
    Material* material = Material::CreateMaterial(shader, 0);
    material->SetColor(FastPropertyName::FromName("_Color"), Vector4f(0.0f, 1.0f, 0.0f, 1.0f));
    // The white texel is a bare device texture with no Texture object behind it, so its ID is
    // written straight into the material's property data. Unsharing first keeps that write away
    // from data used by others.
    material->UnshareMaterialData();
    material->GetSharedMaterialData()->m_Properties.SetTextureId(FastPropertyName::FromName("_MainTex"), UploadWhiteTexel(device), 2, 0);
    Mesh* quad = NewCentreQuad();

    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    // Commands run in recorded order, so the clear has to come before the draw or it would wipe
    // the quad.
    buffer->ClearRenderTarget(true, true, red, 1.0f);
    Matrix4x4f identity;
    identity.SetIdentity();
    buffer->DrawMesh(quad->GetInstanceID(), identity, material->GetInstanceID(), 0, 0, nullptr);

    // The context every camera owns.
    RenderEventsContext* events = RenderEventsContext::Create(kCameraRenderEventCount);
    GLES_CHILD_CHECK(events != nullptr, 21);
    events->AddCommandBuffer(10, buffer, -1);
    // The context keeps its own reference, so the local one can go now; the buffer is still
    // executed below.
    buffer->Release();
    RenderNodeQueue queue(kMemTempAlloc);
    // Nothing is attached to event 9, so this call has no buffer to run. The drawing comes from
    // event 10.
    events->ExecuteCommandBuffers(9, -1, GetDefaultPassContext(), queue);
    events->ExecuteCommandBuffers(10, -1, GetDefaultPassContext(), queue);
    events->ReleaseAfterExecution();

    uint8_t border[4] = {};
    uint8_t centre[4] = {};
    // The quad starts a quarter of the way in, so (2, 2) lies outside it and shows the clear,
    // while the middle of the surface shows the quad's colour.
    GLES_CHILD_CHECK(device.CaptureScreenshot(2, 2, 1, 1, border), 22);
    GLES_CHILD_CHECK(device.CaptureScreenshot(EglContext::kSurfaceSize / 2, EglContext::kSurfaceSize / 2, 1, 1, centre), 23);
    GLES_CHILD_CHECK(PixelNear(border, 255, 0, 0), 24);
    GLES_CHILD_CHECK(PixelNear(centre, 0, 255, 0), 25);

    // The queue is cleaned up before the mesh, material and shader its nodes were made from are
    // destroyed.
    queue.Cleanup();
    RenderEventsContext::Destroy(events);
    DestroySingleObject(quad);
    DestroySingleObject(material);
    DestroySingleObject(shader);
    return 0;
}

int ClearTemporaryTargetByName(GfxDeviceGLES& device)
{
    SetIdentityView(device);
    const float blue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    // The back buffer gets a colour that the command buffer never uses, so a clear landing on the
    // wrong target would show as green.
    device.Clear(kClearColor | kClearDepth, blue, 1.0f, 0);

    const int32_t name = FastPropertyName::FromName("_CommandBufferGLTemp").index;
    RecordedRenderTextureDesc desc = RecordedRenderTextureDesc();
    desc.width = 16;
    desc.height = 16;
    desc.antiAliasing = 1;
    desc.volumeDepth = 1;
    desc.colorFormat = kRTFormatARGB32;
    desc.depthCode = 2;
    desc.dimension = 2;
    desc.creationFlags = 0x80 | 0x02 | 0x04;
    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
    GLES_CHILD_CHECK(buffer->GetTemporaryRT(name, desc, 0, false), 30);
    // The target is bound by name before the clear is recorded; the clear applies to whatever is
    // bound when it runs.
    buffer->SetRenderTarget(RenderTargetIdentifier{0, name, 0}, 0, -1, 0);
    const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    buffer->ClearRenderTarget(true, true, green, 1.0f);

    RenderNodeQueue queue(kMemTempAlloc);
    // Without restoring, the temporary texture stays active, which lets the check below compare it
    // with the one in the list.
    buffer->Execute(GetDefaultPassContext(), queue, kExecuteDontRestoreState, nullptr);
    GLES_CHILD_CHECK(buffer->GetActiveTempRTs() != nullptr && buffer->GetActiveTempRTs()->size() == 1, 31);
    RenderTexture* temporary = (*buffer->GetActiveTempRTs())[0].texture;
    GLES_CHILD_CHECK(RenderTexture::GetActive(0) == temporary, 32);
    GLES_CHILD_CHECK(GetTempRenderTexturePool()->GetTakenCount() == 1, 35);
    // The texture is unbound before it goes back to the pool, and the back buffer is the current
    // target again for the screenshot.
    RenderTexture::SetActive(nullptr);
    buffer->ReleaseAfterExecution();
    GLES_CHILD_CHECK(GetTempRenderTexturePool()->GetTakenCount() == 0, 36);

    // The clear went to the temporary texture: the back buffer kept its blue.
    uint8_t screen[4] = {};
    GLES_CHILD_CHECK(device.CaptureScreenshot(4, 4, 1, 1, screen), 37);
    GLES_CHILD_CHECK(PixelNear(screen, 0, 0, 255), 38);
    buffer->Release();
    return 0;
}

// glCopyTexSubImage2D and glBlitFramebuffer as the device makes them, counted and forwarded.
int s_TargetCopies = 0;
// The driver's own functions. Both pointers must be filled before the counting versions are
// installed, because those call through them without a test for null.
void (*s_RealCopyTexSubImage)(GLenum, GLint, GLint, GLint, GLint, GLint, GLsizei, GLsizei) = nullptr;
void (*s_RealBlitFramebuffer)(GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLbitfield, GLenum) = nullptr;
void CountCopyTexSubImage(GLenum target, GLint level, GLint x0, GLint y0, GLint x, GLint y, GLsizei w, GLsizei h)
{
    ++s_TargetCopies;
    s_RealCopyTexSubImage(target, level, x0, y0, x, y, w, h);
}
// Both entry points add to one counter, so the test does not depend on which of them the device
// picks for a copy.
void CountBlitFramebuffer(GLint a, GLint b, GLint c, GLint d, GLint e, GLint f, GLint g, GLint h, GLbitfield mask, GLenum filter)
{
    ++s_TargetCopies;
    s_RealBlitFramebuffer(a, b, c, d, e, f, g, h, mask, filter);
}

bool ReadActivePixel(GfxDeviceGLES& device, int x, int y, uint8_t rgba[4])
{
    // The image wraps the caller's four bytes, a single RGBA pixel in a row of 4 bytes, so the
    // readback writes straight into them. The pixel comes from the active render texture, which
    // the caller has to choose first.
    ImageReference image(1, 1, 4, TextureFormat::RGBA32, rgba);
    return device.ReadbackImage(image, x, y, 1, 1, 0, 0);
}

// A named grab, an unnamed grab, then the unlit colour over the quad.
const char kGrabbingShader[] = R"({
    "name": "Test/GrabTwice",
    "properties": [
        {"name": "_MainTex", "description": "Base", "type": "texture", "default": "white", "dimension": 2},
        {"name": "_Color", "description": "Tint", "type": "color", "value": [1, 1, 1, 1]}
    ],
    "subShaders": [{"passes": [
        {"name": "NAMED", "grab": "_Grab"},
        {"name": "UNNAMED", "grab": ""},
        {"name": "DRAW", "program": "Unlit.glsl", "state": {"zTest": 8, "zWrite": 0, "cull": 0}}
    ]}]
})";

int GrabsAtOpaqueEvent(GfxDeviceGLES& device)
{
    // Installed before any grab pass runs and taken out again at the end of the scenario.
    InstallGrabPasses();
    SetIdentityView(device);
    RenderTexture* target = NewObject<RenderTexture>();
    target->SetWidth(32);
    target->SetHeight(32);
    // The texture is created and made active first, so that the clear below fills it and not the
    // back buffer.
    GLES_CHILD_CHECK(target->Create() && RenderTexture::SetActive(target), 40);
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    device.Clear(kClearColor | kClearDepth, red, 1.0f, 0);

    // The scenario gives the grab passes a current camera, whose target is the same texture the
    // draws go to. The Transform is added to the object before the camera.
    GameObject* go = NewObject<GameObject>();
    go->AppendComponent(NewObject<Transform>());
    Camera* camera = NewObject<Camera>();
    camera->Reset();
    go->AppendComponent(camera);
    camera->SetTargetTexture(target);
    camera->SetCurrentTargetTexture(target);
    RenderManagerSetCurrentCamera(camera);

    shaderpack::PackedShader packed;
    // The description is packed while the test runs, and its third pass names Unlit.glsl, which
    // the packer looks for in the shader source folder.
    GLES_CHILD_CHECK(shaderpack::PackShaderDescription(kGrabbingShader, shaderpack::GetShaderSourceFolder(), packed), 41);
    Shader* shader = glpixeltest::ReadBackPackedShader(packed);
    GLES_CHILD_CHECK(shader != nullptr && shader->IsSupported(), 42);
    Material* material = Material::CreateMaterial(shader, 0);
    material->SetColor(FastPropertyName::FromName("_Color"), Vector4f(0.0f, 1.0f, 0.0f, 1.0f));
    material->UnshareMaterialData();
    material->GetSharedMaterialData()->m_Properties.SetTextureId(FastPropertyName::FromName("_MainTex"), UploadWhiteTexel(device), 2, 0);
    Mesh* quad = NewCentreQuad();

    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
    Matrix4x4f identity;
    identity.SetIdentity();
    // Pass -1 runs both grabs and then the colour pass, in that order. Recording the draw twice
    // makes the second set of grabs happen after green is already on the target.
    buffer->DrawMesh(quad->GetInstanceID(), identity, material->GetInstanceID(), 0, -1, nullptr);
    buffer->DrawMesh(quad->GetInstanceID(), identity, material->GetInstanceID(), 0, -1, nullptr);
    RenderEventsContext* events = RenderEventsContext::Create(kCameraRenderEventCount);
    events->AddCommandBuffer(10, buffer, -1);
    buffer->Release();

    GLFunctionsGLES& api = device.GetApi();
    // The counting functions are in place only while the event executes, so copies made by set-up
    // or by the readbacks further down are not counted.
    s_RealCopyTexSubImage = api.gl.glCopyTexSubImage2D;
    s_RealBlitFramebuffer = api.gl.glBlitFramebuffer;
    api.gl.glCopyTexSubImage2D = &CountCopyTexSubImage;
    api.gl.glBlitFramebuffer = &CountBlitFramebuffer;
    RenderNodeQueue queue(kMemTempAlloc);
    // The first draw copies into the named and the unnamed texture, which makes 2. The second
    // copies into the unnamed one alone, for a total of 3.
    events->ExecuteCommandBuffers(10, -1, GetDefaultPassContext(), queue);
    api.gl.glCopyTexSubImage2D = s_RealCopyTexSubImage;
    api.gl.glBlitFramebuffer = s_RealBlitFramebuffer;
    events->ReleaseAfterExecution();
    // The named texture once, the unnamed one at both draws.
    GLES_CHILD_CHECK(s_TargetCopies == 3, 43);

    // The prepared named texture reached the global sheet, and it holds the red from before the
    // first draw although the second draw came after green was drawn.
    const int32_t grabName = FastPropertyName::FromName("_Grab").index;
    const ShaderPropertySheet& global = *GetDefaultPassContext().properties;
    // Find gives -1 when the name is missing, so the index is checked before the descriptor is
    // read with it.
    const int32_t index = global.Find(FastPropertyName(grabName), kShaderPropTexture);
    GLES_CHILD_CHECK(index >= 0, 44);
    // The descriptor holds the offset of the texture entry, and the entry holds a device texture
    // ID, not an object.
    const int32_t grabbed = global.GetTextureEntryAt(int32_t(ShaderPropertySheet::GetOffset(global.GetDescriptor(index))))->textureId;
    // To read the texture it has to be made active, which needs its object. The live render
    // textures are searched for the one with the same ID, leaving out the target itself.
    dynamic_array<Object*, 16> textures;
    Object::FindObjectsOfType(RenderTexture::GetTypeStatic(), textures);
    RenderTexture* named = nullptr;
    for (Object* candidate : textures)
        if (candidate != target && int32_t(static_cast<RenderTexture*>(candidate)->GetTextureID()) == grabbed)
            named = static_cast<RenderTexture*>(candidate);
    GLES_CHILD_CHECK(named != nullptr && RenderTexture::SetActive(named), 45);
    uint8_t inside[4] = {};
    GLES_CHILD_CHECK(ReadActivePixel(device, 16, 16, inside), 46);
    // A second copy into the named texture would have picked up the green of the first draw, so
    // red shows that it was filled once, before any drawing.
    GLES_CHILD_CHECK(PixelNear(inside, 255, 0, 0), 47);
    // Switching back to the target reads the same position there: green confirms that the quad
    // really was drawn over it.
    RenderTexture::SetActive(target);
    GLES_CHILD_CHECK(ReadActivePixel(device, 16, 16, inside), 48);
    GLES_CHILD_CHECK(PixelNear(inside, 0, 255, 0), 49);

    // The target is unbound and the current camera is cleared before their objects are destroyed.
    // The camera's object goes before the target it refers to.
    RenderTexture::SetActive(nullptr);
    GrabPass::ReleaseTextures();
    RenderManagerSetCurrentCamera(nullptr);
    queue.Cleanup();
    RenderEventsContext::Destroy(events);
    DestroySingleObject(quad);
    DestroySingleObject(material);
    DestroySingleObject(shader);
    DestroyGameObjectHierarchy(*go);
    DestroySingleObject(target);
    RemoveGrabPasses();
    return 0;
}

// Exit codes: 0 passed (or no pbuffer to read back), 11 device Init failed, 20 + n the checks.
int RunOnEgl(int (*scenario)(GfxDeviceGLES&))
{
    // Meant for a child process: the hooks and object model installed here are process-wide, and
    // nothing in this function removes them, so they end with the child.
    EnsureShaderRuntime();
    testclasses::EnsureObjectModel();
    cameragltest::InstallPackedShaderDrawing(kGammaColorSpace);
    cameragltest::SoftwareGLRun options;
    // Two of the three scenarios need render textures; the same options are used for all of them.
    options.renderTextures = true;
    return cameragltest::RunOnSoftwareGL(options, scenario);
}
}

TEST(CommandBufferOnSoftwareRenderer, OpaqueEventClearsRedAndDrawsAGreenQuad)
{
    // The scenario's result becomes the child's exit code, and the child's output is printed when
    // it is not 0.
    ChildResult result = RunInChild([]() { return commandbuffergl::RunOnEgl(commandbuffergl::DrawAtOpaqueEvent); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(CommandBufferOnSoftwareRenderer, TemporaryTargetByNameTakesTheClear)
{
    ChildResult result = RunInChild([]() { return commandbuffergl::RunOnEgl(commandbuffergl::ClearTemporaryTargetByName); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(CommandBufferOnSoftwareRenderer, NamedGrabsCopyOnceAndTheUnnamedOneAtEachDraw)
{
    ChildResult result = RunInChild([]() { return commandbuffergl::RunOnEgl(commandbuffergl::GrabsAtOpaqueEvent); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

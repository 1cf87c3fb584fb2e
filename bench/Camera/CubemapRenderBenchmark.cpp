// On Mesa's software renderer: a camera rendered into the six faces of a 64-pixel cube render
// texture (`Camera::RenderToCubemap`) over a scene of 100 lit unit cubes around it, each a game
// object with a MeshFilter and a MeshRenderer sharing one material of the project's lit shader,
// lit by one directional light; against a hand-written GL loop drawing the same cubes into the six
// faces with the same face matrices, program and uniforms. Compared in CPU time, in one run; printed
// as our time over the reference's (goal: at most 1.5).
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include "Runtime/Camera/CameraRender/CameraStandaloneRender.h"
#include "Runtime/Camera/CameraRenderingWiring.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/Environment/RenderSettings.h"
#include "Runtime/Camera/MeshRendering/MeshRendererNodes.h"
#include "Runtime/GfxDevice/opengles/GLConstants.h"
#include "Runtime/GfxDevice/opengles/GLDeviceConstants.h"
#include "Runtime/GfxDevice/opengles/GLObjectConstants.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/LOD/LODGroupWiring.h"
#include "Runtime/Camera/Light/Light.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/Rotation.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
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
#include "Runtime/Testing/EglContext.h"
#include "Runtime/Testing/GLES/PackedShaderTestSupport.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Threads/ThreadId.h"
#include "bench/BenchRatioReporter.h"
#include "bench/Graphics/HandGLProgram.h"

namespace
{
const int kFaceSize = 64;
const int kCubeCount = 100;
const float kAmbient = 0.2f;
// The direction (1, 2, 3) scaled to length 1. BuildScene turns the light by it and HandFaces
// passes it as a uniform, so both sides are lit alike.
const Vector3f kTowardsLight(0.267261f, 0.534522f, 0.801784f);
const uint32_t kGLTextureCubeMap = 0x8513, kGLCubeFacePositiveX = 0x8515, kGLDepthAttachment = 0x8D00, kGLDepthComponent24 = 0x81A6;
const uint32_t kGLColorBufferBit = 0x4000, kGLDepthBufferBit = 0x100, kGLTriangles = 0x0004, kGLStaticDraw = 0x88E4, kGLTexture0 = 0x84C0;
const uint32_t kGLDepthTest = 0x0B71, kGLBlend = 0x0BE2, kGLCCW = 0x0901, kGLCW = 0x0900;

GfxDeviceGLES* s_Device = nullptr;
Camera* s_Camera = nullptr;
RenderTexture* s_Cube = nullptr;
// Filled by BuildScene and read by the hand loop, which therefore draws the same geometry at the
// same places. BuildScene has to run first.
std::vector<Matrix4x4f> s_Worlds;
std::vector<Vector3f> s_Positions, s_Normals;
std::vector<uint16_t> s_Indices;

// Reports the size of the EGL surface as the screen size, so the engine's idea of the screen
// matches the context it draws in.
class BenchScreen : public ScreenManager
{
public:
    int GetWidth() const override { return EglContext::kSurfaceSize; }
    int GetHeight() const override { return EglContext::kSurfaceSize; }
};
// The two functions form a pair for the screen manager factory: what one allocates with new, the
// other deletes.
ScreenManager* CreateBenchScreen() { return new BenchScreen(); }
void DestroyBenchScreen(ScreenManager* screen) { delete screen; }

// Returns an object that already has its Transform but is not yet active. Callers add and
// configure the other components first, then call Activate.
GameObject* NewGameObject(const char* name)
{
    GameObject* go = NewObject<GameObject>();
    go->SetName(name);
    go->AppendComponent(NewObject<Transform>());
    return go;
}

// Cube i of the shell around the origin: on a golden-angle spiral of radius 6 to 9.
Vector3f CubePosition(int i)
{
    // Heights are spread evenly from 0.99 for cube 0 to -0.99 for cube 99. The half step keeps y
    // off the poles, so the ring's radius does not fall to zero.
    const float y = 1.0f - 2.0f * (float(i) + 0.5f) / float(kCubeCount);
    const float ring = std::sqrt(1.0f - y * y);
    const float angle = 2.39996323f * float(i);
    // The radius cycles through 6, 7, 8 and 9. Cube 0, with ring 0.141 and angle 0, lands near
    // (0.85, 5.94, 0). The whole shell lies between the camera's near plane at 0.3 and its far
    // plane at 50.
    const float radius = 6.0f + 3.0f * float(i % 4) / 3.0f;
    return Vector3f(radius * ring * std::cos(angle), radius * y, radius * ring * std::sin(angle));
}

// Puts the managers in their slots first, then makes the material, mesh, cubes, light, camera and
// target cube. It also fills the statics that the hand loop draws from. False means a shader, the
// index data or the render texture failed.
bool BuildScene(GfxDeviceGLES& device)
{
    Shader* lit = glpixeltest::LoadPackedShader("SampleLitTexture.json");
    Shader* blit = glpixeltest::LoadPackedShader("Internal-BlitCopy.json");
    if (lit == nullptr || blit == nullptr || !lit->IsSupported() || !blit->IsSupported())
        return false;
    ScriptMapper* mapper = NewObject<ScriptMapper>();
    SetManagerInContext(kScriptMapperSlot, mapper);
    mapper->AddShader(*blit);
    SetManagerInContext(kGraphicsSettingsSlot, NewObject<GraphicsSettings>());
    QualitySettings* quality = NewObject<QualitySettings>();
    // Level 0 is selected and edited below, so the list must hold at least one entry.
    if (quality->GetLevelsForEditing().empty())
        quality->GetLevelsForEditing().push_back(QualitySetting());
    quality->SetCurrentIndexForEditing(0);
    // One pixel light is enough for the single directional light of the scene.
    quality->GetLevelsForEditing()[0].pixelLightCount = 1;
    SetManagerInContext(kQualitySettingsSlot, quality);
    RenderSettings* environment = NewObject<RenderSettings>();
    environment->Reset();
    // A flat ambient gives the same value in every direction, which lets the hand loop match it
    // with one constant uniform.
    environment->SetAmbientMode(kAmbientModeFlat);
    environment->SetAmbientSkyColor(ColorRGBAf(kAmbient, kAmbient, kAmbient, 1.0f));
    SetManagerInContext(kRenderSettingsSlot, environment);

    Material* material = Material::CreateMaterial(lit, 0);
    // The texture is written straight into the material's shared data, so that data is unshared
    // first.
    material->UnshareMaterialData();
    material->GetSharedMaterialData()->m_Properties.SetTextureId(FastPropertyName::FromName("_MainTex"), glpixeltest::UploadWhiteTexel(device), 2, 0);
    glpixeltest::UnitCubeGeometry(s_Positions, s_Normals, s_Indices);
    Mesh* mesh = NewObject<Mesh>();
    mesh->SetVertices(s_Positions.data(), uint32_t(s_Positions.size()));
    mesh->SetNormals(s_Normals.data(), uint32_t(s_Normals.size()));
    // One coordinate for the whole mesh is enough, because the texture is a single white texel.
    // BuildHandLoop builds the same list.
    const std::vector<Vector2f> uvs(s_Positions.size(), Vector2f(0.5f, 0.5f));
    mesh->SetUVs(0, uvs.data(), uint32_t(uvs.size()));
    if (!mesh->SetIndices16(s_Indices.data(), uint32_t(s_Indices.size()), 0, kMeshTopologyTriangles))
        return false;
    for (int i = 0; i < kCubeCount; ++i)
    {
        GameObject* cube = NewGameObject("Cube");
        MeshFilter* filter = NewObject<MeshFilter>();
        MeshRenderer* renderer = NewObject<MeshRenderer>();
        cube->AppendComponent(filter);
        cube->AppendComponent(renderer);
        renderer->SetMaterialCount(1);
        // The cubes share one material and one mesh, both referred to by instance id.
        renderer->SetMaterial(MaterialReference::FromInstanceID(material->GetInstanceID()), 0);
        filter->SetSharedMesh(mesh->GetInstanceID());
        const Vector3f p = CubePosition(i);
        cube->QueryComponent<Transform>()->SetPosition(p);
        cube->Activate();
        // The cubes are neither turned nor scaled, so a translation is the complete world matrix.
        // It is saved for the hand loop from the same p that the Transform receives.
        Matrix4x4f world;
        world.SetTranslate(p);
        s_Worlds.push_back(world);
    }

    GameObject* lightObject = NewGameObject("Light");
    Light* light = NewObject<Light>();
    lightObject->AppendComponent(light);
    // Reset comes before the setters, so that defaults do not replace the values chosen here.
    light->Reset();
    light->SetType(kLightDirectional);
    light->SetColor(ColorRGBAf(1, 1, 1, 1));
    // White at intensity 0.8 is the light colour of 0.8 per channel that HandFaces uses. The two
    // must be changed together.
    light->SetIntensity(0.8f);
    // The light shines along its forward axis, so it looks along the negated direction towards the
    // light.
    Quaternionf rotation = Quaternionf::Identity();
    (void)LookRotationToQuaternion(-1.0f * kTowardsLight, Vector3f(0, 1, 0), rotation);
    lightObject->QueryComponent<Transform>()->SetRotation(rotation);
    lightObject->Activate();

    GameObject* cameraObject = NewGameObject("Camera");
    s_Camera = NewObject<Camera>();
    s_Camera->Reset();
    cameraObject->AppendComponent(s_Camera);
    s_Camera->SetClearFlags(kCameraClearSolidColor);
    // Red and green are zero in the background. IsCovered relies on this to tell a cube from the
    // clear colour.
    s_Camera->SetBackgroundColor(ColorRGBAf(0, 0, 0.25f, 1));
    // HandFaces reads near and far back from the camera, so changing them here changes both sides.
    s_Camera->SetNear(0.3f);
    s_Camera->SetFar(50.0f);
    s_Camera->SetRenderingPath(kRenderingPathForward);
    // The hand loop draws single samples into RGBA8 faces, so HDR and multisampling are off to
    // keep the work comparable.
    s_Camera->SetAllowHDR(false);
    s_Camera->SetAllowMSAA(false);
    cameraObject->Activate();

    // The renderers' bounds and scene entries, as a frame of the player makes them first.
    GetRendererUpdateManager().UpdateAll(GetRendererScene());

    // The size and dimension are set before Create, whose result is the result of the whole scene
    // build.
    s_Cube = NewObject<RenderTexture>();
    s_Cube->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    s_Cube->SetWidth(kFaceSize);
    s_Cube->SetHeight(kFaceSize);
    s_Cube->SetDimension(kTexDimCUBE);
    return s_Cube->Create();
}

// The six faces drawn by hand: one framebuffer per face with a depth buffer of the face's size.
struct HandLoop
{
    // Uniform locations start at -1, the value GL itself gives for a name the program lacks, and
    // uniform calls on it do nothing.
    uint32_t program = 0;
    int32_t objectToWorld = -1, matrixVP = -1, mainTexST = -1, lightPos = -1, lightColor = -1, ambient = -1, mainTex = -1;
    uint32_t cube = 0, white = 0, depth = 0, vertexArray = 0;
    uint32_t framebuffers[6] = {};
    GLsizei indexCount = 0;
};
HandLoop s_Hand;

// Makes the program, vertex array, textures and framebuffers once, so that HandFaces just binds
// and draws. The geometry comes from the statics, which must be filled by now. The caller has to
// invalidate the device's state afterwards.
void BuildHandLoop(GLEntryPoints& gl)
{
    const std::string source = handgl::ReadShaderSource("SampleLitTexture.glsl");
    s_Hand.program = gl.glCreateProgram();
    gl.glAttachShader(s_Hand.program, handgl::CompileStage(gl, handgl::kVertexShader, source, "VERTEX"));
    gl.glAttachShader(s_Hand.program, handgl::CompileStage(gl, handgl::kFragmentShader, source, "FRAGMENT"));
    // These slots are fixed before linking, when they take effect, and follow the order of the
    // streams table below: position, normal, texture coordinate.
    gl.glBindAttribLocation(s_Hand.program, 0, "in_POSITION0");
    gl.glBindAttribLocation(s_Hand.program, 1, "in_NORMAL0");
    gl.glBindAttribLocation(s_Hand.program, 2, "in_TEXCOORD0");
    gl.glLinkProgram(s_Hand.program);
    auto at = [](GLEntryPoints& api, const char* name) { return api.glGetUniformLocation(s_Hand.program, name); };
    s_Hand.objectToWorld = at(gl, "hlslcc_mtx4x4tovan_ObjectToWorld");
    s_Hand.matrixVP = at(gl, "hlslcc_mtx4x4tovan_MatrixVP");
    s_Hand.mainTexST = at(gl, "_MainTex_ST");
    s_Hand.lightPos = at(gl, "_WorldSpaceLightPos0");
    s_Hand.lightColor = at(gl, "_LightColor0");
    s_Hand.ambient = at(gl, "tovan_AmbientSky");
    s_Hand.mainTex = at(gl, "_MainTex");

    gl.glGenVertexArrays(1, &s_Hand.vertexArray);
    gl.glBindVertexArray(s_Hand.vertexArray);
    const std::vector<Vector2f> uvs(s_Positions.size(), Vector2f(0.5f, 0.5f));
    // The index in this table is also the attribute slot. glBufferData copies the bytes, so the
    // local uvs may go once the function returns.
    const struct
    {
        const void* data;
        size_t bytes;
        int32_t components;
    } streams[3] = {{s_Positions.data(), s_Positions.size() * sizeof(Vector3f), 3},
                    {s_Normals.data(), s_Normals.size() * sizeof(Vector3f), 3},
                    {uvs.data(), uvs.size() * sizeof(Vector2f), 2}};
    for (uint32_t i = 0; i < 3; ++i)
    {
        uint32_t buffer = 0;
        gl.glGenBuffers(1, &buffer);
        gl.glBindBuffer(GL_ARRAY_BUFFER, buffer);
        gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(streams[i].bytes), streams[i].data, kGLStaticDraw);
        gl.glEnableVertexAttribArray(i);
        // A stride of 0 means tightly packed. With one buffer per stream, the offset is 0 as well.
        gl.glVertexAttribPointer(i, streams[i].components, GL_FLOAT, GL_FALSE, 0, nullptr);
    }
    uint32_t indexBuffer = 0;
    gl.glGenBuffers(1, &indexBuffer);
    // The element buffer binding is part of the vertex array, so it is made while that array is
    // bound. HandFaces then gets the indices by binding the array alone.
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(s_Indices.size() * 2), s_Indices.data(), kGLStaticDraw);
    s_Hand.indexCount = GLsizei(s_Indices.size());
    gl.glBindVertexArray(0);

    // A 1x1 texture is complete with its one level, so the default mipmapping filter can sample it
    // without further parameters.
    const uint32_t whiteTexel = 0xFFFFFFFFu;
    gl.glGenTextures(1, &s_Hand.white);
    gl.glBindTexture(GL_TEXTURE_2D, s_Hand.white);
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &whiteTexel);
    gl.glGenTextures(1, &s_Hand.cube);
    gl.glBindTexture(kGLTextureCubeMap, s_Hand.cube);
    // One level is enough, since the faces are drawn into and read back but not sampled.
    for (int face = 0; face < 6; ++face)
        gl.glTexImage2D(kGLCubeFacePositiveX + face, 0, GL_RGBA8, kFaceSize, kFaceSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // The six framebuffers share this depth buffer. That works because the faces are drawn one
    // after another and each clears depth before its first cube.
    gl.glGenRenderbuffers(1, &s_Hand.depth);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, s_Hand.depth);
    gl.glRenderbufferStorage(GL_RENDERBUFFER, kGLDepthComponent24, kFaceSize, kFaceSize);
    for (int face = 0; face < 6; ++face)
    {
        gl.glGenFramebuffers(1, &s_Hand.framebuffers[face]);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, s_Hand.framebuffers[face]);
        gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, kGLCubeFacePositiveX + face, s_Hand.cube, 0);
        gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, kGLDepthAttachment, GL_RENDERBUFFER, s_Hand.depth);
    }
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Draws the whole scene into the six faces, setting each piece of state it depends on, because the
// engine may have left other values. It leaves the device's mirror out of date, so callers must
// invalidate it afterwards.
void HandFaces(GLEntryPoints& gl)
{
    Matrix4x4f projection;
    // A field of view of 90 degrees with an aspect of 1 makes six faces that meet at the edges and
    // together cover every direction.
    projection.SetPerspective(90.0f, 1.0f, s_Camera->GetNear(), s_Camera->GetFar());
    const float mainST[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    // The w of 0 marks a direction rather than a position.
    const float towards[4] = {kTowardsLight.x, kTowardsLight.y, kTowardsLight.z, 0.0f};
    const float colour[4] = {0.8f, 0.8f, 0.8f, 1.0f};
    const float ambient[4] = {kAmbient, kAmbient, kAmbient, 1.0f};
    gl.glViewport(0, 0, kFaceSize, kFaceSize);
    // The scissor test and the depth mask also affect glClear: with scissoring on or depth writes
    // off, the clears below would miss pixels or leave old depth behind.
    gl.glDisable(GL_SCISSOR_TEST);
    gl.glDisable(kGLBlend);
    gl.glEnable(kGLDepthTest);
    gl.glDepthFunc(GL_LEQUAL);
    gl.glDepthMask(GL_TRUE);
    gl.glEnable(GL_CULL_FACE);
    gl.glCullFace(GL_BACK);
    // The faces' views mirror the picture: the engine inverts culling for them, so does this.
    gl.glFrontFace(kGLCCW);
    gl.glUseProgram(s_Hand.program);
    gl.glUniform4fv(s_Hand.mainTexST, 1, mainST);
    gl.glUniform4fv(s_Hand.lightPos, 1, towards);
    gl.glUniform4fv(s_Hand.lightColor, 1, colour);
    gl.glUniform4fv(s_Hand.ambient, 1, ambient);
    gl.glActiveTexture(kGLTexture0);
    gl.glBindTexture(GL_TEXTURE_2D, s_Hand.white);
    gl.glUniform1i(s_Hand.mainTex, 0);
    gl.glBindVertexArray(s_Hand.vertexArray);
    for (int face = 0; face < 6; ++face)
    {
        // The camera stands at the origin, so its view of a face is a rotation with no
        // translation. The 3x3 rows go into the upper left of an identity matrix.
        float rows[3][3];
        GetCubemapFaceViewRotation(face, rows);
        Matrix4x4f view;
        view.SetIdentity();
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                view.Get(r, c) = rows[r][c];
        // Projection times view, in that order: a point is turned into the face's space first and
        // projected second.
        Matrix4x4f viewProjection = projection;
        viewProjection *= view;
        gl.glBindFramebuffer(GL_FRAMEBUFFER, s_Hand.framebuffers[face]);
        gl.glClearColor(0.0f, 0.0f, 0.25f, 1.0f);
        gl.glClear(kGLColorBufferBit | kGLDepthBufferBit);
        gl.glUniform4fv(s_Hand.matrixVP, 4, viewProjection.m_Data);
        // Nothing is culled per face, so a call makes 6 * 100 = 600 draws. The projection and view
        // are uploaded once a face, the world matrix once a cube.
        for (const Matrix4x4f& world : s_Worlds)
        {
            gl.glUniform4fv(s_Hand.objectToWorld, 4, world.m_Data);
            gl.glDrawElements(kGLTriangles, s_Hand.indexCount, GL_UNSIGNED_SHORT, nullptr);
        }
    }
    // Puts the winding back to clockwise and unbinds the vertex array and framebuffer, so later
    // buffer bindings do not alter the array.
    gl.glFrontFace(kGLCW);
    gl.glBindVertexArray(0);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void BM_RenderToCubemap(benchmark::State& state)
{
    GLEntryPoints& gl = s_Device->GetApi().gl;
    (void)RenderCameraToCubemap(*s_Camera, s_Cube, 63, nullptr, nullptr, 1);
    // The run before the loop keeps first-use costs out of the timing. Finishing inside the loop
    // charges each iteration for its own drawing instead of letting work pile up; the hand
    // benchmark is timed the same way.
    for (auto _ : state)
    {
        (void)RenderCameraToCubemap(*s_Camera, s_Cube, 63, nullptr, nullptr, 1);
        gl.glFinish();
    }
}

void BM_HandCubemapFaces(benchmark::State& state)
{
    GLEntryPoints& gl = s_Device->GetApi().gl;
    // An untimed first run, as on the engine's side.
    HandFaces(gl);
    for (auto _ : state)
    {
        HandFaces(gl);
        gl.glFinish();
    }
    // The hand loop leaves GL state the device's mirror does not know.
    s_Device->InvalidateState();
}

// Tests red and green but not blue, because the background is (0, 0, 0.25). The ambient of 0.2 on
// a white texture keeps even unlit cube faces above zero.
bool IsCovered(const uint8_t* p)
{
    return p[0] != 0 || p[1] != 0;
}

// Pixels of the six faces of the camera's cube render texture that are not the background.
int CameraCoveredPixels(GfxDeviceGLES& device)
{
    // One face needs 64 * 64 * 4 = 16384 bytes, and the buffer is reused for the six faces.
    std::vector<uint8_t> pixels(size_t(kFaceSize) * kFaceSize * 4);
    int covered = 0;
    for (int face = 0; face < 6; ++face)
    {
        ImageReference image(kFaceSize, kFaceSize, kFaceSize * 4, TextureFormat::RGBA32, pixels.data());
        // A failed bind or readback gives 0, which RunBenchmarks treats as a failure rather than
        // as an empty picture.
        if (!RenderTexture::SetActive(s_Cube, 0, face, 0) || !device.ReadbackImage(image, 0, 0, kFaceSize, kFaceSize, 0, 0))
            return 0;
        for (size_t p = 0; p < pixels.size(); p += 4)
            covered += IsCovered(&pixels[p]) ? 1 : 0;
    }
    RenderTexture::SetActive(nullptr);
    return covered;
}

// The same for the hand loop's cube texture.
int CoveredPixels(GLEntryPoints& gl, uint32_t cubeTexture)
{
    // A temporary framebuffer with a colour attachment alone is enough for reading. It is pointed
    // at each face in turn and deleted at the end.
    uint32_t framebuffer = 0;
    gl.glGenFramebuffers(1, &framebuffer);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    std::vector<uint8_t> pixels(size_t(kFaceSize) * kFaceSize * 4);
    int covered = 0;
    for (int face = 0; face < 6; ++face)
    {
        gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, kGLCubeFacePositiveX + face, cubeTexture, 0);
        // Rows of four-byte pixels fit GL's default pack alignment of 4, so they arrive without
        // padding.
        gl.glReadPixels(0, 0, kFaceSize, kFaceSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        for (size_t p = 0; p < pixels.size(); p += 4)
            covered += IsCovered(&pixels[p]) ? 1 : 0;
    }
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.glDeleteFramebuffers(1, &framebuffer);
    return covered;
}

// The order matters: the scene supplies the geometry for the hand loop, and both pictures are
// compared before anything is timed. A return of 1 ends the run with a failing exit code.
int RunBenchmarks(GfxDeviceGLES& device)
{
    s_Device = &device;
    if (!BuildScene(device))
    {
        fprintf(stderr, "the cube scene could not be made (shaders or the cube render texture)\n");
        return 1;
    }
    GLEntryPoints& gl = device.GetApi().gl;
    BuildHandLoop(gl);
    // Building the loop bound GL objects behind the device's state mirror.
    device.InvalidateState();
    // Both draw the same cubes into the faces: the same pixels, to within an edge pixel in a
    // hundred, leave the background.
    if (!RenderCameraToCubemap(*s_Camera, s_Cube, 63, nullptr, nullptr, 1))
        return 1;
    const int ours = CameraCoveredPixels(device);
    HandFaces(gl);
    const int hand = CoveredPixels(gl, s_Hand.cube);
    // HandFaces and the readback both changed bindings, so the mirror is dropped again before the
    // engine draws in the benchmarks.
    device.InvalidateState();
    // The tolerance uses integer division: with 5000 pixels by hand it is 51, so 4949 to 5051
    // pass. Zero is tested separately, because two empty pictures would otherwise agree.
    if (ours == 0 || std::abs(ours - hand) > hand / 100 + 1)
    {
        fprintf(stderr, "the camera and the hand loop draw different faces: %d covered face pixels through the camera, %d by the hand loop\n", ours,
                hand);
        return 1;
    }
    // Compares CPU time rather than elapsed time. The names given to TimeRatio must match the
    // registered benchmarks.
    BenchRatioReporter reporter(BenchClock::kCpu);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.TimeRatio("BM_RenderToCubemap", "BM_HandCubemapFaces", TimeGoal::AtMost(1.5));
    return 0;
}
}

// The engine's run comes first: the hand loop leaves GL state the device's mirror does not know.
BENCHMARK(BM_RenderToCubemap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HandCubemapFaces)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Must precede the creation of the GL context. A count already set in the environment is kept,
    // because the last argument is 0.
    setenv("LP_NUM_THREADS", "2", 0);
    benchmark::Initialize(&argc, argv);
    // The runtime, its hooks and its managers are set up from here on, before RunOnSoftwareGL
    // calls RunBenchmarks, which relies on them.
    SetMainThreadId();
    EnsureShaderRuntime();
    rendertest::EnsureRendererEnvironment();
    CreateGraphicsCapsInstance();
    // Earlier set-up may have made the name registry already, so it is initialized just when
    // absent; the job system below is handled the same way.
    if (!FastPropertyName::RegistryExists())
        FastPropertyName::InitializeRegistry();
    cameragltest::InstallPackedShaderDrawing(kGammaColorSpace);
    InstallCameraRenderingWiring();
    InstallLODGroupWiring();
    RegisterMeshRendererNodeCallbacks();
    // The factory must be installed before CreateScreenManager, which is what makes the manager a
    // BenchScreen.
    SetScreenManagerFactory({&CreateBenchScreen, &DestroyBenchScreen});
    if (!CreateScreenManager())
        return 1;
    if (!JobSystemExists())
        CreateJobSystem(2);
    cameragltest::SoftwareGLRun options;
    options.renderTextures = true;
    const int result = cameragltest::RunOnSoftwareGL(options, RunBenchmarks);
    benchmark::Shutdown();
    // _exit does not flush stdio, so the report is flushed first. Static destructors and exit
    // handlers are skipped.
    fflush(stdout);
    _exit(result);
}

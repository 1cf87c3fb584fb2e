// On Mesa's software renderer: the albedo of one GI system of 100 mesh renderers rendered with
// the Meta pass of the project's lit shader (`RenderGIAlbedo`, 64 x 64, read back without
// post-processing), against a hand-written GL loop drawing the same quads with the same program,
// uniforms and sRGB target, filled and then as wireframe, and reading back the same 64 x 64 x 4
// bytes. Wall time, one run; printed as our time over the reference's (goal: at most 1.5). Beside
// it, the content hash of 10,000 materials, reported as materials per millisecond.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>
#include "Runtime/GI/Enlighten/Inputs/GIAlbedoRenderer.h"
#include "Runtime/GI/Enlighten/Inputs/GIContentHashes.h"
#include "Runtime/GfxDevice/opengles/GLConstants.h"
#include "Runtime/GfxDevice/opengles/GLObjectConstants.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/SharedMaterialData.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/Testing/Camera/CameraGLTestSupport.h"
#include "Runtime/Testing/GLES/PackedShaderTestSupport.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Shaders/ShaderTestSupport.h"
#include "Runtime/Threads/ThreadId.h"
#include "bench/BenchRatioReporter.h"
#include "bench/GI/GISoftwareGLBenchMain.h"
#include "bench/Graphics/HandGLProgram.h"

namespace
{
// Times the engine's albedo render against raw GL calls that draw the same image, and separately
// times hashing a large set of materials. RunBenchmarks, handed a GL device through main, builds
// the scene, the materials and the hand-written program once, renders one image each way and gives
// up if the two disagree; only then do the registered benchmarks run. Both paths draw from the
// charts BuildScene records in the globals, and each writes its own byte buffer so that the two
// can be compared. The hand-written calls bypass the device, so its record of GL state is dropped
// after they run.
const int kSize = 64;
const int kObjectCount = 100;
// Charts per row and per column: 10 x 10 gives exactly the 100 places kObjectCount needs, so the
// two constants change together.
const int kGrid = 10;
const int kMaterialCount = 10000;
// Each value is the GL enum's own number, so it goes to the entry points unchanged.
const uint32_t kGLTriangles = 0x0004, kGLStaticDraw = 0x88E4, kGLTexture0 = 0x84C0, kGLColorBufferBit = 0x4000;
const uint32_t kGLBlend = 0x0BE2, kGLDepthTest = 0x0B71, kGLFrontAndBack = 0x0408, kGLLine = 0x1B01, kGLFill = 0x1B02;
const uint32_t kGLFramebufferSRGB = 0x8DB9;

// Set by RunBenchmarks before anything is timed. Benchmark functions receive only a State, so they
// reach the device and the scene through these globals.
GfxDeviceGLES* s_Device = nullptr;
MetaPassObjectList* s_Objects = nullptr;
// One lightmap scale and offset per object, in the order of s_Objects; DrawObjects draws one quad
// for each entry.
std::vector<Vector4f> s_ScaleOffsets;
// 64 * 64 * 4 = 16384 bytes in each. The equal sizes let CountDifferent walk both with one index.
std::vector<uint8_t> s_Ours(size_t(kSize) * kSize * 4), s_HandBytes(size_t(kSize) * kSize * 4);
std::vector<Material*> s_Materials;

// The quad every renderer draws: its second lightmap uv set over the unit square.
const Vector3f kPositions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)};
// Same corner order as kPositions, so each corner's uv equals its x and y.
const Vector2f kUVs[4] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)};
// Two triangles sharing the diagonal from corner 0 to corner 2.
const uint16_t kIndices[6] = {0, 1, 2, 0, 2, 3};

// Shares one material and one mesh between all 100 renderers, so the objects differ only in their
// chart. Returns false when the shader is missing or unsupported, or when the mesh refuses its
// indices; s_Objects is still null then, so nothing may be rendered.
bool BuildScene(GfxDeviceGLES& device)
{
    Shader* lit = glpixeltest::LoadPackedShader("SampleLitTexture.json");
    if (lit == nullptr || !lit->IsSupported())
        return false;
    Material* material = Material::CreateMaterial(lit, 0);
    material->UnshareMaterialData();
    material->GetSharedMaterialData()->m_Properties.SetTextureId(FastPropertyName::FromName("_MainTex"), glpixeltest::UploadWhiteTexel(device), 2, 0);
    Mesh* mesh = NewObject<Mesh>();
    mesh->SetVertices(kPositions, 4);
    // Channels 0, 1 and 2 get the same uvs, matching the hand loop, which feeds kUVs to
    // in_TEXCOORD0, in_TEXCOORD1 and in_TEXCOORD2.
    mesh->SetUVs(0, kUVs, 4);
    mesh->SetUVs(1, kUVs, 4);
    mesh->SetUVs(2, kUVs, 4);
    if (!mesh->SetIndices16(kIndices, 6, 0, kMeshTopologyTriangles))
        return false;
    s_Objects = new MetaPassObjectList(kMemDefault);
    for (int i = 0; i < kObjectCount; ++i)
    {
        GameObject* go = NewObject<GameObject>();
        go->AppendComponent(NewObject<Transform>());
        MeshFilter* filter = NewObject<MeshFilter>();
        MeshRenderer* renderer = NewObject<MeshRenderer>();
        go->AppendComponent(filter);
        go->AppendComponent(renderer);
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(MaterialReference::FromInstanceID(material->GetInstanceID()), 0);
        filter->SetSharedMesh(mesh->GetInstanceID());
        // A 10 x 10 grid of charts, each 0.08 wide with a gap between them.
        const Vector4f st(0.08f, 0.08f, 0.1f * float(i % kGrid) + 0.01f, 0.1f * float(i / kGrid) + 0.01f);
        // Object 23 is in column 3 and row 2, so its chart runs from (0.31, 0.21) to (0.39, 0.29),
        // a little over five of the 64 texels each way.
        s_ScaleOffsets.push_back(st);
        s_Objects->push_back(MetaPassObject{renderer->GetInstanceID(), st, {1, 1}, {0, 0}});
    }
    return true;
}

// The GL names and uniform locations HandAlbedo reuses on each call. Locations start at -1, which
// is also what glGetUniformLocation returns for a name that is not active; GL ignores uniform
// calls at -1, so a uniform the linker dropped needs no special case.
struct HandLoop
{
    uint32_t program = 0, vertexArray = 0, white = 0, target = 0, framebuffer = 0;
    int32_t matrixVP = -1, lightmapST = -1, dynamicST = -1, vertexControl = -1, fragmentControl = -1, boost = -1, maxOutput = -1, mainTexST = -1, mainTex = -1;
};
HandLoop s_Hand;

// Compiles both stages from one source, then uploads geometry, texture and target, all ahead of
// the timing. It needs the device's context to be current and leaves bindings changed, so the
// caller must invalidate the device's state afterwards.
void BuildHandLoop(GLEntryPoints& gl)
{
    const std::string source = handgl::ReadShaderSource("MetaPass.glsl");
    s_Hand.program = gl.glCreateProgram();
    gl.glAttachShader(s_Hand.program, handgl::CompileStage(gl, handgl::kVertexShader, source, "VERTEX"));
    gl.glAttachShader(s_Hand.program, handgl::CompileStage(gl, handgl::kFragmentShader, source, "FRAGMENT"));
    const char* attributes[4] = {"in_POSITION0", "in_TEXCOORD0", "in_TEXCOORD1", "in_TEXCOORD2"};
    // Bound before linking, because glBindAttribLocation only takes effect at the next link. Index
    // i is then the attribute slot the vertex array below fills.
    for (uint32_t i = 0; i < 4; ++i)
        gl.glBindAttribLocation(s_Hand.program, i, attributes[i]);
    gl.glLinkProgram(s_Hand.program);
    // Usable only from here on, since uniform locations exist once the program has been linked.
    auto at = [&gl](const char* name) { return gl.glGetUniformLocation(s_Hand.program, name); };
    s_Hand.matrixVP = at("hlslcc_mtx4x4tovan_MatrixVP");
    s_Hand.lightmapST = at("tovan_LightmapST");
    s_Hand.dynamicST = at("tovan_DynamicLightmapST");
    s_Hand.vertexControl = at("tovan_MetaVertexControl");
    s_Hand.fragmentControl = at("tovan_MetaFragmentControl");
    s_Hand.boost = at("tovan_OneOverOutputBoost");
    s_Hand.maxOutput = at("tovan_MaxOutputValue");
    s_Hand.mainTexST = at("_MainTex_ST");
    s_Hand.mainTex = at("_MainTex");

    gl.glGenVertexArrays(1, &s_Hand.vertexArray);
    // The vertex array records the enabled attributes, their buffers and the index buffer, so
    // HandAlbedo brings all of that back with a single bind.
    gl.glBindVertexArray(s_Hand.vertexArray);
    const void* streams[4] = {kPositions, kUVs, kUVs, kUVs};
    const size_t bytes[4] = {sizeof(kPositions), sizeof(kUVs), sizeof(kUVs), sizeof(kUVs)};
    for (uint32_t i = 0; i < 4; ++i)
    {
        uint32_t buffer = 0;
        gl.glGenBuffers(1, &buffer);
        gl.glBindBuffer(GL_ARRAY_BUFFER, buffer);
        gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes[i]), streams[i], kGLStaticDraw);
        gl.glEnableVertexAttribArray(i);
        // Positions have three floats and uvs two. Stride 0 means tightly packed, and the null
        // pointer is offset 0 in the buffer just bound.
        gl.glVertexAttribPointer(i, i == 0 ? 3 : 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    }
    uint32_t indexBuffer = 0;
    gl.glGenBuffers(1, &indexBuffer);
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(sizeof(kIndices)), kIndices, kGLStaticDraw);
    // The index buffer binding belongs to the vertex array, so it is unbound before anything else
    // can bind another index buffer into it.
    gl.glBindVertexArray(0);

    const uint32_t whiteTexel = 0xFFFFFFFFu;
    gl.glGenTextures(1, &s_Hand.white);
    gl.glBindTexture(GL_TEXTURE_2D, s_Hand.white);
    // One level is the whole mip chain of a 1 x 1 texture, so it is complete even with GL's
    // default mipmapped minification filter.
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &whiteTexel);
    gl.glGenTextures(1, &s_Hand.target);
    gl.glBindTexture(GL_TEXTURE_2D, s_Hand.target);
    // Null allocates storage without contents; HandAlbedo clears it before each draw.
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8_ALPHA8, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl.glGenFramebuffers(1, &s_Hand.framebuffer);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, s_Hand.framebuffer);
    gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s_Hand.target, 0);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Draws each quad with two uniform updates and one call, relying on HandAlbedo to have bound the
// program, vertex array and target. Passing &st.x as four floats needs Vector4f to keep its
// members side by side, and the null index pointer is offset 0 in the bound index buffer.
void DrawObjects(GLEntryPoints& gl)
{
    for (const Vector4f& st : s_ScaleOffsets)
    {
        gl.glUniform4fv(s_Hand.lightmapST, 1, &st.x);
        gl.glUniform4fv(s_Hand.dynamicST, 1, &st.x);
        gl.glDrawElements(kGLTriangles, 6, GL_UNSIGNED_SHORT, nullptr);
    }
}

// Sets its target, tests and uniforms anew on each call, because the engine's own rendering may
// have run in between.
void HandAlbedo(GLEntryPoints& gl)
{
    Matrix4x4f projection;
    // Maps 0..1 in x and y onto the whole viewport: a point at x = 0.31 lands 0.31 * 64 = 19.84
    // texels from the left.
    projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 1.0f);
    const float vertexControl[4] = {0, 1, 0, 0}, fragmentControl[4] = {1, 0, 0, 0}, mainST[4] = {1, 1, 0, 0};
    const float boost = 1.0f, maxOutput = 0.97f;
    gl.glBindFramebuffer(GL_FRAMEBUFFER, s_Hand.framebuffer);
    gl.glViewport(0, 0, kSize, kSize);
    // glClear obeys the scissor box, so one left enabled could keep part of the old image.
    gl.glDisable(GL_SCISSOR_TEST);
    gl.glDisable(kGLBlend);
    gl.glDisable(kGLDepthTest);
    gl.glDisable(GL_CULL_FACE);
    // Without this, writes to the sRGB texture would skip the linear-to-sRGB encoding and the
    // bytes would not match the engine's.
    gl.glEnable(kGLFramebufferSRGB);
    gl.glClearColor(0, 0, 0, 0);
    gl.glClear(kGLColorBufferBit);
    gl.glUseProgram(s_Hand.program);
    // The uniform is an array of four vec4s rather than a mat4, hence glUniform4fv with a count of
    // 4.
    gl.glUniform4fv(s_Hand.matrixVP, 4, projection.m_Data);
    gl.glUniform4fv(s_Hand.vertexControl, 1, vertexControl);
    gl.glUniform4fv(s_Hand.fragmentControl, 1, fragmentControl);
    gl.glUniform4fv(s_Hand.mainTexST, 1, mainST);
    gl.glUniform1fv(s_Hand.boost, 1, &boost);
    gl.glUniform1fv(s_Hand.maxOutput, 1, &maxOutput);
    gl.glActiveTexture(kGLTexture0);
    gl.glBindTexture(GL_TEXTURE_2D, s_Hand.white);
    // A sampler takes the unit's index, 0 for GL_TEXTURE0, not the enum or the texture's name.
    gl.glUniform1i(s_Hand.mainTex, 0);
    gl.glBindVertexArray(s_Hand.vertexArray);
    DrawObjects(gl);
    // Drawing the edges again as lines can reach border texels whose centres the filled triangles
    // miss.
    gl.glPolygonMode(kGLFrontAndBack, kGLLine);
    DrawObjects(gl);
    // Polygon mode is context state: left on lines, it would turn the next call's filled pass into
    // wireframe.
    gl.glPolygonMode(kGLFrontAndBack, kGLFill);
    // Reading into client memory waits for the drawing, so the timed call covers the rasterising
    // and not just the submission.
    gl.glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, s_HandBytes.data());
    gl.glBindVertexArray(0);
    gl.glDisable(kGLFramebufferSRGB);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void BM_RenderGIAlbedo(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(RenderGIAlbedo(kSize, kSize, *s_Objects, s_Ours.data(), 0, 0, kGIMetaOutputAlbedo, false, nullptr));
}

void BM_HandMetaPassAlbedo(benchmark::State& state)
{
    GLEntryPoints& gl = s_Device->GetApi().gl;
    for (auto _ : state)
        HandAlbedo(gl);
    // The hand loop leaves GL state the device's mirror does not know.
    s_Device->InvalidateState();
}

// One iteration hashes the whole list, so the printed time is for 10,000 materials, not for one.
void BM_MaterialContentHash(benchmark::State& state)
{
    for (auto _ : state)
        for (Material* material : s_Materials)
            benchmark::DoNotOptimize(ComputeMaterialHash(material));
    // Printed per second; a thousandth of it is the materials hashed per millisecond.
    state.counters["materials"] = benchmark::Counter(double(state.iterations()) * kMaterialCount, benchmark::Counter::kIsRate);
}

// Materials of the lit shader's kind: a texture, two floats and two colours each, all different.
void BuildMaterials()
{
    const FastPropertyName mainTex = FastPropertyName::FromName("_MainTex"), glossiness = FastPropertyName::FromName("_Glossiness"),
                           metallic = FastPropertyName::FromName("_Metallic"), color = FastPropertyName::FromName("_Color"),
                           emission = FastPropertyName::FromName("_EmissionColor");
    // The values depend on the index alone, so each run hashes the same set. Material 123 gets
    // scale 5, glossiness 0.23 and red 0.
    for (int i = 0; i < kMaterialCount; ++i)
    {
        Material* material = NewObject<Material>();
        TovanPropertySheet& properties = material->GetSavedProperties();
        properties.m_TexEnvs[mainTex].m_Scale[0] = 1.0f + float(i % 7);
        properties.m_Floats[glossiness] = float(i % 100) / 100.0f;
        properties.m_Floats[metallic] = 0.5f;
        properties.m_Colors[color] = TovanColor{float(i % 3), 0.5f, 0.25f, 1.0f};
        properties.m_Colors[emission] = TovanColor{0, 0, 0, 1};
        s_Materials.push_back(material);
    }
}

// Counts bytes, not texels: a texel that is off in all four channels adds 4. A difference of 1
// passes as rounding.
int CountDifferent()
{
    int different = 0;
    for (size_t i = 0; i < s_Ours.size(); ++i)
        different += std::abs(int(s_Ours[i]) - int(s_HandBytes[i])) > 1 ? 1 : 0;
    return different;
}

// Returns 1 before any timing if the scene cannot be built, the engine's render fails or the
// images disagree, so no ratio is printed for two paths doing different work.
int RunBenchmarks(GfxDeviceGLES& device)
{
    s_Device = &device;
    if (!BuildScene(device))
    {
        fprintf(stderr, "the lit shader or the quad could not be made\n");
        return 1;
    }
    BuildMaterials();
    GLEntryPoints& gl = device.GetApi().gl;
    BuildHandLoop(gl);
    device.InvalidateState();
    // Both draw the same charts: the same bytes, to within an edge texel in a hundred.
    if (!RenderGIAlbedo(kSize, kSize, *s_Objects, s_Ours.data(), 0, 0, kGIMetaOutputAlbedo, false, nullptr))
        return 1;
    HandAlbedo(gl);
    device.InvalidateState();
    // Counts texels by their alpha, the fourth byte of each. Without it, two empty images would
    // pass as equal.
    int covered = 0;
    for (size_t i = 3; i < s_Ours.size(); i += 4)
        covered += s_Ours[i] != 0 ? 1 : 0;
    const int different = CountDifferent();
    // 16384 / 100 allows 163 differing bytes, about 40 texels if all their channels are off.
    if (covered == 0 || different > int(s_Ours.size()) / 100)
    {
        fprintf(stderr, "the engine and the hand loop draw different albedo: covered texels %d of %d, bytes differing by more than 1: %d\n", covered,
                kSize * kSize, different);
        return 1;
    }
    BenchRatioReporter reporter(BenchClock::kReal);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.TimeRatio("BM_RenderGIAlbedo", "BM_HandMetaPassAlbedo", TimeGoal::AtMost(1.5));
    return 0;
}
}

// The engine's run comes first: the hand loop leaves GL state the device's mirror does not know.
BENCHMARK(BM_RenderGIAlbedo)->Unit(benchmark::kMicrosecond);
// RunBenchmarks names this run and the one above by string, so renaming either function means
// changing TimeRatio's arguments too.
BENCHMARK(BM_HandMetaPassAlbedo)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MaterialContentHash)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    RunGISoftwareGLBenchmarks(argc, argv, kLinearColorSpace, RunBenchmarks);
}

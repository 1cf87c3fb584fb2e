// GPU skinning on Mesa's software renderer, one frame an iteration: 100 meshes of 1,000 vertices
// (position and normal) with 2 bones a vertex and 32 bones a mesh, each frame a new pose.
// - Transform feedback through the GL device (SkinOnGpu, UpdateSkinSourceData, the queue run by
//   the last request) against a raw GL loop issuing the same transform-feedback draws with the same
//   generated program and bone uniforms (the pose turned into the program's rows each frame).
//   Goal: at most 1.3x the raw loop's CPU time.
// - Compute skinning with the packed built-in shader (the pose buffer's update, then
//   SkinOnGpuWithCompute) against a raw loop of buffer uploads, glUniform, glBindBufferBase and
//   glDispatchCompute with the same kernel and buffers. Goal: at most 1.3x.
// - Both against a plain CPU skinning loop over the same vertices, for information.
// Every frame ends with glFinish on both sides, so that the driver's work is in the time; CPU time
// is compared (the software renderer's threads work for both).
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/Interface/ComputeSkinning.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/ParameterValueBuffer.h"
#include "Runtime/GfxDevice/Interface/SkinPoseBuffer.h"
#include "Runtime/GfxDevice/Interface/SkinPoseData.h"
#include "Runtime/GfxDevice/opengles/BoneMatrixStorageGLES.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/BufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/ConstantBuffersGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GLComputeConstants.h"
#include "Runtime/GfxDevice/opengles/GLConstants.h"
#include "Runtime/GfxDevice/opengles/GLObjectConstants.h"
#include "Runtime/GfxDevice/opengles/GLProgramBufferConstants.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESHooks.h"
#include "Runtime/GfxDevice/opengles/SkinningShaderTextGLES.h"
#include "Runtime/GfxDevice/opengles/TransformFeedbackSkinningGLES.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/ShaderRuntime/ComputeShader.h"
#include "Runtime/Testing/Shaders/ShaderTestSupport.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Testing/GLES/PackedShaderTestSupport.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "bench/BenchRatioReporter.h"

namespace
{
const int kMeshes = 100;
const uint32_t kVertices = 1000;
const uint32_t kBones = 32;
const uint32_t kFloatsPerVertex = 6;
// A vertex is 24 bytes: three position floats at byte 0 and three normal floats at byte 12.
const uint32_t kStride = kFloatsPerVertex * 4;
const uint32_t kChannels = kSkinningMaskPosition | kSkinningMaskNormal;
const int32_t kVertexBufferWithCompute = 5;
const int32_t kComputeBuffer = 4;
// Two bones with normals: kernel (2 / 2) * 4 + 1.
const int32_t kKernel = 5;

// The layout is a contract with the GPU: weights at byte 0, indices at byte 8, 16 bytes in all.
// The raw vertex arrays use these offsets, and the same bytes fill the skin buffer that the
// compute kernels read.
struct TwoBoneSkin
{
    float weights[2];
    int32_t indices[2];
};

// The source, skin and output buffers are shared by the device and raw benchmarks. The other
// members each serve one path: info for feedback through the device, poses for compute through the
// device, and rawVertexArray for the raw feedback loop.
struct SkinnedMesh
{
    GfxBuffer* source = nullptr;
    GfxBuffer* skin = nullptr;
    GfxBuffer* output = nullptr;
    GpuSkinningInfo* info = nullptr;
    SkinPoseBuffer poses;
    uint32_t rawVertexArray = 0;
};

GfxBuffer* NewBuffer(GfxDevice& device, int32_t kind, const void* data, size_t bytes, int32_t stride)
{
    // Every buffer gets its own id, which CheckOutputsHoldTheLastPose later uses to read an output
    // back. The id comes from the real device, so SetRealGfxDevice must have been called first.
    // Null data creates the buffer without initial contents.
    GfxBufferDesc desc;
    desc.size = bytes;
    desc.kind = kind;
    desc.stride = stride;
    desc.bufferId = CreateComputeBufferIDOnRealDevice();
    return device.CreateGpuBuffer(desc, data, 0);
}

uint32_t NameOf(GfxBuffer* buffer)
{
    // The cast and the access to data are unchecked, so this takes only buffers made by the GL
    // device that already have their data buffer.
    return static_cast<BufferGLES*>(buffer)->data->GetName();
}

struct SkinningScene
{
    SkinningScene() : run(EglContextApi::DesktopCore45)
    {
        if (!run.Ready() || !run.device->Init(12))
            return;
        GfxDeviceGLES& device = *run.device;
        // The device is installed in all three roles before the built-in shader and the buffers
        // are created, since those steps reach the device through these globals.
        SetRealGfxDevice(&device);
        SetGfxDevice(&device);
        SetThreadGfxDevice(&device);
        ComputeShader* builtin = glpixeltest::InstallBuiltinSkinningShader();
        // Kernel index 5 needs at least six kernels in the first variant. If that or transform
        // feedback is missing, ready stays false and every benchmark skips.
        if (builtin == nullptr || builtin->GetVariants().empty() || builtin->GetVariants()[0].kernels.size() <= size_t(kKernel) || !GetGraphicsCapsForGLES(nullptr).hasTransformFeedback)
            return;
        positions.resize(size_t(kVertices) * kFloatsPerVertex);
        // The values cycle through 0.0 to 1.2. As 13 is no multiple of the 6 floats in a vertex,
        // neighbouring vertices differ, and a mix-up of vertices or components shows in the output
        // check. The normals are not unit length.
        for (size_t i = 0; i < positions.size(); ++i)
            positions[i] = float(i % 13) * 0.1f;
        skin.resize(kVertices);
        // The weights sum to 1, so a movement common to all bones reaches each vertex in full.
        // Vertex 5 takes a quarter of bone 5 and three quarters of bone 3, because 35 % 32 is 3.
        for (uint32_t v = 0; v < kVertices; ++v)
            skin[v] = TwoBoneSkin{{0.25f, 0.75f}, {int32_t(v % kBones), int32_t((v * 7) % kBones)}};
        // The meshes have equal contents but separate buffers, so a frame pays for 100 sets of
        // bindings.
        for (SkinnedMesh& mesh : meshes)
        {
            mesh.source = NewBuffer(device, kVertexBufferWithCompute, positions.data(), positions.size() * sizeof(float), 4);
            mesh.skin = NewBuffer(device, kComputeBuffer, skin.data(), skin.size() * sizeof(TwoBoneSkin), int32_t(sizeof(TwoBoneSkin)));
            mesh.output = NewBuffer(device, kVertexBufferWithCompute, nullptr, positions.size() * sizeof(float), 4);
            mesh.info = device.CreateGpuSkinningInfo();
        }
        bones.resize(kBones);
        NextPose();
        // The kernel is built only if the feedback program linked, and ready needs both. The
        // benchmarks therefore never run with half of the raw side in place.
        ready = BuildRawFeedbackProgram() && BuildRawKernel(builtin->GetVariants()[0].kernels[kKernel].code);
    }

    // Every frame moves every bone a little.
    void NextPose()
    {
        // The counter belongs to the scene and keeps rising from one benchmark to the next. At
        // frame 10, bone 3 stands at about (0.03, 0.01, 0).
        frame += 1.0f;
        for (uint32_t b = 0; b < kBones; ++b)
            bones[b].SetTranslate(Vector3f(float(b) * 0.01f, frame * 0.001f, 0));
    }

    SkinPoseData Pose()
    {
        SkinPoseData pose;
        // The pose points into bones and copies nothing. It stays usable because bones keeps its
        // size after the constructor, but the next NextPose changes the matrices it shows.
        pose.boneMatrices = bones.data();
        pose.boneCount = kBones;
        return pose;
    }

    // The program the device generates for these meshes, linked by hand with the same varyings.
    bool BuildRawFeedbackProgram()
    {
        GLFunctionsGLES& api = run.device->GetApi();
        // The generator gets the channels, bones per vertex and bone count that the device
        // benchmark uses. Bones come from a uniform array, which is why the raw loop sends them
        // with glUniform4fv.
        const core::string vertex = GenerateSkinningVertexShader(kChannels, 2, kBones, kBoneStorageUniformArray, false);
        const core::string fragment = GenerateSkinningFragmentShader(false);
        rawFeedbackProgram = api.CreateProgram(api.CreateShader(kShaderStageKindVertex, vertex.c_str()), 0, 0, 0,
                                               api.CreateShader(kShaderStageKindFragment, fragment.c_str()));
        const char* varyings[2] = {"out_pos", "out_normal"};
        // Varyings take effect only at the next link, so they are named before LinkProgram.
        // Position comes before normal, as in the source vertices and in the CPU loop's output.
        api.gl.glTransformFeedbackVaryings(rawFeedbackProgram, 2, varyings, 0x8C8C);
        api.LinkProgram(rawFeedbackProgram);
        if (!api.CheckProgram(rawFeedbackProgram))
            return false;
        rawBonesLocation = api.gl.glGetUniformLocation(rawFeedbackProgram, "bones");
        // Position, normal, bone indices, bone weights at locations 0 to 3, as the generated text says.
        for (SkinnedMesh& mesh : meshes)
        {
            // A vertex array records each attribute's buffer, offset and stride. The timed loop
            // then needs one bind per mesh instead of setting four attributes.
            api.gl.glGenVertexArrays(1, &mesh.rawVertexArray);
            api.gl.glBindVertexArray(mesh.rawVertexArray);
            // glVertexAttribPointer captures the buffer bound to GL_ARRAY_BUFFER at the time of
            // the call. The source must therefore be bound for attributes 0 and 1, and the skin
            // buffer for 2 and 3.
            api.gl.glBindBuffer(GL_ARRAY_BUFFER, NameOf(mesh.source));
            api.gl.glEnableVertexAttribArray(0);
            api.gl.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, kStride, nullptr);
            api.gl.glEnableVertexAttribArray(1);
            api.gl.glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, kStride, reinterpret_cast<const void*>(12));
            api.gl.glBindBuffer(GL_ARRAY_BUFFER, NameOf(mesh.skin));
            api.gl.glEnableVertexAttribArray(2);
            api.gl.glVertexAttribIPointer(2, 2, GL_INT, sizeof(TwoBoneSkin), reinterpret_cast<const void*>(8));
            api.gl.glEnableVertexAttribArray(3);
            api.gl.glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, sizeof(TwoBoneSkin), nullptr);
        }
        // Unbinding keeps later attribute calls from changing the last mesh's vertex array.
        api.gl.glBindVertexArray(0);
        ResyncMirror();
        return true;
    }

    // The packed built-in shader's two-bone kernel with normals, compiled by hand.
    bool BuildRawKernel(const dynamic_array<uint8_t>& code)
    {
        GLFunctionsGLES& api = run.device->GetApi();
        // The copy gives the text a terminating zero, which glShaderSource needs because it is
        // passed no length.
        const std::string source(reinterpret_cast<const char*>(code.data()), code.size());
        const GLuint shader = api.gl.glCreateShader(GL_COMPUTE_SHADER);
        const char* text = source.c_str();
        api.gl.glShaderSource(shader, 1, &text, nullptr);
        api.gl.glCompileShader(shader);
        rawKernel = api.gl.glCreateProgram();
        api.gl.glAttachShader(rawKernel, shader);
        api.gl.glLinkProgram(rawKernel);
        GLint linked = 0;
        // A shader that failed to compile also makes the link fail, so this one status covers both
        // steps.
        api.gl.glGetProgramiv(rawKernel, GL_LINK_STATUS, &linked);
        rawVertexCountLocation = api.gl.glGetUniformLocation(rawKernel, "g_VertCount");
        // Each mesh gets its own pose buffer, as each has its own SkinPoseBuffer on the device
        // side. An upload for one mesh then never overwrites bones that an earlier dispatch may
        // still be reading.
        for (int m = 0; m < kMeshes; ++m)
        {
            GfxBufferDesc desc;
            desc.size = kBones * sizeof(Matrix4x4f);
            desc.kind = kComputeBuffer;
            desc.bufferId = CreateComputeBufferIDOnRealDevice();
            rawPoseBuffers.push_back(run.device->CreateGpuBuffer(desc, nullptr, 0));
        }
        ResyncMirror();
        return linked != 0;
    }

    // After raw GL calls the wrapper's mirror no longer holds what GL has bound.
    void ResyncMirror()
    {
        GfxDeviceGLES& device = *run.device;
        // Both layers are brought back into step: the wrapper's mirror and the device's own cached
        // state. This must follow each stretch of raw calls and come before the device is used
        // again, or a needed bind could be skipped as redundant.
        device.GetApi().Reset(device);
        device.InvalidateState();
    }

    DeviceOnEgl run;
    bool ready = false;
    float frame = 0;
    std::vector<float> positions;
    std::vector<TwoBoneSkin> skin;
    std::vector<Matrix4x4f> bones;
    SkinnedMesh meshes[kMeshes];
    uint32_t rawFeedbackProgram = 0;
    int32_t rawBonesLocation = -1;
    uint32_t rawKernel = 0;
    int32_t rawVertexCountLocation = -1;
    std::vector<GfxBuffer*> rawPoseBuffers;
};

SkinningScene* s_Scene = nullptr;

// The same blend and transform on the CPU, written plainly: position and normal by the weighted
// sum of two bone matrices, for one mesh.
void SkinPlainly(const SkinningScene& scene, float* out)
{
    for (uint32_t v = 0; v < kVertices; ++v)
    {
        const TwoBoneSkin& influence = scene.skin[v];
        const float* a = scene.bones[size_t(influence.indices[0])].m_Data;
        const float* b = scene.bones[size_t(influence.indices[1])].m_Data;
        float blended[16];
        // Blending the matrices first gives the same result as blending two transformed vertices.
        // For vertex 5, the x translations 0.05 of bone 5 and 0.03 of bone 3 blend to 0.25 * 0.05
        // + 0.75 * 0.03 = 0.035.
        for (int i = 0; i < 16; ++i)
            blended[i] = a[i] * influence.weights[0] + b[i] * influence.weights[1];
        const float* in = scene.positions.data() + size_t(v) * kFloatsPerVertex;
        float* o = out + size_t(v) * kFloatsPerVertex;
        // Matrices are stored by column, so row r is made of elements r, 4 + r, 8 + r and 12 + r.
        // The last one is the translation: it moves positions but is left out for normals, which
        // are also not normalized afterwards.
        for (int row = 0; row < 3; ++row)
        {
            o[row] = blended[row] * in[0] + blended[4 + row] * in[1] + blended[8 + row] * in[2] + blended[12 + row];
            o[3 + row] = blended[row] * in[3] + blended[4 + row] * in[4] + blended[8 + row] * in[5];
        }
    }
}

// A timing of a path that skins nothing would look fast: after the loop every mesh's output must
// hold the last pose's vertices.
void CheckOutputsHoldTheLastPose(benchmark::State& state)
{
    GfxDeviceGLES& device = *s_Scene->run.device;
    std::vector<float> expected(s_Scene->positions.size());
    std::vector<float> got(expected.size());
    // The expected vertices come from the bones as they are now, so the check must run before
    // anything calls NextPose again.
    SkinPlainly(*s_Scene, expected.data());
    for (const SkinnedMesh& mesh : s_Scene->meshes)
    {
        // Clearing first means that a read which delivers nothing cannot pass on the previous
        // mesh's data.
        std::fill(got.begin(), got.end(), 0.0f);
        device.GetComputeBufferData(mesh.output->GetDesc().bufferId, got.data(), got.size() * sizeof(float), 0);
        // The tolerance allows for rounding differences between GPU and CPU. A frame moves every
        // bone by 0.001 in y, ten times the tolerance, so an output left over from the previous
        // frame fails too.
        for (size_t i = 0; i < got.size(); ++i)
            if (std::fabs(got[i] - expected[i]) > 1e-4f)
                return state.SkipWithError("a skinned output differs from the CPU's vertices");
    }
}

void BM_TransformFeedbackSkinning(benchmark::State& state)
{
    if (s_Scene == nullptr || !s_Scene->ready)
        return state.SkipWithError("no GL device with transform feedback and compute");
    GfxDeviceGLES& device = *s_Scene->run.device;
    for (auto _ : state)
    {
        s_Scene->NextPose();
        for (int m = 0; m < kMeshes; ++m)
        {
            SkinnedMesh& mesh = s_Scene->meshes[m];
            // Each mesh is given its pose separately, although all meshes share the same bones.
            SkinPoseData pose = s_Scene->Pose();
            device.SkinOnGpu(mesh.info, &pose);
            // The last argument is true only for mesh 99, so the requests of a frame collect and
            // run together. The bones stay unchanged until the next frame's NextPose, after that
            // run.
            device.UpdateSkinSourceData(VertexStreamSource{mesh.source, kStride}, mesh.skin, mesh.info, mesh.output, kVertices, 2, kChannels,
                                        m + 1 == kMeshes);
        }
        device.GetApi().gl.glFinish();
    }
    CheckOutputsHoldTheLastPose(state);
}

// The rows the generated program reads: rows 0 to 2 of each bone's matrix.
void PoseRows(const std::vector<Matrix4x4f>& bones, float* rows)
{
    // Column-major matrices become rows of four floats, 12 floats per bone; the fourth row is
    // dropped. For bone 1, the x translation in m_Data[12] lands in rows[15], which is 1 * 12 + 0
    // * 4 + 3.
    for (size_t b = 0; b < bones.size(); ++b)
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 4; ++column)
                rows[b * 12 + size_t(row) * 4 + size_t(column)] = bones[b].m_Data[row + 4 * column];
}

void BM_RawTransformFeedbackLoop(benchmark::State& state)
{
    if (s_Scene == nullptr || !s_Scene->ready)
        return state.SkipWithError("no GL device with transform feedback and compute");
    GLEntryPoints& gl = s_Scene->run.device->GetApi().gl;
    // The row buffer is allocated once, outside the timing, and reused for every mesh.
    std::vector<float> rows(size_t(kBones) * 12);
    for (auto _ : state)
    {
        s_Scene->NextPose();
        // Only the captured vertices are wanted, so rasterization is switched off around the
        // draws.
        gl.glEnable(GL_RASTERIZER_DISCARD);
        gl.glUseProgram(s_Scene->rawFeedbackProgram);
        for (int m = 0; m < kMeshes; ++m)
        {
            SkinnedMesh& mesh = s_Scene->meshes[m];
            // The rows are rebuilt and sent for each mesh even though the pose is the same,
            // because the device path also receives a pose per mesh.
            PoseRows(s_Scene->bones, rows.data());
            // Three rows for each of 32 bones make 96 vec4 values.
            gl.glUniform4fv(s_Scene->rawBonesLocation, GLsizei(kBones * 3), rows.data());
            // The output has to be bound before glBeginTransformFeedback, since the binding may
            // not change while feedback is active.
            gl.glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, NameOf(mesh.output));
            gl.glBindVertexArray(mesh.rawVertexArray);
            // The feedback mode must match the draw's primitive type. With points, every vertex is
            // processed and written once, in order: 1,000 in, 1,000 out.
            gl.glBeginTransformFeedback(GL_POINTS);
            gl.glDrawArrays(GL_POINTS, 0, GLsizei(kVertices));
            gl.glEndTransformFeedback();
        }
        gl.glDisable(GL_RASTERIZER_DISCARD);
        gl.glFinish();
    }
    gl.glBindVertexArray(0);
    // The check below reads the outputs through the device, so the cached state has to be put
    // right first.
    s_Scene->ResyncMirror();
    CheckOutputsHoldTheLastPose(state);
}

void BM_ComputeSkinning(benchmark::State& state)
{
    if (s_Scene == nullptr || !s_Scene->ready)
        return state.SkipWithError("no GL device with transform feedback and compute");
    GfxDeviceGLES& device = *s_Scene->run.device;
    for (auto _ : state)
    {
        s_Scene->NextPose();
        for (SkinnedMesh& mesh : s_Scene->meshes)
        {
            SkinPoseData pose = s_Scene->Pose();
            // The pose buffer is updated before GetBuffer hands it to the dispatch, so the kernel
            // sees this frame's bones.
            mesh.poses.Update(pose);
            device.SkinOnGpuWithCompute(mesh.source, mesh.skin, mesh.poses.GetBuffer(), mesh.output, kVertices, 2, kChannels);
        }
        device.GetApi().gl.glFinish();
    }
    CheckOutputsHoldTheLastPose(state);
}

void BM_RawComputeLoop(benchmark::State& state)
{
    if (s_Scene == nullptr || !s_Scene->ready)
        return state.SkipWithError("no GL device with transform feedback and compute");
    GLEntryPoints& gl = s_Scene->run.device->GetApi().gl;
    // Nothing in the loop changes the program, so it is set once. The glUniform1uiv call below
    // depends on it being current.
    gl.glUseProgram(s_Scene->rawKernel);
    for (auto _ : state)
    {
        s_Scene->NextPose();
        for (int m = 0; m < kMeshes; ++m)
        {
            SkinnedMesh& mesh = s_Scene->meshes[m];
            const uint32_t pose = NameOf(s_Scene->rawPoseBuffers[size_t(m)]);
            gl.glBindBuffer(GL_SHADER_STORAGE_BUFFER, pose);
            // The matrices go up as they are stored, without the row conversion that the feedback
            // program needs.
            gl.glBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, GLsizeiptr(kBones * sizeof(Matrix4x4f)), s_Scene->bones.data());
            gl.glUniform1uiv(s_Scene->rawVertexCountLocation, 1, &kVertices);
            // Slots 0 to 3 take the pose, source, skin and output in that order; swapping any of
            // them would feed the kernel the wrong data.
            gl.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, pose);
            gl.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, NameOf(mesh.source));
            gl.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 2, NameOf(mesh.skin));
            gl.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 3, NameOf(mesh.output));
            // glDispatchCompute counts thread groups, not vertices, so the vertex count is
            // converted first.
            gl.glDispatchCompute(SkinningThreadGroups(kVertices), 1, 1);
        }
        // One barrier per frame is enough, since each dispatch writes only its own mesh's output.
        // It makes the shader's writes visible to later vertex fetches.
        gl.glMemoryBarrier(GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT);
        gl.glFinish();
    }
    s_Scene->ResyncMirror();
    CheckOutputsHoldTheLastPose(state);
}

void BM_PlainCpuSkinningLoop(benchmark::State& state)
{
    if (s_Scene == nullptr || !s_Scene->ready)
        return state.SkipWithError("no GL device with transform feedback and compute");
    // Every mesh has its own part of the output, 600,000 floats in all, so this loop writes as
    // many vertices as the GPU paths do.
    std::vector<float> output(s_Scene->positions.size() * kMeshes);
    for (auto _ : state)
    {
        s_Scene->NextPose();
        for (int m = 0; m < kMeshes; ++m)
            SkinPlainly(*s_Scene, output.data() + size_t(m) * s_Scene->positions.size());
        // Without this the compiler could drop the skinning, as nothing else reads the output.
        benchmark::DoNotOptimize(output.data());
    }
}

BENCHMARK(BM_TransformFeedbackSkinning)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawTransformFeedbackLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComputeSkinning)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawComputeLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainCpuSkinningLoop)->Unit(benchmark::kMillisecond);
}

int main(int argc, char** argv)
{
    setenv("LP_NUM_THREADS", "2", 0);
    RegisterRuntimeInitializeAndCleanup::RunInitializers();
    // The shader runtime and the object model are set up before the scene, whose constructor
    // installs the built-in ComputeShader.
    EnsureShaderRuntime();
    testclasses::EnsureObjectModel();
    InstallPooledBufferLayerGLES();
    InstallProgramValuesWriter();
    benchmark::Initialize(&argc, argv);
    // The scene is made after benchmark::Initialize and before the run. Its constructor does all
    // compiling and buffer creation, which keeps that work out of the timings.
    s_Scene = new SkinningScene();
    BenchRatioReporter reporter(BenchClock::kCpu);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.TimeRatio("BM_TransformFeedbackSkinning", "BM_RawTransformFeedbackLoop", TimeGoal::AtMost(1.3));
    reporter.TimeRatio("BM_ComputeSkinning", "BM_RawComputeLoop", TimeGoal::AtMost(1.3));
    // These two ratios set GPU skinning beside the CPU loop and carry no goal, so they cannot fail
    // the run.
    reporter.TimeRatio("BM_TransformFeedbackSkinning", "BM_PlainCpuSkinningLoop", TimeGoal::None("for information"));
    reporter.TimeRatio("BM_ComputeSkinning", "BM_PlainCpuSkinningLoop", TimeGoal::None("for information"));
    benchmark::Shutdown();
    return 0;
}

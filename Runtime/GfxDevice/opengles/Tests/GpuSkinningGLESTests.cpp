// Transform-feedback skinning. The generated vertex shader texts by variant; then on the GL device
// over Mesa's software renderer: positions and normals skinned into the destination buffer, one
// program per variant with queued requests run grouped by program, and a variant whose shader
// does not compile reported once and never drawn while the other requests of the frame are
// skinned. The GL cases run in a child (process-wide device records).
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/GpuSkinningInfo.h"
#include "Runtime/GfxDevice/Interface/SkinPoseData.h"
#include "Runtime/GfxDevice/opengles/BoneMatrixStorageGLES.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/BufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GLConstants.h"
#include "Runtime/GfxDevice/opengles/GLProgramBufferConstants.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESHooks.h"
#include "Runtime/GfxDevice/opengles/SkinningShaderTextGLES.h"
#include "Runtime/GfxDevice/opengles/TransformFeedbackSkinningGLES.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/CountingGL.h"
#include "Runtime/Testing/GLES/GLTestSupport.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"

namespace
{
bool Has(const core::string& text, const char* piece)
{
    return text.find(piece) != core::string::npos;
}
}

TEST(SkinningShaderText, VariantsDeclareTheirInputsAtTheLocationsOfTheVertexSetUp)
{
    const core::string desktop = GenerateSkinningVertexShader(0, 1, 8, kBoneStorageUniformArray, false);
    EXPECT_EQ(0u, desktop.find("#version 150\n\n#extension GL_ARB_explicit_attrib_location : enable\nconst int max_bone_count = 8;"));
    EXPECT_TRUE(Has(desktop, "layout(location=1) in int in_boneIndices;\n"));
    EXPECT_FALSE(Has(desktop, "in_boneWeights"));
    EXPECT_TRUE(Has(desktop, "uniform vec4 bones[max_bone_count*3];\n"));

    const core::string es = GenerateSkinningVertexShader(kSkinningChannelNormal | kSkinningChannelTangent, 4, 16, kBoneStorageUniformBlock, true);
    EXPECT_EQ(0u, es.find("#version 300 es\n\nconst int max_bone_count = 16;\nconst highp float"));
    for (const char* input : {"layout(location=0) in vec3 in_vertex;\n", "layout(location=1) in vec3 in_normal;\n",
                              "layout(location=2) in ivec4 in_boneIndices;\n", "layout(location=3) in vec4 in_boneWeights;\n",
                              "layout(location=4) in vec4 in_tangent;\n", "out vec4 out_tangent;\n", "} Matrices;\n", "in_boneIndices.w"})
        EXPECT_TRUE(Has(es, input)) << input;

    EXPECT_EQ(GenerateSkinningVertexShader(0, 1, 8, kBoneStorageTexture, false), GenerateSkinningVertexShader(0, 3, 8, kBoneStorageTexture, false))
        << "three bones per vertex skin with one";
    EXPECT_TRUE(Has(GenerateSkinningVertexShader(0, 2, 8, kBoneStorageTexture, false), "layout(location=2) in vec2 in_boneWeights;\n"));
    EXPECT_NE(SkinningVariantKeyGLES(0, 2, 0, 8), SkinningVariantKeyGLES(0, 2, 0, 16));
    EXPECT_NE(SkinningVariantKeyGLES(0, 2, 0, 8), SkinningVariantKeyGLES(0, 2, 1, 8));
    EXPECT_NE(SkinningVariantKeyGLES(0, 2, 0, 8), SkinningVariantKeyGLES(kSkinningChannelNormal, 2, 0, 8));
    EXPECT_EQ(SkinningVariantKeyGLES(0, 1, 0, 8), SkinningVariantKeyGLES(0, 3, 0, 8));
}

namespace gpuskinning
{
const uint32_t kVertices = 4;

Matrix4x4f Translation(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetIdentity();
    m.Get(0, 3) = x;
    m.Get(1, 3) = y;
    m.Get(2, 3) = z;
    return m;
}

GfxBuffer* VertexBuffer(GfxDevice& device, const void* data, uint64_t size)
{
    GfxBufferDesc desc;
    desc.size = size;
    return device.CreateGpuBuffer(desc, data, 0);
}

std::vector<float> ReadFloats(GfxDeviceGLES& device, GfxBuffer* buffer, size_t count)
{
    std::vector<float> values(count, -1.0f);
    const DataBufferGLES* data = static_cast<BufferGLES*>(buffer)->data;
    if (data == nullptr)
        return values;
    GLFunctionsGLES& wrapper = device.GetApi();
    wrapper.BindArrayBuffer(data->GetName());
    const void* mapped = wrapper.gl.glMapBufferRange(GL_ARRAY_BUFFER, 0, GLsizeiptr(count * sizeof(float)), 0x0001);
    if (mapped != nullptr)
        memcpy(values.data(), mapped, count * sizeof(float));
    wrapper.gl.glUnmapBuffer(GL_ARRAY_BUFFER);
    return values;
}

// A pose the test keeps alive itself (no release).
void SkinPose(GfxDevice& device, GpuSkinningInfo* info, const Matrix4x4f* bones, uint32_t count)
{
    SkinPoseData pose;
    pose.boneMatrices = bones;
    pose.boneCount = count;
    device.SkinOnGpu(info, &pose);
}

bool Near(float a, float b)
{
    return std::fabs(a - b) < 1e-5f;
}

// 4 positions with one bone translated by (1, 2, 3); then position and normal with two bones of
// weights 0.25 and 0.75, translating by (4, 0, 0) and (0, 4, 0), and turning 90 degrees about z.
int SkinsPositionsAndNormals(GfxDeviceGLES& device)
{
    const float positions[kVertices * 3] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    const int32_t oneBone[kVertices] = {0, 0, 0, 0};
    GfxBuffer* source = VertexBuffer(device, positions, sizeof(positions));
    GfxBuffer* skin = VertexBuffer(device, oneBone, sizeof(oneBone));
    GfxBuffer* destination = VertexBuffer(device, nullptr, sizeof(positions));
    GpuSkinningInfo* info = device.CreateGpuSkinningInfo();
    GLES_CHILD_CHECK(info != nullptr, 20);
    const Matrix4x4f bone = Translation(1, 2, 3);
    SkinPose(device, info, &bone, 1);
    GLES_CHILD_CHECK(info->GetBoneCount() == 8, 21);
    device.UpdateSkinSourceData(VertexStreamSource{source, 12}, skin, info, destination, kVertices, 1, 1, true);
    const std::vector<float> moved = ReadFloats(device, destination, kVertices * 3);
    for (uint32_t i = 0; i < kVertices * 3; ++i)
        GLES_CHILD_CHECK(Near(moved[i], positions[i] + float(1 + i % 3)), 22);

    // Position and normal interleaved; weights then indices, 16 bytes a vertex.
    const float withNormals[2 * 6] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 1, 0, 0};
    struct TwoBones
    {
        float weights[2];
        int32_t indices[2];
    };
    const TwoBones twoBones[2] = {{{0.25f, 0.75f}, {0, 1}}, {{0.25f, 0.75f}, {0, 1}}};
    GfxBuffer* source2 = VertexBuffer(device, withNormals, sizeof(withNormals));
    GfxBuffer* skin2 = VertexBuffer(device, twoBones, sizeof(twoBones));
    GfxBuffer* destination2 = VertexBuffer(device, nullptr, sizeof(withNormals));
    GpuSkinningInfo* info2 = device.CreateGpuSkinningInfo();
    const Matrix4x4f bones[2] = {Translation(4, 0, 0), Translation(0, 4, 0)};
    SkinPose(device, info2, bones, 2);
    device.UpdateSkinSourceData(VertexStreamSource{source2, 24}, skin2, info2, destination2, 2, 2, 1 | kSkinningChannelNormal, true);
    const std::vector<float> blended = ReadFloats(device, destination2, 12);
    GLES_CHILD_CHECK(Near(blended[0], 1) && Near(blended[1], 3) && Near(blended[2], 0), 23);
    GLES_CHILD_CHECK(Near(blended[6], 2) && Near(blended[7], 4) && Near(blended[8], 0), 24);
    GLES_CHILD_CHECK(Near(blended[3], 1) && Near(blended[4], 0), 25);

    Matrix4x4f turn;
    turn.SetIdentity();
    turn.Get(0, 0) = 0;
    turn.Get(0, 1) = -1;
    turn.Get(1, 0) = 1;
    turn.Get(1, 1) = 0;
    const Matrix4x4f turned[2] = {turn, turn};
    SkinPose(device, info2, turned, 2);
    device.UpdateSkinSourceData(VertexStreamSource{source2, 24}, skin2, info2, destination2, 2, 2, 1 | kSkinningChannelNormal, true);
    const std::vector<float> normals = ReadFloats(device, destination2, 12);
    GLES_CHILD_CHECK(Near(normals[3], 0) && Near(normals[4], 1) && Near(normals[5], 0), 26);
    GLES_CHILD_CHECK(GetSkinningProgramCount() == 2, 27);

    device.DeleteGpuSkinningInfo(info);
    device.DeleteGpuSkinningInfo(info2);
    for (GfxBuffer* buffer : {source, skin, destination, source2, skin2, destination2})
        device.DeleteGpuBuffer(buffer);
    return 0;
}

// Requests of two variants submitted alternately (one bone, two bones, one, two) run grouped by
// program: one program each for the two requests of a variant, and in the frame after they are
// built each program is bound once, then the pass's program again (ungrouped would bind five
// times). Every destination is still skinned.
int RequestsRunGroupedByProgram(GfxDeviceGLES& device)
{
    const float positions[2 * 3] = {0, 0, 0, 1, 1, 1};
    const int32_t oneBone[2] = {0, 0};
    struct TwoBones
    {
        float weights[2];
        int32_t indices[2];
    };
    const TwoBones twoBones[2] = {{{0.5f, 0.5f}, {0, 1}}, {{0.5f, 0.5f}, {0, 1}}};
    GfxBuffer* source = VertexBuffer(device, positions, sizeof(positions));
    GfxBuffer* skin1 = VertexBuffer(device, oneBone, sizeof(oneBone));
    GfxBuffer* skin2 = VertexBuffer(device, twoBones, sizeof(twoBones));
    GfxBuffer* destinations[4] = {};
    for (GfxBuffer*& destination : destinations)
        destination = VertexBuffer(device, nullptr, sizeof(positions));
    GpuSkinningInfo* info = device.CreateGpuSkinningInfo();
    const Matrix4x4f bones[2] = {Translation(0, 0, 2), Translation(0, 0, 4)};
    CountingGL counting(device.GetApi());
    for (int frame = 0; frame < 2; ++frame)
    {
        counting.Reset();
        SkinPose(device, info, bones, 2);
        for (int request = 0; request < 4; ++request)
        {
            const bool two = request % 2 == 1;
            device.UpdateSkinSourceData(VertexStreamSource{source, 12}, two ? skin2 : skin1, info, destinations[request], 2, two ? 2 : 1, 1,
                                        request == 3);
        }
    }
    GLES_CHILD_CHECK(GetSkinningProgramCount() == 2, 60);
    GLES_CHILD_CHECK(counting.CountOf("glUseProgram") == 3, 61);
    GLES_CHILD_CHECK(counting.CountOf("glBeginTransformFeedback") == 4, 62);
    for (int request = 0; request < 4; ++request)
    {
        const std::vector<float> skinned = ReadFloats(device, destinations[request], 6);
        const float lift = request % 2 == 1 ? 3.0f : 2.0f;
        GLES_CHILD_CHECK(Near(skinned[2], lift) && Near(skinned[5], 1 + lift), 63);
    }
    device.DeleteGpuSkinningInfo(info);
    for (GfxBuffer* buffer : {source, skin1, skin2, destinations[0], destinations[1], destinations[2], destinations[3]})
        device.DeleteGpuBuffer(buffer);
    return 0;
}

// Two-bone requests break their shader; one-bone requests keep the generated one.
core::string BrokenTwoBoneText(uint32_t channelMask, int32_t bones, uint32_t boneCount, int32_t kind, bool isES)
{
    core::string text = GenerateSkinningVertexShader(channelMask, bones, boneCount, kind, isES);
    if (NormalizeBonesPerVertexGLES(bones) == 2)
        text += "this does not compile\n";
    return text;
}

// Over ten frames the broken variant is built once, reported once and never drawn; the working
// request of each frame is skinned.
int AFailedVariantIsReportedOnceAndNeverDrawn(GfxDeviceGLES& device)
{
    SetSkinningVertexTextFunction(&BrokenTwoBoneText);
    const float positions[2 * 3] = {0, 0, 0, 1, 1, 1};
    const int32_t oneBone[2] = {0, 0};
    const float twoBones[2 * 4] = {0.5f, 0.5f, 0, 0, 0.5f, 0.5f, 0, 0};
    GfxBuffer* source = VertexBuffer(device, positions, sizeof(positions));
    GfxBuffer* skin1 = VertexBuffer(device, oneBone, sizeof(oneBone));
    GfxBuffer* skin2 = VertexBuffer(device, twoBones, sizeof(twoBones));
    GfxBuffer* good = VertexBuffer(device, nullptr, sizeof(positions));
    GfxBuffer* broken = VertexBuffer(device, nullptr, sizeof(positions));
    GpuSkinningInfo* info = device.CreateGpuSkinningInfo();
    const Matrix4x4f bone = Translation(0, 0, 5);
    ConsoleCapture console;
    for (int frame = 0; frame < 10; ++frame)
    {
        SkinPose(device, info, &bone, 1);
        device.UpdateSkinSourceData(VertexStreamSource{source, 12}, skin2, info, broken, 2, 2, 1, false);
        device.UpdateSkinSourceData(VertexStreamSource{source, 12}, skin1, info, good, 2, 1, 1, true);
    }
    const std::string printed = console.Text();
    size_t reports = 0;
    for (size_t at = printed.find("ERROR: Unable to compile Transform Feedback vertex shader!\n"); at != std::string::npos;
         at = printed.find("ERROR: Unable to compile Transform Feedback vertex shader!\n", at + 1))
        ++reports;
    GLES_CHILD_CHECK(reports == 1, 30);
    GLES_CHILD_CHECK(GetSkinningProgramCount() == 2, 31);
    const std::vector<float> skinned = ReadFloats(device, good, 6);
    GLES_CHILD_CHECK(Near(skinned[2], 5) && Near(skinned[5], 6), 32);
    GLES_CHILD_CHECK(static_cast<BufferGLES*>(broken)->data == nullptr || ReadFloats(device, broken, 1)[0] != 5.0f, 33);
    SetSkinningVertexTextFunction(nullptr);
    device.DeleteGpuSkinningInfo(info);
    for (GfxBuffer* buffer : {source, skin1, skin2, good, broken})
        device.DeleteGpuBuffer(buffer);
    return 0;
}

// One vertex at `position` following bone `index` alone, skinned through transform feedback.
Vector3f SkinOneVertex(GfxDeviceGLES& device, GpuSkinningInfo& info, int32_t index, const Vector3f& position)
{
    GfxBuffer* source = VertexBuffer(device, &position, sizeof(position));
    GfxBuffer* skin = VertexBuffer(device, &index, sizeof(index));
    GfxBuffer* destination = VertexBuffer(device, nullptr, sizeof(position));
    device.UpdateSkinSourceData(VertexStreamSource{source, 12}, skin, &info, destination, 1, 1, 1, true);
    const std::vector<float> moved = ReadFloats(device, destination, 3);
    for (GfxBuffer* buffer : {source, skin, destination})
        device.DeleteGpuBuffer(buffer);
    return Vector3f(moved[0], moved[1], moved[2]);
}

bool Near(const Vector3f& a, const Vector3f& b)
{
    return Near(a.x, b.x) && Near(a.y, b.y) && Near(a.z, b.z);
}

// The smallest storage that fits: 1 bone counts as 8 in a uniform array; with a small uniform
// budget and no uniform buffers 200 bones go to a texture, made at that write with room for bone
// 199; 10 bones (16) keep the storage, and bones 10 to 15 keep the rows of the 200-bone write.
int BoneStorageFollowsTheBoneCount(GfxDeviceGLES& device)
{
    GraphicsCaps& caps = GetGraphicsCapsForGLES(nullptr);
    const GraphicsCaps saved = caps;
    std::vector<Matrix4x4f> bones;
    for (int i = 0; i < 200; ++i)
        bones.push_back(Translation(float(i), 1, 0));
    GpuSkinningInfoGLES info;
    info.SetBoneMatrices(bones.data(), 1);
    GLES_CHILD_CHECK(info.GetBoneCount() == 8 && info.GetStorage() != nullptr, 40);
    GLES_CHILD_CHECK(info.GetStorage()->GetKind() == kBoneStorageUniformArray, 41);
    caps.gl.uniformBuffers = false;
    caps.gl.maxVertexUniformComponents = 256;
    {
        CountingGL counting(device.GetApi());
        info.SetBoneMatrices(bones.data(), 200);
        GLES_CHILD_CHECK(counting.CountOf("glGenTextures") == 1, 42);
    }
    GLES_CHILD_CHECK(info.GetBoneCount() == 200 && info.GetStorage()->GetKind() == kBoneStorageTexture, 43);
    GLES_CHILD_CHECK(Near(SkinOneVertex(device, info, 199, Vector3f(0, 0, 1)), Vector3f(199, 1, 1)), 44);

    const BoneMatrixStorageGLES* texture = info.GetStorage();
    const std::vector<Matrix4x4f> ten(10, Translation(5, 5, 5));
    // One skinning draw per pose, as the renderer hands them over: the textures take turns.
    info.SetBoneMatrices(ten.data(), 10);
    GLES_CHILD_CHECK(info.GetBoneCount() == 16 && info.GetStorage() == texture, 45);
    GLES_CHILD_CHECK(Near(SkinOneVertex(device, info, 12, Vector3f(1, 1, 1)), Vector3f(13, 2, 1)), 46);
    info.SetBoneMatrices(ten.data(), 10);
    GLES_CHILD_CHECK(Near(SkinOneVertex(device, info, 9, Vector3f(1, 1, 1)), Vector3f(6, 6, 6)), 47);
    caps.gl.uniformBuffers = saved.gl.uniformBuffers;
    GpuSkinningInfoGLES blocks;
    if (caps.gl.uniformBuffers)
    {
        blocks.SetBoneMatrices(bones.data(), 200);
        GLES_CHILD_CHECK(blocks.GetStorage()->GetKind() == kBoneStorageUniformBlock, 48);
    }
    caps = saved;
    return 0;
}

// A uniform-buffer storage written three times in a frame never rewrites a buffer a draw may
// still read: each write returns the one in flight to the pool and takes another; the storage's
// last buffer goes back too. Once the GPU has caught up, the next write takes a pooled buffer
// instead of making one.
int UniformBufferStorageReturnsItsBuffersToThePool(GfxDeviceGLES& device)
{
    GraphicsCaps& caps = GetGraphicsCapsForGLES(nullptr);
    if (!caps.gl.uniformBuffers)
        return 0;
    // A uniform budget too small for 200 bones as plain uniforms.
    caps.gl.maxVertexUniformComponents = 256;
    BufferManagerGLES& pool = *GetBufferManagerGLES();
    const std::vector<Matrix4x4f> bones(200, Translation(1, 2, 3));
    const uint64_t bytes = 200u * 48u;
    const uint64_t before = pool.GetPooledSize();
    uint32_t names[3] = {};
    {
        GpuSkinningInfoGLES info;
        for (int write = 0; write < 3; ++write)
        {
            info.SetBoneMatrices(bones.data(), 200);
            GLES_CHILD_CHECK(info.GetStorage()->GetKind() == kBoneStorageUniformBlock, 50);
            info.GetStorage()->Bind(0);
            names[write] = device.GetApi().state.uniformBufferBindings[0];
            GLES_CHILD_CHECK(Near(SkinOneVertex(device, info, 150, Vector3f(0, 0, 0)), Vector3f(1, 2, 3)), 51);
            GLES_CHILD_CHECK(pool.GetPooledSize() >= before + uint64_t(write) * bytes, 52);
        }
        GLES_CHILD_CHECK(names[0] != 0 && names[0] != names[1] && names[1] != names[2] && names[0] != names[2], 53);
    }
    const uint64_t returned = pool.GetPooledSize();
    GLES_CHILD_CHECK(returned >= before + 3 * bytes, 54);
    // The GPU finishes those frames; then a write reuses a pooled buffer.
    for (int frame = 0; frame < 6; ++frame)
    {
        device.GetApi().gl.glFinish();
        AdvanceBufferManagerGLESFrame();
    }
    GpuSkinningInfoGLES later;
    later.SetBoneMatrices(bones.data(), 200);
    GLES_CHILD_CHECK(pool.GetPooledSize() < returned, 55);
    return 0;
}

// Exit codes: 0 passed (or no context), 11 device Init failed, 20 and above a check.
int RunOnEgl(int (*body)(GfxDeviceGLES&))
{
    InstallPooledBufferLayerGLES();
    int result = 0;
    {
        DeviceOnEgl run(EglContextApi::DesktopCore45);
        if (!run.Ready())
            return 0;
        if (!run.device->Init(12))
            return 11;
        SetRealGfxDevice(run.device);
        SetGfxDevice(run.device);
        SetThreadGfxDevice(run.device);
        GetGraphicsCapsForGLES(nullptr).hasTransformFeedback = true;
        result = body(*run.device);
        DestroySkinningPrograms();
        SetThreadGfxDevice(nullptr);
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
    }
    DestroyBufferManagerGLES();
    return result;
}
}

TEST(GpuSkinningOnSoftwareRenderer, PositionsAndNormalsAreSkinnedIntoTheDestination)
{
    ChildResult result = RunInChild([]() { return gpuskinning::RunOnEgl(&gpuskinning::SkinsPositionsAndNormals); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(GpuSkinningOnSoftwareRenderer, RequestsRunGroupedByProgram)
{
    ChildResult result = RunInChild([]() { return gpuskinning::RunOnEgl(&gpuskinning::RequestsRunGroupedByProgram); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(GpuSkinningOnSoftwareRenderer, AVariantThatFailsIsReportedOnceAndNeverDrawn)
{
    ChildResult result = RunInChild([]() { return gpuskinning::RunOnEgl(&gpuskinning::AFailedVariantIsReportedOnceAndNeverDrawn); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(GpuSkinningOnSoftwareRenderer, UniformBufferStorageReturnsItsBuffersToThePool)
{
    ChildResult result = RunInChild([]() { return gpuskinning::RunOnEgl(&gpuskinning::UniformBufferStorageReturnsItsBuffersToThePool); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(GpuSkinningOnSoftwareRenderer, BoneStorageIsTheSmallestKindThatHoldsTheBones)
{
    ChildResult result = RunInChild([]() { return gpuskinning::RunOnEgl(&gpuskinning::BoneStorageFollowsTheBoneCount); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

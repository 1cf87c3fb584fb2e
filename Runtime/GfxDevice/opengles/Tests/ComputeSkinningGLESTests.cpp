// Compute skinning with the packed built-in shader, found by the built-in resource table's name, on
// the GL device over Mesa's software renderer: every vertex of 64, 65 and 100 is skinned (one
// thread each, 64 a group), two bones blend, normals and tangents turn with four-bone weights, a
// channel mask compute skinning cannot take leaves the output alone, the positions agree with
// transform feedback, and the threaded device client gives the same bytes. Each case is a child
// (the device, the capabilities and the shader are process-wide).
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/GfxDevice/Interface/ComputeSkinning.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/SkinPoseBuffer.h"
#include "Runtime/GfxDevice/Interface/SkinPoseData.h"
#include "Runtime/GfxDevice/Interface/ParameterValueBuffer.h"
#include "Runtime/GfxDevice/opengles/BufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESHooks.h"
#include "Runtime/GfxDevice/opengles/TransformFeedbackSkinningGLES.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/ShaderRuntime/BuiltinSkinningShader.h"
#include "Runtime/ShaderRuntime/ComputeShader.h"
#include "Runtime/Testing/Shaders/ShaderTestSupport.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Testing/GLES/PackedShaderTestSupport.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"

namespace computeskinning
{
const int32_t kVertexBufferWithCompute = 5;
const int32_t kComputeBuffer = 4;
const float kUntouched = -7.0f;

Matrix4x4f Translation(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetIdentity();
    m.Get(0, 3) = x;
    m.Get(1, 3) = y;
    m.Get(2, 3) = z;
    return m;
}

// A quarter turn about z: x goes to y.
Matrix4x4f QuarterTurn()
{
    Matrix4x4f m;
    m.SetIdentity();
    m.Get(0, 0) = 0;
    m.Get(0, 1) = -1;
    m.Get(1, 0) = 1;
    m.Get(1, 1) = 0;
    return m;
}

GfxBuffer* NewBuffer(GfxDevice& device, int32_t kind, const void* data, size_t bytes, int32_t stride)
{
    GfxBufferDesc desc;
    desc.size = bytes;
    desc.kind = kind;
    desc.stride = stride;
    desc.bufferId = CreateComputeBufferIDOnRealDevice();
    return device.CreateGpuBuffer(desc, data, 0);
}

std::vector<float> ReadBack(GfxDevice& device, GfxBuffer* buffer, size_t floats)
{
    std::vector<float> values(floats, 0.0f);
    device.GetComputeBufferData(buffer->GetDesc().bufferId, values.data(), floats * sizeof(float), 0);
    return values;
}

bool Near(float a, float b)
{
    return std::fabs(a - b) < 1e-5f;
}

// One mesh's worth of compute skinning: source, skin and output buffers, and its pose buffer.
struct SkinnedFixture
{
    SkinnedFixture(GfxDevice& device, const std::vector<float>& vertices, const void* skin, size_t skinBytes, int32_t skinStride)
        : device(device), floats(vertices.size())
    {
        source = NewBuffer(device, kVertexBufferWithCompute, vertices.data(), floats * sizeof(float), 4);
        this->skin = NewBuffer(device, kComputeBuffer, skin, skinBytes, skinStride);
        const std::vector<float> untouched(floats, kUntouched);
        output = NewBuffer(device, kVertexBufferWithCompute, untouched.data(), floats * sizeof(float), 4);
    }
    ~SkinnedFixture()
    {
        poses.Release();
        for (GfxBuffer* buffer : {source, skin, output})
            device.DeleteGpuBuffer(buffer);
    }
    std::vector<float> Skin(const Matrix4x4f* bones, uint32_t boneCount, uint32_t vertexCount, int bonesPerVertex, uint32_t channelMask)
    {
        SkinPoseData pose;
        pose.boneMatrices = bones;
        pose.boneCount = boneCount;
        poses.Update(pose);
        device.SkinOnGpuWithCompute(source, skin, poses.GetBuffer(), output, vertexCount, bonesPerVertex, channelMask);
        return ReadBack(device, output, floats);
    }

    GfxDevice& device;
    size_t floats;
    GfxBuffer* source = nullptr;
    GfxBuffer* skin = nullptr;
    GfxBuffer* output = nullptr;
    SkinPoseBuffer poses;
};

struct TwoBoneSkin
{
    float weights[2];
    int32_t indices[2];
};
struct FourBoneSkin
{
    float weights[4];
    int32_t indices[4];
};

// Every vertex of 64, 65 and 100 moves by the blend of two bones, (1, 3, 0) with weights 0.25 and
// 0.75 of (4, 0, 0) and (0, 4, 0): the thread groups cover the last vertex.
int BlendsTwoBonesOverEveryVertex(GfxDevice& device)
{
    const Matrix4x4f bones[2] = {Translation(4, 0, 0), Translation(0, 4, 0)};
    for (const uint32_t count : {64u, 65u, 100u})
    {
        std::vector<float> positions(size_t(count) * 3);
        for (size_t i = 0; i < positions.size(); ++i)
            positions[i] = float(i % 7);
        const std::vector<TwoBoneSkin> skin(count, TwoBoneSkin{{0.25f, 0.75f}, {0, 1}});
        SkinnedFixture mesh(device, positions, skin.data(), skin.size() * sizeof(TwoBoneSkin), int32_t(sizeof(TwoBoneSkin)));
        const std::vector<float> moved = mesh.Skin(bones, 2, count, 2, kSkinningMaskPosition);
        for (uint32_t v = 0; v < count; ++v)
        {
            const float* p = &moved[size_t(v) * 3];
            const float* q = &positions[size_t(v) * 3];
            GLES_CHILD_CHECK(Near(p[0], q[0] + 1) && Near(p[1], q[1] + 3) && Near(p[2], q[2]), 30);
        }
    }
    return 0;
}

// Position, normal and tangent with four bones: a quarter turn at weight 1 turns the normal
// (1, 0, 0) to (0, 1, 0) and the tangent alike, keeping its w; the zero-weight bones add nothing.
int TurnsNormalsAndTangentsWithFourBones(GfxDevice& device)
{
    const std::vector<float> vertex = {1, 0, 0, 1, 0, 0, 1, 0, 0, -1};
    const FourBoneSkin skin = {{1, 0, 0, 0}, {1, 0, 0, 0}};
    SkinnedFixture mesh(device, vertex, &skin, sizeof(skin), int32_t(sizeof(skin)));
    const Matrix4x4f bones[2] = {Translation(50, 50, 50), QuarterTurn()};
    const std::vector<float> turned = mesh.Skin(bones, 2, 1, 4, kSkinningMaskPosition | kSkinningMaskNormal | kSkinningMaskTangent);
    const float expected[10] = {0, 1, 0, 0, 1, 0, 0, 1, 0, -1};
    for (int i = 0; i < 10; ++i)
        GLES_CHILD_CHECK(Near(turned[size_t(i)], expected[i]), 31);
    return 0;
}

// A texture-coordinate bit in the mask: nothing is skinned.
int LeavesTheOutputAloneForAMaskItCannotTake(GfxDevice& device)
{
    const std::vector<float> positions = {1, 2, 3};
    const int32_t skin = 0;
    SkinnedFixture mesh(device, positions, &skin, sizeof(skin), 4);
    const Matrix4x4f bone = Translation(1, 2, 3);
    const std::vector<float> output = mesh.Skin(&bone, 1, 1, 1, kSkinningMaskPosition | (1u << 3));
    for (float value : output)
        GLES_CHILD_CHECK(value == kUntouched, 32);
    return 0;
}

// The transform-feedback path of the same device on the same vertices: one bone translated by
// (1, 2, 3) gives the same positions.
int AgreesWithTransformFeedback(GfxDevice& device)
{
    const std::vector<float> positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0.5f, -2, 7};
    const int32_t skin[4] = {0, 0, 0, 0};
    SkinnedFixture mesh(device, positions, skin, sizeof(skin), 4);
    const Matrix4x4f bone = Translation(1, 2, 3);
    const std::vector<float> computed = mesh.Skin(&bone, 1, 4, 1, kSkinningMaskPosition);

    GpuSkinningInfo* info = device.CreateGpuSkinningInfo();
    GLES_CHILD_CHECK(info != nullptr, 33);
    const std::vector<float> untouched(positions.size(), kUntouched);
    GfxBuffer* captured = NewBuffer(device, kVertexBufferWithCompute, untouched.data(), untouched.size() * sizeof(float), 4);
    SkinPoseData pose;
    pose.boneMatrices = &bone;
    pose.boneCount = 1;
    device.SkinOnGpu(info, &pose);
    device.UpdateSkinSourceData(VertexStreamSource{mesh.source, 12}, mesh.skin, info, captured, 4, 1, kSkinningMaskPosition, true);
    const std::vector<float> fed = ReadBack(device, captured, positions.size());
    for (size_t i = 0; i < positions.size(); ++i)
        GLES_CHILD_CHECK(Near(computed[i], fed[i]) && Near(computed[i], positions[i] + float(1 + i % 3)), 34);
    device.DeleteGpuBuffer(captured);
    device.DeleteGpuSkinningInfo(info);
    return 0;
}

typedef int (*SkinningCheck)(GfxDevice& device);

// Exit codes: 0 passed (or no context), 11 device Init failed, 12 the client could not be made,
// 13 the shader could not be packed, 30 and up the checks.
int RunOnEgl(SkinningCheck check, bool threaded)
{
    EnsureShaderRuntime();
    testclasses::EnsureObjectModel();
    InstallPooledBufferLayerGLES();
    InstallProgramValuesWriter();
    DeviceOnEgl* run = new DeviceOnEgl(EglContextApi::DesktopCore45);  // left to the child's exit
    if (!run->Ready())
        return 0;
    if (!run->device->Init(12))
        return 11;
    GfxDevice* device = run->device;
    if (threaded)
    {
        device = CreateThreadedClientOnEgl(*run);
        GLES_CHILD_CHECK(device != nullptr, 12);
    }
    else
        SetRealGfxDevice(device);
    SetGfxDevice(device);
    SetThreadGfxDevice(device);
    // The kernels are made on the device that dispatches them: the client, when there is one.
    GLES_CHILD_CHECK(glpixeltest::InstallBuiltinSkinningShader() != nullptr, 13);
    GLES_CHILD_CHECK(GetBuiltinSkinningShader() != nullptr && GetBuiltinSkinningShader()->GetKernelStateCount() == kSkinningKernelCount, 13);
    return check(*device);
}
}

TEST(ComputeSkinningOnSoftwareRenderer, BuiltinShaderSkinsDirectlyAndThroughTheThreadedClient)
{
    struct Case
    {
        const char* name;
        computeskinning::SkinningCheck check;
    };
    const Case cases[] = {
        {"two bones over 64, 65 and 100 vertices", &computeskinning::BlendsTwoBonesOverEveryVertex},
        {"normals and tangents with four bones", &computeskinning::TurnsNormalsAndTangentsWithFourBones},
        {"a mask with a texture-coordinate bit", &computeskinning::LeavesTheOutputAloneForAMaskItCannotTake},
        {"the same positions as transform feedback", &computeskinning::AgreesWithTransformFeedback},
    };
    for (const Case& c : cases)
        for (const bool threaded : {false, true})
        {
            SCOPED_TRACE(c.name);
            ChildResult result = RunInChild([&]() { return computeskinning::RunOnEgl(c.check, threaded); });
            EXPECT_EQ(result.exitCode, 0) << (threaded ? "threaded: " : "direct: ") << result.output;
        }
}

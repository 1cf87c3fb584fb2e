// Compute skinning as the base device decides it (kernel, thread groups, what is bound, when
// nothing is dispatched) with the shader's side replaced by a recorder, and the pose buffer of a
// skinned renderer on a recording device: when it is made again, what it uploads and that every
// pose record goes back to its owner once.
#include <gtest/gtest.h>
#include <vector>
#include "Runtime/GfxDevice/Interface/ComputeSkinning.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/Interface/SkinPoseBuffer.h"
#include "Runtime/GfxDevice/Interface/SkinPoseData.h"
#include "Runtime/GfxDevice/Interface/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Math/Matrix4x4f.h"

namespace
{
// The hook is a plain function pointer and cannot carry a fixture along, so the recorder writes to
// this shared list; SetUp empties it for each test.
std::vector<SkinningKernelDispatch> s_Dispatches;

bool RecordDispatch(const SkinningKernelDispatch& dispatch)
{
    s_Dispatches.push_back(dispatch);
    return true;
}

class ComputeSkinningTest : public RecordingDeviceTest
{
protected:
    // The base class comes first because the buffers need its device. The hook table outlives the
    // test, so the old entry is kept for TearDown to put back.
    void SetUp() override
    {
        RecordingDeviceTest::SetUp();
        m_Saved = GetGfxDeviceHooks().dispatchSkinningKernel;
        GetGfxDeviceHooks().dispatchSkinningKernel = &RecordDispatch;
        s_Dispatches.clear();
        for (GfxBuffer*& buffer : buffers)
            buffer = NewBuffer(64);
    }
    // The buffers are deleted before the base class takes the device down.
    void TearDown() override
    {
        for (GfxBuffer* buffer : buffers)
            device->DeleteGpuBuffer(buffer);
        GetGfxDeviceHooks().dispatchSkinningKernel = m_Saved;
        RecordingDeviceTest::TearDown();
    }
    // Without an id the buffer is real but has bufferId 0, which the kernels cannot bind. Ids run
    // from 900 and start again for each test, as the counter belongs to the fixture.
    GfxBuffer* NewBuffer(uint64_t size, bool withId = true)
    {
        GfxBufferDesc desc;
        desc.size = size;
        desc.kind = 5;
        // Ids of their own: the process's id counter is left to the test of its first values.
        desc.bufferId = withId ? ComputeBufferID(900 + m_NextId++) : 0;
        return device->CreateGpuBuffer(desc, nullptr, 0);
    }
    // Passes the fixture's buffers in the order source, skin, pose, output.
    void Skin(uint32_t vertexCount, int bones, uint32_t mask)
    {
        device->SkinOnGpuWithCompute(buffers[0], buffers[1], buffers[2], buffers[3], vertexCount, bones, mask);
    }

    // Source, skin, pose and output.
    GfxBuffer* buffers[4] = {};

private:
    bool (*m_Saved)(const SkinningKernelDispatch&) = nullptr;
    int32_t m_NextId = 0;
};

TEST_F(ComputeSkinningTest, KernelFollowsTheChannelsAndBonesAndGroupsCoverEveryVertex)
{
    const uint32_t kNormal = kSkinningMaskNormal;
    const uint32_t kTangent = kSkinningMaskTangent;
    struct Case
    {
        uint32_t vertices;
        int bones;
        uint32_t mask;
        int32_t kernel;   // -1: a mask compute skinning cannot take
        uint32_t groups;  // 0: nothing dispatched
    };
    // The kernel number is a base for the bones (1 gives 0, 2 gives 4, 4 gives 8) plus 1 for
    // normals and 2 for tangents. Groups hold 64 vertices and are rounded up: 129 vertices with 4
    // bones and positions only run kernel 8 in 3 groups. The position bit is required, and bits
    // other than these three are refused.
    const Case cases[] = {
        {100, 1, 1, 0, 2},
        {64, 1, 1 | kNormal, 1, 1},
        {65, 1, 1 | kTangent, 2, 2},
        {1, 1, 1 | kNormal | kTangent, 3, 1},
        {100, 2, 1, 4, 2},
        {128, 2, 1 | kNormal | kTangent, 7, 2},
        {129, 4, 1, 8, 3},
        {100, 4, 1 | kNormal | kTangent, 11, 2},
        // Counts the mesh never makes skin with one bone, as its skin buffers do.
        {10, 3, 1 | kNormal, 1, 1},
        {10, 0, 1, 0, 1},
        // Masks compute skinning cannot take, and no vertices.
        {10, 2, 1 | (1u << 3), -1, 0},
        {10, 2, kNormal, -1, 0},
        {10, 2, 1 | (1u << 2), -1, 0},
        {0, 2, 1, 4, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.vertices << " vertices, " << c.bones << " bones, mask " << c.mask);
        s_Dispatches.clear();
        Skin(c.vertices, c.bones, c.mask);
        // The kernel is checked even where nothing runs, because it does not depend on the vertex
        // count: 0 vertices with 2 bones still name kernel 4.
        EXPECT_EQ(SkinningKernelIndex(c.mask, c.bones), c.kernel);
        if (c.groups == 0)
        {
            EXPECT_TRUE(s_Dispatches.empty());
            continue;
        }
        // A fatal check, since the lines below read the first entry.
        ASSERT_EQ(s_Dispatches.size(), 1u);
        EXPECT_EQ(s_Dispatches[0].kernel, c.kernel);
        EXPECT_EQ(s_Dispatches[0].threadGroups, c.groups);
        EXPECT_EQ(s_Dispatches[0].vertexCount, c.vertices);
    }
}

TEST_F(ComputeSkinningTest, BindsEachBufferByIdUnderItsPropertyAndSkipsBuffersWithoutOne)
{
    Skin(70, 2, 1);
    ASSERT_EQ(s_Dispatches.size(), 1u);
    const SkinningKernelDispatch& dispatch = s_Dispatches[0];
    EXPECT_EQ(dispatch.vertexCountNameId, FastPropertyName::FromName("g_VertCount").index);
    const char* names[4] = {"g_mBones", "g_SourceVBO", "g_SourceSkin", "g_MeshVertsOut"};
    // Bindings go pose, source, skin, output, which is not the argument order, so the buffers are
    // rearranged to match the names.
    GfxBuffer* bound[4] = {buffers[2], buffers[0], buffers[1], buffers[3]};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(dispatch.buffers[i].nameId, FastPropertyName::FromName(names[i]).index) << names[i];
        EXPECT_EQ(dispatch.buffers[i].buffer, bound[i]->GetDesc().bufferId) << names[i];
    }

    // A missing buffer, or one the kernels cannot name, dispatches nothing.
    s_Dispatches.clear();
    GfxBuffer* unnamed = NewBuffer(64, false);
    device->SkinOnGpuWithCompute(buffers[0], unnamed, buffers[2], buffers[3], 70, 2, 1);
    device->SkinOnGpuWithCompute(buffers[0], buffers[1], nullptr, buffers[3], 70, 2, 1);
    EXPECT_TRUE(s_Dispatches.empty());
    // This buffer is not in the fixture's array, so TearDown would not delete it.
    device->DeleteGpuBuffer(unnamed);
}

// A pose whose owner counts how often it got it back.
struct CountedPose
{
    // The record points into this object, at its matrices and its counter, so a CountedPose must
    // stay where it was built and outlive each use of its pose. Bone i is a translation by i along
    // x.
    CountedPose(uint32_t bones) : matrices(bones)
    {
        for (uint32_t i = 0; i < bones; ++i)
            matrices[i].SetTranslate(Vector3f(float(i), 0, 0));
        pose.boneMatrices = matrices.data();
        pose.boneCount = bones;
        pose.owner = &released;
        // A lambda without captures turns into the plain function pointer the record needs; the
        // counter is reached through owner.
        pose.release = [](SkinPoseData& record) { ++*static_cast<int*>(record.owner); };
    }
    std::vector<Matrix4x4f> matrices;
    SkinPoseData pose;
    int released = 0;
};

class SkinPoseBufferTest : public RecordingDeviceTest
{
protected:
    // Reads the ids back from the recorded argument text, where the id is the decimal number
    // before the first comma.
    std::vector<ComputeBufferID> UploadedIds()
    {
        std::vector<ComputeBufferID> ids;
        for (const RecordedCall& call : device->CallsNamed("SetComputeBufferData"))
            ids.push_back(ComputeBufferID(std::stoi(call.arguments.substr(0, call.arguments.find(',')))));
        return ids;
    }
};

TEST_F(SkinPoseBufferTest, MadeOnceForABoneCountAndAgainWhenItChangesOrAfterRelease)
{
    // The buffers take ids from the process's counter: in a child, away from the test of its first values.
    ChildResult result = RunInChild([this] {
        SkinPoseBuffer holder;
        holder.Release();
        EXPECT_EQ(device->Count("DeleteGpuBuffer"), 0u) << "releasing an empty holder does nothing";

        CountedPose twenty(20);
        holder.Update(twenty.pose);
        // A second pose with the same bone count reuses the buffer, yet each update uploads and
        // gives its record back.
        holder.Update(twenty.pose);
        EXPECT_EQ(device->Count("CreateGpuBuffer"), 1u);
        EXPECT_EQ(twenty.released, 2);
        GfxBuffer* first = holder.GetBuffer();
        // The child reports through its exit code: 2 or 3 when a buffer needed further on is
        // missing, 1 when an expectation failed, 0 otherwise.
        if (first == nullptr)
            return 2;
        // 20 bones of 64 bytes each.
        EXPECT_EQ(first->GetDesc().size, 1280u);
        EXPECT_EQ(first->GetDesc().kind, 4);
        EXPECT_EQ(first->GetDesc().stride, 64);
        EXPECT_EQ(first->GetDesc().usage, 0);
        const ComputeBufferID firstId = first->GetDesc().bufferId;
        EXPECT_NE(firstId, 0);
        EXPECT_EQ(UploadedIds(), (std::vector<ComputeBufferID>{firstId, firstId}));
        const std::vector<RecordedCall> uploads = device->CallsNamed("SetComputeBufferData");
        EXPECT_TRUE(!uploads.empty() && uploads[0].arguments.find("1280") != std::string::npos);

        CountedPose thirty(30);
        // Clearing the record lets the counts below cover this one replacement: one delete and one
        // create.
        device->ClearCalls();
        holder.Update(thirty.pose);
        EXPECT_EQ(device->Count("DeleteGpuBuffer"), 1u);
        EXPECT_EQ(device->Count("CreateGpuBuffer"), 1u);
        if (holder.GetBuffer() == nullptr)
            return 3;
        EXPECT_EQ(holder.GetBuffer()->GetDesc().size, 1920u);
        // The replacement takes a new id, so whoever binds the pose must ask the holder again and
        // not keep the old one.
        EXPECT_NE(holder.GetBuffer()->GetDesc().bufferId, firstId);
        EXPECT_EQ(holder.GetBoneCount(), 30u);
        EXPECT_EQ(thirty.released, 1);

        holder.Release();
        EXPECT_EQ(holder.GetBuffer(), nullptr);
        device->ClearCalls();
        // The holder still remembers 30 bones, so it is the missing buffer and not the count that
        // causes the new one.
        holder.Update(thirty.pose);
        EXPECT_EQ(device->Count("CreateGpuBuffer"), 1u) << "a released holder makes a buffer even for the same bone count";
        EXPECT_EQ(thirty.released, 2);
        // Failed expectations stay in the child process, so they are turned into an exit code the
        // parent can check.
        return ::testing::Test::HasFailure() ? 1 : 0;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST_F(SkinPoseBufferTest, TheBaseDeviceGivesEveryPoseBackOnce)
{
    CountedPose pose(2);
    device->SkinOnGpu(nullptr, &pose.pose);
    EXPECT_EQ(pose.released, 1) << "a device without GPU skinning still releases the pose";
    // Id 0 skips the upload but not the release, which brings the count to 2.
    device->UpdateSkinPoseBuffer(0, &pose.pose);
    EXPECT_EQ(pose.released, 2);
    EXPECT_EQ(device->Count("SetComputeBufferData"), 0u) << "no buffer, no upload";
    // A null pose is ignored by both calls, even with a buffer id that is not 0, so the count
    // stays at 2.
    device->SkinOnGpu(nullptr, nullptr);
    device->UpdateSkinPoseBuffer(3, nullptr);
    EXPECT_EQ(pose.released, 2);
}
}

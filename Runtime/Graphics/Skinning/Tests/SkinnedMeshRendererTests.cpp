// The skinned renderer: skinning into its own buffer, the bind pose without bones, the effective
// bone count, blend-shape weights, refused meshes, baking, transform records, the buffer pair
// of skinned motion vectors, bones taken from an animator's skeleton, and the cloth's pass.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <map>
#include <iterator>
#include <string>
#include <vector>
#include "Runtime/Animation/AnimationInterface.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Core/Modules/ClothInterface.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/SkinPoseBuffer.h"
#include "Runtime/GfxDevice/Interface/SkinPoseData.h"
#include "Runtime/GfxDeviceShared/MeshRenderingData.h"
#include "Runtime/Graphics/RendererBounds.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Graphics/Skinning/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/Skinning/SkinnedMeshRendererManager.h"
#include "Runtime/Graphics/Skinning/SkinnedMeshRendering.h"
#include "Runtime/Graphics/Skinning/SkinningInfo.h"
#include "Runtime/Testing/Jobs/JobSystemFixture.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Transfer/TypeTree.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Graphics/MeshTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Shared fixture: one renderer on the game object "Skinned", two free-standing bones, and a device
// whose buffer writes end up in the written map. Strip meshes register themselves in meshes and
// are destroyed in TearDown; a test that makes another object has to register or destroy it
// itself.
class SkinnedMeshRendererTest : public JobSystemFixture, public meshtest::MeshTest
{
protected:
    // Order matters here: the job system and renderer environment come first, then the manager,
    // then the device's answer for buffer writes, and the renderer last, so that every buffer it
    // later fills is already redirected to host memory.
    void SetUp() override
    {
        JobSystemFixture::SetUp();
        rendertest::EnsureRendererEnvironment();
        if (SkinnedMeshRendererManager::Get() == nullptr)
            SkinnedMeshRendererManager::Initialize();
        // Buffer writes land in host memory the test reads back.
        device.answers.BeginBufferWrite = [this](GfxBuffer* buffer, size_t, size_t size) -> void* {
            // A std::map keeps its nodes in place, so memory handed out for one buffer stays valid
            // while entries for other buffers are added. A new write to the same buffer may move
            // its bytes.
            std::vector<uint8_t>& bytes = written[buffer];
            // The fill drops what an earlier write left and marks untouched bytes with a non-zero
            // pattern, so a vertex that skinning skipped can't pass for a position at the origin.
            bytes.assign(size, 0xCD);
            return bytes.data();
        };
        renderer = NewObject<SkinnedMeshRenderer>();
        renderer->Reset();
        root = rendertest::NewGameObjectWith("Skinned", renderer);
        for (int b = 0; b < 2; ++b)
        {
            GameObject* bone = NewObject<GameObject>();
            bone->SetName(b == 0 ? "Hips" : "Spine");
            bone->AppendComponent(NewObject<Transform>());
            // The bones stay outside the renderer until UseBones passes them, so a test can move
            // them first and still check a renderer without bones.
            bones[b] = bone->QueryTransform();
            boneObjects[b] = bone;
        }
    }
    void TearDown() override
    {
        // The renderer goes first because it refers to both the bones and the meshes; the job
        // system stays up until all of them are gone.
        rendertest::DestroyRendererObject(renderer);
        for (GameObject* bone : boneObjects)
            DestroyObjectChecked(bone, true);
        for (Mesh* mesh : meshes)
            meshtest::DestroyMesh(mesh);
        JobSystemFixture::TearDown();
    }

    // A 4-vertex strip along x with two identity bind poses; vertices 2 and 3 follow bone 1.
    Mesh* NewStripMesh(int32_t lastBone = 1)
    {
        // The argument lastBone is the bone index of vertices 2 and 3. The default 1 is the last
        // valid index for two bind poses; a larger one, such as 5, gives a mesh whose weights
        // point past them.
        Mesh* mesh = meshtest::NewMesh("Strip");
        meshes.push_back(mesh);
        const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(2, 0, 0), Vector3f(3, 0, 0)};
        mesh->SetVertices(positions, 4);
        const uint16_t strip[4] = {0, 1, 2, 3};
        EXPECT_TRUE(mesh->SetIndices16(strip, 4, 0, kMeshTopologyLineStrip));
        // Zero-initialised, so influence slots 1 to 3 weigh nothing. Each vertex then follows one
        // bone with full weight and the expected positions come out exact, with no blending of
        // matrices.
        BoneWeights4 weights[4] = {};
        for (int v = 0; v < 4; ++v)
        {
            weights[v].weight[0] = 1.0f;
            weights[v].boneIndex[0] = v < 2 ? 0 : lastBone;
        }
        EXPECT_TRUE(mesh->SetBoneWeights(weights, 4));
        Matrix4x4f poses[2];
        // With identity bind poses and the renderer at the origin, a bone's skin matrix equals its
        // world matrix: a bone at (0, 2, 0) moves its vertices by exactly (0, 2, 0).
        poses[0].SetIdentity();
        poses[1].SetIdentity();
        mesh->SetBindposes(poses, 2);
        return mesh;
    }

    void UseBones()
    {
        // The position in this array is what the mesh's bone indices refer to, so bones[1] must
        // stay second for vertices 2 and 3 to follow it.
        const InstanceID ids[2] = {bones[0]->GetInstanceID(), bones[1]->GetInstanceID()};
        renderer->SetBones(ids, 2);
    }

    // The strip with bounds centred at (1, 0, 0), its game object at (5, 0, 0) scaled by 2.
    void UseScaledRoot()
    {
        renderer->SetMesh(NewStripMesh());
        renderer->SetLocalAABB(AABB(Vector3f(1, 0, 0), Vector3f(1, 1, 1)));
        Transform* own = root->QueryTransform();
        own->SetPosition(Vector3f(5, 0, 0));
        own->SetLocalScale(Vector3f(2, 2, 2));
        // Refreshes the renderer's transform record, which the callers read. The scaled centre is
        // (2, 0, 0) with extent 2, and the position then puts the world centre at (7, 0, 0).
        renderer->UpdateTransformInfo();
    }

    // Skins once and reads the positions back from the host memory that the device's write went
    // to. The result is empty when there is no skinned buffer or when it was not filled through a
    // mapped write, so callers check the size before they index.
    std::vector<Vector3f> SkinnedPositions()
    {
        EXPECT_TRUE(renderer->SkinSingle());
        CountedGfxBufferHolder* holder = renderer->GetCurrentSkinnedBuffer();
        std::vector<Vector3f> out;
        if (holder == nullptr || written.count(holder->buffer) == 0)
            return out;
        const std::vector<uint8_t>& bytes = written[holder->buffer];
        // The step is the buffer's own stride, since a position is the first element of a vertex
        // but need not be the whole of it. For the strip the stride is 12 bytes, which gives 4
        // positions from 48 bytes.
        const size_t stride = holder->buffer->GetDesc().stride;
        // The bound tests the end of the position, not its start, so a short remainder at the end
        // of the buffer is left unread.
        for (size_t at = 0; at + sizeof(Vector3f) <= bytes.size(); at += stride)
        {
            Vector3f p;
            std::memcpy(&p, bytes.data() + at, sizeof(p));
            out.push_back(p);
        }
        return out;
    }

    SkinnedMeshRenderer* renderer = nullptr;
    GameObject* root = nullptr;
    Transform* bones[2] = {};
    GameObject* boneObjects[2] = {};
    std::vector<Mesh*> meshes;
    // Holds the bytes of the latest mapped write to each buffer. An absent key means the buffer
    // was not written through the host, which the tests of the cloth and GPU paths rely on.
    std::map<GfxBuffer*, std::vector<uint8_t>> written;
};

// Gives the mesh one-frame channels: channel c moves vertex c % 4 by (0, 0, 1 + c) at full weight
// 100. Channel 3 at weight 50 therefore moves vertex 3 by half of (0, 0, 4), which is (0, 0, 2).
Mesh* AddBlendShapes(Mesh* mesh, int channels)
{
    BlendShapeData data;
    for (int c = 0; c < channels; ++c)
    {
        MeshBlendShape frame;
        // Must be taken before the push below: it is the index at which this frame's single delta
        // will land in the vertex array shared by all frames.
        frame.firstVertex = uint32_t(data.vertices.size());
        BlendShapeVertex delta;
        delta.vertex = Vector3f(0, 0, 1.0f + float(c));
        delta.index = uint32_t(c % 4);
        data.vertices.push_back(delta);
        frame.vertexCount = 1;
        data.shapes.push_back(frame);
        data.fullWeights.push_back(100.0f);
        MeshBlendShapeChannel channel;
        // Five names bound the channel count: a caller may ask for at most 5 channels.
        const char* names[] = {"Smile", "Blink", "Frown", "Open", "Wide"};
        channel.Set(names[c], c, 1);
        data.channels.push_back(channel);
    }
    mesh->SetBlendShapeData(data);
    return mesh;
}
}

TEST_F(SkinnedMeshRendererTest, MovedBoneMovesExactlyItsVertices)
{
    // Vertices 0 and 1 hang on the unmoved bone 0, so any change in them would mean that the wrong
    // matrix or weight was used.
    renderer->SetMesh(NewStripMesh());
    UseBones();
    bones[1]->SetPosition(Vector3f(0, 2, 0));
    const std::vector<Vector3f> skinned = SkinnedPositions();
    ASSERT_EQ(skinned.size(), 4u);
    EXPECT_EQ(skinned[0], Vector3f(0, 0, 0));
    EXPECT_EQ(skinned[1], Vector3f(1, 0, 0));
    EXPECT_EQ(skinned[2], Vector3f(2, 2, 0));
    EXPECT_EQ(skinned[3], Vector3f(3, 2, 0));
}

TEST_F(SkinnedMeshRendererTest, WithoutBonesTheBindPoseIsCopied)
{
    renderer->SetMesh(NewStripMesh());
    // This bone is moved but not given to the renderer, so the move must not show in the result.
    bones[1]->SetPosition(Vector3f(0, 2, 0));
    LogCapture log;
    const std::vector<Vector3f> skinned = SkinnedPositions();
    // No animator to bind to: the mesh's missing bone names are nobody's error.
    EXPECT_EQ(log.Count("Bones do not match bindpose."), 0u);
    ASSERT_EQ(skinned.size(), 4u);
    for (int v = 0; v < 4; ++v)
        EXPECT_EQ(skinned[size_t(v)], Vector3f(float(v), 0, 0));
}

// Refused in every frame the renderer is drawn, and reported once for it: a second renderer of
// the same mesh is reported on its own.
TEST_F(SkinnedMeshRendererTest, BoneIndexBeyondTheBindPosesIsRefusedAndReportedOncePerRenderer)
{
    // The set remembers which messages were already logged. Creating and clearing it gives the
    // counts below a known start; without the clear, an earlier report could swallow the first
    // one.
    CreateLogMessageOnceSet();
    ClearLogMessageOnceSet();
    // The mesh has two bind poses, so the valid bone indices are 0 and 1, and index 5 on vertices
    // 2 and 3 would read past the matrices.
    Mesh* mesh = NewStripMesh(5);
    renderer->SetMesh(mesh);
    UseBones();
    LogCapture log;
    for (int frame = 0; frame < 3; ++frame)
    {
        EXPECT_EQ(renderer->PrepareSkin(kSkinAllowGpu), nullptr);
        EXPECT_FALSE(renderer->SkinSingle());
    }
    // Three frames with two attempts each make six refusals, yet one message.
    EXPECT_EQ(log.Count("Bone weights do not match bones."), 1u);

    SkinnedMeshRenderer* other = NewObject<SkinnedMeshRenderer>();
    other->Reset();
    (void)rendertest::NewGameObjectWith("Other", other);
    other->SetMesh(mesh);
    EXPECT_EQ(other->PrepareSkin(kSkinAllowGpu), nullptr);
    EXPECT_EQ(other->PrepareSkin(kSkinAllowGpu), nullptr);
    // The count is cumulative: one message from the first renderer and one from this renderer's
    // two refusals.
    EXPECT_EQ(log.Count("Bone weights do not match bones."), 2u);
    // Destroyed here because TearDown knows the fixture's renderer alone, and because the mesh it
    // uses must outlive it.
    rendertest::DestroyRendererObject(other);
    DestroyLogMessageOnceSet();
}

// PrepareSkin runs at every frame: a mesh whose positions cannot be skinned is reported once for
// as long as the renderer has it, again after it was mended and broken again, and another such
// mesh on its own.
TEST_F(SkinnedMeshRendererTest, UnskinnablePositionsAreReportedOnceWhileTheyStay)
{
    Mesh* strip = NewStripMesh();
    Mesh* other = NewStripMesh();
    other->SetName("Other");
    // Half floats are a valid vertex format but not one the skinning accepts; switching between
    // the two formats breaks and mends the same mesh.
    const ChannelFormat halves = {kChannelFormatFloat16, 4};
    const ChannelFormat floats = {kChannelFormatFloat, 3};
    UseBones();
    // One step of the sequence: the mesh and format to use, and the total number of reports
    // expected for each mesh after it.
    struct Frame
    {
        Mesh* mesh;
        ChannelFormat positions;
        size_t stripReports;
        size_t otherReports;
    };
    // Counts are running totals. The strip is reported in frame 0, stays quiet in frame 1, is
    // mended in frame 2 and so is reported again in frame 3, total 2. The other mesh gets its own
    // first report in frame 4 and none in frame 5.
    const Frame frames[] = {{strip, halves, 1u, 0u}, {strip, halves, 1u, 0u}, {strip, floats, 1u, 0u},
                            {strip, halves, 2u, 0u}, {other, halves, 2u, 1u}, {other, halves, 2u, 1u}};
    const char* stripReport = "SkinnedMeshRenderer: the mesh \"Strip\" cannot be skinned: its positions are not 32-bit floats at the start of its first vertex stream.";
    const char* otherReport = "SkinnedMeshRenderer: the mesh \"Other\" cannot be skinned: its positions are not 32-bit floats at the start of its first vertex stream.";
    LogCapture log;
    for (size_t i = 0; i < std::size(frames); ++i)
    {
        const Frame& f = frames[i];
        f.mesh->SetChannelFormat(kShaderChannelVertex, f.positions);
        // The mesh is set again in every frame, also when it is the same one, so setting the
        // current mesh once more must not bring the report back.
        renderer->SetMesh(f.mesh);
        // A frame that can be skinned hands its record to the caller, which lets it go.
        if (SkinningInfo* info = renderer->PrepareSkin(0))
            SkinningInfo::Release(info);
        EXPECT_EQ(log.Count(stripReport), f.stripReports) << "frame " << i;
        EXPECT_EQ(log.Count(otherReport), f.otherReports) << "frame " << i;
    }
}

TEST_F(SkinnedMeshRendererTest, EffectiveBoneCountIsOneTwoOrFour)
{
    // Stored values of zero or less defer to the quality settings, so the test installs settings
    // of its own to control that answer.
    QualitySettings* quality = NewObject<QualitySettings>();
    quality->Reset();
    SetManagerInContext(kQualitySettingsSlot, quality);
    quality->SetBlendWeights(2);
    struct Case { int32_t stored; int32_t effective; };
    // Counts of 1, 2 and 4 are kept, 3 rounds up to 4, 9 is capped at 4, and 0 and -3 take the 2
    // set in the quality settings above.
    const Case cases[] = {{1, 1}, {2, 2}, {4, 4}, {3, 4}, {9, 4}, {0, 2}, {-3, 2}};
    for (const Case& c : cases)
    {
        renderer->SetQuality(c.stored);
        EXPECT_EQ(renderer->GetEffectiveQuality(), c.effective) << "m_Quality " << c.stored;
    }
    // With the setting raised to 4, the same stored 0 gives 4, which shows that the 2 before came
    // from the settings and not from a fixed default.
    quality->SetBlendWeights(4);
    renderer->SetQuality(0);
    EXPECT_EQ(renderer->GetEffectiveQuality(), 4);
    // The slot is emptied before the object is destroyed, so the context holds no pointer to freed
    // settings.
    SetManagerInContext(kQualitySettingsSlot, nullptr);
    DestroySingleObject(quality);
}

TEST_F(SkinnedMeshRendererTest, BlendShapeWeightsGrowToTheChannelCountAndRefuseOthers)
{
    renderer->SetMesh(AddBlendShapes(NewStripMesh(), 4));
    ASSERT_EQ(renderer->GetBlendShapeCount(), 4);
    // The first write sizes the weight array to the mesh's channel count, 4, and leaves the
    // untouched channels at zero.
    renderer->SetBlendShapeWeight(2, 0.5f);
    ASSERT_EQ(renderer->GetBlendShapeWeights().size(), 4u);
    const float expected[4] = {0, 0, 0.5f, 0};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(renderer->GetBlendShapeWeight(i), expected[i]);
    LogCapture log;
    // Index 4 is the first one past the end. It has to be refused with a message instead of
    // growing the array to 5.
    renderer->SetBlendShapeWeight(4, 1.0f);
    EXPECT_TRUE(log.Contains("Array index (4) is out of bounds (size=4)"));
    EXPECT_EQ(renderer->GetBlendShapeWeights().size(), 4u);
    // Reading out of range is milder than writing: it yields zero.
    EXPECT_EQ(renderer->GetBlendShapeWeight(7), 0.0f);

    struct Case { float weight; int32_t active; };
    // The active count is the highest active channel plus one, not the number of active channels:
    // channel 2 alone gives 3. A weight counts as active when it is above 0.0001, so 0.0001 itself
    // gives 0 and 0.00011 gives 3.
    const Case cases[] = {{0.0001f, 0}, {0.00011f, 3}, {0.0f, 0}};
    for (const Case& c : cases)
    {
        renderer->SetBlendShapeWeight(2, c.weight);
        EXPECT_EQ(renderer->GetActiveBlendShapeCount(), c.active) << c.weight;
    }
}

TEST_F(SkinnedMeshRendererTest, ActiveBlendShapesAreAppliedBeforeSkinning)
{
    renderer->SetMesh(AddBlendShapes(NewStripMesh(), 4));
    UseBones();
    bones[1]->SetPosition(Vector3f(0, 2, 0));
    renderer->SetBlendShapeWeight(3, 50.0f);  // half of channel 3: vertex 3 by (0, 0, 2)
    const std::vector<Vector3f> skinned = SkinnedPositions();
    ASSERT_EQ(skinned.size(), 4u);
    // The y of 2 comes from bone 1 and the z of 2 from the blend shape, so both steps must have
    // run on the same vertex.
    EXPECT_EQ(skinned[3], Vector3f(3, 2, 2));
    // Vertex 2 shares the bone but belongs to channel 2, whose weight is zero, so it moves in y
    // alone.
    EXPECT_EQ(skinned[2], Vector3f(2, 2, 0));
}

TEST_F(SkinnedMeshRendererTest, MeshWithoutCpuVerticesIsRefusedByName)
{
    Mesh* strip = NewStripMesh();
    renderer->SetMesh(strip);
    // This mesh gets no vertices, so there is nothing in CPU memory to skin from.
    Mesh* uploaded = meshtest::NewMesh("GpuOnly");
    meshes.push_back(uploaded);
    LogCapture log;
    renderer->SetMesh(uploaded);
    EXPECT_TRUE(log.Contains("Trying to set a mesh (\"GpuOnly\") that is unfit for use with SkinnedMeshRenderer"));
    // A refused mesh leaves the previous assignment as it was; it does not clear it.
    EXPECT_EQ(renderer->GetMesh(), strip);
}

TEST_F(SkinnedMeshRendererTest, BakeMeshWritesSkinnedPositionsIntoAnotherMeshOnly)
{
    Mesh* strip = NewStripMesh();
    renderer->SetMesh(strip);
    UseBones();
    bones[1]->SetPosition(Vector3f(0, 2, 0));
    Mesh* target = meshtest::NewMesh("Baked");
    meshes.push_back(target);
    renderer->BakeMesh(target);
    // Also guards the read below, which writes into a plain array with room for four positions.
    ASSERT_EQ(target->GetVertexCount(), 4u);
    std::vector<Vector3f> baked(4);
    target->GetVertices(baked.data());
    EXPECT_EQ(baked[0], Vector3f(0, 0, 0));
    EXPECT_EQ(baked[3], Vector3f(3, 2, 0));
    // The baked positions already contain the bones' movement. Copying the weights as well would
    // let a skinned renderer apply that movement a second time.
    EXPECT_TRUE(target->GetSkin().empty());
    EXPECT_EQ(target->GetIndexCount(), 4u);

    // Baking into the renderer's own source mesh must do nothing: overwriting it would lose the
    // bind-pose positions and make each later frame skin already skinned vertices.
    renderer->BakeMesh(strip);
    std::vector<Vector3f> own(4);
    strip->GetVertices(own.data());
    EXPECT_EQ(own[3], Vector3f(3, 0, 0));
    EXPECT_FALSE(strip->GetSkin().empty());
}

TEST_F(SkinnedMeshRendererTest, ScaledRootKeepsScaleInTheLocalBounds)
{
    UseScaledRoot();
    const RendererData& data = renderer->GetRendererData();
    // The expected matrix has the position but unit scale, because the scale of 2 is carried by
    // the local bounds and would otherwise be applied twice.
    Matrix4x4f expected;
    expected.SetTRS(Vector3f(5, 0, 0), Quaternionf::Identity(), Vector3f(1, 1, 1));
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(data.worldMatrix.m_Data[i], expected.m_Data[i]);
    // The odd-negative-scale bit is masked out of the check; apart from it the type must say that
    // the matrix has no scale.
    EXPECT_EQ(data.transformType & ~uint32_t(kOddNegativeScaleTransform), 0u);
    // The stored centre (1, 0, 0) and extent 1, each multiplied by the root's scale of 2.
    EXPECT_EQ(data.localBounds.m_Center, Vector3f(2, 0, 0));
    EXPECT_EQ(data.localBounds.m_Extent, Vector3f(2, 2, 2));
    // Moving the scaled local box by the position gives 2 + 5 = 7; the extent is not scaled again.
    EXPECT_EQ(data.worldBounds.m_Center, Vector3f(7, 0, 0));
    EXPECT_EQ(data.worldBounds.m_Extent, Vector3f(2, 2, 2));
}

TEST_F(SkinnedMeshRendererTest, BoneBoundsWithoutAnyBoxFallBackToTheStoredBounds)
{
    // Both bones carry no vertex at all: every per-bone box is empty.
    Mesh* strip = NewStripMesh();
    // All weights stay zero, so bone 0 is named by every vertex but influences none of them.
    BoneWeights4 none[4] = {};
    for (BoneWeights4& w : none)
        w.boneIndex[0] = 0;
    ASSERT_TRUE(strip->SetBoneWeights(none, 4));
    renderer->SetMesh(strip);
    UseBones();
    renderer->SetLocalAABB(AABB(Vector3f(0, 1, 0), Vector3f(1, 1, 1)));
    // Asks for bounds computed from the bones, which is the path that finds no box to merge here.
    renderer->SetUpdateWhenOffscreen(true);
    renderer->UpdateTransformInfo();
    const RendererData& data = renderer->GetRendererData();
    // A merge of empty boxes must not leak infinities or NaNs into the scene's bounds.
    EXPECT_TRUE(std::isfinite(data.worldBounds.m_Extent.x));
    // The root stands unscaled at the origin, so the world box equals the stored local box.
    EXPECT_EQ(data.worldBounds.m_Center, Vector3f(0, 1, 0));
    EXPECT_EQ(data.worldBounds.m_Extent, Vector3f(1, 1, 1));
}

TEST_F(SkinnedMeshRendererTest, PreviousMatrixAndBuffersAdvanceOncePerFrame)
{
    renderer->SetMesh(NewStripMesh());
    UseBones();
    Transform* own = root->QueryTransform();
    std::vector<GfxBuffer*> used;
    for (int frame = 0; frame < 4; ++frame)
    {
        own->SetPosition(Vector3f(float(frame), 0, 0));
        // The transform change and the per-frame pass both reach the renderer this frame.
        for (int pass = 0; pass < 2; ++pass)
        {
            // A copy, taken before the update overwrites the record's matrix. A reference would
            // show the new matrix and the previous position would be lost.
            const Matrix4x4f saved = renderer->GetRendererData().worldMatrix;
            renderer->UpdateTransformInfo();
            // The second pass saves a matrix that is already this frame's, so a repeated frame
            // number must be ignored. In frame 2 the first pass records x = 1; the second offers x
            // = 2 and the record has to keep 1.
            renderer->RecordPreviousTransform(frame, saved);
        }
        // Element 12 is the x translation of the column-major 4x4 matrix.
        const float previousX = renderer->GetRendererData().previousWorldMatrix.m_Data[12];
        EXPECT_EQ(previousX, frame == 0 ? 0.0f : float(frame - 1)) << "frame " << frame;
        ASSERT_TRUE(renderer->SkinSingle());
        used.push_back(renderer->GetCurrentSkinnedBuffer()->buffer);
    }
    ASSERT_EQ(used.size(), 4u);
    // Two buffers take turns, so the last frame's positions stay readable while the new ones are
    // written, as motion vectors need. The sequence is A, B, A, B.
    EXPECT_NE(used[0], used[1]);
    EXPECT_EQ(used[0], used[2]);
    EXPECT_EQ(used[1], used[3]);
}

TEST_F(SkinnedMeshRendererTest, ResetKeepsSkinnedMotionVectorsOn)
{
    // Each property is first moved away from its default, so the checks after the second Reset
    // can't pass on values that were there before.
    renderer->SetQuality(2);
    renderer->SetUpdateWhenOffscreen(true);
    renderer->SetSkinnedMotionVectors(false);
    renderer->SetLocalAABB(AABB(Vector3f(1, 1, 1), Vector3f(1, 1, 1)));
    renderer->Reset();
    EXPECT_EQ(renderer->GetQuality(), 0);
    EXPECT_FALSE(renderer->GetUpdateWhenOffscreen());
    EXPECT_TRUE(renderer->GetSkinnedMotionVectors());
    EXPECT_EQ(renderer->GetStoredAABB().m_Extent, Vector3f(0, 0, 0));
}

TEST_F(SkinnedMeshRendererTest, StoredFormIsVersionTwoAndRoundTrips)
{
    TypeTree tree;
    GenerateObjectTypeTree(*renderer, tree);
    const TypeTreeIterator top = tree.Root();
    EXPECT_STREQ(top.GetType(), "SkinnedMeshRenderer");
    // The version and the names and types below are the stored form. Changing one of them affects
    // whether data written earlier can still be read.
    EXPECT_EQ(top.GetNode().m_Version, 2);
    struct Field { const char* name; const char* type; };
    const Field fields[] = {{"m_Quality", "int"}, {"m_UpdateWhenOffscreen", "bool"}, {"m_SkinnedMotionVectors", "bool"},
                            {"m_Mesh", "PPtr<Mesh>"}, {"m_Bones", "vector"}, {"m_BlendShapeWeights", "vector"},
                            {"m_RootBone", "PPtr<Transform>"}, {"m_AABB", "AABB"}, {"m_DirtyAABB", "bool"}};
    // Fields are looked up by name, so the loop checks that each exists with its type but not the
    // order they stand in.
    for (const Field& f : fields)
    {
        const TypeTreeIterator child = top.FindChild(f.name);
        ASSERT_FALSE(child.IsNull()) << f.name;
        EXPECT_STREQ(child.GetType(), f.type) << f.name;
    }

    // Values other than the defaults, so a field that is not written or not read back shows up as
    // a mismatch.
    renderer->SetQuality(2);
    renderer->SetSkinnedMotionVectors(false);
    renderer->SetLocalAABB(AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6)));
    UseBones();
    dynamic_array<uint8_t> bytes;
    WriteObjectToByteArray(*renderer, bytes);
    // The copy is not attached to a game object, so it is destroyed as a single object and not
    // through its owner.
    SkinnedMeshRenderer* copy = NewObject<SkinnedMeshRenderer>();
    ASSERT_TRUE(ReadObjectFromByteArray(*copy, bytes));
    EXPECT_EQ(copy->GetQuality(), 2);
    EXPECT_FALSE(copy->GetSkinnedMotionVectors());
    EXPECT_EQ(copy->GetStoredAABB().m_Extent, Vector3f(4, 5, 6));
    EXPECT_FALSE(copy->IsAABBDirty());
    ASSERT_EQ(copy->GetBones().size(), 2u);
    // Bones are stored as references: the copy points to the same transforms and has none of its
    // own.
    EXPECT_EQ(copy->GetBones()[1].GetInstanceID(), bones[1]->GetInstanceID());
    DestroySingleObject(copy);
}

TEST_F(SkinnedMeshRendererTest, PerFrameUpdateFollowsVisibilityOffscreenUpdatesAndRootBone)
{
    SkinnedMeshRendererManager& manager = *SkinnedMeshRendererManager::Get();
    // Removing and adding again gives the renderer a fresh entry, without visibility left over
    // from earlier work.
    manager.RemoveRenderer(*renderer);
    manager.AddRenderer(*renderer);
    const int32_t slot = renderer->GetManagerIndex();
    ASSERT_GE(slot, 0);
    // The manager is shared and may hold other renderers, so the test compares against this count
    // and not against fixed numbers.
    const int32_t before = manager.GetNeedsPerFrameCount();
    EXPECT_FALSE(manager.NeedsPerFrameUpdate(slot));

    // Visibility, offscreen updates and a root bone are each enough to need a per-frame update;
    // the steps below switch them one at a time to show each on its own.
    manager.SetVisible(*renderer, true);
    EXPECT_TRUE(manager.NeedsPerFrameUpdate(slot));
    // The count must move with the per-renderer answer. If the two drifted apart, the count would
    // no longer tell whether there is work to do.
    EXPECT_EQ(manager.GetNeedsPerFrameCount(), before + 1);
    manager.SetVisible(*renderer, false);
    EXPECT_FALSE(manager.NeedsPerFrameUpdate(slot));
    EXPECT_EQ(manager.GetNeedsPerFrameCount(), before);

    renderer->SetUpdateWhenOffscreen(true);
    EXPECT_TRUE(manager.NeedsPerFrameUpdate(slot));
    renderer->SetUpdateWhenOffscreen(false);
    EXPECT_FALSE(manager.NeedsPerFrameUpdate(slot));

    // A root bone moves on its own: invisible and without offscreen updates it is still updated.
    renderer->SetRootBone(bones[0]);
    EXPECT_TRUE(manager.NeedsPerFrameUpdate(slot));
    EXPECT_EQ(manager.GetNeedsPerFrameCount(), before + 1);
    // The renderer still needs updates at this point because of its root bone, so removal has to
    // lower the count as well as reset the index.
    manager.RemoveRenderer(*renderer);
    EXPECT_EQ(renderer->GetManagerIndex(), -1);
    EXPECT_EQ(manager.GetNeedsPerFrameCount(), before);
}

// ---- Bones from an animator's skeleton ------------------------------------------------------------
namespace
{
// Stands in for the animator component.
class FakeAnimator : public Component
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(FakeAnimator, Component)
public:
    using Super::Super;
};
IMPLEMENT_OBJECT_CLASS(FakeAnimator, {.persistentTypeID = kFirstTestPersistentTypeID + 1751})

uint32_t NameHash(const char* name)
{
    // Hashes the characters without the terminating zero. It has to agree with the hash the
    // renderer computes for its own path, which the ancestor test compares with these values.
    return CRC32End(CRC32Update(CRC32Begin(), name, strlen(name)));
}

// Skeleton node n stands at (0, n, 0) in the world; relative to the root node r at (0, n - r, 0).
void WriteSkeletonMatrices(void* jobData)
{
    // Plays the animator's matrix job and writes one matrix for each requested bone. The list of
    // skeleton indices turns bone order into node order: Spine is bone 1 but node 2.
    const AnimatorSkinJobData& data = *static_cast<const AnimatorSkinJobData*>(jobData);
    Matrix4x4f* out = static_cast<Matrix4x4f*>(data.destination);
    for (int32_t b = 0; b < data.boneCount; ++b)
    {
        const float node = float(data.skeletonIndices[b]);
        // Just the skin-matrix mode subtracts the root node. With root node 1, Hips at node 0 gets
        // y = -1 and Spine at node 2 gets y = 1.
        const float root = data.mode == AnimatorSkinJobData::kSkinMatrices ? float(data.rootSkeletonIndex) : 0.0f;
        out[b].SetTranslate(Vector3f(0, node - root, 0));
    }
}

// The animation module's animator services over a table of skeleton nodes by name hash.
class FakeAnimatorModule : public AnimationInterface
{
public:
    void RegisterCustomBinding(const RTTI&, int32_t, AnimatedPropertyHandler*) override {}
    void UnregisterCustomBinding(int32_t) override {}
    // Tells the renderer which component type to look for when it searches for an animator.
    const RTTI* GetAnimatorType() const override { return FakeAnimator::GetTypeStatic(); }
    bool FindBonesInAvatarSkeleton(Component&, const uint32_t* hashes, int32_t count, uint16_t* out) override
    {
        // Stops at the first unknown name and fails the whole lookup, so out may then be partly
        // filled. The failing hash is still recorded in asked.
        for (int32_t i = 0; i < count; ++i)
        {
            asked.push_back(hashes[i]);
            auto found = nodes.find(hashes[i]);
            if (found == nodes.end())
                return false;
            out[i] = found->second;
        }
        return true;
    }
    // Returned by pointer so that the caller can replace it: after the renderer schedules its
    // matrix job, the animator's next work must wait for that job too.
    JobFence* GetAnimatorJobFence(Component&) override { return &evaluation; }
    AnimatorSkinJobFunction GetSkinJobFunction() const override { return withJob ? &WriteSkeletonMatrices : nullptr; }

    // Spine is node 2 and not 1, so using the bone index in place of the node index would give a
    // wrong height. Node 1 is left free for a root node.
    std::map<uint32_t, uint16_t> nodes = {{NameHash("Hips"), 0}, {NameHash("Spine"), 2}};
    std::vector<uint32_t> asked;
    JobFence evaluation;
    bool withJob = true;
};

class SkinnedMeshRendererAnimatorTest : public SkinnedMeshRendererTest
{
protected:
    void SetUp() override
    {
        SkinnedMeshRendererTest::SetUp();
        SetAnimationInterface(&module);
    }
    void TearDown() override
    {
        // Unbinding comes while the animator and the module still exist, since the binding
        // registers an event handler on the animator.
        renderer->UnbindAnimator();
        // A matrix job may still be running on this fence; it is waited for before the module and
        // the bones are taken down.
        if (!module.evaluation.IsEmpty())
            SyncJobFence(module.evaluation);
        SetAnimationInterface(nullptr);
        SkinnedMeshRendererTest::TearDown();
    }
    // The strip whose bones are named "Hips" and "Spine" (names beyond the bind poses when asked).
    Mesh* NewNamedStrip(int names = 2)
    {
        Mesh* mesh = NewStripMesh();
        // Three names are available for a strip with two bind poses, so names may be at most 3 and
        // the value 3 creates the mismatch.
        const uint32_t hashes[3] = {NameHash("Hips"), NameHash("Spine"), NameHash("Chest")};
        mesh->SetBoneNameHashes(hashes, uint32_t(names));
        return mesh;
    }
    FakeAnimator* AddAnimator(GameObject& go)
    {
        FakeAnimator* animator = NewObject<FakeAnimator>();
        go.AppendComponent(animator);
        return animator;
    }

    FakeAnimatorModule module;
};
}

TEST_F(SkinnedMeshRendererAnimatorTest, WithoutBonesTheAnimatorOnTheRendererSkinsFromItsSkeleton)
{
    renderer->SetMesh(NewNamedStrip());
    FakeAnimator* animator = AddAnimator(*root);
    const std::vector<Vector3f> skinned = SkinnedPositions();
    // No explicit bind call was made: skinning without bones looked for the animator and bound to
    // it on its own.
    EXPECT_EQ(renderer->GetBoundAnimator(), animator);
    ASSERT_EQ(skinned.size(), 4u);
    EXPECT_EQ(skinned[0], Vector3f(0, 0, 0));
    EXPECT_EQ(skinned[1], Vector3f(1, 0, 0));
    // Spine's node 2 lifts vertices 2 and 3 by 2, the same result as with real bones, though the
    // fixture's bone transforms were not moved.
    EXPECT_EQ(skinned[2], Vector3f(2, 2, 0));
    EXPECT_EQ(skinned[3], Vector3f(3, 2, 0));
    // The animator on the renderer's own game object is the root: only the bone names were asked.
    EXPECT_EQ(module.asked, (std::vector<uint32_t>{NameHash("Hips"), NameHash("Spine")}));

    // The record waits for the skin-matrix job, which the animator's next work waits for too.
    SkinningInfo* info = renderer->PrepareSkin(kSkinKeepOutputBuffer);
    ASSERT_NE(info, nullptr);
    EXPECT_FALSE(info->prerequisite.IsEmpty());
    // Equal group and version mean that the animator's fence was replaced by the very job the
    // record waits for. Otherwise the animator could change its skeleton while the job still reads
    // it.
    EXPECT_EQ(module.evaluation.group, info->prerequisite.group);
    EXPECT_EQ(module.evaluation.version, info->prerequisite.version);
    SkinningInfo::Release(info);
}

TEST_F(SkinnedMeshRendererAnimatorTest, AnAncestorAnimatorFindsTheRendererByItsPathOrTheStoredRootName)
{
    // Carries the animator one level above the renderer, so the lookup must also find the
    // renderer's place in the skeleton.
    GameObject* body = NewObject<GameObject>();
    body->SetName("Body");
    body->AppendComponent(NewObject<Transform>());
    AddAnimator(*body);
    ASSERT_TRUE(root->QueryTransform()->SetParent(body->QueryTransform()));
    struct Case { const char* storedRootName; uint32_t askedRoot; };
    // Without a stored root name the renderer is looked up by its path below the animator, here
    // its own name "Skinned". A stored name takes precedence over that path.
    const Case cases[] = {{nullptr, NameHash("Skinned")}, {"Pelvis", NameHash("Pelvis")}};
    for (const Case& c : cases)
    {
        // Drops the previous mesh so that the second case starts without one and has to look its
        // names up again.
        renderer->SetMesh(nullptr);
        Mesh* mesh = NewNamedStrip();
        // A hash of 0 stands for no stored root name.
        mesh->SetRootBoneNameHash(c.storedRootName != nullptr ? NameHash(c.storedRootName) : 0);
        // Registered just for this case and erased at its end, so a lookup with the other case's
        // name would fail and not find a leftover node.
        module.nodes[c.askedRoot] = 1;
        module.asked.clear();
        renderer->SetMesh(mesh);
        const std::vector<Vector3f> skinned = SkinnedPositions();
        ASSERT_FALSE(module.asked.empty());
        EXPECT_EQ(module.asked[0], c.askedRoot) << (c.storedRootName != nullptr ? c.storedRootName : "path");
        // Skin matrices are relative to the root node 1.
        ASSERT_EQ(skinned.size(), 4u);
        // Hips at node 0 lies one below root node 1, and Spine at node 2 lies one above it, hence
        // -1 here and +1 for vertex 3.
        EXPECT_EQ(skinned[0], Vector3f(0, -1, 0));
        EXPECT_EQ(skinned[3], Vector3f(3, 1, 0));
        module.nodes.erase(c.askedRoot);
    }
    renderer->UnbindAnimator();
    // The renderer is detached before the parent is destroyed, so that it survives for TearDown to
    // clean up.
    ASSERT_TRUE(root->QueryTransform()->SetParent(nullptr));
    DestroyObjectChecked(body, true);
}

TEST_F(SkinnedMeshRendererAnimatorTest, BoneNamesThatDifferFromTheBindPosesAreRefused)
{
    // Three names against two bind poses: the bone list and the matrices could not be matched one
    // to one.
    renderer->SetMesh(NewNamedStrip(3));
    LogCapture log;
    EXPECT_FALSE(renderer->BindToAnimator());
    EXPECT_FALSE(log.Contains("Bones do not match bindpose.")) << "no animator to bind to";
    AddAnimator(*root);
    EXPECT_FALSE(renderer->BindToAnimator());
    EXPECT_TRUE(log.Contains("Bones do not match bindpose."));
    // Not skinned by bones: the bind pose is drawn.
    const std::vector<Vector3f> skinned = SkinnedPositions();
    ASSERT_EQ(skinned.size(), 4u);
    EXPECT_EQ(skinned[3], Vector3f(3, 0, 0));
    // The skinning call tried to bind again and must have been refused again.
    EXPECT_EQ(renderer->GetBoundAnimator(), nullptr);
}

TEST_F(SkinnedMeshRendererAnimatorTest, UnknownBoneNameOrNoSkinJobLeavesTheRendererUnskinned)
{
    renderer->SetMesh(NewNamedStrip());
    AddAnimator(*root);
    module.nodes.erase(NameHash("Spine"));
    // A single missing name fails the binding as a whole; a partial one would leave a bone without
    // a matrix source.
    EXPECT_FALSE(renderer->BindToAnimator());
    EXPECT_EQ(renderer->GetBoundAnimator(), nullptr);
    module.nodes[NameHash("Spine")] = 2;
    module.withJob = false;
    // Binding needs just the names, so it succeeds without a job. The lack of the job shows later,
    // when no skinning record can be prepared.
    EXPECT_TRUE(renderer->BindToAnimator());
    EXPECT_EQ(renderer->PrepareSkin(kSkinKeepOutputBuffer), nullptr);
}

TEST_F(SkinnedMeshRendererAnimatorTest, TheAnimatorsGoingAwayBonesOrANewMeshUnbind)
{
    renderer->SetMesh(NewNamedStrip());
    FakeAnimator* animator = AddAnimator(*root);
    ASSERT_TRUE(renderer->BindToAnimator());
    animator->InvokeEvent(2);
    EXPECT_EQ(renderer->GetBoundAnimator(), animator) << "other events keep the binding";
    animator->InvokeEvent(3);
    EXPECT_EQ(renderer->GetBoundAnimator(), nullptr);
    // The handler has to go with the binding; otherwise the animator would keep calling a renderer
    // that may be destroyed before it.
    EXPECT_FALSE(animator->HasEvent(&SkinnedMeshRenderer::OnAnimatorEvent, renderer));

    ASSERT_TRUE(renderer->BindToAnimator());
    // Explicit bones take precedence over an animator, so setting them ends the binding.
    UseBones();
    EXPECT_EQ(renderer->GetBoundAnimator(), nullptr);
    // An empty bone list returns the renderer to the animator path, so that the next bind can
    // succeed.
    renderer->SetBones(nullptr, 0);
    ASSERT_TRUE(renderer->BindToAnimator());
    // A new mesh can name other bones, so node indices found for the old one must not be kept.
    renderer->SetMesh(NewNamedStrip());
    EXPECT_EQ(renderer->GetBoundAnimator(), nullptr);
}

TEST_F(SkinnedMeshRendererAnimatorTest, BoneWorldMatricesComeFromTheSkeletonWithoutBones)
{
    renderer->SetMesh(NewNamedStrip());
    AddAnimator(*root);
    Matrix4x4f matrices[2];
    // The query does not bind by itself: without bones and without a binding there is no source of
    // matrices and it fails.
    EXPECT_FALSE(renderer->CalculateBoneWorldMatrices(matrices, 2)) << "not bound yet";
    ASSERT_TRUE(renderer->BindToAnimator());
    ASSERT_TRUE(renderer->CalculateBoneWorldMatrices(matrices, 2));
    EXPECT_EQ(matrices[0].MultiplyPoint3(Vector3f(0, 0, 0)), Vector3f(0, 0, 0));
    // Spine stands at node 2, so its origin lies at y = 2.
    EXPECT_EQ(matrices[1].MultiplyPoint3(Vector3f(0, 0, 0)), Vector3f(0, 2, 0));
}

// ---- Cloth ---------------------------------------------------------------------------------------
namespace
{
// Records what the renderers tell the cloth module.
class RecordingClothModule : public ClothInterface
{
public:
    // One handover of vertices. The raw pointers are kept for comparison, while the positions are
    // copied during the call because the vertices behind them may change later.
    struct Input
    {
        const void* vertices;
        const void* normals;
        int32_t stride;
        bool final;
        std::vector<Vector3f> positions;
    };
    void SetSkinnedVertices(Cloth&, const void* vertices, const void* normals, const void*, int32_t stride, bool final) override
    {
        Input input{vertices, normals, stride, final, {}};
        // The count of four is fixed to the strip mesh, since the interface passes a stride but no
        // vertex count. A smaller mesh would be read past its end.
        for (int v = 0; v < 4; ++v)
        {
            Vector3f p;
            std::memcpy(&p, static_cast<const uint8_t*>(vertices) + size_t(v) * size_t(stride), sizeof(p));
            input.positions.push_back(p);
        }
        inputs.push_back(input);
    }
    void AboutToSkin(Cloth&, SkinnedMeshRenderer&) override { calls.push_back("about to skin"); }
    void PoseReady(Cloth&) override { calls.push_back("pose ready"); }
    void FinishPendingWriteBack() override { calls.push_back("finish write-back"); }
    void GetWorldBounds(const Cloth&, Vector3f& center, Vector3f& extent) override
    {
        center = worldCenter;
        extent = Vector3f(1, 1, 1);
    }
    std::vector<Input> inputs;
    std::vector<std::string> calls;
    Vector3f worldCenter = Vector3f(1, 2, 3);
};

// Prepares a visible, managed renderer with a cloth and with bone 1 raised by 2, so that each test
// can start directly with a cloth pass.
class SkinnedMeshRendererClothTest : public SkinnedMeshRendererTest
{
protected:
    void SetUp() override
    {
        SkinnedMeshRendererTest::SetUp();
        // The module is registered before the cloth is set, so that it is in place for whatever
        // the renderer reports.
        SetClothInterface(&module);
        SkinnedMeshRendererManager& manager = *SkinnedMeshRendererManager::Get();
        if (renderer->GetManagerIndex() < 0)
            manager.AddRenderer(*renderer);
        // The cloth pass gathers from the manager, so the renderer must be both registered and
        // visible there.
        manager.SetVisible(*renderer, true);
        renderer->SetMesh(NewStripMesh());
        UseBones();
        bones[1]->SetPosition(Vector3f(0, 2, 0));
        // The cloth is the module's object; the renderer only hands it back.
        renderer->SetCloth(reinterpret_cast<Cloth*>(&clothStandIn));
    }
    void TearDown() override
    {
        // The cloth is taken away while the module is still registered, and both go before the
        // base class destroys the renderer.
        renderer->SetCloth(nullptr);
        SkinnedMeshRendererManager::Get()->RemoveRenderer(*renderer);
        SetClothInterface(nullptr);
        SkinnedMeshRendererTest::TearDown();
    }
    RecordingClothModule module;
    // Its address alone serves as the cloth. The recording module ignores the cloth it is given,
    // so the memory is not read as one.
    uint64_t clothStandIn = 0;
};
}

TEST_F(SkinnedMeshRendererClothTest, ClothPassSkinsIntoTheCpuVerticesAndHandsThemToTheCloth)
{
    dynamic_array<SkinnedMeshRenderer*> collected(kMemTempAlloc);
    // Collecting also prepares each renderer's pose: the cloth hears of the skinning first and of
    // the finished pose afterwards.
    CollectClothRenderers(collected);
    ASSERT_EQ(collected.size(), 1u);
    EXPECT_EQ(module.calls, (std::vector<std::string>{"about to skin", "pose ready"}));
    ASSERT_NE(renderer->GetClothPose(), nullptr);

    // The normal pass leaves renderers with a cloth to the cloth pass.
    SkinnedMeshRendererManager::Get()->SkinVisibleRenderers();
    EXPECT_TRUE(written.empty());

    dynamic_array<SkinnedMeshRenderer*> skinned(kMemTempAlloc);
    EXPECT_EQ(SkinClothRenderers(&skinned), 1u);
    ASSERT_EQ(skinned.size(), 1u);
    ASSERT_EQ(module.inputs.size(), 1u);
    const RecordingClothModule::Input& input = module.inputs[0];
    // The cloth receives the renderer's own CPU vertices and not a copy, so what it writes back
    // lands where the upload reads.
    EXPECT_EQ(input.vertices, renderer->GetCpuVertices().data());
    EXPECT_EQ(input.normals, nullptr) << "the strip has no normals";
    // Positions alone: three 32-bit floats make 12 bytes.
    EXPECT_EQ(input.stride, 12);
    EXPECT_FALSE(input.final);
    EXPECT_EQ(input.positions, (std::vector<Vector3f>{Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(2, 2, 0), Vector3f(3, 2, 0)}));
    EXPECT_EQ(renderer->GetClothPose(), nullptr) << "the pass lets the frame's pose go";

    // Skins one renderer directly, outside the pass and after its pose was let go, and marks its
    // handover as final, unlike the pass.
    renderer->UpdateClothSkinning();
    ASSERT_EQ(module.inputs.size(), 2u);
    EXPECT_TRUE(module.inputs[1].final);
}

TEST_F(SkinnedMeshRendererClothTest, SimulatedVerticesReachTheBufferAndTheClothsBoxTheBounds)
{
    // No collecting call comes first; the pass gathers the renderer and its pose itself.
    EXPECT_EQ(SkinClothRenderers(nullptr), 1u);
    // The cloth writes its simulation back into the CPU vertices.
    dynamic_array<uint8_t>& cpu = renderer->GetCpuVertices();
    ASSERT_EQ(cpu.size(), 48u);
    // A position that skinning can't give for vertex 0, so finding it in the buffer proves that
    // the upload came after the cloth's change.
    const Vector3f moved(5, 5, 5);
    std::memcpy(cpu.data(), &moved, sizeof(moved));
    // A node of the frame still draws the current buffer.
    CountedGfxBufferHolder* drawn = nullptr;
    SkinnedMeshRenderer* one = renderer;
    for (int pass = 0; pass < 2; ++pass)
    {
        // Copies the CPU vertices into the renderer's current skinned buffer without skinning
        // again, which would overwrite the simulated positions.
        SkinnedMeshRenderer::UploadClothResults(&one, 1);
        CountedGfxBufferHolder* holder = renderer->GetCurrentSkinnedBuffer();
        ASSERT_NE(holder, nullptr);
        ASSERT_EQ(written.count(holder->buffer), 1u);
        EXPECT_EQ(std::memcmp(written[holder->buffer].data(), cpu.data(), cpu.size()), 0);
        if (pass == 0)
        {
            drawn = holder;
            // Plays a render node that still holds the buffer. While this reference exists the
            // second upload has to pick a different buffer.
            drawn->refCount.fetch_add(1);
        }
        else
            EXPECT_NE(holder, drawn) << "a buffer still drawn is not written again";
    }
    // Gives back the reference taken above, which would otherwise keep the buffer alive.
    ReleaseGfxBufferHolder(drawn);
    // The world box from the cloth module becomes the stored local one. The root is at the origin
    // without scale, so the numbers are the same.
    EXPECT_EQ(renderer->GetStoredAABB().m_Center, Vector3f(1, 2, 3));
    EXPECT_EQ(renderer->GetStoredAABB().m_Extent, Vector3f(1, 1, 1));
    EXPECT_FALSE(renderer->IsAABBDirty());
}

TEST_F(SkinnedMeshRendererClothTest, ANewMeshWaitsForTheClothsJobInFlight)
{
    // Between the cloth pass and the write-back the cloth's job still works on the vertices.
    EXPECT_EQ(SkinClothRenderers(nullptr), 1u);
    // Drops the calls made by the pass, so that the list holds what SetMesh alone causes.
    module.calls.clear();
    Mesh* replacement = NewStripMesh();
    renderer->SetMesh(replacement);
    // The wait must come before the mesh changes, because the vertices the job works on belong to
    // the old mesh.
    EXPECT_EQ(module.calls, (std::vector<std::string>{"finish write-back"}));
    EXPECT_EQ(renderer->GetMesh(), replacement);
}

TEST_F(SkinnedMeshRendererClothTest, WithoutAClothModuleThePassStillSkins)
{
    // The renderer keeps its cloth while the module is gone, so each notification has to cope with
    // a missing interface.
    SetClothInterface(nullptr);
    dynamic_array<SkinnedMeshRenderer*> collected(kMemTempAlloc);
    CollectClothRenderers(collected);
    EXPECT_EQ(SkinClothRenderers(nullptr), 1u);
    EXPECT_TRUE(module.inputs.empty());
    // Four vertices of 12 bytes were still skinned into CPU memory.
    EXPECT_EQ(renderer->GetCpuVertices().size(), 48u);
}

TEST_F(SkinnedMeshRendererClothTest, UnskinnedClothInputCarriesTheRootsWorldScale)
{
    // Without bones there are no matrices that could bring in the scale, so the root's scale has
    // to be applied to the copied bind pose itself.
    renderer->SetBones(nullptr, 0);
    root->QueryTransform()->SetLocalScale(Vector3f(2, 2, 2));
    dynamic_array<SkinnedMeshRenderer*> collected(kMemTempAlloc);
    CollectClothRenderers(collected);
    EXPECT_EQ(SkinClothRenderers(nullptr), 1u);
    ASSERT_EQ(module.inputs.size(), 1u);
    // Each bind-pose x is doubled, so the last vertex goes from 3 to 6.
    EXPECT_EQ(module.inputs[0].positions, (std::vector<Vector3f>{Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(4, 0, 0), Vector3f(6, 0, 0)}));
    // Without the frame's pose the root is asked directly.
    renderer->UpdateClothSkinning();
    ASSERT_EQ(module.inputs.size(), 2u);
    EXPECT_EQ(module.inputs[1].positions[3], Vector3f(6, 0, 0));
}

namespace
{
// Takes the fourth column of the matrix, where the translation is kept.
Vector3f Translation(const Matrix4x4f& m)
{
    return Vector3f(m.Get(0, 3), m.Get(1, 3), m.Get(2, 3));
}

// What the device was handed for one GPU-skinned renderer.
struct GpuSourceCall
{
    uint32_t sourceStride;
    GfxBuffer* skinBuffer;
    GpuSkinningInfo* info;
    GfxBuffer* destination;
    uint32_t vertexCount;
    int bonesPerVertex;
    uint32_t channelMask;
    // Tells the device to run what it has queued. It is set on the last GPU record of a batch and
    // is false on those before it.
    bool executeNow;
};

// What compute skinning was handed: the buffers the kernels bind and the counts.
struct ComputeSkinningCall
{
    GfxBuffer* source;
    GfxBuffer* skinBuffer;
    GfxBuffer* poseBuffer;
    GfxBuffer* destination;
    uint32_t vertexCount;
    int bonesPerVertex;
    uint32_t channelMask;
};

// A device that skins on the GPU: its skinning object is a marker, and the poses and source data
// it receives are kept. The caps, the player setting and the quality level are restored after.
class SkinnedMeshRendererGpuTest : public SkinnedMeshRendererTest
{
protected:
    void SetUp() override
    {
        SkinnedMeshRendererTest::SetUp();
        // Caps and the player setting are global, so they are saved here and put back in TearDown
        // to leave later tests unaffected.
        savedCaps[0] = GetGraphicsCaps().hasGpuSkinning;
        savedCaps[1] = GetGraphicsCaps().hasComputeSkinning;
        savedShaderCaps = GetGraphicsCaps().shaderCaps;
        if (GetPlayerSettingsPtr() == nullptr)
        {
            // Made just when no player settings exist. A non-null settings member then means that
            // the fixture owns them and must remove them again.
            settings = NewObject<PlayerSettings>();
            settings->Reset();
            SetManagerInContext(kPlayerSettingsSlot, settings);
        }
        savedSetting = GetPlayerSettings().gpuSkinning;
        // The marker's address is the device's skinning object; the tests compare it and do not
        // look inside.
        device.answers.CreateGpuSkinningInfo = [this]() { return deviceObject; };
        device.answers.DeleteGpuSkinningInfo = [this](GpuSkinningInfo* info) { deleted.push_back(info); };
        device.answers.SkinOnGpu = [this](GpuSkinningInfo* info, SkinPoseData* pose) {
            EXPECT_EQ(info, deviceObject);
            KeepPose(pose);
        };
        // Compute skinning gets its pose through a buffer upload and not with the skinning call,
        // so the pose is captured here together with the target buffer's id.
        device.answers.UpdateSkinPoseBuffer = [this](ComputeBufferID id, SkinPoseData* pose) {
            poseBufferIds.push_back(id);
            KeepPose(pose);
        };
        device.answers.SkinOnGpuWithCompute = [this](GfxBuffer* source, GfxBuffer* skin, GfxBuffer* pose, GfxBuffer* out, uint32_t count, int bones,
                                                     uint32_t mask) { computeCalls.push_back(ComputeSkinningCall{source, skin, pose, out, count, bones, mask}); };
        device.answers.UpdateSkinSourceData = [this](const VertexStreamSource& source, GfxBuffer* skin, GpuSkinningInfo* info, GfxBuffer* out,
                                                     uint32_t count, int bones, uint32_t mask, bool now) {
            sourceCalls.push_back(GpuSourceCall{source.stride, skin, info, out, count, bones, mask, now});
        };
        // Starts with GPU skinning allowed and compute off, and comes before the resources are
        // created, so creation already sees these caps.
        Allow(true, true, false);
        renderer->CreateGpuResources();
    }
    void TearDown() override
    {
        GetGraphicsCaps().hasGpuSkinning = savedCaps[0];
        GetGraphicsCaps().hasComputeSkinning = savedCaps[1];
        GetGraphicsCaps().shaderCaps = savedShaderCaps;
        // Must precede the removal below, while the player settings still exist.
        GetPlayerSettings().gpuSkinning = savedSetting;
        if (settings != nullptr)
        {
            SetManagerInContext(kPlayerSettingsSlot, nullptr);
            DestroySingleObject(settings);
        }
        // The base class destroys the renderer here, which may still call the delete answer; the
        // deleted list is a member and is still alive then.
        SkinnedMeshRendererTest::TearDown();
    }

    // Sets the three switches together and keeps the shader-caps bit for compute in step with the
    // compute flag. It starts from the saved caps each time, so repeated calls do not build on
    // each other.
    void Allow(bool setting, bool caps, bool compute)
    {
        GetPlayerSettings().gpuSkinning = setting;
        GetGraphicsCaps().hasGpuSkinning = caps;
        GetGraphicsCaps().hasComputeSkinning = compute;
        GetGraphicsCaps().shaderCaps = compute ? (savedShaderCaps | GraphicsCaps::kShaderFeatureCompute)
                                               : (savedShaderCaps & ~GraphicsCaps::kShaderFeatureCompute);
    }
    // The device reads the pose and gives the record back, as a device does.
    void KeepPose(SkinPoseData* pose)
    {
        ASSERT_NE(pose, nullptr);
        // The matrices are copied before the release, because they belong to the pose record and
        // may go with it.
        poses.emplace_back(pose->boneMatrices, pose->boneMatrices + pose->boneCount);
        ReleaseSkinPose(pose);
    }

    alignas(16) char marker[16] = {};
    GpuSkinningInfo* deviceObject = reinterpret_cast<GpuSkinningInfo*>(marker);
    std::vector<std::vector<Matrix4x4f>> poses;
    std::vector<GpuSourceCall> sourceCalls;
    std::vector<ComputeSkinningCall> computeCalls;
    std::vector<ComputeBufferID> poseBufferIds;
    std::vector<GpuSkinningInfo*> deleted;
    PlayerSettings* settings = nullptr;
    bool savedCaps[2] = {};
    uint32_t savedShaderCaps = 0;
    bool savedSetting = false;
};
}

TEST_F(SkinnedMeshRendererGpuTest, RecordsGoToTheDeviceOnlyWhenEverythingAllowsIt)
{
    // One combination of switches with the skinning path it must lead to and the usage expected of
    // the output buffer.
    struct Case
    {
        const char* name;
        bool setting, caps, compute, deviceObject;
        float shapeWeight;
        const char* deviceCall;  // null: skinned on the CPU into a mapped buffer
        int32_t outputUsage;
    };
    // The first row is the plain GPU case and the second adds compute. From "player setting off"
    // on, each row changes one condition of the first row, and that alone must send the renderer
    // back to the CPU.
    const Case cases[] = {
        {"all allowed", true, true, false, true, 0.0f, "SkinOnGpu", 3},
        {"compute skinning", true, true, true, true, 0.0f, "SkinOnGpuWithCompute", 0},
        {"weight at the threshold is inactive", true, true, false, true, 0.0001f, "SkinOnGpu", 3},
        {"player setting off", false, true, false, true, 0.0f, nullptr, 1},
        {"device without GPU skinning", true, false, false, true, 0.0f, nullptr, 1},
        {"no device skinning object", true, true, false, false, 0.0f, nullptr, 1},
        {"active blend shape", true, true, false, true, 50.0f, nullptr, 1},
    };
    renderer->SetMesh(AddBlendShapes(NewStripMesh(), 4));
    UseBones();
    bones[1]->SetPosition(Vector3f(0, 2, 0));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Allow(c.setting, c.caps, c.compute);
        // Also drops the output buffers of the previous case, so the usage checked below belongs
        // to a buffer made for the current path.
        renderer->ReleaseGpuResources();
        // Leaving the resources released is how a case gets a renderer without a skinning object.
        if (c.deviceObject)
            renderer->CreateGpuResources();
        renderer->SetBlendShapeWeight(3, c.shapeWeight);
        // The mesh's buffers take the form the caps ask for when they are made, as at start.
        renderer->GetCachedMesh()->UnloadGpuData();
        // The calls and records are cleared after the set-up, so the counts below cover a single
        // SkinSingle.
        device.ClearCalls();
        poses.clear();
        sourceCalls.clear();
        computeCalls.clear();
        poseBufferIds.clear();
        written.clear();

        ASSERT_TRUE(renderer->SkinSingle());
        CountedGfxBufferHolder* holder = renderer->GetCurrentSkinnedBuffer();
        ASSERT_NE(holder, nullptr);
        EXPECT_EQ(holder->buffer->GetDesc().usage, c.outputUsage);
        if (c.deviceCall == nullptr)
        {
            EXPECT_TRUE(poses.empty());
            EXPECT_TRUE(sourceCalls.empty());
            EXPECT_TRUE(computeCalls.empty());
            // On the CPU path the output is mapped exactly once for the record.
            EXPECT_EQ(device.Count("BeginBufferWrite"), 1u);
            const std::vector<uint8_t>& bytes = written[holder->buffer];
            ASSERT_GE(bytes.size(), 4 * sizeof(Vector3f));
            Vector3f tip;
            // Vertex 3 begins at byte 36, after three positions of 12 bytes.
            std::memcpy(&tip, bytes.data() + 3 * sizeof(Vector3f), sizeof(tip));
            // Half of channel 3 moves the tip by (0, 0, 2) on top of the bone.
            EXPECT_EQ(tip, Vector3f(3, 2, c.shapeWeight > 1.0f ? 2.0f : 0.0f));
            continue;
        }
        EXPECT_EQ(device.Count("BeginBufferWrite"), 0u);
        EXPECT_EQ(device.Count(c.deviceCall), 1u);
        // The two device paths exclude each other; running both would skin the same record twice.
        EXPECT_EQ(device.Count("SkinOnGpu") + device.Count("SkinOnGpuWithCompute"), 1u);
        ASSERT_EQ(poses.size(), 1u);
        ASSERT_EQ(poses[0].size(), 2u);
        // The device receives the bone matrix in its plain form, with the movement of bone 1 still
        // readable from it.
        EXPECT_EQ(Translation(poses[0][1]), Vector3f(0, 2, 0));
        // The weights depend on the number of bones per vertex, so the buffer must be the one for
        // the same effective quality that the device is told to use.
        GfxBuffer* const weights = renderer->GetCachedMesh()->GetBoneWeightsBuffer(renderer->GetEffectiveQuality());
        EXPECT_NE(weights, nullptr);
        if (c.compute)
        {
            // The pose goes into the renderer's pose buffer; the kernels get that buffer, the mesh's
            // first stream, its weights and the output, each a compute buffer with an id.
            EXPECT_TRUE(sourceCalls.empty());
            ASSERT_EQ(computeCalls.size(), 1u);
            const ComputeSkinningCall& call = computeCalls[0];
            ASSERT_NE(renderer->GetPoseBuffer(), nullptr);
            ASSERT_NE(call.poseBuffer, nullptr);
            EXPECT_EQ(call.poseBuffer, renderer->GetPoseBuffer()->GetBuffer());
            // Two bones of one 4x4 float matrix each: 2 times 64 bytes.
            EXPECT_EQ(call.poseBuffer->GetDesc().size, 2u * 64u);
            // Exactly one upload, and into the same buffer the kernels bind afterwards; another id
            // would make them read an old pose.
            EXPECT_EQ(poseBufferIds, std::vector<ComputeBufferID>{call.poseBuffer->GetDesc().bufferId});
            EXPECT_EQ(call.destination, holder->buffer);
            EXPECT_EQ(call.skinBuffer, weights);
            for (GfxBuffer* buffer : {call.source, call.skinBuffer, call.destination})
            {
                ASSERT_NE(buffer, nullptr);
                EXPECT_NE(buffer->GetDesc().bufferId, 0u);
            }
            EXPECT_EQ(holder->buffer->GetDesc().kind, 5);
            EXPECT_EQ(call.vertexCount, 4u);
            EXPECT_EQ(call.bonesPerVertex, renderer->GetEffectiveQuality());
            // The strip carries positions alone, so no other channel may be announced.
            EXPECT_EQ(call.channelMask, uint32_t(kChannelMaskVertex));
            continue;
        }
        EXPECT_TRUE(computeCalls.empty());
        ASSERT_EQ(sourceCalls.size(), 1u);
        const GpuSourceCall& call = sourceCalls[0];
        EXPECT_EQ(call.info, deviceObject);
        EXPECT_EQ(call.destination, holder->buffer);
        EXPECT_EQ(call.skinBuffer, weights);
        EXPECT_EQ(call.sourceStride, uint32_t(sizeof(Vector3f)));
        EXPECT_EQ(call.vertexCount, 4u);
        EXPECT_EQ(call.bonesPerVertex, renderer->GetEffectiveQuality());
        EXPECT_EQ(call.channelMask, uint32_t(kChannelMaskVertex));
        // A single record is also the last of its batch, so the queue runs at once.
        EXPECT_TRUE(call.executeNow);
    }
}

TEST_F(SkinnedMeshRendererGpuTest, OnlyTheLastGpuRecordOfABatchRunsTheDevicesQueue)
{
    renderer->SetMesh(NewStripMesh());
    UseBones();
    SkinnedMeshRenderer* second = NewObject<SkinnedMeshRenderer>();
    second->Reset();
    rendertest::NewGameObjectWith("Second", second);
    second->CreateGpuResources();
    // Both renderers share one mesh but skin into buffers of their own, which is how the two
    // records are told apart below.
    second->SetMesh(renderer->GetCachedMesh());
    const InstanceID ids[2] = {bones[0]->GetInstanceID(), bones[1]->GetInstanceID()};
    second->SetBones(ids, 2);

    SkinnedMeshRenderer* both[2] = {renderer, second};
    EXPECT_EQ(SkinSkinnedMeshRenderers(both, 2), 2u);
    ASSERT_EQ(sourceCalls.size(), 2u);
    EXPECT_EQ(sourceCalls[0].destination, renderer->GetCurrentSkinnedBuffer()->buffer);
    // Just the last record may start the queue; starting it here would split the batch in two.
    EXPECT_FALSE(sourceCalls[0].executeNow);
    EXPECT_EQ(sourceCalls[1].destination, second->GetCurrentSkinnedBuffer()->buffer);
    EXPECT_TRUE(sourceCalls[1].executeNow);
    rendertest::DestroyRendererObject(second);
}

TEST_F(SkinnedMeshRendererGpuTest, EmissionRecordIsRelativeToTheGivenMatrixAndNeverGpu)
{
    SkinnedMeshRenderer* fresh = NewObject<SkinnedMeshRenderer>();
    fresh->Reset();
    // This local matrix hides the fixture's game object of the same name; below, root means the
    // matrix.
    Matrix4x4f root;
    root.SetTranslate(Vector3f(10, 0, 0));
    // A renderer without a mesh has nothing to prepare and returns null.
    EXPECT_EQ(fresh->PrepareSkinForEmission(root), nullptr);
    DestroySingleObject(fresh);

    renderer->SetMesh(AddBlendShapes(NewStripMesh(), 4));
    UseBones();
    bones[1]->SetPosition(Vector3f(0, 2, 0));
    // Channel 1 is the highest active one, so the record carries two weights, the first of them
    // zero.
    renderer->SetBlendShapeWeight(1, 25.0f);
    SkinningInfo* info = renderer->PrepareSkinForEmission(root);
    ASSERT_NE(info, nullptr);
    // The fixture allows GPU skinning, yet the caller wants the vertices in CPU memory, so the
    // record must not take that path.
    EXPECT_FALSE(info->gpuSkinning);
    // Source and output are left null for the caller to fill in before the record is used.
    EXPECT_EQ(info->source, nullptr);
    EXPECT_EQ(info->output, nullptr);
    EXPECT_EQ(info->vertexCount, 4);
    ASSERT_EQ(info->boneCount, 2);
    // The given matrix is applied on top of the bones: bone 0 at the origin goes to x = 10, and
    // bone 1 keeps its y of 2 beside it.
    EXPECT_EQ(Translation(info->boneMatrices[0]), Vector3f(10, 0, 0));
    EXPECT_EQ(Translation(info->boneMatrices[1]), Vector3f(10, 2, 0));
    ASSERT_EQ(info->blendShapeCount, 2);
    EXPECT_EQ(info->blendShapeWeights[1], 25.0f);
    EXPECT_NE(info->boneInfluences, nullptr);
    // The record belongs to the caller, who must release it even when it was not used for
    // skinning.
    SkinningInfo::Release(info);
    // The caller owns the output: no buffer was made for it.
    EXPECT_EQ(renderer->GetCurrentSkinnedBuffer(), nullptr);
    EXPECT_EQ(device.Count("SkinOnGpu"), 0u);
}

TEST_F(SkinnedMeshRendererGpuTest, DeviceResetReleasesAndRecreatesTheSkinningObjects)
{
    renderer->SetMesh(NewStripMesh());
    UseBones();
    ASSERT_TRUE(renderer->SkinSingle());
    ASSERT_NE(renderer->GetCurrentSkinnedBuffer(), nullptr);
    // Leaves out any earlier deletions, so the list shows what the release below does.
    deleted.clear();

    renderer->ReleaseGpuResources();
    EXPECT_EQ(renderer->GetCurrentSkinnedBuffer(), nullptr);
    EXPECT_EQ(renderer->GetPreviousSkinnedBuffer(), nullptr);
    EXPECT_EQ(renderer->GetGpuSkinningInfo(), nullptr);
    EXPECT_EQ(deleted, std::vector<GpuSkinningInfo*>{deviceObject});
    // A second release finds nothing left and must not hand the same object to the device again.
    renderer->ReleaseGpuResources();
    EXPECT_EQ(deleted.size(), 1u);

    device.ClearCalls();
    renderer->CreateGpuResources();
    EXPECT_EQ(device.Count("CreateGpuSkinningInfo"), 1u);
    EXPECT_EQ(renderer->GetGpuSkinningInfo(), deviceObject);
    sourceCalls.clear();
    // After the reset the renderer skins on the GPU again without a new mesh or new bones, so its
    // settings survived the release.
    ASSERT_TRUE(renderer->SkinSingle());
    EXPECT_EQ(sourceCalls.size(), 1u);
}

TEST_F(SkinnedMeshRendererGpuTest, DeviceResetHookReleasesEveryRendererBeforeAnyCreates)
{
    GfxDeviceHooks& hooks = GetGfxDeviceHooks();
    // Remembers whether the hooks were already in place, so the test removes them at the end just
    // when it installed them itself.
    const bool installed = hooks.recreateAllGpuSkinningResources == &RecreateAllSkinnedRendererGpuResources;
    InstallGpuSkinningHooks();
    SkinnedMeshRenderer* second = NewObject<SkinnedMeshRenderer>();
    second->Reset();
    rendertest::NewGameObjectWith("Second", second);
    // Two renderers are needed: with one, deleting all before creating any would look the same as
    // handling them one by one.
    second->CreateGpuResources();
    deleted.clear();
    device.ClearCalls();

    RecreateAllGpuSkinningResources();
    std::vector<std::string> order;
    for (const std::string& name : device.Names())
        if (name == "DeleteGpuSkinningInfo" || name == "CreateGpuSkinningInfo")
            order.push_back(name);
    // Both deletions come before the first creation. A loop that released and recreated each
    // renderer in turn would give delete, create, delete, create.
    const std::vector<std::string> expected = {"DeleteGpuSkinningInfo", "DeleteGpuSkinningInfo", "CreateGpuSkinningInfo",
                                               "CreateGpuSkinningInfo"};
    EXPECT_EQ(order, expected);
    EXPECT_EQ(renderer->GetGpuSkinningInfo(), deviceObject);
    EXPECT_EQ(second->GetGpuSkinningInfo(), deviceObject);
    // Destroyed before the hooks are removed; the fixture's TearDown does not know this renderer.
    rendertest::DestroyRendererObject(second);
    if (!installed)
        RemoveGpuSkinningHooks();
}

namespace
{
// Adds nothing to the fixture; the separate name puts the bounds query into a test suite of its
// own.
class RendererBoundsOfSkinned : public SkinnedMeshRendererTest
{
};
}

// A skinned renderer's world matrix leaves its scale in the local bounds, so only its world box
// gives the right corners: the query takes that branch for it.
TEST_F(RendererBoundsOfSkinned, CornersComeFromTheWorldBounds)
{
    UseScaledRoot();
    Vector3f corners[8];
    ASSERT_TRUE(GetRendererBoundsCorners(*root, corners));
    float lo = corners[0].x, hi = corners[0].x;
    for (const Vector3f& c : corners)
    {
        lo = std::min(lo, c.x);
        hi = std::max(hi, c.x);
    }
    // The world box has centre 7 and extent 2, so it runs from 5 to 9. Taking the local box from 0
    // to 4 through the transform's own matrix would scale it once more and give 5 to 13.
    EXPECT_FLOAT_EQ(lo, 5.0f);
    EXPECT_FLOAT_EQ(hi, 9.0f);
}

// The mesh renderer: its mesh from the filter, local bounds over static-batch sub-meshes (with
// ranges from files clamped to the mesh), the meshes' messages, and its stored form.
#include <gtest/gtest.h>
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Graphics/MeshTestSupport.h"
#include "Runtime/Testing/Jobs/JobSystemFixture.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transfer/TypeTree.h"

namespace
{
// Sub-mesh s is a box of extent 1 centred at (10 s, 0, 0).
Mesh* NewRowOfBoxesMesh(uint32_t boxes)
{
    Mesh* mesh = meshtest::NewMesh("Boxes");
    std::vector<Vector3f> positions;
    for (uint32_t s = 0; s < boxes; ++s)
    {
        // Two opposite corners are enough to fix a box; for s = 1 they are (9, -1, -1) and (11, 1,
        // 1).
        positions.push_back(Vector3f(10.0f * float(s) - 1, -1, -1));
        positions.push_back(Vector3f(10.0f * float(s) + 1, 1, 1));
    }
    mesh->SetVertices(positions.data(), uint32_t(positions.size()));
    mesh->SetSubMeshCount(boxes, false);
    for (uint32_t s = 0; s < boxes; ++s)
    {
        // Repeats the second corner to fill a whole triangle from two vertices, 2, 3, 3 for s = 1.
        // It has no area, but its bounds take in both corners.
        const uint16_t triangle[3] = {uint16_t(2 * s), uint16_t(2 * s + 1), uint16_t(2 * s + 1)};
        EXPECT_TRUE(mesh->SetIndices16(triangle, 3, s, kMeshTopologyTriangles));
    }
    return mesh;
}

// Gives a test one game object with a mesh renderer and a mesh filter; meshes reach the renderer
// through the filter. A test that makes a mesh destroys the renderer before it, so that the
// renderer never outlives a mesh it is still linked to.
class MeshRendererTest : public JobSystemFixture, public meshtest::MeshTest
{
protected:
    void SetUp() override
    {
        // The job system is started before the renderer objects are made, and TearDown stops it
        // after they are gone.
        JobSystemFixture::SetUp();
        rendertest::EnsureRendererEnvironment();
        renderer = NewObject<MeshRenderer>();
        go = rendertest::NewGameObjectWith("Meshed", renderer);
        filter = NewObject<MeshFilter>();
        // The filter goes in last. The test that removes it relies on this when it calls pop_back
        // on the component container.
        go->AppendComponent(filter);
    }
    void TearDown() override
    {
        // Tests that destroy the renderer themselves set the pointer to null, which keeps it from
        // being destroyed twice here.
        if (renderer != nullptr)
            rendertest::DestroyRendererObject(renderer);
        JobSystemFixture::TearDown();
    }
    // Looks at the stored local box without asking for an update, so the step under test must
    // already have refreshed it.
    void ExpectBounds(const Vector3f& centre, const Vector3f& extent)
    {
        const AABB& b = renderer->GetRendererData().localBounds;
        EXPECT_EQ(b.m_Center, centre);
        EXPECT_EQ(b.m_Extent, extent);
    }

    GameObject* go = nullptr;
    MeshRenderer* renderer = nullptr;
    MeshFilter* filter = nullptr;
};

TEST_F(MeshRendererTest, StaticBatchRangesGiveTheBoundsOfTheirSubMeshes)
{
    Mesh* mesh = NewRowOfBoxesMesh(4);
    filter->SetSharedMesh(mesh->GetInstanceID());
    ASSERT_EQ(renderer->GetCachedMesh(), mesh);
    // The boxes stand at x = 0, 10, 20 and 30. A count of 0 means no batch range and gives the
    // whole mesh, x from -1 to 31, centre 15 and extent 16. Range {1, 3} covers 9 to 31, centre 20
    // and extent 11. Range {2, 9} is cut to sub-meshes 2 and 3, 19 to 31, centre 25 and extent 6.
    struct Case
    {
        uint16_t first, count;
        Vector3f centre, extent;
    } cases[] = {
        {0, 0, Vector3f(15, 0, 0), Vector3f(16, 1, 1)},
        {1, 3, Vector3f(20, 0, 0), Vector3f(11, 1, 1)},
        {2, 1, Vector3f(20, 0, 0), Vector3f(1, 1, 1)},
        // A range from a file that runs past the last sub-mesh stops there.
        {2, 9, Vector3f(25, 0, 0), Vector3f(6, 1, 1)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.first << "+" << c.count);
        renderer->SetStaticBatchInfo(c.first, c.count);
        renderer->UpdateCachedMesh();
        ExpectBounds(c.centre, c.extent);
    }
    EXPECT_EQ(renderer->GetBatchingMeshID(), mesh->GetInstanceID());
    // The last case left a range starting at sub-mesh 2, so subset 5 would fall on 7. It is held
    // at 3, the last of the four.
    EXPECT_EQ(renderer->GetSubsetIndex(5), 3) << "subsets stay inside the mesh";
    rendertest::DestroyRendererObject(renderer);
    renderer = nullptr;
    meshtest::DestroyMesh(mesh);
}

TEST_F(MeshRendererTest, ARangeStartingPastTheSubMeshesIsClearedWithAWarning)
{
    Mesh* mesh = NewRowOfBoxesMesh(4);
    filter->SetSharedMesh(mesh->GetInstanceID());
    // The start itself lies past the four sub-meshes, so there is no part to keep as there is for
    // {2, 9}. The range is reset to 0, 0, the box is that of the whole mesh, and the batching id
    // becomes 0.
    renderer->SetStaticBatchInfo(5, 2);
    LogCapture log;
    renderer->UpdateCachedMesh();
    EXPECT_TRUE(log.Contains("static batch range"));
    EXPECT_EQ(renderer->GetStaticBatchInfo().subMeshCount, 0);
    EXPECT_EQ(renderer->GetStaticBatchInfo().firstSubMesh, 0);
    ExpectBounds(Vector3f(15, 0, 0), Vector3f(16, 1, 1));
    EXPECT_EQ(renderer->GetBatchingMeshID(), 0);
    rendertest::DestroyRendererObject(renderer);
    renderer = nullptr;
    meshtest::DestroyMesh(mesh);
}

TEST_F(MeshRendererTest, ReplacingOrLosingTheMeshEndsStaticBatching)
{
    Mesh* boxes = NewRowOfBoxesMesh(4);
    Mesh* quad = meshtest::NewQuadMesh();
    filter->SetSharedMesh(boxes->GetInstanceID());
    renderer->SetStaticBatchInfo(1, 3);
    renderer->UpdateCachedMesh();
    // The range 1 to 3 described sub-meshes of the old mesh and means nothing for the quad.
    // Assigning through the filter has to reset it and refresh the box without a call to
    // UpdateCachedMesh.
    filter->SetSharedMesh(quad->GetInstanceID());
    EXPECT_EQ(renderer->GetStaticBatchInfo().subMeshCount, 0);
    EXPECT_EQ(renderer->GetStaticBatchInfo().firstSubMesh, 0);
    ExpectBounds(quad->GetBounds().m_Center, quad->GetBounds().m_Extent);

    // The filter going away hands the renderer no mesh.
    renderer->SetStaticBatchInfo(0, 1);
    // The filter is taken out of the container first, so the game object keeps no pointer to it.
    // It is then told of its end while still alive, which is when the renderer loses its mesh, and
    // is deleted last.
    go->GetComponentContainerInternal().pop_back();
    filter->WillDestroyComponent();
    DestroySingleObject(filter);
    EXPECT_EQ(renderer->GetMeshPPtr(), kInstanceIDNone);
    EXPECT_EQ(renderer->GetCachedMesh(), nullptr);
    EXPECT_EQ(renderer->GetStaticBatchInfo().subMeshCount, 0);
    ExpectBounds(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    rendertest::DestroyRendererObject(renderer);
    renderer = nullptr;
    meshtest::DestroyMesh(boxes);
    meshtest::DestroyMesh(quad);
}

TEST_F(MeshRendererTest, MeshMessagesReachTheRendererThroughBothLinks)
{
    Mesh* mesh = NewRowOfBoxesMesh(2);
    Mesh* streams = meshtest::NewQuadMesh();
    filter->SetSharedMesh(mesh->GetInstanceID());
    // Links the renderer to a second mesh, so it now receives the messages of both.
    renderer->SetAdditionalVertexStreams(streams);
    EXPECT_EQ(renderer->GetCachedAdditionalMesh(), streams);
    EXPECT_EQ(renderer->GetAdditionalVertexStreams(), streams);

    // New bounds of the mesh arrive through its message.
    mesh->SetBounds(AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6)));
    ExpectBounds(Vector3f(1, 2, 3), Vector3f(4, 5, 6));

    // Destroying the streams mesh clears both cached meshes; the references stay.
    meshtest::DestroyMesh(streams);
    EXPECT_EQ(renderer->GetCachedMesh(), nullptr);
    EXPECT_EQ(renderer->GetCachedAdditionalMesh(), nullptr);
    EXPECT_EQ(renderer->GetMeshPPtr(), mesh->GetInstanceID());
    ExpectBounds(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    // The first mesh is still alive and its id was kept, so the renderer can find it again.
    renderer->UpdateCachedMesh();
    EXPECT_EQ(renderer->GetCachedMesh(), mesh);

    renderer->SetAdditionalVertexStreams(nullptr);
    EXPECT_EQ(renderer->GetAdditionalVertexStreamsID(), kInstanceIDNone);
    rendertest::DestroyRendererObject(renderer);
    renderer = nullptr;
    meshtest::DestroyMesh(mesh);
}

TEST_F(MeshRendererTest, WorldBoundsFollowTheTransformFromTheMeshBounds)
{
    Mesh* mesh = NewRowOfBoxesMesh(1);
    filter->SetSharedMesh(mesh->GetInstanceID());
    go->QueryTransform()->SetPosition(Vector3f(0, 5, 0));
    go->Activate();
    // The box is centred on the origin, so the centre of the world bounds equals the position of
    // the transform.
    GetRendererUpdateManager().UpdateAll(GetRendererScene());
    EXPECT_EQ(renderer->GetRendererData().worldBounds.m_Center, Vector3f(0, 5, 0));
    EXPECT_EQ(renderer->GetRendererData().previousWorldMatrix.Get(1, 3), 5.0f) << "the first update has no earlier matrix";
    go->QueryTransform()->SetPosition(Vector3f(0, 7, 0));
    // Starts a new frame, so the next update keeps the matrix of the last one as the previous
    // matrix: its y stays 5 while the bounds already stand at 7.
    GetRendererUpdateManager().IncrementFrameCounter();
    GetRendererUpdateManager().UpdateAll(GetRendererScene());
    EXPECT_EQ(renderer->GetRendererData().worldBounds.m_Center, Vector3f(0, 7, 0));
    EXPECT_EQ(renderer->GetRendererData().previousWorldMatrix.Get(1, 3), 5.0f);
    rendertest::DestroyRendererObject(renderer);
    renderer = nullptr;
    meshtest::DestroyMesh(mesh);
}

TEST_F(MeshRendererTest, StoredFormAddsTheStreamsMeshAfterTheRendererFields)
{
    TypeTree tree;
    GenerateObjectTypeTree(*renderer, tree);
    const TypeTreeIterator root = tree.Root();
    EXPECT_STREQ(root.GetType(), "MeshRenderer");
    TypeTreeIterator streams = root.FindChild("m_AdditionalVertexStreams");
    ASSERT_FALSE(streams.IsNull());
    EXPECT_STREQ(streams.GetType(), "PPtr<Mesh>");
    EXPECT_EQ(streams.GetNode().m_MetaFlag & 1u, 1u);
    EXPECT_STREQ(root.FindChild("m_AdditionalVertexStreams.m_FileID").GetType(), "int");
    EXPECT_STREQ(root.FindChild("m_AdditionalVertexStreams.m_PathID").GetType(), "SInt64");
    EXPECT_EQ(root.GetNode().m_Version, 1);

    // The last 12 bytes are the reference (file id, path id) after the renderer fields.
    dynamic_array<uint8_t> withRenderer;
    WriteObjectToByteArray(*renderer, withRenderer);
    // Serves as the baseline for the renderer fields, so stored fields of its own in the test
    // renderer would change the difference.
    Renderer* plain = rendertest::NewRendererObject<rendertest::TestStripRenderer>("Plain");
    dynamic_array<uint8_t> plainBytes;
    WriteObjectToByteArray(*plain, plainBytes);
    rendertest::DestroyRendererObject(plain);
    // The file id is an int of 4 bytes and the path id an SInt64 of 8.
    EXPECT_EQ(withRenderer.size(), plainBytes.size() + 12);
}
}

TEST_F(MeshRendererTest, AnAssignedMeshEditedLaterGivesItsNewBoundsToTheRenderer)
{
    Mesh* mesh = NewRowOfBoxesMesh(1);
    filter->SetSharedMesh(mesh->GetInstanceID());
    go->Activate();
    GetRendererUpdateManager().UpdateAll(GetRendererScene());
    ASSERT_EQ(renderer->GetWorldBounds().m_Center, Vector3f(0, 0, 0));

    // The same number of vertices keeps the mesh's bounds until they are recalculated.
    const Vector3f moved[2] = {Vector3f(4, -1, -1), Vector3f(6, 1, 1)};
    mesh->SetVertices(moved, 2);
    // The vertices now span x from 4 to 6, but the box still gives 0. RecalculateBounds below
    // moves it to 5, and the renderer shows this without an update of the manager.
    EXPECT_EQ(renderer->GetWorldBounds().m_Center, Vector3f(0, 0, 0));
    mesh->RecalculateBounds();
    EXPECT_EQ(renderer->GetWorldBounds().m_Center, Vector3f(5, 0, 0));

    // A different count recalculates them at once.
    const Vector3f grown[3] = {Vector3f(14, -1, -1), Vector3f(16, 1, 1), Vector3f(15, 0, 0)};
    // Three vertices in place of two, spanning x from 14 to 16, so the centre becomes 15 with no
    // call to RecalculateBounds.
    mesh->SetVertices(grown, 3);
    EXPECT_EQ(renderer->GetWorldBounds().m_Center, Vector3f(15, 0, 0));
    GetRendererUpdateManager().IncrementFrameCounter();
    GetRendererUpdateManager().UpdateAll(GetRendererScene());
    EXPECT_EQ(renderer->GetRendererData().worldBounds.m_Center, Vector3f(15, 0, 0));
    // The scene handle indexes the bounds array of the scene, so being in the scene must be
    // certain before the next line reads it.
    ASSERT_TRUE(renderer->IsInScene());
    EXPECT_EQ(GetRendererScene().GetBounds()[renderer->GetSceneHandle()].m_Center, Vector3f(15, 0, 0)) << "the box culling reads";
    rendertest::DestroyRendererObject(renderer);
    renderer = nullptr;
    meshtest::DestroyMesh(mesh);
}

// The pooled per-frame renderers that draw one mesh or one canvas batch: what creation stores,
// which scene takes them, the nodes they add, what those nodes hold, and the pools' blocks.
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include "Runtime/Camera/MeshRendering/CanvasBatchIntermediateRenderer.h"
#include "Runtime/Camera/MeshRendering/MeshIntermediateRenderer.h"
#include "Runtime/Camera/MeshRendering/Tests/MeshNodeTestSupport.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/RenderNodeFill.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Graphics/PerCameraRendererScenes.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Memory/PageAllocator.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/Graphics/MeshTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Each test gets its own mesh, node queue and renderer pools, creates renderers through the static
// Create calls and turns them into queue nodes with AddNode. A created renderer is registered in a
// scene, and clearing that scene is what gives it back to its pool, so the tests never delete one
// themselves. The checks read the results from three places: the scenes' node lists, the queue's
// nodes, and the reference and pool counts. Setup and teardown depend on order, because the page
// block draws on the queue's allocator and the scenes hold pooled renderers.
class PooledIntermediateRenderers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        environment.reset(new meshtest::MeshTest());
        CreateMeshIntermediateRendererPool();
        CreateCanvasBatchIntermediateRendererPool();
        mesh = meshtest::NewQuadMesh();
        queue.reset(new RenderNodeQueue(kMemTempJobAlloc));
        // The block takes its pages from the queue's allocator, so the queue has to exist first.
        block.Init(&queue->GetPageAllocator());
        identity.SetIdentity();
    }
    void TearDown() override
    {
        // The queue goes first, while the renderers, the mesh and the pools its nodes were made
        // from still exist.
        queue.reset();
        GetRendererScene().Clear();
        GetPerCameraRendererScenes()->ClearAllScenes();
        if (mesh != nullptr)
            meshtest::DestroyMesh(mesh);
        // The pools go only after both scene clears, which return the renderers' blocks to them.
        // After the test that runs without pools, these calls find them already destroyed.
        DestroyMeshIntermediateRendererPool();
        DestroyCanvasBatchIntermediateRendererPool();
        environment.reset();
    }

    // The scene keeps the renderer, so callers only borrow the pointer. It is null when the pool
    // does not exist.
    MeshIntermediateRenderer* CreateMesh(int32_t layer = 0, int32_t subMesh = 0, int32_t cameraID = 0)
    {
        return MeshIntermediateRenderer::Create(identity, mesh, 0, layer, 0, false, subMesh, uint64_t(1) << 63, cameraID);
    }
    // Gives the index of the new node in the queue, or -1 when the renderer adds none.
    int32_t AddNode(IntermediateRenderer* renderer)
    {
        return meshnodetest::AddIntermediateRendererNode(*queue, block, renderer);
    }

    std::unique_ptr<meshtest::MeshTest> environment;
    Mesh* mesh = nullptr;
    std::unique_ptr<RenderNodeQueue> queue;
    PageBlock block;
    Matrix4x4f identity;
};

TEST_F(PooledIntermediateRenderers, CreationClampsTheLayerAndTheSubMesh)
{
    // A layer out of range falls back to 0, not to the nearest valid one: 40 becomes 0, while 31
    // is kept.
    EXPECT_EQ(CreateMesh(40)->GetLayer(), 0);
    EXPECT_EQ(CreateMesh(31)->GetLayer(), 31);
    // One below the range, one past its end, and a valid index: all three must read back as 0.
    const int32_t subMeshes[] = {-1, int32_t(mesh->GetSubMeshCount()), 0};
    for (int32_t subMesh : subMeshes)
        EXPECT_EQ(CreateMesh(0, subMesh)->GetSubsetIndex(0), 0) << "sub-mesh " << subMesh;
    MeshIntermediateRenderer* noMesh = MeshIntermediateRenderer::Create(identity, nullptr, 0, 0, 0, false, 5, uint64_t(1) << 63, 0);
    ASSERT_NE(noMesh, nullptr);
    EXPECT_EQ(noMesh->GetSubMesh(), 5) << "without a mesh the index is kept";
    EXPECT_EQ(AddNode(noMesh), -1) << "and no node is made";
}

TEST_F(PooledIntermediateRenderers, CameraIdZeroGoesToEveryCameraAndAnIdToThatCameraOnly)
{
    // The count is taken first because the new entry is expected at exactly this index.
    const uint32_t before = GetRendererScene().GetIntermediateNodeCount();
    MeshIntermediateRenderer* shared = CreateMesh(0, 0, 0);
    MeshIntermediateRenderer* own = CreateMesh(0, 0, 77);
    ASSERT_EQ(GetRendererScene().GetIntermediateNodeCount(), before + 1);
    EXPECT_EQ(GetRendererScene().GetIntermediateNodes()[before].renderer, shared);
    RendererScene* cameraScene = GetPerCameraRendererScenes()->Find(77);
    ASSERT_NE(cameraScene, nullptr);
    // Exactly one entry: the shared renderer is not also listed in camera 77's own scene.
    ASSERT_EQ(cameraScene->GetIntermediateNodeCount(), 1u);
    EXPECT_EQ(cameraScene->GetIntermediateNodes()[0].renderer, own);
}

TEST_F(PooledIntermediateRenderers, TheMeshNodeDrawsTheMeshAndTheSceneClearReturnsTheBlocks)
{
    MeshIntermediateRenderer* renderer = CreateMesh();
    const int32_t index = AddNode(renderer);
    ASSERT_GE(index, 0);
    const RenderNode& node = queue->GetNode(uint32_t(index));
    EXPECT_EQ(node.meshIndex, mesh->GetMeshId());
    EXPECT_NE(node.customData, nullptr);
    EXPECT_NE(node.drawCallback, nullptr);
    EXPECT_EQ(node.drawFlags, 3u);
    // This one lands in camera 77's scene, so the count of 2 spans two scenes and both clears are
    // needed to bring it to 0.
    CreateMesh(0, 0, 77);
    EXPECT_EQ(GetMeshIntermediateRendererCount(), 2);
    GetRendererScene().Clear();
    GetPerCameraRendererScenes()->ClearAllScenes();
    EXPECT_EQ(GetMeshIntermediateRendererCount(), 0);
}

TEST_F(PooledIntermediateRenderers, AnEqualPropertyBlockIsNotCopiedAgain)
{
    MeshIntermediateRenderer* renderer = CreateMesh();
    ASSERT_NE(renderer, nullptr);
    ShaderPropertySheet block(kMemTempAlloc);
    const FastPropertyName colour = FastPropertyName::FromName("_Color");
    const Vector4f red(1, 0, 0, 1);
    block.SetVector(colour, &red, 0);
    // The hash is brought up to date after each change to the sheet, before the renderer is given
    // it.
    block.ComputeHash();
    renderer->SetPropertyBlock(block);
    const ShaderPropertySheet* first = renderer->GetOwnProperties();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(renderer->GetRendererData().customProperties, first) << "the node draws with the renderer's own copy";
    renderer->SetPropertyBlock(block);
    EXPECT_EQ(renderer->GetOwnProperties(), first) << "the same block again keeps the copy";

    const Vector4f green(0, 1, 0, 1);
    block.SetVector(colour, &green, 0);
    block.ComputeHash();
    renderer->SetPropertyBlock(block);
    const ShaderPropertySheet* second = renderer->GetOwnProperties();
    ASSERT_NE(second, nullptr);
    // The test looks for the new value rather than a new address, so it holds whether the copy is
    // replaced or rewritten in place.
    const int32_t index = second->Find(colour, kShaderPropVector);
    ASSERT_GE(index, 0);
    EXPECT_EQ(second->GetVectorAt(index), green) << "a changed block is copied";
    EXPECT_EQ(renderer->GetRendererData().customProperties, second);
}

TEST_F(PooledIntermediateRenderers, WithoutAPoolNothingIsCreated)
{
    DestroyMeshIntermediateRendererPool();
    DestroyCanvasBatchIntermediateRendererPool();
    const uint32_t before = GetRendererScene().GetIntermediateNodeCount();
    LogCapture log;
    EXPECT_EQ(CreateMesh(), nullptr);
    EXPECT_EQ(CanvasBatchIntermediateRenderer::Create(CanvasBatchSettings(), identity, AABB()), nullptr);
    // One error for each refused Create; neither leaves an entry in the scene.
    EXPECT_EQ(log.CountOfType(kLogTypeError), 2u);
    EXPECT_EQ(GetRendererScene().GetIntermediateNodeCount(), before);
}

TEST_F(PooledIntermediateRenderers, ACanvasBatchNodeHoldsItsOwnCopyOfTheSubBatches)
{
    SharedGfxBuffer* vertices = SharedGfxBuffer::Create(nullptr);
    SharedGfxBuffer* indices = SharedGfxBuffer::Create(nullptr);
    CanvasBatchOwner owner;
    CanvasBatchSettings settings;
    settings.owner = &owner;
    settings.vertexBuffer = vertices;
    settings.indexBuffer = indices;
    settings.stride = 24;
    settings.sortOrder = 9;
    Matrix4x4f moved;
    moved.SetTranslate(Vector3f(5, 0, 0));
    CanvasBatchIntermediateRenderer* renderer = CanvasBatchIntermediateRenderer::Create(settings, moved, AABB(Vector3f(1, 0, 0), Vector3f(1, 1, 1)));
    ASSERT_NE(renderer, nullptr);
    // The local centre (1, 0, 0) moved by (5, 0, 0) gives (6, 0, 0).
    EXPECT_EQ(renderer->GetRendererData().worldBounds.m_Center, Vector3f(6, 0, 0)) << "local bounds moved by the matrix";
    EXPECT_EQ(AddNode(renderer), -1) << "no sub-batches, no node";

    // The test holds one reference of its own throughout. The count then goes to 2 with the
    // renderer, 3 with the node, back to 2 when the batch is dropped and to 1 after the queue's
    // cleanup.
    ShaderPropertySheet* red = TOVAN_NEW(ShaderPropertySheet, kMemTempJobAlloc)(kMemTempJobAlloc);
    DrawBuffersRange first, second;
    first.indexCount = 6;
    second.firstIndexByte = 12;
    second.indexCount = 6;
    renderer->AddSubBatch(first, red);
    // A sub-batch may come without properties.
    renderer->AddSubBatch(second, nullptr);
    EXPECT_EQ(red->GetRefCount(), 2);
    const int32_t index = AddNode(renderer);
    ASSERT_GE(index, 0);
    // The batch's sort order, 9, reaches the node as its variant word.
    EXPECT_EQ(queue->GetNode(uint32_t(index)).variantWord, 9);
    EXPECT_EQ(red->GetRefCount(), 3);
    EXPECT_EQ(vertices->count.load(), 3) << "the canvas, the renderer and the node";

    // The canvas drops its batch: the renderer lets go, the node keeps its copy until cleaned up.
    owner.NotifyBatchDestroyed();
    EXPECT_EQ(renderer->GetSubBatchCount(), 0u);
    EXPECT_EQ(red->GetRefCount(), 2);
    // Cleanup releases what the node held, leaving the sheet and the vertex buffer with the test's
    // references alone.
    queue->Cleanup();
    EXPECT_EQ(red->GetRefCount(), 1);
    EXPECT_EQ(vertices->count.load(), 1);
    red->Release();
    vertices->Release();
    indices->Release();
    // The emptied renderer still sits in the scene until this clear, which runs while the local
    // owner is alive.
    GetRendererScene().Clear();
    EXPECT_EQ(GetCanvasBatchIntermediateRendererCount(), 0);
}
}

// Mesh renderers turned into render nodes: the job fill defers dirty meshes and the main-thread
// fill uploads them, fills stop at another renderer type, removed and mesh-less entries get no
// node, and the single-renderer fill refreshes both meshes.
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <vector>
#include "Runtime/Camera/MeshRendering/MeshNodeDrawCallbacks.h"
#include "Runtime/Camera/MeshRendering/MeshRendererNodes.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDeviceShared/MeshRenderingData.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/SharedVertexFormat.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Graphics/MeshTestSupport.h"
#include "Runtime/Testing/Jobs/JobSystemFixture.h"
#include "Runtime/Objects/GameObject.h"

namespace
{
// Tests list renderers with AddVisible, turn the list into a prepare context with Context, run a
// fill over it and then inspect the queue's nodes. Renderers and meshes are kept in vectors so
// that TearDown can destroy them. The same context can be passed to the job fill and then to the
// main-thread fill, as its output position carries on.
class MeshRendererNodeTest : public JobSystemFixture, public meshtest::MeshTest
{
protected:
    void SetUp() override
    {
        JobSystemFixture::SetUp();
        InstallSharedMeshDataReleaseHooks();
        RegisterMeshRendererNodeCallbacks();
        // A render manager may already exist. Only one created here is destroyed again in
        // TearDown.
        ownsManager = GetRenderManagerPtr() == nullptr;
        if (ownsManager)
            RenderManager::Create();
        queue.reset(new RenderNodeQueue(kMemTempJobAlloc));
    }
    // Undoes the setup from the users down to what they use: the queue with its nodes, then the
    // renderers, then the meshes they refer to, and the job system at the end.
    void TearDown() override
    {
        queue.reset();
        for (Renderer* r : renderers)
            rendertest::DestroyRendererObject(r);
        for (Mesh* m : meshes)
            meshtest::DestroyMesh(m);
        if (ownsManager)
            RenderManager::Destroy();
        UnregisterMeshRendererNodeCallbacks();
        GetVertexFormatManager().ClearDeclarationCaches();
        JobSystemFixture::TearDown();
    }

    // Uploading right away leaves the mesh without dirty flags, so a mesh is dirty in a fill only
    // when a test marks it.
    Mesh* UploadedQuad()
    {
        Mesh* mesh = meshtest::NewQuadMesh();
        mesh->UpdateGpuBuffers();
        meshes.push_back(mesh);
        return mesh;
    }
    MeshRenderer* NewMeshRenderer(Mesh* mesh)
    {
        MeshRenderer* r = rendertest::NewRendererObject<MeshRenderer>("Node");
        // The renderer refers to its mesh by instance id; a null mesh becomes the id for none,
        // which gives the mesh-less case.
        r->SetSharedMesh(mesh != nullptr ? mesh->GetInstanceID() : kInstanceIDNone);
        renderers.push_back(r);
        return r;
    }
    void AddVisible(BaseRenderer* renderer, bool removed = false)
    {
        SceneNode node = SceneNode::Make(renderer, 0);
        node.SetFlag(kSceneNodePendingRemovalBit, removed);
        sceneNodes.push_back(node);
        // The size before the push is the index of the scene node just added, so visible entry i
        // refers to scene node i.
        visible.push_back(int32_t(visible.size()));
    }
    // A context over the visible entries writing from node 0.
    RenderNodePrepareContext& Context()
    {
        // Call this after the last AddVisible: the context keeps raw pointers into both vectors,
        // and growing them could move the data. The node array gets one entry more than there are
        // visible ones, so tests cut it to the nodes really written before they finish.
        queue->GetNodeArray().resize_initialized(visible.size() + 1, RenderNode());
        data.queue = queue.get();
        context.prepareData = &data;
        context.nodes = queue->GetNodes();
        context.sceneNodes = sceneNodes.data();
        context.visibleIndices = visible.data();
        context.endIndex = uint32_t(visible.size());
        context.pageBlock.Init(&queue->GetPageAllocator());
        return context;
    }
    static bool IsDirty(const Mesh* mesh) { return (mesh->GetMeshFlags() & (kMeshVerticesDirty | kMeshIndicesDirty)) != 0; }

    bool ownsManager = false;
    std::unique_ptr<RenderNodeQueue> queue;
    std::vector<Renderer*> renderers;
    std::vector<Mesh*> meshes;
    std::vector<SceneNode> sceneNodes;
    std::vector<int32_t> visible;
    RenderNodePrepareData data;
    RenderNodePrepareContext context;
};

TEST_F(MeshRendererNodeTest, TheJobFillDefersADirtyMeshAndTheMainFillUploadsIt)
{
    Mesh* clean = UploadedQuad();
    Mesh* dirty = UploadedQuad();
    MeshRenderer* first = NewMeshRenderer(clean);
    MeshRenderer* second = NewMeshRenderer(dirty);
    // Marked only after the upload in UploadedQuad, which would have cleared the flags.
    dirty->SetChannelsDirty(kChannelMaskVertex, false);
    ASSERT_TRUE(IsDirty(dirty));
    AddVisible(first);
    AddVisible(second);
    RenderNodePrepareContext& c = Context();
    PrepareMeshRendererNodesJob(c);
    EXPECT_EQ(c.outputNodeIndex, 1);
    ASSERT_EQ(c.deferred.size(), 1u);
    // Position 1 is the second visible entry, so the deferred record tells the main thread which
    // entry still lacks a node.
    EXPECT_EQ(c.deferred[0].position, 1);
    EXPECT_TRUE(IsDirty(dirty)) << "jobs never upload";

    // The main-thread fill gets just the range from 1 up to, but not including, 2. The output
    // index stays at 1 from the job, so the deferred mesh becomes node 1 and the index ends at 2.
    c.currentIndex = 1;
    c.endIndex = 2;
    PrepareMeshRendererNodesMainThread(c);
    EXPECT_EQ(c.outputNodeIndex, 2);
    EXPECT_FALSE(IsDirty(dirty));
    for (int32_t n = 0; n < 2; ++n)
    {
        const RenderNode& node = queue->GetNode(uint32_t(n));
        EXPECT_EQ(node.drawFlags, 3u) << "mesh renderer, not statically batched";
        EXPECT_EQ(node.drawCallback, &DrawMeshNode);
        EXPECT_EQ(node.cleanupCallback, &ReleaseMeshNode);
        ASSERT_NE(node.customData, nullptr);
        const MeshRenderingData& record = *static_cast<const MeshRenderingData*>(node.customData);
        // Node n belongs to renderer n here, because the deferred entry was the last one and the
        // order did not change.
        EXPECT_EQ(record.value, renderers[size_t(n)]->GetInstanceID());
        EXPECT_EQ(record.additionalSharedMeshData, nullptr);
    }
    EXPECT_EQ(queue->GetNode(1).meshIndex, dirty->GetMeshId());
    queue->SetRendererNodeCount(2);
    // Context made three nodes for two entries; the unwritten third is dropped.
    queue->GetNodeArray().resize_uninitialized(2);
}

TEST_F(MeshRendererNodeTest, FillsStopAtAnotherTypeAndSkipRemovedOrMeshlessEntries)
{
    Mesh* mesh = UploadedQuad();
    MeshRenderer* a = NewMeshRenderer(mesh);
    MeshRenderer* removed = NewMeshRenderer(mesh);
    MeshRenderer* meshless = NewMeshRenderer(nullptr);
    Renderer* strip = rendertest::NewRendererObject<rendertest::TestStripRenderer>("Strip");
    // Kept with the others so that TearDown destroys it too.
    renderers.push_back(strip);
    MeshRenderer* after = NewMeshRenderer(mesh);
    AddVisible(a);
    AddVisible(removed, true);
    AddVisible(meshless);
    AddVisible(strip);
    AddVisible(after);
    RenderNodePrepareContext& c = Context();
    PrepareMeshRendererNodesMainThread(c);
    EXPECT_EQ(c.outputNodeIndex, 1);
    // Entries 1 and 2 are passed over without a node, and entry 3 has another type. The index
    // stays on that entry, so the caller can go on from there, and the mesh renderer behind it is
    // not reached.
    EXPECT_EQ(c.currentIndex, 3) << "stopped at the strip renderer";
    EXPECT_EQ(queue->GetNode(0).renderer, static_cast<BaseRenderer*>(a));
    queue->SetRendererNodeCount(1);
    queue->GetNodeArray().resize_uninitialized(1);
}

TEST_F(MeshRendererNodeTest, NodesOfRenderersSharingAMeshHoldOneReferenceEachUntilTheCleanup)
{
    Mesh* shared = UploadedQuad();
    Mesh* other = UploadedQuad();
    for (Mesh* mesh : {shared, shared, other, shared})
        AddVisible(NewMeshRenderer(mesh));
    // Reads the reference counts of the shared data and of the GPU buffers, the two objects a node
    // holds on to.
    auto counts = [](const Mesh* mesh) {
        return std::make_pair(mesh->GetSharedMeshData().refCount.load(), mesh->GetGpuBuffers()->refCount.load());
    };
    // Taken after the renderers exist, so the differences below come from the nodes alone.
    const std::pair<int32_t, int32_t> sharedBefore = counts(shared);
    const std::pair<int32_t, int32_t> otherBefore = counts(other);
    RenderNodePrepareContext& c = Context();
    PrepareMeshRendererNodesJob(c);
    ASSERT_EQ(c.outputNodeIndex, 4);
    // Three of the four nodes use this mesh, and each adds one reference to both objects even
    // though the nodes are not all adjacent.
    EXPECT_EQ(counts(shared), std::make_pair(sharedBefore.first + 3, sharedBefore.second + 3));
    EXPECT_EQ(counts(other), std::make_pair(otherBefore.first + 1, otherBefore.second + 1));
    queue->SetRendererNodeCount(4);
    queue->GetNodeArray().resize_uninitialized(4);
    queue->Cleanup();
    EXPECT_EQ(counts(shared), sharedBefore);
    EXPECT_EQ(counts(other), otherBefore);
}

// Nodes sharing counted objects are cleaned up a run at a time: each object is destroyed once, by
// the drop that the single drops would have made last, and in their order.
TEST(MeshNodeRunCleanup, DestroysEachObjectOnceInTheOrderOfSingleDrops)
{
    // Static, so the hooks below can reach it without capturing anything.
    static std::vector<const void*> s_Destroyed;
    struct Case
    {
        int32_t firstShared, secondShared, buffers;
        std::vector<int> destroyed; // 0 first shared, 1 second shared, 2 buffers
    };
    // Two nodes hold the first shared data, one the second and three the buffers. In the first row
    // node 1 drops the first object to 0, then node 2 drops the second and the buffers, hence the
    // order 0, 1, 2. In the second row 3 - 2 and 4 - 3 leave one reference each, so only object 1
    // goes.
    const Case cases[] = {
        {2, 1, 3, {0, 1, 2}}, // only the nodes hold them
        {3, 1, 4, {1}},       // others keep the first shared data and the buffers
        {2, 2, 3, {0, 2}},
    };
    // The hooks are global; they are saved here and put back at the end so that later tests get
    // the real ones.
    const MeshRenderingReleaseHooks savedHooks = GetMeshRenderingReleaseHooks();
    GetMeshRenderingReleaseHooks().destroySharedMeshData = [](CountedRenderResource& r) { s_Destroyed.push_back(&r); };
    GetMeshRenderingReleaseHooks().destroyMeshBuffers = [](CountedRenderResource& r) { s_Destroyed.push_back(&r); };
    RegisterMeshRendererNodeCallbacks();
    for (const Case& test : cases)
    {
        s_Destroyed.clear();
        CountedRenderResource* objects[3];
        const int32_t counts[3] = {test.firstShared, test.secondShared, test.buffers};
        for (int i = 0; i < 3; ++i)
        {
            objects[i] = static_cast<CountedRenderResource*>(TOVAN_MALLOC(kMemTest, sizeof(CountedRenderResource)));
            objects[i]->label = kMemTest;
            // The memory is raw, so the atomic counter has to be constructed in place before it is
            // used.
            new (&objects[i]->refCount) std::atomic<int32_t>(counts[i]);
        }
        // Nodes 0 and 1 hold the first shared data, node 2 the second; all hold the buffers.
        MeshRenderingData records[3];
        for (int n = 0; n < 3; ++n)
            records[n] = MeshRenderingData{objects[n < 2 ? 0 : 1], nullptr, objects[2], nullptr, n, nullptr, nullptr};
        {
            RenderNodeQueue queue(kMemTempJobAlloc);
            queue.GetNodeArray().resize_initialized(3, RenderNode());
            for (uint32_t n = 0; n < 3; ++n)
            {
                // The nodes point at records on the stack, which outlive the queue of the inner
                // scope.
                queue.GetNode(n).customData = &records[n];
                queue.GetNode(n).cleanupCallback = &ReleaseMeshNode;
            }
            queue.Cleanup();
        }
        std::vector<const void*> expected;
        for (int i : test.destroyed)
            expected.push_back(objects[i]);
        EXPECT_EQ(s_Destroyed, expected) << "counts " << counts[0] << " " << counts[1] << " " << counts[2];
        for (int i = 0; i < 3; ++i)
        {
            const bool destroyed = std::find(test.destroyed.begin(), test.destroyed.end(), i) != test.destroyed.end();
            if (!destroyed)
            {
                // The counts are chosen so that a survivor is left with exactly one reference,
                // such as 2 - 1 for the second object in the last row. The test itself holds that
                // one and frees the memory.
                EXPECT_EQ(objects[i]->refCount.load(), 1) << "object " << i;
                TOVAN_FREE(kMemTest, objects[i]);
            }
        }
    }
    UnregisterMeshRendererNodeCallbacks();
    GetMeshRenderingReleaseHooks() = savedHooks;
}

TEST_F(MeshRendererNodeTest, TheSingleRendererFillRefreshesBothMeshes)
{
    Mesh* mesh = UploadedQuad();
    Mesh* streams = UploadedQuad();
    MeshRenderer* r = NewMeshRenderer(mesh);
    r->SetAdditionalVertexStreams(streams);
    // Both meshes are made dirty, so a fill that refreshed only the main one would leave the
    // streams mesh marked.
    mesh->SetChannelsDirty(kChannelMaskVertex, false);
    streams->SetChannelsDirty(kChannelMaskVertex, false);
    queue->GetNodeArray().resize_initialized(1, RenderNode());
    PageBlock block;
    block.Init(&queue->GetPageAllocator());
    const RenderNodeFillInfo info = {r, 0.0f, 0, &block};
    ASSERT_EQ(AddAsRenderNode(*r, *queue, info), 0);
    EXPECT_FALSE(IsDirty(mesh));
    EXPECT_FALSE(IsDirty(streams));
    const RenderNode& node = queue->GetNode(0);
    // The plain renderers filled in the first test have flags of 3, while this one with additional
    // streams has 0.
    EXPECT_EQ(node.drawFlags, 0u);
    EXPECT_EQ(node.drawCallback, &DrawMeshNode);
    ASSERT_NE(node.customData, nullptr);
    // The record has to carry the second mesh's data, as the draw callback gets its data through
    // the node.
    EXPECT_NE(static_cast<const MeshRenderingData*>(node.customData)->additionalSharedMeshData, nullptr);
    queue->SetRendererNodeCount(1);

    MeshRenderer* none = NewMeshRenderer(nullptr);
    // Growing the array keeps node 0 and adds a slot for the renderer without a mesh.
    queue->GetNodeArray().resize_initialized(2, RenderNode());
    const RenderNodeFillInfo second = {none, 0.0f, 1, &block};
    EXPECT_EQ(AddAsRenderNode(*none, *queue, second), -1);
    // No node was written at index 1, so that slot is removed and only the filled node stays.
    queue->GetNodeArray().resize_uninitialized(1);
}
}

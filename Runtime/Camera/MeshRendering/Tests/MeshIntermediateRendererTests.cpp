// The per-frame renderers that draw one mesh instanced or indirect: what they are created with,
// where they go, the nodes they add and how those draw.
#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/Camera/MeshRendering/MeshIntermediateRenderers.h"
#include "Runtime/Camera/RenderNodeDrawArgs.h"
#include "Runtime/Camera/MeshRendering/Tests/MeshNodeTestSupport.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/RenderNodeFill.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/Interface/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Interface/InstancedDrawing.h"
#include "Runtime/Graphics/PerCameraRendererScenes.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Testing/Graphics/MeshTestSupport.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Memory/PageAllocator.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/ShaderRuntime/ComputeBuffer.h"
#include "Runtime/ShaderRuntime/ComputeBufferHandles.h"

namespace
{
// Every test starts from a quad mesh, an empty queue and settings that name the mesh. The two
// matrices are the identity and a shift of 10 along x, so a draw can be told apart by the x of its
// world matrix, 0 or 10. Settings without a camera id send their renderers to the global scene,
// where LastGlobalRenderer finds them.
class MeshIntermediateRenderers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The environment comes first because the pools, the mesh and the queue are created within
        // it, and it holds the device the draw tests record with.
        environment.reset(new meshtest::MeshTest());
        CreateMeshInstancingRendererPools();
        mesh = meshtest::NewQuadMesh();
        queue.reset(new RenderNodeQueue(kMemTempJobAlloc));
        // The block takes its pages from the queue's allocator, so it is usable only as long as
        // this queue exists.
        block.Init(&queue->GetPageAllocator());
        settings.mesh = mesh;
        matrices[0].SetIdentity();
        matrices[1].SetTranslate(Vector3f(10, 0, 0));
    }
    // Nodes refer to data of their renderers, such as the property sheet, so the queue goes before
    // the scenes that hold the renderers. The pools go only once the scenes are cleared.
    void TearDown() override
    {
        queue.reset();
        GetRendererScene().Clear();
        GetPerCameraRendererScenes()->ClearAllScenes();
        // A test that destroys the mesh itself sets the pointer to null, which keeps the mesh from
        // being destroyed twice.
        if (mesh != nullptr)
            meshtest::DestroyMesh(mesh);
        DestroyMeshInstancingRendererPools();
        environment.reset();
    }

    // Needs at least one node in the global scene, as an unsigned count of 0 would wrap the index.
    // The tests call it right after a draw call that returned bounds.
    BaseRenderer* LastGlobalRenderer() { return GetRendererScene().GetIntermediateNodes()[GetRendererScene().GetIntermediateNodeCount() - 1].renderer; }

    // A node for the renderer at the end of the queue; its index or -1.
    int32_t AddNode(BaseRenderer* renderer)
    {
        // The cast is unchecked, so only renderers made by the two draw calls may be passed in.
        return meshnodetest::AddIntermediateRendererNode(*queue, block, static_cast<IntermediateRenderer*>(renderer));
    }

    std::unique_ptr<meshtest::MeshTest> environment;
    Mesh* mesh = nullptr;
    std::unique_ptr<RenderNodeQueue> queue;
    PageBlock block;
    MeshDrawSettings settings;
    Matrix4x4f matrices[2];
};

TEST_F(MeshIntermediateRenderers, CallsThatCouldDrawNothingCreateNothing)
{
    const uint32_t before = GetRendererScene().GetIntermediateNodeCount();
    EXPECT_EQ(nullptr, DrawMeshInstanced(settings, matrices, 0));
    EXPECT_EQ(nullptr, DrawMeshInstanced(settings, matrices, -3));
    // The mesh is valid here, so the argument buffer id of 0 alone has to make the call return
    // null.
    EXPECT_EQ(nullptr, DrawMeshInstancedIndirect(settings, AABB(), 0, 0));
    MeshDrawSettings noMesh;
    EXPECT_EQ(nullptr, DrawMeshInstanced(noMesh, matrices, 2));
    EXPECT_EQ(before, GetRendererScene().GetIntermediateNodeCount());
}

TEST_F(MeshIntermediateRenderers, InstancedBoundsCoverEveryInstance)
{
    // A layer of 40 must read back as 0 below; wrapping it to 32 layers would give 8 instead.
    settings.layer = 40;
    AABB* bounds = DrawMeshInstanced(settings, matrices, 2);
    ASSERT_NE(nullptr, bounds);
    // The quad spans 0 to 1 in x and y. Its second instance spans 10 to 11 in x, so the union runs
    // from 0 to 11: centre 5.5 and half size 5.5, with y staying at 0.5.
    EXPECT_EQ(Vector3f(5.5f, 0.5f, 0.0f), bounds->m_Center);
    EXPECT_EQ(Vector3f(5.5f, 0.5f, 0.0f), bounds->m_Extent);
    auto* renderer = static_cast<InstancedMeshIntermediateRenderer*>(LastGlobalRenderer());
    EXPECT_EQ(0, renderer->GetLayer());
    EXPECT_EQ(kRendererIntermediate, renderer->GetRendererType());
    EXPECT_TRUE(renderer->IsVisibleInScene());
    const ShaderPropertySheet* sheet = renderer->GetInstanceProperties();
    const int32_t index = sheet->Find(FastPropertyName::FromName("tovan_ObjectToWorldArray"), kShaderPropMatrix);
    ASSERT_GE(index, 0);
    EXPECT_EQ(2, ShaderPropertySheet::GetArraySize(sheet->GetDescriptor(index)));

    // A second call makes a second renderer with its own sheet.
    ASSERT_NE(nullptr, DrawMeshInstanced(settings, matrices, 1));
    auto* second = static_cast<InstancedMeshIntermediateRenderer*>(LastGlobalRenderer());
    EXPECT_NE(renderer, second);
    EXPECT_NE(sheet, second->GetInstanceProperties());
}

TEST_F(MeshIntermediateRenderers, ACameraGetsItsOwnRenderers)
{
    settings.cameraID = 7;
    const uint32_t before = GetRendererScene().GetIntermediateNodeCount();
    ASSERT_NE(nullptr, DrawMeshInstanced(settings, matrices, 1));
    // The id 42 belongs to no buffer. That is enough here, because the test only looks at where
    // the renderer is stored and draws nothing.
    ASSERT_NE(nullptr, DrawMeshInstancedIndirect(settings, AABB(Vector3f(1, 2, 3), Vector3f(1, 1, 1)), 42, 16));
    EXPECT_EQ(before, GetRendererScene().GetIntermediateNodeCount());
    RendererScene* scene = GetPerCameraRendererScenes()->Find(7);
    ASSERT_NE(nullptr, scene);
    EXPECT_EQ(2u, scene->GetIntermediateNodeCount());
    // Entry 1 belongs to the second call, and its centre is the one the caller passed: indirect
    // bounds are taken as given, not worked out from matrices.
    EXPECT_EQ(Vector3f(1, 2, 3), scene->GetIntermediateBounds()[1].m_Center);
}

TEST_F(MeshIntermediateRenderers, ADestroyedMeshLeavesBothKindsWithoutANode)
{
    ASSERT_NE(nullptr, DrawMeshInstanced(settings, matrices, 2));
    BaseRenderer* instanced = LastGlobalRenderer();
    ASSERT_NE(nullptr, DrawMeshInstancedIndirect(settings, AABB(), 42, 0));
    BaseRenderer* indirect = LastGlobalRenderer();
    meshtest::DestroyMesh(mesh);
    // TearDown must not destroy the mesh again.
    mesh = nullptr;
    EXPECT_EQ(-1, AddNode(instanced));
    EXPECT_EQ(-1, AddNode(indirect));
    EXPECT_EQ(0u, queue->GetNodeCount());
}

TEST_F(MeshIntermediateRenderers, InstancedNodesDrawTheirArraysThroughTheBatchLayoutOrOneByOne)
{
    ASSERT_NE(nullptr, DrawMeshInstanced(settings, matrices, 2));
    auto* renderer = static_cast<InstancedMeshIntermediateRenderer*>(LastGlobalRenderer());
    const int32_t index = AddNode(renderer);
    ASSERT_EQ(0, index);
    const RenderNode& node = queue->GetNode(0);
    EXPECT_EQ(3u, node.drawFlags);
    EXPECT_EQ(mesh->GetMeshId(), node.meshIndex);
    // One reference is the renderer's own and one is the node's. The cleanup at the end gives back
    // the node's, which leaves 1.
    EXPECT_EQ(2, renderer->GetInstanceProperties()->GetRefCount());

    GpuProgramParameters program;
    InstancingLayout layout;
    // Room for 100 matrices lets both instances fit into a single instanced draw.
    ASSERT_TRUE(meshnodetest::BuildObjectToWorldLayout(program, 100, layout));
    RecordingGfxDevice& device = environment->device;
    std::vector<uint32_t> instanceCounts;
    std::vector<float> worldX;
    device.answers.DrawBuffers = [&](GfxBuffer*, const VertexStreamSource*, int, const DrawBuffersRange* r, int, VertexDeclaration*) {
        instanceCounts.push_back(r[0].instanceCount);
        // Row 0, column 3 holds the x translation, which tells which of the two matrices this draw
        // used.
        worldX.push_back(device.GetWorldMatrix().Get(0, 3));
    };
    Matrix4x4f before;
    // The shift of -5 matches neither instance, so a world matrix left over from a draw would show
    // up in the check for the restored one.
    before.SetTranslate(Vector3f(-5, 0, 0));
    device.SetWorldMatrix(before);
    // A pass without an instancing variant draws the mesh once per matrix, batched or alone.
    RenderNodeDrawArgs args;
    args.channels = 1;
    const uint32_t nodeIndex = 0;
    // The one node carries both matrices, so each callback issues two draws of one instance.
    // Together they give four counts of 1 and the x values 0, 10, 0, 10.
    node.batchedDrawCallback(*queue, &nodeIndex, 1, args);
    node.drawCallback(*queue, 0, args);
    EXPECT_EQ(std::vector<uint32_t>({1, 1, 1, 1}), instanceCounts);
    EXPECT_EQ(std::vector<float>({0, 10, 0, 10}), worldX);
    EXPECT_EQ(-5.0f, device.GetWorldMatrix().Get(0, 3)) << "the world matrix is restored";

    instanceCounts.clear();
    args.instancing = &layout;
    // With a layout the same node becomes one draw of two instances.
    node.batchedDrawCallback(*queue, &nodeIndex, 1, args);
    EXPECT_EQ(std::vector<uint32_t>({2}), instanceCounts);

    queue->Cleanup();
    EXPECT_EQ(1, renderer->GetInstanceProperties()->GetRefCount());
}

TEST_F(MeshIntermediateRenderers, IndirectNodesDrawWithTheirArgumentsAndPropertyBlock)
{
    ShaderPropertySheet properties(kMemShader);
    properties.SetFloat(FastPropertyName::FromName("_Glow"), 3.0f, kShaderPropFlagNone);
    settings.properties = &properties;
    // The arguments are a script's compute buffer, found by its device id.
    const GraphicsCaps savedCaps = GetGraphicsCaps();
    // Script compute buffers need the compute capability, so it is switched on for this test; the
    // saved copy puts the old capabilities back at the end.
    GetGraphicsCaps().shaderCaps |= GraphicsCaps::kShaderFeatureCompute;
    const ScriptHandle arguments = AdoptScriptComputeBuffer(ComputeBuffer::Create(4, 16, ComputeBuffer::kTypeIndirectArguments));
    ScriptHandleStatus status;
    const ComputeBuffer* argumentsBuffer = ResolveScriptComputeBuffer(arguments, status);
    ASSERT_NE(nullptr, argumentsBuffer);
    ASSERT_NE(nullptr, DrawMeshInstancedIndirect(settings, AABB(), argumentsBuffer->GetBufferID(), 16));
    BaseRenderer* renderer = LastGlobalRenderer();
    ASSERT_NE(nullptr, renderer->GetRendererData().customProperties);
    ASSERT_EQ(0, AddNode(renderer));
    const RenderNode& node = queue->GetNode(0);

    RecordingGfxDevice& device = environment->device;
    device.ClearCalls();
    RenderNodeDrawArgs args;
    args.channels = 1;
    node.drawCallback(*queue, 0, args);
    ASSERT_EQ(1u, device.Count("DrawBuffersIndirect"));
    // The 16 is the byte offset given to DrawMeshInstancedIndirect, which has to reach the device
    // unchanged.
    EXPECT_NE(std::string::npos, device.CallsNamed("DrawBuffersIndirect")[0].arguments.find(", 16, 0,"));
    // The base instance goes shared; the node's block is copied (which the recording device's
    // default passes on as shared too).
    EXPECT_EQ(1u, device.Count("SetShaderPropertiesCopied"));
    EXPECT_EQ(2u, device.Count("SetShaderPropertiesShared"));

    device.ClearCalls();
    // The same node listed twice stands for a batch of two.
    const uint32_t nodes[2] = {0, 0};
    node.batchedDrawCallback(*queue, nodes, 2, args);
    EXPECT_EQ(2u, device.Count("DrawBuffersIndirect"));
    // The base instance is set once for the whole batch and the block once per node: 1 + 2 = 3,
    // where the single draw above gave 1 + 1 = 2.
    EXPECT_EQ(3u, device.Count("SetShaderPropertiesShared"));
    DestroyScriptComputeBuffer(arguments);
    GetGraphicsCaps() = savedCaps;
}
}

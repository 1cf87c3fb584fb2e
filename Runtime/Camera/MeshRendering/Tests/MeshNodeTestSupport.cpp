/*
 * Builds mesh data, GPU buffers and render nodes by hand, so that node drawing can be tested
 * without mesh objects. A TestMeshData fills shared vertex and index data, uploads it and ties
 * both to a record; AddNode then queues a node that points at this record and whose callback notes
 * the node's index in a static list. Because nodes only point at the records, the queue has to go
 * before the meshes, and the meshes before the device that made their buffers.
 */
#include "Runtime/Camera/MeshRendering/Tests/MeshNodeTestSupport.h"
#include <cstring>
#include "Runtime/Camera/MeshRendering/IntermediateRenderer.h"
#include "Runtime/Camera/RenderNodeFill.h"
#include "Runtime/Camera/RenderNodeDrawArgs.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Graphics/Mesh/SharedVertexFormat.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace meshnodetest
{
namespace
{
// Gives each vertex the same value, except that positions and texture coordinates take the vertex
// number as their first component: vertex 2 gets position (2, 0, 0) and texture coordinate (2, 0).
// Normals and tangents stay constant. At most four floats fit the local element.
void WriteChannel(VertexData& vertices, int channel, uint32_t vertexCount, const float* values, uint32_t floats)
{
    uint8_t* out = vertices.GetChannelPointer(channel);
    // A mesh without this channel is left as it is, which lets the constructor go through the
    // channels without checking the mask.
    if (out == nullptr)
        return;
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        float element[4];
        memcpy(element, values, sizeof(float) * floats);
        if (channel == 0 || channel >= 3)
            element[0] = channel == 7 ? element[0] : float(v);
        memcpy(out + size_t(v) * vertices.GetChannelStride(channel), element, sizeof(float) * floats);
    }
}

void RecordDrawnAlone(const RenderNodeQueue&, uint32_t nodeIndex, const RenderNodeDrawArgs&)
{
    MeshNodeTest::DrawnAlone().push_back(nodeIndex);
}
}

TestMeshData::TestMeshData(GfxDevice& device, uint32_t vertexCount, uint32_t channels, std::vector<SubMeshLayout> subMeshes, uint32_t indexCount)
{
    shared = CreateSharedMeshData(kMemDefault);
    // Putting all channels into stream 0 is what allows Upload to create a single vertex buffer.
    const StreamMasks masks = {kChannelMaskAll, 0, 0, 0};
    shared->m_VertexData.Resize(vertexCount, channels | kChannelMaskVertex, 0, masks, GetDefaultChannelFormats());
    VertexData& vertices = shared->m_VertexData;
    const float zero[4] = {0, 0, 0, 0};
    const float up[4] = {0, 1, 0, 0};
    const float tangent[4] = {1, 0, 0, 1};
    WriteChannel(vertices, kShaderChannelVertex, vertexCount, zero, 3);
    WriteChannel(vertices, kShaderChannelNormal, vertexCount, up, 3);
    // Colours are four bytes, not floats, so WriteChannel cannot fill them.
    if (uint8_t* colors = vertices.GetChannelPointer(kShaderChannelColor))
        for (uint32_t v = 0; v < vertexCount; ++v)
            memset(colors + size_t(v) * vertices.GetChannelStride(kShaderChannelColor), 0xFF, 4);
    for (int c = kShaderChannelTexCoord0; c <= kShaderChannelTexCoord3; ++c)
        WriteChannel(vertices, c, vertexCount, zero, 2);
    WriteChannel(vertices, kShaderChannelTangent, vertexCount, tangent, 4);

    shared->m_IndexBuffer.resize_uninitialized(size_t(indexCount) * 2);
    uint16_t* indices = reinterpret_cast<uint16_t*>(shared->m_IndexBuffer.data());
    // Indices wrap at the vertex count: with 24 vertices, index 24 refers to vertex 0 again.
    for (uint32_t i = 0; i < indexCount; ++i)
        indices[i] = uint16_t(i % vertexCount);
    shared->m_SubMeshes.clear();
    for (const SubMeshLayout& desc : subMeshes)
    {
        SubMesh subMesh;
        subMesh.topology = desc.topology;
        // Two bytes per index, so a first index of 15 becomes byte 30.
        subMesh.firstByte = desc.firstIndex * 2;
        subMesh.indexCount = desc.indexCount;
        subMesh.firstVertex = 0;
        subMesh.vertexCount = vertexCount;
        subMesh.triangulatedFirstByte = 1000;
        // Four corners become two triangles: 8 quad indices give 8 / 4 * 6 = 12.
        subMesh.triangulatedIndexCount = desc.indexCount / 4 * 6;
        shared->m_SubMeshes.push_back(subMesh);
    }

    Upload(device, indexCount);
}

TestMeshData::TestMeshData(GfxDevice& device, const MeshContent& content)
{
    shared = CreateSharedMeshData(kMemDefault);
    const StreamMasks masks = {kChannelMaskAll, 0, 0, 0};
    shared->m_VertexData.Resize(content.vertexCount, kChannelMaskVertex | kChannelMaskNormal, 0, masks, GetDefaultChannelFormats());
    VertexData& vertices = shared->m_VertexData;
    for (uint32_t v = 0; v < content.vertexCount; ++v)
    {
        memcpy(vertices.GetChannelPointer(kShaderChannelVertex) + size_t(v) * vertices.GetChannelStride(0), content.positions + 3 * v, 12);
        memcpy(vertices.GetChannelPointer(kShaderChannelNormal) + size_t(v) * vertices.GetChannelStride(1), content.normals + 3 * v, 12);
    }
    shared->m_IndexBuffer.resize_uninitialized(size_t(content.indexCount) * 2);
    memcpy(shared->m_IndexBuffer.data(), content.indices, size_t(content.indexCount) * 2);
    // Newly created shared data already has a sub-mesh, which is filled in place here.
    SubMesh& subMesh = shared->m_SubMeshes[0];
    subMesh.topology = kMeshTopologyTriangles;
    subMesh.firstByte = 0;
    subMesh.indexCount = content.indexCount;
    subMesh.firstVertex = 0;
    subMesh.vertexCount = content.vertexCount;
    Upload(device, content.indexCount);
}

// Both constructors call this last, since the buffers are created from the finished vertex and
// index data. One descriptor serves both buffers, so size, kind and stride are set anew for the
// indices.
void TestMeshData::Upload(GfxDevice& device, uint32_t indexCount)
{
    const VertexData& vertices = shared->m_VertexData;
    gpu = CreateMeshGpuBuffers(kMemDefault);
    gpu->vertexFormat = GetVertexFormatManager().GetVertexFormat(vertices.GetChannels());
    GfxBufferDesc desc;
    desc.size = uint32_t(vertices.GetDataSize());
    desc.stride = int32_t(vertices.GetStream(0).stride);
    gpu->vertexBuffers[0] = device.CreateGpuBuffer(desc, vertices.GetData(), 0);
    gpu->vertexStrides[0] = int32_t(vertices.GetStream(0).stride);
    desc.size = indexCount * 2;
    desc.kind = 1;
    desc.stride = 2;
    gpu->indexBuffer = device.CreateGpuBuffer(desc, shared->m_IndexBuffer.data(), 0);
    record = MeshRenderingData();
    record.sharedMeshData = shared;
    record.gpuBuffers = gpu;
}

TestMeshData::~TestMeshData()
{
    // The buffers are released while the object that lists them still exists.
    gpu->ReleaseAll();
    ReleaseMeshGpuBuffers(gpu);
    ReleaseSharedMeshData(shared);
}

bool BuildObjectToWorldLayout(GpuProgramParameters& program, int32_t arraySize, InstancingLayout& layout)
{
    // A 4x4 float matrix takes 64 bytes, so an array of 100 needs 6400.
    const int32_t buffer = program.AddConstantBuffer("TovanInstancing_Props", 64 * arraySize, 0, kConstantBufferInstancing);
    program.AddMatrixParameter("tovan_ObjectToWorldArray", 0, arraySize, 0, 4, 4, buffer, nullptr);
    // The layout is built from finalised tables, so a failure here leaves it untouched.
    if (!program.FinalizeParameters())
        return false;
    const GpuProgramParameters* stages[kInstancingStageCount] = {&program, nullptr, nullptr, nullptr, nullptr, nullptr};
    BuildInstancingLayout(layout, stages);
    return true;
}

// The draw callback is a plain function without access to the fixture, hence a static list. It
// outlives each test, and SetUp empties it.
std::vector<uint32_t>& MeshNodeTest::DrawnAlone()
{
    static std::vector<uint32_t> s_Drawn;
    return s_Drawn;
}

void MeshNodeTest::SetUp()
{
    CreateJobSystem(2);
    CreateGraphicsCapsInstance();
    // TearDown leaves the registry in place, so a later test finds it already there.
    if (!FastPropertyName::RegistryExists())
        FastPropertyName::InitializeRegistry();
    InstallSharedMeshDataReleaseHooks();
    device = TOVAN_NEW(RecordingGfxDevice, kMemGfxDevice)();
    SetGfxDevice(device);
    // Drops whatever installing the device recorded, so that tests count only their own calls.
    device->ClearCalls();
    queue.reset(new RenderNodeQueue(kMemTempJobAlloc));
    DrawnAlone().clear();
}

void MeshNodeTest::TearDown()
{
    queue.reset();
    meshes.clear();
    GetVertexFormatManager().ClearDeclarationCaches();
    SetGfxDevice(nullptr);
    TOVAN_DELETE(device, kMemGfxDevice);
    DestroyGraphicsCapsInstance();
    DestroyJobSystem();
}

TestMeshData& MeshNodeTest::AddMesh(uint32_t vertexCount, uint32_t channels, int32_t topology, uint32_t indexCount)
{
    return AddMesh(vertexCount, channels, {SubMeshLayout{topology, 0, indexCount}}, indexCount);
}

TestMeshData& MeshNodeTest::AddMesh(uint32_t vertexCount, uint32_t channels, std::vector<SubMeshLayout> subMeshes, uint32_t indexCount)
{
    // Each mesh is allocated separately, so the returned reference and the record pointers in
    // nodes stay valid when the vector grows.
    meshes.emplace_back(new TestMeshData(*device, vertexCount, channels, std::move(subMeshes), indexCount));
    return *meshes.back();
}

uint32_t MeshNodeTest::AddNode(TestMeshData& mesh, const Vector3f& position, uint32_t meshIndex)
{
    RenderNode node;
    // The node is otherwise uninitialised; zeroing it makes the fields not set below read as null
    // or 0.
    memset(static_cast<void*>(&node), 0, sizeof(node));
    node.rendererData.worldMatrix.SetTranslate(position);
    node.rendererData.typeByte = kRendererMesh;
    node.meshIndex = meshIndex;
    node.customData = &mesh.record;
    node.drawCallback = RecordDrawnAlone;
    queue->GetNodeArray().push_back(node);
    return queue->GetNodeCount() - 1;
}

int32_t AddIntermediateRendererNode(RenderNodeQueue& queue, PageBlock& block, IntermediateRenderer* renderer)
{
    dynamic_array<RenderNode>& nodes = queue.GetNodeArray();
    // The slot has to exist before the renderer writes into it, and data() is read only after the
    // resize because growing may move the nodes.
    nodes.resize_uninitialized(nodes.size() + 1);
    memset(static_cast<void*>(&nodes.back()), 0, sizeof(RenderNode));
    const NodeFillRequest request = {renderer, 0.0f, uint32_t(nodes.size() - 1), &block};
    const int32_t index = renderer->AddAsRenderNode(nodes.data(), request);
    // No node was made, so the slot is taken back and the queue has its former length.
    if (index < 0)
        nodes.resize_uninitialized(nodes.size() - 1);
    return index;
}
}

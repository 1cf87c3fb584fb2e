#pragma once
// Mesh render nodes without mesh objects: shared mesh data and GPU buffers built directly, nodes
// that point at them, and a recording device with a two-worker job system.
#include <gtest/gtest.h>
#include <memory>
#include <vector>
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/Interface/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Interface/InstancedDrawing.h"
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include "Runtime/GfxDeviceShared/MeshRenderingData.h"
#include "Runtime/Graphics/Mesh/MeshGpuBuffers.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"

class IntermediateRenderer;
struct PageBlock;

namespace meshnodetest
{
// The per-frame renderer's node appended to the queue, from the block's pages: its index, or -1
// (and the queue as it was) when the renderer adds none.
int32_t AddIntermediateRendererNode(RenderNodeQueue& queue, PageBlock& block, IntermediateRenderer* renderer);

struct SubMeshLayout
{
    int32_t topology;
    uint32_t firstIndex;
    uint32_t indexCount;
};

// Vertex v sits at (v, 0, 0) with unit normals, white colours, texture coordinates (v, 0) and
// tangents (1, 0, 0, 1) as far as the channels go; index i of the buffer is i % vertexCount.
// Given positions and normals (three floats per vertex) with one triangle-list sub-mesh.
struct MeshContent
{
    uint32_t vertexCount;
    const float* positions;
    const float* normals;
    const uint16_t* indices;
    uint32_t indexCount;
};

class TestMeshData
{
public:
    TestMeshData(GfxDevice& device, uint32_t vertexCount, uint32_t channels, std::vector<SubMeshLayout> subMeshes, uint32_t indexCount);
    TestMeshData(GfxDevice& device, const MeshContent& content);
    ~TestMeshData();

    SharedMeshData* shared;
    MeshGpuBuffers* gpu;
    MeshRenderingData record;

private:
    void Upload(GfxDevice& device, uint32_t indexCount);
};

// An instancing layout whose pass reads only "tovan_ObjectToWorldArray" from one instancing
// buffer; the program keeps the tables. False when the tables could not be finalised.
[[nodiscard]] bool BuildObjectToWorldLayout(GpuProgramParameters& program, int32_t arraySize, InstancingLayout& layout);

class MeshNodeTest : public ::testing::Test
{
public:
    // Node indices drawn alone, in order.
    static std::vector<uint32_t>& DrawnAlone();

protected:
    void SetUp() override;
    void TearDown() override;

    // A mesh of `vertexCount` vertices with one sub-mesh over all of its indices.
    TestMeshData& AddMesh(uint32_t vertexCount, uint32_t channels = 1, int32_t topology = 0, uint32_t indexCount = 3);
    TestMeshData& AddMesh(uint32_t vertexCount, uint32_t channels, std::vector<SubMeshLayout> subMeshes, uint32_t indexCount);
    // A mesh-renderer node at `position`; answers its index.
    uint32_t AddNode(TestMeshData& mesh, const Vector3f& position, uint32_t meshIndex = 1);

    RecordingGfxDevice* device = nullptr;
    std::unique_ptr<RenderNodeQueue> queue;
    std::vector<std::unique_ptr<TestMeshData>> meshes;
};
}

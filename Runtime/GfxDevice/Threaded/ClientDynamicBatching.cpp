// Dynamic batching through the device client: the batch is built by the render worker into the
// real device's dynamic vertex buffer. The transform and the source description are copied into
// the stream; the mesh's vertices and indices are read where they are, since the frame keeps its
// mesh data alive until the worker has passed the frame's shared-data releases.
#include "Runtime/GfxDevice/Threaded/ClientVertexDeclarations.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandReaders.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/Threaded/GfxCommands.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/Math/Matrix4x4f.h"

namespace
{
struct DynamicBatchBeginRecord
{
    VertexDeclaration* declaration;   // the client's declaration
    uint32_t channelMask;
    uint32_t drawStride;
    uint32_t vertexStride;
    uint32_t maxVertices;
    uint32_t maxIndices;
    int32_t topology;
};

struct DynamicBatchMeshRecord
{
    Matrix4x4f transform;
    DynamicBatchSource source;
    const uint16_t* indices;
    uint32_t baseVertex;
    uint32_t vertexCount;
    uint32_t indexCount;
};
}

void GfxDeviceClient::BeginDynamicBatching(uint32_t channelMask, uint32_t drawStride, uint32_t vertexStride, VertexDeclaration* declaration,
                                           uint32_t maxVertices, uint32_t maxIndices, int topology)
{
    if (!ShouldQueue(kRuleT))
        return m_Real->BeginDynamicBatching(channelMask, drawStride, vertexStride, ResolveClientVertexDeclaration(*m_Real, declaration), maxVertices,
                                            maxIndices, topology);
    BeginCommand(kGfxCommandBeginDynamicBatching);
    m_CurrentStream->WriteValue(DynamicBatchBeginRecord{declaration, channelMask, drawStride, vertexStride, maxVertices, maxIndices, int32_t(topology)});
    EndCommand(kAfterNothing);
}

void GfxDeviceClient::DynamicBatchMesh(const DynamicBatchSource& source, const Matrix4x4f& transform, uint32_t baseVertex, uint32_t vertexCount,
                                       const uint16_t* indices, uint32_t indexCount)
{
    if (!ShouldQueue(kRuleT))
        return m_Real->DynamicBatchMesh(source, transform, baseVertex, vertexCount, indices, indexCount);
    BeginCommand(kGfxCommandDynamicBatchMesh);
    m_CurrentStream->WriteValue(DynamicBatchMeshRecord{transform, source, indices, baseVertex, vertexCount, indexCount});
    EndCommand(kAfterPublish);
}

bool ExecuteBeginDynamicBatching(GfxDeviceWorker& worker, GfxCommandStream& stream)
{
    const DynamicBatchBeginRecord record = stream.ReadValue<DynamicBatchBeginRecord>();
    GfxDevice& real = *worker.GetRealDevice();
    real.BeginDynamicBatching(record.channelMask, record.drawStride, record.vertexStride, ResolveClientVertexDeclaration(real, record.declaration),
                              record.maxVertices, record.maxIndices, record.topology);
    return false;
}

bool ExecuteDynamicBatchMesh(GfxDeviceWorker& worker, GfxCommandStream& stream)
{
    const DynamicBatchMeshRecord record = stream.ReadValue<DynamicBatchMeshRecord>();
    worker.GetRealDevice()->DynamicBatchMesh(record.source, record.transform, record.baseVertex, record.vertexCount, record.indices, record.indexCount);
    return false;
}

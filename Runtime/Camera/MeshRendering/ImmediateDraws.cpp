/*
 * Draws meshes and procedural geometry immediately on the current graphics device. The mesh
 * functions narrow step by step: the matrix variants pass a world matrix to DrawMeshNow, which
 * calls DrawMeshRaw for one or more sub-meshes, which fetches the buffers and hands them to
 * DrawMeshBuffers for the device call. The procedural draws check their arguments and the device's
 * capabilities first, then draw and update the frame counters, so a refused request reaches
 * neither the device nor the counters.
 */
#include "Runtime/Camera/MeshRendering/ImmediateDraws.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SharedVertexFormat.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Rotation.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
const int kImmediateHullStage = 4;
const int kImmediateDomainStage = 5;
const uint32_t kInstancingFeature = 0x800;
// Four 32-bit words of 4 bytes each.
const uint32_t kIndirectArgsBytes = 16;

bool DeviceHasInstancing()
{
    return (GetGraphicsCaps().shaderCaps & kInstancingFeature) != 0;
}

bool DeviceHasCompute()
{
    return (GetGraphicsCaps().shaderCaps & GraphicsCaps::kShaderFeatureCompute) != 0;
}

// Changes nothing unless stats.timerRunning is set. A call counts as one batch and one draw call,
// however many instances it draws.
void CountProceduralDraw(GfxDevice& device, uint32_t vertices)
{
    GfxDeviceStats& stats = device.GetFrameStats();
    if (!stats.timerRunning)
        return;
    ++stats.counters.batches;
    ++stats.counters.drawCalls;
    stats.counters.triangles += vertices;
    stats.counters.vertices += vertices;
}
}

void SetDeviceWorldMatrixAndType(const Matrix4x4f& matrix, int32_t transformType)
{
    GetGfxDevice().SetWorldMatrixAndType(matrix, transformType);
}

void DrawMeshBuffers(const MeshBuffers& buffers, const Mesh& mesh, uint32_t channels, int32_t subMesh)
{
    (void)channels;
    const uint32_t count = mesh.GetSubMeshCount();
    // An empty sub-mesh table has no record to clamp to.
    if (count == 0)
        return;
    // The cast sends negative indices to the end as well: with 3 sub-meshes, 1 stays 1, while 5
    // and -1 (4294967295 as unsigned) both give 2. The subtraction relies on the zero check above.
    const uint32_t index = uint32_t(subMesh) < count ? uint32_t(subMesh) : count - 1;
    GfxDevice& device = GetGfxDevice();
    const bool tessellating = device.IsShaderActive(kImmediateHullStage) || device.IsShaderActive(kImmediateDomainStage);
    DrawBuffersRange range;
    mesh.GetSubMeshDrawRange(range, index, tessellating);
    if (range.vertexCount == 0)
        return;
    device.DrawBuffers(buffers.indexBuffer, buffers.streams, buffers.streamCount, &range, 1, buffers.declaration);
}

void DrawMeshRaw(uint32_t channels, Mesh& mesh, int32_t subMesh, const Mesh* additionalStreams)
{
    MeshBuffers buffers;
    // The index buffer is looked at only once GetMeshBuffers has succeeded in filling the record.
    if (!mesh.GetMeshBuffers(buffers, channels, additionalStreams, false) || buffers.indexBuffer == nullptr)
        return;
    DrawMeshBuffers(buffers, mesh, channels, subMesh);
}

void DrawMeshSimple(uint32_t channels, Mesh& mesh)
{
    if (mesh.GetIndexCount() == 0)
        return;
    DrawMeshRaw(channels, mesh, 0, nullptr);
}

void DrawMeshNow(uint32_t channels, Mesh& mesh, int32_t subMesh, const Matrix4x4f& matrix, int32_t transformType)
{
    GfxDevice& device = GetGfxDevice();
    // A copy, taken before the device's matrix is overwritten. Nothing below returns early, so the
    // restore at the end is reached on both branches.
    const Matrix4x4f saved = device.GetWorldMatrix();
    SetDeviceWorldMatrixAndType(matrix, transformType);
    // -1 must be caught here because DrawMeshBuffers would clamp it to the last sub-mesh: for 3
    // sub-meshes this draws 0, 1 and 2 instead of just 2.
    if (subMesh == -1)
    {
        for (uint32_t s = 0; s < mesh.GetSubMeshCount(); ++s)
            DrawMeshRaw(channels, mesh, int32_t(s), nullptr);
    }
    else
        DrawMeshRaw(channels, mesh, subMesh, nullptr);
    device.SetWorldMatrix(saved);
}

void DrawMeshNowWithMatrix(uint32_t channels, Mesh& mesh, const Matrix4x4f& matrix, int32_t subMesh)
{
    DrawMeshNow(channels, mesh, subMesh, matrix, 1);
}

void DrawMeshNowWithPositionRotation(uint32_t channels, Mesh& mesh, const Vector3f& position, const Quaternionf& rotation, int32_t subMesh)
{
    Matrix4x4f matrix;
    QuaternionToMatrix(rotation, matrix);
    // The translation goes into the fourth column once the conversion has filled in the rotation.
    // The result has no scale, and is passed on with transform type 0.
    matrix.Get(0, 3) = position.x;
    matrix.Get(1, 3) = position.y;
    matrix.Get(2, 3) = position.z;
    DrawMeshNow(channels, mesh, subMesh, matrix, 0);
}

void DrawProcedural(int32_t topology, int32_t vertexCount, int32_t instanceCount)
{
    // Checked before the unsigned casts below, where -1 would become 4294967295.
    if (vertexCount < 0 || instanceCount < 0)
    {
        ErrorString("Graphics.DrawProcedural with a negative vertex or instance count");
        return;
    }
    // Counts of 0 and 1 pass on a device without instancing.
    if (instanceCount >= 2 && !DeviceHasInstancing())
    {
        ErrorString("Can't do instanced Graphics.DrawProcedural");
        return;
    }
    GfxDevice& device = GetGfxDevice();
    device.DrawProcedural(topology, vertexCount, instanceCount);
    // Vertices over all instances: 6 vertices in 100 instances add 600. Multiplying as unsigned
    // keeps a huge product from being a signed overflow.
    CountProceduralDraw(device, uint32_t(vertexCount) * uint32_t(instanceCount));
}

// The range check adds in 64 bits so that a large offset cannot wrap: 4294967292 + 16 would be 12
// in 32 bits and pass. For a 32-byte buffer, offset 16 is accepted (ends at 32) and 20 is refused
// (ends at 36).
void DrawProceduralIndirect(int32_t topology, ComputeBufferID argsBuffer, uint32_t argsOffset, uint64_t argsBufferBytes)
{
    if (!DeviceHasInstancing() || !DeviceHasCompute())
    {
        ErrorString("Can't do indirect Graphics.DrawProcedural");
        return;
    }
    if (argsBuffer == 0)
    {
        ErrorString("Graphics.DrawProceduralIndirect with invalid buffer");
        return;
    }
    // The offset comes from scripts: the device would read past the buffer or misaligned.
    if (argsOffset % 4 != 0 || uint64_t(argsOffset) + kIndirectArgsBytes > argsBufferBytes)
    {
        ErrorString("Graphics.DrawProceduralIndirect with an argument offset outside the buffer or not a multiple of 4");
        return;
    }
    GfxDevice& device = GetGfxDevice();
    device.DrawProceduralIndirect(topology, argsBuffer, argsOffset);
    // The real counts stay in the buffer, so 1 is recorded whatever the draw's size.
    CountProceduralDraw(device, 1);
}

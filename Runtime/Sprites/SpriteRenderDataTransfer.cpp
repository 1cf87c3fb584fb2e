// The stored form of sprite render data.
#include "Runtime/Sprites/SpriteRenderData.h"
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/VertexFormats.h"
#include "Runtime/Transfer/Transfer.h"

namespace
{
// Moves sprite render data through a transfer, with one function serving both reading and the
// other transfer kinds. A reading transfer first makes the shared geometry private, then fills it
// in place. Data of version 1 goes through a vertex list and an index list that are rebuilt into
// buffers and one sub-mesh, while later data fills the buffers directly. After the last field, a
// read checks the sub-meshes and indices against the buffers and empties the geometry if they do
// not fit.
const TransferMetaFlags kGeometryArrayFlags = kHideInEditorMask | kAlignBytesFlag;

// One vertex of render data stored before sub-meshes existed; its texture coordinate was stored
// only in the first layout.
struct SpriteVertex
{
    Vector3f pos;
    Vector2f uv;
    DECLARE_SERIALIZE_NO_PPTR(SpriteVertex)
};

template<class TransferFunction>
void SpriteVertex::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TRANSFER(pos);
    // Transfer kinds without a version query compile no uv branch, so they handle pos alone.
    if constexpr (requires { transfer.IsOldVersion(1); })
        if (transfer.IsOldVersion(1))
            TRANSFER(uv);
}

// Data of the first layout: a vertex list and an index list, which become the geometry with one
// sub-mesh when both hold something; otherwise the geometry stays as it was.
template<class TransferFunction>
void ReadFirstLayoutGeometry(TransferFunction& transfer, SharedMeshData& data)
{
    dynamic_array<SpriteVertex> vertices(kMemTempAlloc);
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    transfer.Transfer(vertices, "vertices");
    transfer.Transfer(indices, "indices");
    if (vertices.empty() || indices.empty())
        return;
    // The index buffer is sized in bytes and an index takes two, so 6 indices need 12 bytes.
    data.m_IndexBuffer.resize_uninitialized(indices.size() * 2);
    ResizeSpriteVertexData(data.m_VertexData, uint32_t(vertices.size()));
    VertexData& v = data.m_VertexData;
    // The copies below rely on both resizes having reached full size, so a shortfall ends here,
    // before the sub-meshes are replaced.
    if (data.m_IndexBuffer.size() != indices.size() * 2 || v.GetVertexCount() != vertices.size())
        return;
    std::memcpy(data.m_IndexBuffer.data(), indices.data(), indices.size() * 2);
    for (size_t i = 0; i < vertices.size(); ++i)
    {
        // Each channel is stepped by its own stride, because positions and texture coordinates may
        // be interleaved with other data.
        std::memcpy(v.GetChannelPointer(kShaderChannelVertex) + i * v.GetChannelStride(kShaderChannelVertex), &vertices[i].pos, sizeof(Vector3f));
        std::memcpy(v.GetChannelPointer(kShaderChannelTexCoord0) + i * v.GetChannelStride(kShaderChannelTexCoord0), &vertices[i].uv, sizeof(Vector2f));
    }
    data.m_SubMeshes.clear_dealloc();
    SubMesh subMesh;
    subMesh.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    subMesh.indexCount = uint32_t(indices.size());
    subMesh.vertexCount = uint32_t(vertices.size());
    data.m_SubMeshes.push_back(subMesh);
}

bool SubMeshesFit(const SharedMeshData& data)
{
    const uint64_t indexBytes = data.m_IndexBuffer.size();
    const uint64_t vertexCount = data.m_VertexData.GetVertexCount();
    for (const SubMesh& subMesh : data.m_SubMeshes)
    {
        // The sums are 64-bit so that large stored values cannot wrap and pass. firstByte counts
        // bytes and indexCount counts indices: firstByte 12 with 6 indices needs 12 + 12 = 24
        // bytes.
        if (uint64_t(subMesh.firstByte) + 2 * uint64_t(subMesh.indexCount) > indexBytes)
            return false;
        if (uint64_t(subMesh.firstVertex) + uint64_t(subMesh.vertexCount) > vertexCount)
            return false;
    }
    const uint16_t* indices = data.GetIndices();
    // Indices are held to the whole vertex count, not to their sub-mesh's range: with 4 vertices,
    // 3 passes and 4 fails.
    for (uint32_t i = 0; i < data.GetIndexCount(); ++i)
        if (indices[i] >= vertexCount)
            return false;
    return true;
}
}

// Empties all three parts together, so no sub-mesh is left pointing into a cleared buffer.
// AcquireDrawableGeometry then refuses the sprite, as it wants exactly one sub-mesh.
void SpriteRenderData::CheckStoredGeometry()
{
    if (m_SharedData == nullptr || SubMeshesFit(*m_SharedData))
        return;
    WarningString("Sprite render data whose sub-meshes or indices reach past its stored geometry was emptied.");
    m_SharedData->m_SubMeshes.clear_dealloc();
    m_SharedData->m_IndexBuffer.clear_dealloc();
    ResizeSpriteVertexData(m_SharedData->m_VertexData, 0);
}

template<class TransferFunction>
void SpriteRenderData::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TRANSFER(texture);
    TRANSFER(alphaTexture);
    if constexpr (TransferFunction::kIsReading)
        MakeSharedDataPrivate();
    // The transfers below dereference the shared data, so it must exist even when there is nothing
    // to write.
    if (m_SharedData == nullptr)
        m_SharedData = CreateSharedMeshData(kMemVertexData);
    transfer.Transfer(m_SharedData->m_SubMeshes, "m_SubMeshes", kGeometryArrayFlags);
    bool firstLayout = false;
    // Stays false for transfer kinds that cannot ask for a version, which therefore use the
    // current layout.
    if constexpr (requires { transfer.IsVersionSmallerOrEqual(1); })
        firstLayout = transfer.IsVersionSmallerOrEqual(1);
    if (firstLayout)
        ReadFirstLayoutGeometry(transfer, *m_SharedData);
    else
    {
        transfer.Transfer(m_SharedData->m_IndexBuffer, "m_IndexBuffer", kGeometryArrayFlags);
        transfer.Transfer(m_SharedData->m_VertexData, "m_VertexData", kGeometryArrayFlags);
    }
    TRANSFER(textureRect);
    TRANSFER(textureRectOffset);
    TRANSFER(atlasRectOffset);
    TRANSFER(settingsRaw);
    TRANSFER(uvTransform);
    TRANSFER(downscaleMultiplier);
    // Must follow both buffers, since sub-meshes are read before the data they refer to.
    if constexpr (TransferFunction::kIsReading)
        CheckStoredGeometry();
}

#define TOVAN_SPRITE_RENDER_DATA_TRANSFER_INSTANCE(Kind, ...) template void SpriteRenderData::Transfer<Kind>(Kind & transfer);
// The template body is visible only in this source file, so each transfer kind is instantiated
// here for callers elsewhere to link.
TOVAN_FOR_EACH_TRANSFER_KIND(TOVAN_SPRITE_RENDER_DATA_TRANSFER_INSTANCE)
#undef TOVAN_SPRITE_RENDER_DATA_TRANSFER_INSTANCE

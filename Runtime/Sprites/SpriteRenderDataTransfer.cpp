// The stored form of sprite render data.
#include "Runtime/Sprites/SpriteRenderData.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/VertexFormats.h"
#include "Runtime/Transfer/Transfer.h"

namespace
{
const TransferMetaFlags kGeometryArrayFlags = kHideInEditorMask | kAlignBytesFlag;

bool SubMeshesFit(const SharedMeshData& data)
{
    const uint64_t indexBytes = data.m_IndexBuffer.size();
    const uint64_t vertexCount = data.m_VertexData.GetVertexCount();
    for (const SubMesh& subMesh : data.m_SubMeshes)
    {
        if (uint64_t(subMesh.firstByte) + 2 * uint64_t(subMesh.indexCount) > indexBytes)
            return false;
        if (uint64_t(subMesh.firstVertex) + uint64_t(subMesh.vertexCount) > vertexCount)
            return false;
    }
    const uint16_t* indices = data.GetIndices();
    for (uint32_t i = 0; i < data.GetIndexCount(); ++i)
        if (indices[i] >= vertexCount)
            return false;
    return true;
}
}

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
    if (m_SharedData == nullptr)
        m_SharedData = CreateSharedMeshData(kMemVertexData);
    transfer.Transfer(m_SharedData->m_SubMeshes, "m_SubMeshes", kGeometryArrayFlags);
    transfer.Transfer(m_SharedData->m_IndexBuffer, "m_IndexBuffer", kGeometryArrayFlags);
    transfer.Transfer(m_SharedData->m_VertexData, "m_VertexData", kGeometryArrayFlags);
    TRANSFER(textureRect);
    TRANSFER(textureRectOffset);
    TRANSFER(atlasRectOffset);
    TRANSFER(settingsRaw);
    TRANSFER(uvTransform);
    TRANSFER(downscaleMultiplier);
    if constexpr (TransferFunction::kIsReading)
        CheckStoredGeometry();
}

#define TOVAN_SPRITE_RENDER_DATA_TRANSFER_INSTANCE(Kind, ...) template void SpriteRenderData::Transfer<Kind>(Kind & transfer);
TOVAN_FOR_EACH_TRANSFER_KIND(TOVAN_SPRITE_RENDER_DATA_TRANSFER_INSTANCE)
#undef TOVAN_SPRITE_RENDER_DATA_TRANSFER_INSTANCE

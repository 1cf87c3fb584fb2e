// The skinned renderer's per-frame skinning: the record it fills, the buffer it skins into and the
// bake into a mesh.
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDeviceShared/MeshRenderingData.h"
#include "Runtime/Geometry/MinMaxAABB.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Skinning/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/Skinning/SkinnedMeshRendererCloth.h"
#include "Runtime/Graphics/Skinning/SkinnedMeshRendering.h"
#include "Runtime/Graphics/Skinning/SkinningInfo.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/Transform.h"

namespace
{
const int32_t kComputeVertexBufferKind = 5;

// The skinned channels of a stream: 32-bit floats in stream 0 (position 3, normal 3, tangent 4).
bool IsFloatChannelInFirstStream(const VertexData& data, int channel, int dimension)
{
    if (!data.HasChannel(channel))
        return false;
    const ChannelInfo& info = data.GetChannel(channel);
    return info.stream == 0 && info.format == kChannelFormatFloat && info.dimension >= dimension;
}
}

SkinningInfo* SkinnedMeshRenderer::PrepareSkin(int32_t flags)
{
    m_NeedsSkinning = 0;
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr || mesh->GetSubMeshCount() == 0)
        return nullptr;
    const VertexData& vertices = mesh->GetVertexData();
    if (vertices.GetData() == nullptr || vertices.GetVertexCount() == 0)
        return nullptr;
    const ChannelInfo& position = vertices.GetChannel(kShaderChannelVertex);
    if (!IsFloatChannelInFirstStream(vertices, kShaderChannelVertex, 3) || position.offset != 0)
    {
        if (m_UnskinnablePositionsReport.Raise(mesh->GetInstanceID()))
            ErrorStringObjectFormat(GetInstanceID(), "SkinnedMeshRenderer: the mesh \"%s\" cannot be skinned: its positions are not "
                                    "32-bit floats at the start of its first vertex stream.", mesh->GetName());
        return nullptr;
    }
    m_UnskinnablePositionsReport.Clear();
    bool skinned = false;
    SkinningInfo* info = CreateSkinRecord(*mesh, nullptr, skinned);
    if (info == nullptr)
        return nullptr;

    // A blend shape is applied only by the CPU kernels, so an active one keeps the record there.
    info->gpuSkinning = (flags & kSkinAllowGpu) != 0 && info->blendShapeCount == 0 && skinned && m_Cloth == nullptr &&
                        (m_GpuSkinning != nullptr || m_PoseBuffer != nullptr) && IsGpuSkinningEnabled();
    if (info->gpuSkinning)
    {
        info->gpuBoneWeights = mesh->GetBoneWeightsBuffer(info->bonesPerVertex);
        // Without the weights on the device the GPU has nothing to skin with.
        info->gpuSkinning = CanSkinOnGpu(*mesh, info->gpuBoneWeights);
        if (!info->gpuSkinning)
            info->gpuBoneWeights = nullptr;
    }

    const StreamInfo& stream = vertices.GetStream(0);
    info->source = vertices.GetData() + stream.offset;
    info->sourceStride = info->outputStride = stream.stride;
    // The source stays alive while a job reads it, even if the mesh changes meanwhile.
    if (info->sharedMeshData == nullptr && !info->gpuSkinning)
        info->sharedMeshData = mesh->AcquireSharedMeshData();

    if ((flags & kSkinKeepOutputBuffer) == 0)
        CreateSkinnedVertexBuffer(info->gpuSkinning);
    if (info->gpuSkinning)
        return info;
    info->hasNormals = IsFloatChannelInFirstStream(vertices, kShaderChannelNormal, 3);
    info->normalOffset = vertices.GetChannel(kShaderChannelNormal).offset;
    info->hasTangents = IsFloatChannelInFirstStream(vertices, kShaderChannelTangent, 4);
    info->tangentOffset = vertices.GetChannel(kShaderChannelTangent).offset;
    if ((flags & kSkinIntoCpuVertices) != 0)
    {
        m_CpuVertices.resize_uninitialized(size_t(info->outputStride) * size_t(info->vertexCount));
        info->output = m_CpuVertices.data();
    }
    return info;
}

SkinningInfo* SkinnedMeshRenderer::PrepareSkinForEmission(const Matrix4x4f& root)
{
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr)
        return nullptr;
    bool skinned = false;
    return CreateSkinRecord(*mesh, &root, skinned);
}

SkinningInfo* SkinnedMeshRenderer::CreateSkinRecord(Mesh& mesh, const Matrix4x4f* emissionRoot, bool& skinned)
{
    const int32_t bindPoses = int32_t(mesh.GetSharedMeshData().m_BindPose.size());
    const int32_t activeShapes = GetActiveBlendShapeCount();
    if (bindPoses > 0 && !mesh.CheckBoneIndices(bindPoses))
    {
        // Tried again every frame the renderer is visible: the damaged mesh is reported once per
        // renderer instead of once per frame.
        LogMessageOnce("Bone weights do not match bones.", kLogError, GetInstanceID());
        return nullptr;
    }
    // Without bone transforms the bones come from the nearest animator's skeleton.
    const bool hasSkin = bindPoses > 0 && !mesh.GetSkin().empty();
    if (hasSkin && m_Bones.empty() && m_BoundAnimator == nullptr)
        BindToAnimator();
    skinned = hasSkin && (!m_Bones.empty() || m_BoundAnimator != nullptr);

    // The cloth's record of this frame already holds its matrices (never those of an emission).
    const bool clothRecord = emissionRoot == nullptr && m_ClothSkinning != nullptr && m_ClothSkinningValid != 0 &&
                             m_ClothSkinning->boneCount == (skinned ? bindPoses : 0) && m_ClothSkinning->blendShapeCount == activeShapes;
    const bool clothInput = emissionRoot == nullptr && m_Cloth != nullptr;
    SkinningInfo* info = nullptr;
    if (clothRecord)
    {
        info = m_ClothSkinning;
        info->Retain();
    }
    else
    {
        // The one matrix of an unskinned record scales every position: only cloth input fills it.
        info = SkinningInfo::Create(skinned ? bindPoses : 0, activeShapes, !skinned && clothInput);
    }
    info->vertexCount = int32_t(mesh.GetVertexData().GetVertexCount());
    m_ChannelMask = mesh.GetVertexData().GetChannelMask();
    if (skinned)
    {
        info->bonesPerVertex = GetEffectiveQuality();
        info->boneInfluences = mesh.GetBoneWeights(info->bonesPerVertex);
        bool matrices = false;
        if (info->boneInfluences != nullptr && clothRecord)
            matrices = true;
        else if (info->boneInfluences != nullptr && !m_Bones.empty())
            matrices = CalculateSkinMatrices(emissionRoot != nullptr ? *emissionRoot : GetActualRootBone().GetWorldToLocalMatrixNoScale(),
                                             info->boneMatrices, bindPoses);
        else if (info->boneInfluences != nullptr)
            matrices = ScheduleAnimatorSkinMatrices(*info, bindPoses);
        if (!matrices)
        {
            SkinningInfo::Release(info);
            return nullptr;
        }
    }
    else if (clothInput && info->boneMatrices != nullptr)
    {
        // Unskinned cloth input carries the root's world scale in its one matrix.
        Matrix3x3f scale;
        if (m_ClothPose != nullptr)
            scale = m_ClothPose->worldScale;
        else
            GetActualRootBone().GetWorldScale3x3(scale);
        info->boneMatrices[0].SetFromMatrix3x3(scale);
    }
    if (activeShapes > 0 && info->blendShapeWeights != nullptr)
    {
        std::memcpy(info->blendShapeWeights, m_BlendShapeWeights.data(), sizeof(float) * size_t(activeShapes));
        info->blendShapes = &mesh.GetBlendShapeData();
    }
    return info;
}

void SkinnedMeshRenderer::CreateSkinnedVertexBuffer(bool gpuSkinning)
{
    Mesh* mesh = m_CachedMesh;
    GfxDevice* device = GetGfxDeviceRaw();
    if (mesh == nullptr || device == nullptr)
        return;
    const VertexData& vertices = mesh->GetVertexData();
    GfxBufferDesc desc;
    desc.stride = vertices.GetStream(0).stride;
    desc.size = uint32_t(desc.stride) * vertices.GetVertexCount();
    // The CPU path writes through a mapping; the GPU paths write on the device (transform feedback
    // or compute), so their buffer is never mapped. Compute kernels write a vertex buffer that is
    // a compute buffer too, which they name by its id.
    const bool compute = gpuSkinning && UsesComputeSkinning();
    desc.kind = compute ? kComputeVertexBufferKind : 0;
    desc.usage = !gpuSkinning ? 1 : (compute ? 0 : 3);
    if (m_CurrentBuffer != nullptr && m_CurrentBuffer->refCount.load(std::memory_order_acquire) == 1 && m_CurrentBuffer->buffer != nullptr)
    {
        const GfxBufferDesc& current = m_CurrentBuffer->buffer->GetDesc();
        if (current.size == desc.size && current.stride == desc.stride && current.kind == desc.kind && current.usage == desc.usage)
            return;
    }
    ReleaseGfxBufferHolder(m_CurrentBuffer);
    m_CurrentBuffer = nullptr;
    if (desc.size == 0)
        return;
    if (compute)
        desc.bufferId = CreateComputeBufferIDOnRealDevice();
    CountedGfxBufferHolder* holder = TOVAN_NEW(CountedGfxBufferHolder, kMemGeometry)();
    holder->label = kMemGeometry;
    holder->refCount.store(1, std::memory_order_relaxed);
    holder->buffer = device->CreateGpuBuffer(desc, nullptr, 0);
    m_CurrentBuffer = holder;
}

bool SkinnedMeshRenderer::SkinSingle()
{
    SkinnedMeshRenderer* self = this;
    // A renderer that cannot be skinned this frame draws nothing rather than an older pose.
    return SkinSkinnedMeshRenderers(&self, 1) == 1;
}

void SkinnedMeshRenderer::BakeMesh(Mesh* target)
{
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr || target == nullptr || target == mesh)
        return;
    // The renderer's own transform is the root while baking.
    const PPtr<Transform> savedRoot = m_RootBone;
    m_RootBone = PPtr<Transform>();
    SkinningInfo* info = PrepareSkin(kSkinKeepOutputBuffer);
    if (info == nullptr)
    {
        m_RootBone = savedRoot;
        return;
    }
    Matrix4x4f identity;
    identity.SetIdentity();
    target->CopyTransformed(*mesh, identity);
    Float3Channel positions = target->GetFloat3Channel(kShaderChannelVertex);
    info->output = positions.first;
    info->outputStride = int32_t(positions.stride);
    if (info->output != nullptr && info->outputStride == info->sourceStride)
        info->Execute();
    SkinningInfo::Release(info);
    if (!target->SetBoneWeights(nullptr, 0))
        ErrorStringObject("BakeMesh could not clear the target's bone weights", target->GetInstanceID());
    target->SetChannelsDirty(target->GetAvailableChannels(), true);

    const int32_t count = int32_t(mesh->GetSharedMeshData().m_BindPose.size());
    if (count > 0)
    {
        dynamic_array<Matrix4x4f> matrices(kMemTempAlloc);
        matrices.resize_uninitialized(size_t(count));
        const Matrix4x4f toRoot = GetActualRootBone().GetWorldToLocalMatrixNoScale();
        Vector3f minimum, maximum;
        if (CalculateBoneWorldMatrices(matrices.data(), count))
        {
            for (Matrix4x4f& m : matrices)
            {
                Matrix4x4f left = toRoot;
                left *= m;
                m = left;
            }
            if (AccumulateBoneBounds(matrices.data(), count, minimum, maximum)
                && minimum.x <= maximum.x && minimum.y <= maximum.y && minimum.z <= maximum.z)
                target->SetBounds(AABB((minimum + maximum) * 0.5f, (maximum - minimum) * 0.5f));
        }
    }
    m_RootBone = savedRoot;
}

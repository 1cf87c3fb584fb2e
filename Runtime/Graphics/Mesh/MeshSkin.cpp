// Bone weights, bind poses and what is derived from them: the two- and one-bone forms, the
// largest bone index, per-bone bounds and the device buffers skinning reads.
#include <cmath>
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/StridedView.h"
#include "Runtime/Objects/EngineMessages.h"

namespace
{
// m_MaxBoneIndex is either a finished scan's result (zero or more) or one of these two markers; -2
// makes CheckBoneIndices fail at once, while -1 makes it scan the weights.
const int32_t kMaxBoneIndexUnknown = -1;
const int32_t kMaxBoneIndexInvalid = -2;
// Below this many bytes the per-vertex corner arrays live on the stack.
const size_t kStackCornerBytes = 2000;

// The box is inside out, so the first point encapsulated becomes both its minimum and its maximum.
// A bone that no vertex is weighted to keeps this inverted box, and users of the bounds have to
// expect it.
MinMaxAABB EmptyBox()
{
    return MinMaxAABB(Vector3f(INFINITY, INFINITY, INFINITY), Vector3f(-INFINITY, -INFINITY, -INFINITY));
}

// The two leading weights scaled to sum 1; a pair that does not sum to a positive finite value
// (all weight on later bones, or damaged data) puts full weight on the first bone instead of
// producing NaN vertices.
BoneWeights2 ToTwoBones(const BoneWeights4& w)
{
    BoneWeights2 out;
    const float sum = w.weight[0] + w.weight[1];
    // A NaN sum fails the first comparison and an infinite one the second. For weights 0.5, 0.3,
    // 0.15, 0.05 the sum is 0.8, and the pair becomes 0.625 and 0.375.
    if (sum > 0.0f && std::isfinite(sum))
    {
        const float scale = 1.0f / sum;
        out.weight[0] = w.weight[0] * scale;
        out.weight[1] = w.weight[1] * scale;
    }
    else
    {
        out.weight[0] = 1.0f;
        out.weight[1] = 0.0f;
    }
    out.boneIndex[0] = w.boneIndex[0];
    out.boneIndex[1] = w.boneIndex[1];
    return out;
}
}

// Takes either one entry per vertex or none at all; a count of zero removes the skin. The shared
// data is unshared before anything is written, so other holders of it keep their weights. A call
// refused for its count returns false and leaves m_Skin as it was, though the derived caches are
// already cleared by then.
bool Mesh::SetBoneWeights(const BoneWeights4* weights, uint32_t count)
{
    UnshareMeshDataIfNeeded();
    ClearSkinCaches();
    SharedMeshData& data = *m_SharedData;
    if (count != 0)
    {
        if (count != GetVertexCount())
        {
            ErrorStringObject("Mesh.boneWeights is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.", GetInstanceID());
            return false;
        }
        data.m_Skin.clear();
        data.m_Skin.assign(weights, weights + count);
        SetChannelsDirty(0, false);
    }
    else
    {
        dynamic_array<BoneWeights4, 16> none(data.m_Skin.get_memory_label());
        data.m_Skin = std::move(none);
    }
    ApplyDeviceVertexFormats();
    return true;
}

void Mesh::SetBindposes(const Matrix4x4f* poses, uint32_t count)
{
    UnshareMeshDataIfNeeded();
    m_SharedData->m_BindPose.clear();
    m_SharedData->m_BindPose.assign(poses, poses + count);
}

void Mesh::SetBoneNameHashes(const uint32_t* hashes, uint32_t count)
{
    // The hashes are a member of the mesh itself and not of the shared data, so nothing has to be
    // unshared first.
    m_BoneNameHashes.clear();
    m_BoneNameHashes.assign(hashes, hashes + count);
}

// Four-bone weights are returned straight from m_Skin; the two- and one-bone forms are built on
// first request and reused while they are not empty. Code that changes m_Skin therefore has to
// clear them too, or they would go on describing the old weights. The result points into the
// mesh's own arrays, so it must not be kept across such a change. An unskinned mesh, or any other
// bone count, gives null.
const void* Mesh::GetBoneWeights(int bonesPerVertex)
{
    SharedMeshData& data = *m_SharedData;
    if (data.m_Skin.empty())
        return nullptr;
    if (bonesPerVertex == 4)
        return data.m_Skin.data();
    if (bonesPerVertex == 2)
    {
        if (data.m_TwoBoneSkin.empty())
        {
            data.m_TwoBoneSkin.resize_uninitialized(data.m_Skin.size());
            for (size_t v = 0; v < data.m_Skin.size(); ++v)
                data.m_TwoBoneSkin[v] = ToTwoBones(data.m_Skin[v]);
        }
        return data.m_TwoBoneSkin.data();
    }
    if (bonesPerVertex == 1)
    {
        if (data.m_OneBoneSkin.empty())
        {
            data.m_OneBoneSkin.resize_uninitialized(data.m_Skin.size());
            // One bone per vertex carries the full weight, so only its index is stored; it is the
            // first slot's bone, whatever the weights are.
            for (size_t v = 0; v < data.m_Skin.size(); ++v)
                data.m_OneBoneSkin[v] = data.m_Skin[v].boneIndex[0];
        }
        return data.m_OneBoneSkin.data();
    }
    return nullptr;
}

// The largest index is remembered rather than the answer, so later calls with another bone count
// need no new scan: with a maximum of 41, 42 bones pass and 41 fail. Slots of zero weight count as
// well.
bool Mesh::CheckBoneIndices(int32_t boneCount)
{
    if (m_MaxBoneIndex == kMaxBoneIndexInvalid)
        return false;
    if (m_MaxBoneIndex >= 0)
        return m_MaxBoneIndex < boneCount;
    // Set before the scan so that the early return on a negative index leaves the failure
    // remembered.
    m_MaxBoneIndex = kMaxBoneIndexInvalid;
    const dynamic_array<BoneWeights4, 16>& skin = m_SharedData->m_Skin;
    if (skin.empty())
    {
        // No weights count as using bone 0, so the check still needs at least one bone.
        m_MaxBoneIndex = 0;
        return boneCount > 0;
    }
    int32_t maximum = 0;
    for (const BoneWeights4& w : skin)
        for (int32_t bone : w.boneIndex)
        {
            if (bone < 0)
                return false;
            maximum = std::max(maximum, bone);
        }
    m_MaxBoneIndex = maximum;
    return maximum < boneCount;
}

// Returns one box per bind pose, in that bone's space, and keeps the result until the number of
// bind poses differs from the number of boxes. Without bind poses CheckBoneIndices fails for every
// skin, so the error path returns an empty array.
const dynamic_array<MinMaxAABB>& Mesh::GetBonesBounds()
{
    const SharedMeshData& data = *m_SharedData;
    const size_t boneCount = data.m_BindPose.size();
    if (m_CachedBonesAABB.size() == boneCount && boneCount != 0)
        return m_CachedBonesAABB;
    if (!CheckBoneIndices(int32_t(boneCount)))
    {
        ErrorStringObject("Bone index is not within the number of bones.", GetInstanceID());
        dynamic_array<MinMaxAABB> empty(m_CachedBonesAABB.get_memory_label());
        m_CachedBonesAABB = std::move(empty);
        return m_CachedBonesAABB;
    }
    m_CachedBonesAABB.clear();
    m_CachedBonesAABB.resize_initialized(boneCount, EmptyBox());
    const VertexData& vertexData = data.m_VertexData;
    const uint8_t* positions = vertexData.GetChannelPointer(kShaderChannelVertex);
    const ChannelInfo& position = vertexData.GetChannel(kShaderChannelVertex);
    // The loops below index both the positions and the skin, so they stop at the shorter of the
    // two.
    const uint32_t vertexCount = std::min<uint32_t>(vertexData.GetVertexCount(), uint32_t(data.m_Skin.size()));
    if (positions == nullptr || position.format != kChannelFormatFloat || position.dimension < 3)
        return m_CachedBonesAABB;
    const uint32_t stride = vertexData.GetChannelStride(kShaderChannelVertex);
    auto positionAt = [&](uint32_t v) { return LoadFloatVector<Vector3f>(positions + size_t(v) * stride); };

    if (m_Shapes.vertices.empty())
    {
        for (uint32_t v = 0; v < vertexCount; ++v)
            for (int k = 0; k < 4; ++k)
                if (data.m_Skin[v].weight[k] > 0.0f)
                {
                    // The index is used without a test because CheckBoneIndices has already passed
                    // for this bone count.
                    const int32_t bone = data.m_Skin[v].boneIndex[k];
                    m_CachedBonesAABB[bone].Encapsulate(data.m_BindPose[bone].MultiplyPoint3(positionAt(v)));
                }
        return m_CachedBonesAABB;
    }

    // With 12-byte vectors, 166 vertices take 1992 bytes and use 332 of the 335 stack entries; 167
    // take 2004 bytes and go to the heap.
    const size_t cornerBytes = size_t(vertexCount) * sizeof(Vector3f);
    Vector3f stackCorners[2 * kStackCornerBytes / sizeof(Vector3f) + 2];
    dynamic_array<Vector3f> heapCorners(kMemTempAlloc);
    Vector3f* low = stackCorners;
    if (cornerBytes >= kStackCornerBytes)
    {
        heapCorners.resize_uninitialized(size_t(vertexCount) * 2);
        low = heapCorners.data();
    }
    // One block holds both arrays: the low corners fill the first half, the high corners the
    // second.
    Vector3f* high = low + vertexCount;
    for (uint32_t v = 0; v < vertexCount; ++v)
        low[v] = high[v] = positionAt(v);
    for (const BlendShapeVertex& delta : m_Shapes.vertices)
    {
        if (delta.index >= vertexCount)
            continue;
        // Each delta is added alone to the base position, not on top of other deltas. A vertex at
        // x = 1 with deltas of +2 and -3 ends with low x = -2 and high x = 3.
        const Vector3f q = positionAt(delta.index) + delta.vertex;
        low[delta.index] = Vector3f(std::min(low[delta.index].x, q.x), std::min(low[delta.index].y, q.y), std::min(low[delta.index].z, q.z));
        high[delta.index] = Vector3f(std::max(high[delta.index].x, q.x), std::max(high[delta.index].y, q.y), std::max(high[delta.index].z, q.z));
    }
    for (uint32_t v = 0; v < vertexCount; ++v)
        for (int k = 0; k < 4; ++k)
            if (data.m_Skin[v].weight[k] > 0.0f)
            {
                const int32_t bone = data.m_Skin[v].boneIndex[k];
                m_CachedBonesAABB[bone].Encapsulate(data.m_BindPose[bone].MultiplyPoint3(low[v]));
                m_CachedBonesAABB[bone].Encapsulate(data.m_BindPose[bone].MultiplyPoint3(high[v]));
            }
    return m_CachedBonesAABB;
}

void Mesh::ReleaseBoneWeightBuffers()
{
    // Iterating by reference lets the null reach the member array, so a second call finds nothing
    // left to delete.
    for (GfxBuffer*& buffer : m_BoneWeightBuffers)
        if (buffer != nullptr)
        {
            GetGfxDevice().DeleteGpuBuffer(buffer);
            buffer = nullptr;
        }
}

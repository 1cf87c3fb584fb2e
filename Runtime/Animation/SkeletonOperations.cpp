#include "Runtime/Animation/SkeletonOperations.h"
#include <cstring>
#include "Runtime/Animation/Internal/XformKernels.h"
#include "Runtime/Core/Containers/DynamicArray.h"

namespace
{
template<class T>
T* NewArrayOrNull(AnimationAllocator& allocator, uint32_t count, bool& failed)
{
    if (count == 0)
        return nullptr;
    T* elements = AnimationNewArray<T>(allocator, count);
    failed = failed || elements == nullptr;
    return elements;
}

// A header record with one counted array: the array filled by `fill` per element, or null when
// any block cannot be had.
template<class Header, class Element, class Count, class Fill>
Header* CreateArrayBlock(uint32_t count, OffsetPtr<Element> Header::*array, Count Header::*countField, AnimationAllocator& allocator, Fill fill)
{
    Header* header = AnimationNew<Header>(allocator);
    if (header == nullptr)
        return nullptr;
    bool failed = false;
    Element* elements = NewArrayOrNull<Element>(allocator, count, failed);
    if (failed)
    {
        AnimationDelete(allocator, header);
        return nullptr;
    }
    (header->*array).Set(elements);
    header->*countField = Count(count);
    for (uint32_t i = 0; i < count; ++i)
        fill(elements[i]);
    return header;
}

template<class Header, class Element>
void DestroyArrayBlock(Header* header, OffsetPtr<Element> Header::*array, AnimationAllocator& allocator)
{
    if (header == nullptr)
        return;
    allocator.Deallocate((header->*array).Get());
    AnimationDelete(allocator, header);
}

// Calls visit(node) for each node of the chain from its top down to `node`. The top is the first
// ancestor that is `stop` or has no parent.
template<class Visit>
void VisitLongChainTopDown(const Skeleton& skeleton, int32_t node, int32_t stop, Visit visit)
{
    const SkeletonNode* nodes = skeleton.m_Node.Get();
    dynamic_array<int32_t> chain(kMemTempAlloc);
    for (int32_t current = node;; current = nodes[current].m_ParentId)
    {
        chain.push_back(current);
        if (current == stop || nodes[current].m_ParentId < 0)
            break;
    }
    for (size_t i = chain.size(); i-- > 0;)
        visit(chain[i]);
}

// Chains of up to 64 nodes (every humanoid limb and spine) are kept on the stack; only deeper
// ones take the heap.
template<class Visit>
void VisitChainTopDown(const Skeleton& skeleton, int32_t node, int32_t stop, Visit visit)
{
    const SkeletonNode* nodes = skeleton.m_Node.Get();
    int32_t chain[64];
    uint32_t length = 0;
    for (int32_t current = node;; current = nodes[current].m_ParentId)
    {
        if (length == 64)
        {
            VisitLongChainTopDown(skeleton, node, stop, visit);
            return;
        }
        chain[length++] = current;
        if (current == stop || nodes[current].m_ParentId < 0)
            break;
    }
    for (uint32_t i = length; i-- > 0;)
        visit(chain[i]);
}

inline __m128 NormalizedProduct(__m128 a, __m128 b) { return math::Normalize4(math::QuatMul4(a, b)); }

AffineMatrix MultiplyAffine(const AffineMatrix& parent, const AffineMatrix& child)
{
    AffineMatrix result;
    __m128 px = parent.m_Columns[0].Load(), py = parent.m_Columns[1].Load(), pz = parent.m_Columns[2].Load();
    for (int c = 0; c < 4; ++c)
    {
        const float4& column = child.m_Columns[c];
        __m128 v = _mm_add_ps(_mm_add_ps(_mm_mul_ps(px, math::Splat(column.x)), _mm_mul_ps(py, math::Splat(column.y))), _mm_mul_ps(pz, math::Splat(column.z)));
        if (c == 3)
            v = _mm_add_ps(v, parent.m_Columns[3].Load());
        result.m_Columns[c].Store(v);
    }
    return result;
}

void GlobalMatrixOf(const Skeleton& skeleton, const SkeletonMatrixPose& local, SkeletonMatrixPose& global, int32_t i)
{
    int32_t parent = skeleton.m_Node[i].m_ParentId;
    global.m_X[i] = parent < 0 ? local.m_X[i] : MultiplyAffine(global.m_X[parent], local.m_X[i]);
}
}

// ---- Creation ----------------------------------------------------------------------------------

Skeleton* CreateSkeleton(uint32_t nodeCount, uint32_t axesCount, AnimationAllocator& allocator)
{
    Skeleton* skeleton = AnimationNew<Skeleton>(allocator);
    if (skeleton == nullptr)
        return nullptr;
    bool failed = false;
    skeleton->m_Count = nodeCount;
    skeleton->m_Node.Set(NewArrayOrNull<SkeletonNode>(allocator, nodeCount, failed));
    skeleton->m_ID.Set(NewArrayOrNull<uint32_t>(allocator, nodeCount, failed));
    skeleton->m_AxesCount = axesCount;
    skeleton->m_AxesArray.Set(NewArrayOrNull<Axes>(allocator, axesCount, failed));
    if (failed)
    {
        DestroySkeleton(skeleton, allocator);
        return nullptr;
    }
    return skeleton;
}

void DestroySkeleton(Skeleton* skeleton, AnimationAllocator& allocator)
{
    if (skeleton == nullptr)
        return;
    allocator.Deallocate(skeleton->m_Node.Get());
    allocator.Deallocate(skeleton->m_ID.Get());
    allocator.Deallocate(skeleton->m_AxesArray.Get());
    AnimationDelete(allocator, skeleton);
}

SkeletonPose* CreateSkeletonPose(const Skeleton& skeleton, AnimationAllocator& allocator)
{
    return CreateArrayBlock(skeleton.m_Count, &SkeletonPose::m_X, &SkeletonPose::m_Count, allocator, XformIdentity);
}

void DestroySkeletonPose(SkeletonPose* pose, AnimationAllocator& allocator) { DestroyArrayBlock(pose, &SkeletonPose::m_X, allocator); }

SkeletonMatrixPose* CreateSkeletonMatrixPose(const Skeleton& skeleton, AnimationAllocator& allocator)
{
    return CreateArrayBlock(skeleton.m_Count, &SkeletonMatrixPose::m_X, &SkeletonMatrixPose::m_Count, allocator, AffineMatrixIdentity);
}

void DestroySkeletonMatrixPose(SkeletonMatrixPose* pose, AnimationAllocator& allocator) { DestroyArrayBlock(pose, &SkeletonMatrixPose::m_X, allocator); }

SkeletonMask* CreateSkeletonMask(uint32_t count, const SkeletonMaskElement* elements, AnimationAllocator& allocator)
{
    uint32_t next = 0;
    return CreateArrayBlock(count, &SkeletonMask::m_Data, &SkeletonMask::m_Count, allocator, [&](SkeletonMaskElement& e) { e = elements[next++]; });
}

void DestroySkeletonMask(SkeletonMask* mask, AnimationAllocator& allocator) { DestroyArrayBlock(mask, &SkeletonMask::m_Data, allocator); }

void XformIdentity(xform& x)
{
    x.t = float3(0.0f, 0.0f, 0.0f);
    x.q = float4(0.0f, 0.0f, 0.0f, 1.0f);
    x.s = float3(1.0f, 1.0f, 1.0f);
    x.s.w = 1.0f;
}

void AffineMatrixIdentity(AffineMatrix& m)
{
    m.m_Columns[0] = float4(1.0f, 0.0f, 0.0f, 0.0f);
    m.m_Columns[1] = float4(0.0f, 1.0f, 0.0f, 0.0f);
    m.m_Columns[2] = float4(0.0f, 0.0f, 1.0f, 0.0f);
    m.m_Columns[3] = float4(0.0f, 0.0f, 0.0f, 0.0f);
}

AffineMatrix XformToMatrix(const xform& x)
{
    const float4& q = x.q;
    AffineMatrix m;
    m.m_Columns[0] = float4((1 - 2 * (q.y * q.y + q.z * q.z)) * x.s.x, 2 * (q.x * q.y + q.w * q.z) * x.s.x, 2 * (q.x * q.z - q.w * q.y) * x.s.x, 0.0f);
    m.m_Columns[1] = float4(2 * (q.x * q.y - q.w * q.z) * x.s.y, (1 - 2 * (q.x * q.x + q.z * q.z)) * x.s.y, 2 * (q.y * q.z + q.w * q.x) * x.s.y, 0.0f);
    m.m_Columns[2] = float4(2 * (q.x * q.z + q.w * q.y) * x.s.z, 2 * (q.y * q.z - q.w * q.x) * x.s.z, (1 - 2 * (q.x * q.x + q.y * q.y)) * x.s.z, 0.0f);
    m.m_Columns[3] = float4(x.t.x, x.t.y, x.t.z, x.t.w);
    return m;
}

// ---- Copies ------------------------------------------------------------------------------------

void SkeletonCopy(const Skeleton& source, Skeleton& destination)
{
    destination.m_Count = source.m_Count;
    for (uint32_t i = 0; i < source.m_Count; ++i)
    {
        destination.m_Node[i] = source.m_Node[i];
        destination.m_ID[i] = source.m_ID[i];
    }
    destination.m_AxesCount = source.m_AxesCount;
    for (uint32_t i = 0; i < source.m_AxesCount; ++i)
        destination.m_AxesArray[i] = source.m_AxesArray[i];
}

void SkeletonPoseCopy(const SkeletonPose& source, SkeletonPose& destination)
{
    uint32_t count = source.m_Count < destination.m_Count ? source.m_Count : destination.m_Count;
    for (uint32_t i = 0; i < count; ++i)
        destination.m_X[i] = source.m_X[i];
}

void SkeletonPoseToMatrices(const SkeletonPose& source, SkeletonMatrixPose& destination)
{
    uint32_t count = source.m_Count < uint32_t(destination.m_Count) ? source.m_Count : uint32_t(destination.m_Count);
    for (uint32_t i = 0; i < count; ++i)
        destination.m_X[i] = XformToMatrix(source.m_X[i]);
}

void SkeletonPoseCopyIndexed(const SkeletonPose& source, SkeletonPose& destination, uint32_t count, const int32_t* map)
{
    for (uint32_t i = 0; i < count; ++i)
        destination.m_X[map[i]] = source.m_X[i];
}

void SkeletonPoseToMatricesIndexed(const SkeletonPose& source, SkeletonMatrixPose& destination, uint32_t count, const int32_t* map)
{
    for (uint32_t i = 0; i < count; ++i)
        destination.m_X[map[i]] = XformToMatrix(source.m_X[i]);
}

void SkeletonPoseCopyByID(const Skeleton& sourceSkeleton, const SkeletonPose& source, const Skeleton& destinationSkeleton, SkeletonPose& destination)
{
    for (uint32_t i = 0; i < sourceSkeleton.m_Count; ++i)
    {
        int32_t j = destinationSkeleton.FindNodeIndex(sourceSkeleton.m_ID[i]);
        if (j >= 0)
            destination.m_X[j] = source.m_X[i];
    }
}

void SkeletonPoseToMatricesByID(const Skeleton& sourceSkeleton, const SkeletonPose& source, const Skeleton& destinationSkeleton, SkeletonMatrixPose& destination)
{
    for (uint32_t i = 0; i < sourceSkeleton.m_Count; ++i)
    {
        int32_t j = destinationSkeleton.FindNodeIndex(sourceSkeleton.m_ID[i]);
        if (j >= 0)
            destination.m_X[j] = XformToMatrix(source.m_X[i]);
    }
}

// ---- Lookups -----------------------------------------------------------------------------------

int32_t SkeletonFindAncestorWithID(const Skeleton& skeleton, int32_t node, uint32_t id)
{
    for (int32_t current = node; current >= 0; current = skeleton.m_Node[current].m_ParentId)
        if (skeleton.m_ID[current] == id)
            return current;
    return -1;
}

void SkeletonBuildIndexMap(int32_t* map, const Skeleton& source, const Skeleton& destination)
{
    for (uint32_t i = 0; i < source.m_Count; ++i)
        map[i] = destination.FindNodeIndex(source.m_ID[i]);
}

void SkeletonBuildReverseIndexMap(int32_t* reverse, const int32_t* map, const Skeleton& source, const Skeleton& destination)
{
    for (uint32_t j = 0; j < destination.m_Count; ++j)
        reverse[j] = -1;
    for (uint32_t i = 0; i < source.m_Count; ++i)
        if (map[i] != -1)
            reverse[map[i]] = int32_t(i);
}

void SkeletonFlagChain(const Skeleton& skeleton, uint32_t* masks, int32_t node, int32_t stop, uint32_t bits)
{
    for (int32_t current = node;;)
    {
        masks[current] |= bits;
        int32_t parent = skeleton.m_Node[current].m_ParentId;
        if (current == stop || parent < 0)
            return;
        current = parent;
    }
}

// ---- Local and global conversions --------------------------------------------------------------

void SkeletonPoseComputeGlobal(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global)
{
    SkeletonPoseComputeGlobalFirst(skeleton, local, global, skeleton.m_Count);
}

void SkeletonPoseComputeGlobalFirst(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, uint32_t count)
{
    const SkeletonNode* nodes = skeleton.m_Node.Get();
    const xform* in = local.m_X.Get();
    xform* out = global.m_X.Get();
    if (count > skeleton.m_Count)
        count = skeleton.m_Count;
    if (count == 0)
        return;
    out[0] = in[0];
    for (uint32_t i = 1; i < count; ++i)
    {
        int32_t parent = nodes[i].m_ParentId;
        if (parent < 0)
            out[i] = in[i];
        else
            math::ComposeXform(out[parent], in[i], out[i]);
    }
}

void SkeletonPoseComputeLocal(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local)
{
    const SkeletonNode* nodes = skeleton.m_Node.Get();
    const xform* in = global.m_X.Get();
    xform* out = local.m_X.Get();
    if (skeleton.m_Count == 0)
        return;
    for (uint32_t i = 1; i < skeleton.m_Count; ++i)
    {
        int32_t parent = nodes[i].m_ParentId;
        if (parent < 0)
            out[i] = in[i];
        else
            math::RelativeXform(in[parent], in[i], out[i]);
    }
    out[0] = in[0];
}

void SkeletonPoseComputeGlobalChain(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, int32_t node, int32_t stop)
{
    const SkeletonNode* nodes = skeleton.m_Node.Get();
    const xform* in = local.m_X.Get();
    xform* out = global.m_X.Get();
    VisitChainTopDown(skeleton, node, stop, [&](int32_t i) {
        int32_t parent = nodes[i].m_ParentId;
        if (parent < 0)
            out[i] = in[i];
        else
            math::ComposeXform(out[parent], in[i], out[i]);
    });
}

void SkeletonPoseComputeLocalChain(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int32_t node, int32_t stop)
{
    const SkeletonNode* nodes = skeleton.m_Node.Get();
    const xform* in = global.m_X.Get();
    xform* out = local.m_X.Get();
    for (int32_t current = node; current >= 0;)
    {
        int32_t parent = nodes[current].m_ParentId;
        if (parent < 0)
            out[current] = in[current];
        else
            math::RelativeXform(in[parent], in[current], out[current]);
        if (current == stop)
            return;
        current = parent;
    }
}

void SkeletonPoseComputeGlobalQ(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global)
{
    for (uint32_t i = 0; i < skeleton.m_Count; ++i)
    {
        int32_t parent = skeleton.m_Node[i].m_ParentId;
        global.m_X[i].q = parent < 0 ? local.m_X[i].q : float4(NormalizedProduct(global.m_X[parent].q.Load(), local.m_X[i].q.Load()));
    }
}

void SkeletonPoseComputeLocalQ(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local)
{
    if (skeleton.m_Count == 0)
        return;
    for (uint32_t i = skeleton.m_Count - 1; i >= 1; --i)
    {
        int32_t parent = skeleton.m_Node[i].m_ParentId;
        local.m_X[i].q = parent < 0 ? global.m_X[i].q : float4(NormalizedProduct(math::QuatConjugate4(global.m_X[parent].q.Load()), global.m_X[i].q.Load()));
    }
    local.m_X[0].q = global.m_X[0].q;
}

void SkeletonPoseComputeGlobalQChain(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, int32_t node, int32_t stop)
{
    const SkeletonNode* nodes = skeleton.m_Node.Get();
    const xform* in = local.m_X.Get();
    xform* out = global.m_X.Get();
    VisitChainTopDown(skeleton, node, stop, [&](int32_t i) {
        int32_t parent = nodes[i].m_ParentId;
        out[i].q = parent < 0 ? in[i].q : float4(NormalizedProduct(out[parent].q.Load(), in[i].q.Load()));
    });
}

void SkeletonPoseComputeLocalQChain(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int32_t node, int32_t stop)
{
    const SkeletonNode* nodes = skeleton.m_Node.Get();
    const xform* in = global.m_X.Get();
    xform* out = local.m_X.Get();
    for (int32_t current = node; current >= 0;)
    {
        int32_t parent = nodes[current].m_ParentId;
        out[current].q = parent < 0 ? in[current].q : float4(NormalizedProduct(math::QuatConjugate4(in[parent].q.Load()), in[current].q.Load()));
        if (current == stop)
            return;
        current = parent;
    }
}

void SkeletonMatrixPoseComputeGlobal(const Skeleton& skeleton, const SkeletonMatrixPose& local, SkeletonMatrixPose& global)
{
    for (uint32_t i = 0; i < skeleton.m_Count; ++i)
        GlobalMatrixOf(skeleton, local, global, int32_t(i));
}

void SkeletonMatrixPoseComputeGlobalChain(const Skeleton& skeleton, const SkeletonMatrixPose& local, SkeletonMatrixPose& global, int32_t node, int32_t stop)
{
    VisitChainTopDown(skeleton, node, stop, [&](int32_t i) { GlobalMatrixOf(skeleton, local, global, i); });
}

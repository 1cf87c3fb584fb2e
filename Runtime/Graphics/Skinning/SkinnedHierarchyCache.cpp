#include "Runtime/Graphics/Skinning/SkinnedHierarchyCache.h"
#include <cmath>
#include "Runtime/Geometry/AABBUtility.h"
#include "Runtime/Geometry/MinMaxAABB.h"
#include "Runtime/Graphics/BaseRenderer.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Skinning/SkinnedMeshRenderer.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"

namespace
{
// Walks shorter than this keep their matrices on the stack.
const int32_t kStackMatrices = 32;

Transform* ResolveBone(const PPtr<Transform>& bone)
{
    return bone.GetInstanceID() == kInstanceIDNone ? nullptr : bone.Get();
}

Matrix4x4f LocalMatrix(const TransformTRS& trs)
{
    Matrix4x4f m;
    m.SetTRS(trs.position, trs.rotation, trs.scale);
    return m;
}

// Bone boxes that hold no vertex are stored inverted and infinite.
bool IsUnusedBox(const MinMaxAABB& box)
{
    return box.m_Min == Vector3f(INFINITY, INFINITY, INFINITY) || box.m_Max == Vector3f(-INFINITY, -INFINITY, -INFINITY);
}
}

SkinnedHierarchyCache::SkinnedHierarchyCache()
    : parents(kMemDefault)
    , hierarchyIndices(kMemDefault)
    , boneEntries(kMemDefault)
    , boneBoxes(kMemDefault)
    , localBounds(Vector3f(0, 0, 0), Vector3f(0, 0, 0))
{
}

SkinnedHierarchyCache* BuildSkinnedHierarchyCache(SkinnedMeshRenderer& renderer)
{
    Transform* own = renderer.GetGameObject().QueryTransform();
    if (own == nullptr)
        return nullptr;
    Transform& rootBone = renderer.GetActualRootBone();
    const TransformAccess access = own->GetTransformAccess();
    const TransformAccess rootAccess = rootBone.GetTransformAccess();
    if (access.hierarchy != rootAccess.hierarchy)
        return nullptr;
    TransformHierarchy& hierarchy = *access.hierarchy;

    // Hierarchy index per bone (-1 when missing), and the cache root lifted above every bone.
    const dynamic_array<PPtr<Transform>>& bones = renderer.GetBones();
    const int32_t boneCount = int32_t(bones.size());
    dynamic_array<int32_t> boneIndices(kMemTempAlloc);
    boneIndices.resize_uninitialized(size_t(boneCount));
    Transform* cacheRoot = &rootBone;
    for (int32_t b = 0; b < boneCount; ++b)
    {
        Transform* bone = ResolveBone(bones[size_t(b)]);
        if (bone == nullptr)
        {
            boneIndices[size_t(b)] = -1;
            continue;
        }
        const TransformAccess boneAccess = bone->GetTransformAccess();
        if (boneAccess.hierarchy != access.hierarchy)
            return nullptr;
        boneIndices[size_t(b)] = int32_t(boneAccess.index);
        while (cacheRoot != nullptr && bone != cacheRoot && !bone->IsChildOf(cacheRoot))
            cacheRoot = cacheRoot->GetParent();
    }

    Mesh* mesh = renderer.GetCachedMesh();
    const bool skinned = mesh == nullptr || !mesh->GetSkin().empty();
    const bool boundsFromBones = renderer.GetUpdateWhenOffscreen() && skinned && boneCount > 0;
    if (boundsFromBones && mesh != nullptr
        && (int32_t(mesh->GetBonesBounds().size()) != boneCount || !mesh->CheckBoneIndices(boneCount)))
        return nullptr;

    SkinnedHierarchyCache* cache = TOVAN_NEW(SkinnedHierarchyCache, kMemDefault)();
    cache->boneless = boneCount == 0 && mesh != nullptr && !mesh->GetSharedMeshData().m_BindPose.empty();
    cache->skinned = skinned;
    cache->multiBone = renderer.GetEffectiveQuality() != 1;
    cache->boundsFromBones = boundsFromBones;
    cache->rendererTransform = access;
    cache->rootBoneIndex = int32_t(rootAccess.index);
    cache->localBounds = renderer.GetStoredAABB();
    GameObject* rootObject = cacheRoot != nullptr ? cacheRoot->GetGameObjectPtr() : nullptr;
    cache->rootInstanceID = rootObject != nullptr ? rootObject->GetInstanceID() : kInstanceIDNone;

    // Entry per listed slot; the bones' chains are appended topmost first, so parents precede
    // their children.
    dynamic_array<int32_t> entryOfSlot(kMemTempAlloc);
    entryOfSlot.resize_initialized(hierarchy.capacity, 0);
    dynamic_array<int32_t> chain(kMemTempAlloc);
    cache->parents.push_back(0);
    cache->hierarchyIndices.push_back(0);
    for (int32_t b = 0; b < boneCount; ++b)
    {
        chain.clear();
        for (int32_t slot = boneIndices[size_t(b)]; slot != -1 && entryOfSlot[size_t(slot)] == 0; slot = hierarchy.parentIndices[slot])
            chain.push_back(slot);
        for (size_t i = chain.size(); i-- > 0;)
        {
            const int32_t slot = chain[i];
            const int32_t parent = hierarchy.parentIndices[slot];
            entryOfSlot[size_t(slot)] = cache->GetTransformCount();
            cache->parents.push_back(parent == -1 ? 0 : entryOfSlot[size_t(parent)]);
            cache->hierarchyIndices.push_back(slot);
        }
    }

    cache->boneEntries.resize_uninitialized(size_t(boneCount));
    for (int32_t b = 0; b < boneCount; ++b)
    {
        const int32_t slot = boneIndices[size_t(b)];
        cache->boneEntries[size_t(b)] = slot == -1 ? 0 : entryOfSlot[size_t(slot)];
        cache->anyBoneResolved |= slot != -1;
    }

    if (boundsFromBones && mesh != nullptr)
    {
        const dynamic_array<MinMaxAABB>& boxes = mesh->GetBonesBounds();
        for (int32_t b = 0; b < boneCount; ++b)
        {
            const MinMaxAABB& box = boxes[size_t(b)];
            if (IsUnusedBox(box))
                continue;
            cache->boneBoxes.push_back(SkinnedBoneBox{cache->boneEntries[size_t(b)], (box.m_Min + box.m_Max) * 0.5f, (box.m_Max - box.m_Min) * 0.5f});
        }
    }
    return cache;
}

void DestroySkinnedHierarchyCache(SkinnedHierarchyCache* cache)
{
    if (cache != nullptr)
        TOVAN_DELETE(cache, kMemDefault);
}

void WalkSkinnedHierarchy(const SkinnedHierarchyCache& cache, const Matrix4x4f& start, Matrix4x4f* out)
{
    const TransformTRS* local = cache.rendererTransform.hierarchy->localTransforms;
    out[0] = start;
    const int32_t count = cache.GetTransformCount();
    for (int32_t e = 1; e < count; ++e)
        MultiplyMatrices3x4(out[cache.parents[size_t(e)]], LocalMatrix(local[cache.hierarchyIndices[size_t(e)]]), out[e]);
}

void UpdateTransformFromCache(const SkinnedHierarchyCache& cache, RendererData& data)
{
    const TransformHierarchy& hierarchy = *cache.rendererTransform.hierarchy;
    Matrix4x4f world;
    hierarchy.CalculateLocalToWorldMatrix(cache.rootBoneIndex, world);
    const int32_t type = hierarchy.GetWorldTransformType(cache.rootBoneIndex);
    Vector3f position;
    Quaternionf rotation;
    hierarchy.CalculateWorldPositionAndRotation(cache.rootBoneIndex, position, rotation);
    Matrix4x4f pose;
    pose.SetTRS(position, rotation, Vector3f(1, 1, 1));
    Matrix4x4f inversePose;
    inversePose.SetTRInverse(position, rotation);

    const bool carriesScale = !cache.skinned && type != 0;
    data.worldMatrix = carriesScale ? world : pose;
    data.transformType = uint32_t(carriesScale ? type : (type & kOddNegativeScaleTransform));

    if (cache.boundsFromBones && cache.anyBoneResolved)
    {
        const int32_t count = cache.GetTransformCount();
        Matrix4x4f stackMatrices[kStackMatrices];
        dynamic_array<Matrix4x4f> heapMatrices(kMemTempAlloc);
        Matrix4x4f* matrices = stackMatrices;
        if (count > kStackMatrices)
        {
            heapMatrices.resize_uninitialized(size_t(count));
            matrices = heapMatrices.data();
        }
        Matrix4x4f identity;
        identity.SetIdentity();
        WalkSkinnedHierarchy(cache, identity, matrices);
        Vector3f minimum(INFINITY, INFINITY, INFINITY);
        Vector3f maximum(-INFINITY, -INFINITY, -INFINITY);
        for (const SkinnedBoneBox& box : cache.boneBoxes)
        {
            const AABB moved = TransformAABB(AABB(box.center, box.extent), matrices[box.entry]);
            const Vector3f low = moved.m_Center - moved.m_Extent;
            const Vector3f high = moved.m_Center + moved.m_Extent;
            minimum = Vector3f(std::fmin(minimum.x, low.x), std::fmin(minimum.y, low.y), std::fmin(minimum.z, low.z));
            maximum = Vector3f(std::fmax(maximum.x, high.x), std::fmax(maximum.y, high.y), std::fmax(maximum.z, high.z));
        }
        // With no surviving bone box the stored bounds serve, as without bone bounds.
        if (minimum.x <= maximum.x && minimum.y <= maximum.y && minimum.z <= maximum.z)
        {
            data.worldBounds = AABB((minimum + maximum) * 0.5f, (maximum - minimum) * 0.5f);
            data.localBounds = TransformAABB(data.worldBounds, inversePose);
            return;
        }
    }

    data.localBounds = cache.localBounds;
    if (type == 0)
    {
        data.worldBounds = TransformAABB(cache.localBounds, pose);
        return;
    }
    data.worldBounds = TransformAABB(cache.localBounds, world);
    if (!carriesScale)
    {
        Matrix4x4f space = inversePose;
        space *= world;
        data.localBounds = TransformAABB(cache.localBounds, space);
    }
}

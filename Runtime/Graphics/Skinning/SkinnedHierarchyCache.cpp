/*
 * Flattens the bones of a skinned renderer and their ancestors into a parent-first list, then uses
 * it to compute matrices and bounds in one forward pass without climbing the hierarchy per bone.
 * Building records structure: entry parents, hierarchy slots, the entry of each bone and the
 * usable bone boxes. Walking and updating read the current local transforms through the stored
 * hierarchy pointer. The cache therefore follows bone movement, but it is valid only while that
 * hierarchy and its slot numbering stay as they were at build time.
 */
#include "Runtime/Graphics/Skinning/SkinnedHierarchyCache.h"
#include <cmath>
#include <emmintrin.h>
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
// Walks shorter than this keep their matrices on the stack (4 KB).
const int32_t kStackMatrices = 64;

// out := a x b, column by column in SSE registers; out may not alias a.
inline void MultiplyColumns(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out)
{
    const __m128 a0 = _mm_loadu_ps(a.m_Data);
    const __m128 a1 = _mm_loadu_ps(a.m_Data + 4);
    const __m128 a2 = _mm_loadu_ps(a.m_Data + 8);
    const __m128 a3 = _mm_loadu_ps(a.m_Data + 12);
    for (int c = 0; c < 4; ++c)
    {
        const float* column = b.m_Data + 4 * c;
        // Each result column is the sum of a's four columns, weighted by the matching column of b.
        __m128 r = _mm_mul_ps(a0, _mm_set1_ps(column[0]));
        r = _mm_add_ps(r, _mm_mul_ps(a1, _mm_set1_ps(column[1])));
        r = _mm_add_ps(r, _mm_mul_ps(a2, _mm_set1_ps(column[2])));
        r = _mm_add_ps(r, _mm_mul_ps(a3, _mm_set1_ps(column[3])));
        _mm_storeu_ps(out.m_Data + 4 * c, r);
    }
}

// The box (center, extent) moved by m, widened into minimum and maximum (the fourth lane carries
// nothing).
inline void AccumulateMovedBox(const Matrix4x4f& m, const Vector3f& center, const Vector3f& extent, __m128& minimum, __m128& maximum)
{
    // Negative zero has just the sign bit set, so andnot with it yields absolute values. A box's
    // half size must grow with the magnitude of each matrix element: an element of -2 and an
    // extent of 3 contribute 6.
    const __m128 sign = _mm_set1_ps(-0.0f);
    const __m128 m0 = _mm_loadu_ps(m.m_Data);
    const __m128 m1 = _mm_loadu_ps(m.m_Data + 4);
    const __m128 m2 = _mm_loadu_ps(m.m_Data + 8);
    const __m128 m3 = _mm_loadu_ps(m.m_Data + 12);
    __m128 c = _mm_add_ps(_mm_mul_ps(m0, _mm_set1_ps(center.x)), _mm_mul_ps(m1, _mm_set1_ps(center.y)));
    c = _mm_add_ps(c, _mm_add_ps(_mm_mul_ps(m2, _mm_set1_ps(center.z)), m3));
    __m128 e = _mm_mul_ps(_mm_andnot_ps(sign, m0), _mm_set1_ps(extent.x));
    e = _mm_add_ps(e, _mm_mul_ps(_mm_andnot_ps(sign, m1), _mm_set1_ps(extent.y)));
    e = _mm_add_ps(e, _mm_mul_ps(_mm_andnot_ps(sign, m2), _mm_set1_ps(extent.z)));
    minimum = _mm_min_ps(minimum, _mm_sub_ps(c, e));
    maximum = _mm_max_ps(maximum, _mm_add_ps(c, e));
}

Transform* ResolveBone(const PPtr<Transform>& bone)
{
    // An unassigned bone is answered from its ID, without trying to resolve the reference.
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

// Returns null when no cache can describe the renderer: it has no transform, its root bone or a
// bone lives in another hierarchy, or the mesh's bone data does not fit the bone list. The caller
// owns the result and frees it with DestroySkinnedHierarchyCache.
SkinnedHierarchyCache* BuildSkinnedHierarchyCache(SkinnedMeshRenderer& renderer)
{
    Transform* own = renderer.GetGameObject().QueryTransform();
    if (own == nullptr)
        return nullptr;
    Transform& rootBone = renderer.GetActualRootBone();
    const TransformAccess access = own->GetTransformAccess();
    const TransformAccess rootAccess = rootBone.GetTransformAccess();
    // Slots are indices into one hierarchy's arrays, so a single cache cannot span two
    // hierarchies.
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
        // Climbs from the root bone until the candidate is the bone itself or one of its
        // ancestors. If the root bone is a spine and a bone hangs beside it under the hips, the
        // hips become the cache root.
        while (cacheRoot != nullptr && bone != cacheRoot && !bone->IsChildOf(cacheRoot))
            cacheRoot = cacheRoot->GetParent();
    }

    Mesh* mesh = renderer.GetCachedMesh();
    // Without a mesh the renderer counts as skinned.
    const bool skinned = mesh == nullptr || !mesh->GetSkin().empty();
    const bool boundsFromBones = renderer.GetUpdateWhenOffscreen() && skinned && boneCount > 0;
    // The box loop below indexes the mesh's boxes by bone number, so the counts must agree before
    // anything is allocated.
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
    // The lifted root is used for this ID alone; the entry list below climbs to the top of the
    // hierarchy regardless.
    GameObject* rootObject = cacheRoot != nullptr ? cacheRoot->GetGameObjectPtr() : nullptr;
    cache->rootInstanceID = rootObject != nullptr ? rootObject->GetInstanceID() : kInstanceIDNone;

    // Entry per listed slot; the bones' chains are appended topmost first, so parents precede
    // their children.
    dynamic_array<int32_t> entryOfSlot(kMemTempAlloc);
    // Zero means "not listed yet", which works because entry 0 is reserved for the start matrix.
    // Sizing by capacity gives each slot of the hierarchy a place.
    entryOfSlot.resize_initialized(hierarchy.capacity, 0);
    dynamic_array<int32_t> chain(kMemTempAlloc);
    // Entry 0 stands for the start matrix; its parent and slot are fillers that the walk skips.
    cache->parents.push_back(0);
    cache->hierarchyIndices.push_back(0);
    for (int32_t b = 0; b < boneCount; ++b)
    {
        chain.clear();
        // The climb ends above the hierarchy's top or at a slot listed by an earlier bone, so
        // shared ancestors appear once. With parents 5 to 2 to 0, the first bone lists slots 0, 2,
        // 5 as entries 1, 2, 3; a second bone 7 under 2 then adds just entry 4, with parent entry
        // 2.
        for (int32_t slot = boneIndices[size_t(b)]; slot != -1 && entryOfSlot[size_t(slot)] == 0; slot = hierarchy.parentIndices[slot])
            chain.push_back(slot);
        for (size_t i = chain.size(); i-- > 0;)
        {
            const int32_t slot = chain[i];
            const int32_t parent = hierarchy.parentIndices[slot];
            entryOfSlot[size_t(slot)] = cache->GetTransformCount();
            // A slot at the top of the hierarchy hangs from entry 0 and so takes on the start
            // matrix.
            cache->parents.push_back(parent == -1 ? 0 : entryOfSlot[size_t(parent)]);
            cache->hierarchyIndices.push_back(slot);
        }
    }

    cache->boneEntries.resize_uninitialized(size_t(boneCount));
    for (int32_t b = 0; b < boneCount; ++b)
    {
        const int32_t slot = boneIndices[size_t(b)];
        // A missing bone maps to entry 0, so it gets the start matrix itself.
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
            // Stored as centre and half size, the form AccumulateMovedBox takes: a side from -1 to
            // 3 becomes centre 1, extent 2.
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

// Fills out with one matrix per entry, so it needs room for GetTransformCount() of them. Each is
// the parent entry's result times the entry's current local matrix; an identity start gives world
// matrices, and another start places the whole hierarchy in that space.
void WalkSkinnedHierarchy(const SkinnedHierarchyCache& cache, const Matrix4x4f& start, Matrix4x4f* out)
{
    const TransformTRS* local = cache.rendererTransform.hierarchy->localTransforms;
    out[0] = start;
    const int32_t count = cache.GetTransformCount();
    // Reading out at the parent is valid only because parents have lower entry numbers than their
    // children.
    for (int32_t e = 1; e < count; ++e)
        MultiplyColumns(out[cache.parents[size_t(e)]], LocalMatrix(local[cache.hierarchyIndices[size_t(e)]]), out[e]);
}

// Derives the renderer's matrix, transform type and both bounds from the root bone's current
// state. Bone boxes are preferred for the bounds, with the stored box as the fallback.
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

    // A skinned renderer gets the root bone's position and rotation without scale, and of the type
    // keeps only the odd-negative-scale bit. An unskinned one keeps the full matrix when there is
    // scale.
    const bool carriesScale = !cache.skinned && type != 0;
    data.worldMatrix = carriesScale ? world : pose;
    data.transformType = uint32_t(carriesScale ? type : (type & kOddNegativeScaleTransform));

    if (cache.boundsFromBones && cache.anyBoneResolved)
    {
        const int32_t count = cache.GetTransformCount();
        Matrix4x4f stackMatrices[kStackMatrices];
        dynamic_array<Matrix4x4f> heapMatrices(kMemTempAlloc);
        Matrix4x4f* matrices = stackMatrices;
        // Up to 64 entries use the stack array; 65 or more go to the temporary allocation, which
        // lives until the end of this block.
        if (count > kStackMatrices)
        {
            heapMatrices.resize_uninitialized(size_t(count));
            matrices = heapMatrices.data();
        }
        Matrix4x4f identity;
        identity.SetIdentity();
        WalkSkinnedHierarchy(cache, identity, matrices);
        // Inverted infinities let the first box set both corners. If no box is added they stay
        // inverted, and the comparison below rejects them.
        __m128 low = _mm_set1_ps(INFINITY);
        __m128 high = _mm_set1_ps(-INFINITY);
        for (const SkinnedBoneBox& box : cache.boneBoxes)
            AccumulateMovedBox(matrices[box.entry], box.center, box.extent, low, high);
        float lanes[8];
        _mm_storeu_ps(lanes, low);
        _mm_storeu_ps(lanes + 4, high);
        const Vector3f minimum(lanes[0], lanes[1], lanes[2]);
        const Vector3f maximum(lanes[4], lanes[5], lanes[6]);
        // With no surviving bone box the stored bounds serve, as without bone bounds.
        if (minimum.x <= maximum.x && minimum.y <= maximum.y && minimum.z <= maximum.z)
        {
            data.worldBounds = AABB((minimum + maximum) * 0.5f, (maximum - minimum) * 0.5f);
            // Bone bounds are built only for skinned renderers, whose world matrix is the pose, so
            // its inverse brings the box into the renderer's own space.
            data.localBounds = TransformAABB(data.worldBounds, inversePose);
            return;
        }
    }

    data.localBounds = cache.localBounds;
    // Type 0 is handled as having no scale, so the pose alone places the stored box.
    if (type == 0)
    {
        data.worldBounds = TransformAABB(cache.localBounds, pose);
        return;
    }
    data.worldBounds = TransformAABB(cache.localBounds, world);
    // The stored box is in the scaled space of the root bone, but the world matrix set above has
    // no scale, so the scale moves into the local box. With a uniform scale of 2, a half size of 1
    // becomes 2.
    if (!carriesScale)
    {
        Matrix4x4f space = inversePose;
        space *= world;
        data.localBounds = TransformAABB(cache.localBounds, space);
    }
}

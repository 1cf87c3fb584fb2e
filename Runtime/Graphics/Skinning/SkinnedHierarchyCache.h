#pragma once
// Where a skinned renderer, its root bone and its bones sit in their transform hierarchy, copied
// out so that jobs can rebuild every bone's world matrix from the hierarchy's local TRS records
// without touching Transform objects. The transform list holds the bones and all their ancestors,
// parents before children; entry 0 stands for no transform and carries the start matrix of a walk.
//
// Built and dropped on the main thread; read by jobs while the main thread leaves the hierarchy
// alone (the renderer update).
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Transfer/InstanceID.h"
#include "Runtime/Objects/Transform/TransformAccess.h"

class SkinnedMeshRenderer;
struct RendererData;

struct SkinnedBoneBox
{
    int32_t entry;
    Vector3f center;
    Vector3f extent;
};

struct SkinnedHierarchyCache
{
    SkinnedHierarchyCache();

    // Built for a renderer without bones whose mesh has bind poses.
    bool boneless = false;
    // No mesh, or a mesh with bone weights: the render matrix carries no scale.
    bool skinned = false;
    bool multiBone = false;
    bool anyBoneResolved = false;
    bool boundsFromBones = false;
    // Game object of the lowest common ancestor of the root bone and all bones; the key under
    // which the manager watches that subtree.
    InstanceID rootInstanceID = kInstanceIDNone;
    TransformAccess rendererTransform = TransformAccess::Null();
    int32_t rootBoneIndex = 0;
    dynamic_array<int32_t> parents;
    dynamic_array<int32_t> hierarchyIndices;
    dynamic_array<int32_t> boneEntries;
    dynamic_array<SkinnedBoneBox> boneBoxes;
    AABB localBounds;

    int32_t GetTransformCount() const { return int32_t(parents.size()); }
    int32_t GetBoneCount() const { return int32_t(boneEntries.size()); }
};

// Null when no cache can serve the renderer: the root bone or a bone lies in another hierarchy,
// or the bone boxes the bounds need do not match the bones. Such renderers take the main-thread
// path.
SkinnedHierarchyCache* BuildSkinnedHierarchyCache(SkinnedMeshRenderer& renderer);
void DestroySkinnedHierarchyCache(SkinnedHierarchyCache* cache);

// out[0] := start, out[e] := out[parent(e)] x local TRS of entry e; room for the transform count.
void WalkSkinnedHierarchy(const SkinnedHierarchyCache& cache, const Matrix4x4f& start, Matrix4x4f* out);

// The render matrix, transform type, world and local bounds from the cache alone; the same
// quantities as the renderer's own main-thread update. Safe on jobs.
void UpdateTransformFromCache(const SkinnedHierarchyCache& cache, RendererData& data);

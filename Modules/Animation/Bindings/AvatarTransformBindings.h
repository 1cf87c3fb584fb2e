#pragma once
// Which Transform under an Animator's root stands for which node of its avatar's skeleton.
// Animation data names transforms by the CRC-32 of their path below the root ("/" between
// names, the root itself hashing to 0); the avatar names its skeleton nodes by ids of the same
// kind. The hierarchy is walked once when the animator binds, and one of two tables is kept:
// - the node form (full hierarchy): one transform per skeleton node, null where none binds;
// - the exposed form (optimised hierarchy): the root's direct children that stand for a node.
// A table follows the destruction of the transforms it names: a destroyed one becomes null and
// is skipped from then on. Main thread only.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Objects/Transform/TransformAccess.h"
#include "Runtime/Transfer/InstanceID.h"

class AnimationAllocator;
class Transform;
struct AnimatorClipInfo;
struct AvatarConstant;
struct SkeletonPose;
struct TransformTRS;

// One transform under the root, in depth-first pre-order (the root first).
struct TransformPathItem
{
    TransformPathItem() = default;
    TransformPathItem(uint32_t hash, Transform* t, int32_t node, uint32_t slot)
        : pathHash(hash), accessIndex(slot), transform(t), skeletonNodeIndex(node)
    {
    }

    uint32_t pathHash = 0;
    // The transform's slot in its hierarchy when it was walked.
    uint32_t accessIndex = 0;
    Transform* transform = nullptr;
    // By skeleton: the avatar skeleton node with this path's id. By name: the position of the
    // path's id among the avatar's skeleton name ids. -1 for none.
    int32_t skeletonNodeIndex = -1;
};

struct ExposedTransform
{
    Transform* transform;
    int32_t nameIndex;
    int32_t skeletonNodeIndex;
};

struct AvatarTransformBindings
{
    // The avatar skeleton's node count; 0 in the exposed form.
    uint32_t nodeCount = 0;
    // nodeCount entries, null for unbound nodes.
    Transform** nodeTransforms = nullptr;
    // 3 once a node got a transform, else 0.
    uint8_t boundFlag = 0;
    // The root's game object, 0 when it has none.
    InstanceID rootObjectID = kInstanceIDNone;
    uint32_t exposedCount = 0;
    ExposedTransform* exposed = nullptr;
    // A pose of the avatar skeleton read from the bound transforms; null without nodes.
    SkeletonPose* skeletonPose = nullptr;
};

// Appends one item per transform of the subtree of `root`, the root first, children in child
// order. `initialRegister` is the root's running CRC register (CRC32Begin() for the animated
// root, whose hash is then 0); each child continues its parent's register with "/" (below the
// root's direct children) and its name. `bySkeleton` picks how skeletonNodeIndex is found (see
// TransformPathItem). The walk keeps its own stack, so hierarchies of any depth are safe.
// `sharedHierarchy`, when given, receives the hierarchy of every walked transform when they all
// have the same one, else null.
void CollectTransformPathHashes(Transform& root, uint32_t initialRegister, dynamic_array<TransformPathItem>& items,
    const AvatarConstant& avatar, bool bySkeleton, TransformHierarchy** sharedHierarchy = nullptr);

// The walk of an owner's hierarchy from CRC32Begin() kept between its binds. It is walked again
// only when the root differs or when, since the last walk, a transform tree changed shape or a
// game object was renamed (GetTransformStructureStamp); the node of each item is looked up again
// on every use, so the avatar may differ from one use to the next.
struct TransformPathWalk
{
    explicit TransformPathWalk(MemLabelIdentifier label = kMemAnimation) : items(label), transforms(label), setPaths(label), slots(label) {}
    dynamic_array<TransformPathItem> items;
    // What every rebind reads of the items apart from the paths and nodes that only a new path
    // index or an avatar with nodes needs, one entry per item in the same order, each in an array
    // of its own: a rebind reads the lines of what it needs only (a 60-bone rig's transforms take
    // 8 lines).
    dynamic_array<Transform*> transforms;
    // The path's position in the clip set path index the walk last served (setPathsSerial), -1
    // for none.
    dynamic_array<int32_t> setPaths;
    // The transform's slot in the walk's common hierarchy; empty while slotsFollowItems.
    dynamic_array<uint32_t> slots;
    // Item i sits at slot firstSlot + i, as a rig made top down does: no slot needs reading.
    bool slotsFollowItems = false;
    const Transform* root = nullptr;
    uint64_t stamp = 0;
    // Every item's node is -1, as an avatar without nodes last left them.
    bool namesNoNode = false;
    // The serial of the path index whose positions the items hold (0 for none).
    uint64_t setPathsSerial = 0;
    // The hierarchy of every walked transform, whose local values sit at the items' slots; null
    // when they were not all in one.
    TransformHierarchy* hierarchy = nullptr;
    // That hierarchy's local values, kept beside it: a block keeps its arrays for its life, and
    // a new block moves the stamp on, so a rebind reaches them without reading the block first.
    const TransformTRS* localValues = nullptr;
    // The items' slots there lie in [firstSlot, firstSlot + slotSpan).
    uint32_t firstSlot = 0;
    uint32_t slotSpan = 0;
};
// Whether no tree changed shape, no transform moved to another slot and no name changed since the
// kept walk: its items' transforms, paths and accesses still hold.
bool IsTransformPathWalkCurrent(const TransformPathWalk& walk);
// Whether the walk has its per-item entries for every item (it lacks them when memory ran out).
inline bool HasWalkedEntries(const TransformPathWalk& walk)
{
    const size_t count = walk.items.size();
    return walk.transforms.size() == count && walk.setPaths.size() == count && (walk.slotsFollowItems || walk.slots.size() == count);
}
// Starts fetching what a rebind reads of the kept walk's items into the cache. Changes nothing.
void PrefetchWalkItems(const TransformPathWalk& walk);
// Starts fetching the local values of the walk's transforms into the cache, all at once, for a
// bind that reads them next. Changes nothing.
void PrefetchWalkedLocalValues(const TransformPathWalk& walk);
// The items CollectTransformPathHashes(root, CRC32Begin(), ..., avatar, bySkeleton) gives, from
// the kept walk while it holds; the walk has its per-item entries unless memory ran out (HasWalkedEntries).
const dynamic_array<TransformPathItem>& WalkTransformPaths(TransformPathWalk& walk, Transform& root, const AvatarConstant& avatar, bool bySkeleton);

// The node form. Only the nodes of the human skeleton's first bone chain up to the skeleton root
// and the nodes of the avatar's human bones may take a transform; the first walked transform of
// such a node binds it. Null when memory runs out (logged).
AvatarTransformBindings* BindAvatarSkeletonTransforms(Transform& root, const AvatarConstant& avatar, AnimationAllocator& allocator);
// The exposed form: the root's direct children that stand for a skeleton node, either by their
// own path or by their skinned mesh's root bone. Null when memory runs out (logged).
AvatarTransformBindings* BindExposedTransforms(Transform& root, const AvatarConstant& avatar, AnimationAllocator& allocator);
// Unregisters from every transform still named, then frees the arrays, the pose and the record.
// Null does nothing.
void DestroyAvatarTransformBindings(AvatarTransformBindings* bindings, AnimationAllocator& allocator);

// For every bound node: the pose's translation and rotation from the transform's local ones;
// scales stay. The pose has at least nodeCount entries.
void ReadSkeletonPoseFromTransforms(const AvatarTransformBindings& bindings, SkeletonPose& pose);
// For bound nodes firstNode to nodeCount - 1: local position, then local rotation, from the
// pose, without notification; `changeMask` marks the change systems to tell later.
void WriteSkeletonPoseToTransforms(const AvatarTransformBindings& bindings, const SkeletonPose& pose, uint32_t firstNode, uint64_t changeMask);
// Sends the changes written without notification below `transform`; `animationWrite` adds the
// animation-write change bit so that listeners can tell animation from other writers.
void SendTransformHierarchyChange(Transform& transform, bool animationWrite);

// The record with its clip id kept only while the clip is loaded or can be loaded from its
// file; 0 otherwise. The weight is always kept.
void CopyClipInfoForScript(const AnimatorClipInfo& info, AnimatorClipInfo& out);

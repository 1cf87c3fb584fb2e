#include "Modules/Animation/Bindings/AvatarTransformBindings.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Animation/AnimationAllocator.h"
#include "Runtime/Animation/AnimatorClipInfo.h"
#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Animation/SkeletonMatching.h"
#include "Runtime/Animation/SkeletonOperations.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/Prefetch.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Skinning/SkinnedMeshRenderer.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Transform/TransformChangeDispatch.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Objects/Transform/TransformStructureStamp.h"

namespace
{
// The first position of `id` among the avatar's skeleton name ids, -1 when absent.
int32_t FindNameIndex(const AvatarConstant& avatar, uint32_t id)
{
    const uint32_t* ids = avatar.m_SkeletonNameIDArray.Get();
    for (uint32_t i = 0; i < avatar.m_SkeletonNameIDCount; ++i)
        if (ids[i] == id)
            return int32_t(i);
    return -1;
}

int32_t FindSkeletonNode(const AvatarConstant& avatar, uint32_t id)
{
    const Skeleton* skeleton = avatar.m_AvatarSkeleton.Get();
    return skeleton != nullptr ? skeleton->FindNodeIndex(id) : -1;
}

void AddDestructionCallback(Object& object, ObjectEventCallback callback, void* user)
{
    if (!object.HasEvent(callback, user))
        object.AddEvent(callback, user);
}

void RemoveDestructionCallback(Object& object, ObjectEventCallback callback, void* user)
{
    if (object.HasEvent(callback, user))
        object.RemoveEvent(callback, user);
}

void OnReferencedTransformEvent(void* user, Object* sender, int32_t kind)
{
    if (kind != kObjectEventWillDestroy)
        return;
    AvatarTransformBindings& bindings = *static_cast<AvatarTransformBindings*>(user);
    for (uint32_t i = 0; i < bindings.nodeCount; ++i)
        if (bindings.nodeTransforms[i] == sender)
            bindings.nodeTransforms[i] = nullptr;
    for (uint32_t i = 0; i < bindings.exposedCount; ++i)
        if (bindings.exposed[i].transform == sender)
            bindings.exposed[i].transform = nullptr;
}

void RegisterDestructionCallbacks(AvatarTransformBindings& bindings)
{
    for (uint32_t i = 0; i < bindings.nodeCount; ++i)
        if (bindings.nodeTransforms[i] != nullptr)
            AddDestructionCallback(*bindings.nodeTransforms[i], OnReferencedTransformEvent, &bindings);
    for (uint32_t i = 0; i < bindings.exposedCount; ++i)
        AddDestructionCallback(*bindings.exposed[i].transform, OnReferencedTransformEvent, &bindings);
}

InstanceID RootObjectID(const Transform& root)
{
    const GameObject* go = root.GetGameObjectPtr();
    return go != nullptr ? go->GetInstanceID() : kInstanceIDNone;
}

// The nodes that may take a transform: the chain from the first human bone's node up to the
// skeleton root, and every node of a human bone.
void SelectHumanNodes(const AvatarConstant& avatar, const Skeleton& skeleton, dynamic_array<uint8_t>& selected)
{
    const int32_t* humanNodes = avatar.m_HumanSkeletonIndexArray.Get();
    const uint32_t humanCount = avatar.m_HumanSkeletonIndexCount;
    if (humanCount == 0)
        return;
    // Indices between the avatar's arrays were checked when the avatar constant was loaded.
    for (int32_t node = humanNodes[0]; node != -1; node = skeleton.m_Node[node].m_ParentId)
    {
        DebugAssert(node >= 0 && uint32_t(node) < skeleton.m_Count);
        selected[size_t(node)] = 1;
    }
    for (uint32_t i = 0; i < humanCount; ++i)
    {
        DebugAssert(humanNodes[i] < int32_t(skeleton.m_Count));
        if (humanNodes[i] != -1)
            selected[size_t(humanNodes[i])] = 1;
    }
}

// The skeleton node that a skinned mesh on `transform`'s game object names as its root bone, -1
// when there is none.
int32_t RootBoneNode(const Transform& transform, const AvatarConstant& avatar)
{
    const GameObject* go = transform.GetGameObjectPtr();
    const SkinnedMeshRenderer* renderer = go != nullptr ? go->QueryComponent<SkinnedMeshRenderer>() : nullptr;
    const Mesh* mesh = renderer != nullptr ? renderer->GetMesh() : nullptr;
    const uint32_t hash = mesh != nullptr ? mesh->GetRootBoneNameHash() : 0;
    return hash != 0 ? FindSkeletonNode(avatar, hash) : -1;
}
}

namespace
{
// A transform's name is its game object's: read directly, without the two virtual calls of
// Transform::GetName (no class overrides either).
const char* TransformName(const Transform& transform)
{
    const GameObject* go = transform.GetGameObjectPtr();
    return go != nullptr ? go->GameObject::GetName() : transform.GetName();
}

// A child's name is three dependent loads away (the child, its game object, the text), each
// likely a cache miss in a scene of many rigs. Children are hashed last to first; while child i
// is hashed, the children a few places before it are fetched one step of that chain each, so
// that their misses overlap instead of coming one after another.
void PrefetchChildNames(const Transform& parent, size_t i)
{
    const size_t kTransformAhead = 8, kGameObjectAhead = 4, kNameAhead = 2;
    if (i >= kTransformAhead)
        __builtin_prefetch(&parent.GetChild(i - kTransformAhead));
    if (i >= kGameObjectAhead)
        if (const GameObject* go = parent.GetChild(i - kGameObjectAhead).GetGameObjectPtr())
        {
            // The object's fields span two lines.
            __builtin_prefetch(go);
            __builtin_prefetch(reinterpret_cast<const char*>(go) + 64);
        }
    if (i >= kNameAhead)
        __builtin_prefetch(TransformName(parent.GetChild(i - kNameAhead)));
}
}

void CollectTransformPathHashes(Transform& root, uint32_t initialRegister, dynamic_array<TransformPathItem>& items,
    const AvatarConstant& avatar, bool bySkeleton, TransformHierarchy** sharedHierarchy)
{
    TransformHierarchy* shared = root.GetTransformAccess().hierarchy;
    struct Pending
    {
        Transform* transform;
        uint32_t pathRegister;
    };
    // A scene may hold chains tens of thousands deep: recursion would overflow the thread's stack.
    dynamic_array<Pending> pending(kMemTempAlloc);
    // Room for a typical rig at once, instead of growing by doubling from one entry.
    const size_t kTypicalTransforms = 64;
    (void)pending.reserve(kTypicalTransforms);
    (void)items.reserve(items.size() + kTypicalTransforms);
    pending.push_back(Pending{&root, initialRegister});
    while (!pending.empty())
    {
        const Pending current = pending.back();
        pending.pop_back();
        const uint32_t hash = CRC32End(current.pathRegister);
        const int32_t node = bySkeleton ? FindSkeletonNode(avatar, hash) : FindNameIndex(avatar, hash);
        const TransformAccess access = current.transform->GetTransformAccess();
        if (access.hierarchy != shared)
            shared = nullptr;
        items.push_back(TransformPathItem(hash, current.transform, node, access.index));
        // Pushed last child first, so that the first child is walked next: pre-order in child order.
        const Transform& transform = *current.transform;
        for (size_t i = transform.GetChildrenCount(); i-- > 0;)
        {
            PrefetchChildNames(transform, i);
            Transform& child = transform.GetChild(i);
            pending.push_back(Pending{&child, ChildPathState(current.pathRegister, TransformName(child))});
        }
    }
    if (sharedHierarchy != nullptr)
        *sharedHierarchy = shared;
}

bool IsTransformPathWalkCurrent(const TransformPathWalk& walk)
{
    return walk.stamp == GetTransformStructureStamp();
}

void PrefetchWalkItems(const TransformPathWalk& walk)
{
    PrefetchBytes(walk.transforms.data(), walk.transforms.size() * sizeof(Transform*));
    PrefetchBytes(walk.setPaths.data(), walk.setPaths.size() * sizeof(int32_t));
    if (!walk.slotsFollowItems)
        PrefetchBytes(walk.slots.data(), walk.slots.size() * sizeof(uint32_t));
}

void PrefetchWalkedLocalValues(const TransformPathWalk& walk)
{
    const TransformTRS* values = walk.localValues;
    if (values == nullptr)
        return;
    // A rig's transforms mostly fill their hierarchy's slots one after another: the values are
    // fetched as one span then, without reading each item for its slot first.
    if (walk.slotsFollowItems || walk.slotSpan <= 2 * walk.slots.size())
    {
        PrefetchBytes(values + walk.firstSlot, size_t(walk.slotSpan) * sizeof(TransformTRS));
        return;
    }
    for (const uint32_t slot : walk.slots)
    {
        // The values span at most two lines: their first and last bytes name both.
        const char* local = reinterpret_cast<const char*>(values + slot);
        PrefetchLine(local);
        PrefetchLine(local + sizeof(TransformTRS) - 1);
    }
}

const dynamic_array<TransformPathItem>& WalkTransformPaths(TransformPathWalk& walk, Transform& root, const AvatarConstant& avatar, bool bySkeleton)
{
    const uint64_t stamp = GetTransformStructureStamp();
    if (walk.root != &root || walk.stamp != stamp)
    {
        walk.items.clear();
        CollectTransformPathHashes(root, CRC32Begin(), walk.items, avatar, bySkeleton, &walk.hierarchy);
        walk.localValues = walk.hierarchy != nullptr ? walk.hierarchy->localTransforms : nullptr;
        const size_t count = walk.items.size();
        walk.transforms.resize_uninitialized(count);
        walk.setPaths.resize_uninitialized(count);
        walk.slots.resize_uninitialized(count);
        uint32_t firstSlot = UINT32_MAX, lastSlot = 0;
        bool slotsFollowItems = true;
        const bool complete = walk.transforms.size() == count && walk.setPaths.size() == count && walk.slots.size() == count;
        for (size_t i = 0; complete && i < count; ++i)
        {
            const uint32_t slot = walk.items[i].accessIndex;
            walk.transforms[i] = walk.items[i].transform;
            walk.setPaths[i] = -1;
            walk.slots[i] = slot;
            firstSlot = std::min(firstSlot, slot);
            lastSlot = std::max(lastSlot, slot);
            slotsFollowItems = slotsFollowItems && slot == walk.items[0].accessIndex + uint32_t(i);
        }
        walk.firstSlot = count == 0 || !complete ? 0 : firstSlot;
        walk.slotSpan = count == 0 || !complete ? 0 : lastSlot - firstSlot + 1;
        walk.slotsFollowItems = complete && slotsFollowItems;
        if (walk.slotsFollowItems)
            walk.slots.clear();
        // Without room for one entry per item the walk is not kept (the caller sees the entries missing).
        walk.root = complete ? &root : nullptr;
        walk.stamp = stamp;
        walk.namesNoNode = false;
        walk.setPathsSerial = 0;
        return walk.items;
    }
    const Skeleton* skeleton = avatar.m_AvatarSkeleton.Get();
    const bool noNodes = bySkeleton ? skeleton == nullptr || skeleton->m_Count == 0 : avatar.m_SkeletonNameIDCount == 0;
    // An avatar without nodes names none: items that already name none stay as they are.
    if (noNodes && walk.namesNoNode)
        return walk.items;
    // Written only where it differs: an unchanged walk's lines stay clean, with nothing to write back.
    for (TransformPathItem& item : walk.items)
    {
        const int32_t node = noNodes ? -1 : bySkeleton ? FindSkeletonNode(avatar, item.pathHash) : FindNameIndex(avatar, item.pathHash);
        if (item.skeletonNodeIndex != node)
            item.skeletonNodeIndex = node;
    }
    walk.namesNoNode = noNodes;
    return walk.items;
}

AvatarTransformBindings* BindAvatarSkeletonTransforms(Transform& root, const AvatarConstant& avatar, AnimationAllocator& allocator)
{
    AvatarTransformBindings* bindings = AnimationNew<AvatarTransformBindings>(allocator);
    FAIL_RETURN_VALUE_IF(bindings == nullptr, nullptr, "Out of memory binding an avatar to '%s'", root.GetName());
    bindings->rootObjectID = RootObjectID(root);
    const Skeleton* skeleton = avatar.m_AvatarSkeleton.Get();
    const uint32_t nodeCount = skeleton != nullptr ? skeleton->m_Count : 0;
    // Without skeleton nodes no walked transform can bind: the hierarchy is not walked.
    if (nodeCount != 0)
    {
        dynamic_array<TransformPathItem> items(kMemTempAlloc);
        CollectTransformPathHashes(root, CRC32Begin(), items, avatar, true);

        bindings->nodeTransforms = AnimationNewArray<Transform*>(allocator, nodeCount);
        bindings->skeletonPose = CreateSkeletonPose(*skeleton, allocator);
        if (bindings->nodeTransforms == nullptr || bindings->skeletonPose == nullptr)
        {
            DestroyAvatarTransformBindings(bindings, allocator);
            ErrorStringFormat("Out of memory binding an avatar to '%s'", root.GetName());
            return nullptr;
        }
        bindings->nodeCount = nodeCount;

        dynamic_array<uint8_t> selected(nodeCount, uint8_t(0), kMemTempAlloc);
        SelectHumanNodes(avatar, *skeleton, selected);
        for (const TransformPathItem& item : items)
        {
            const int32_t node = item.skeletonNodeIndex;
            if (node == -1 || selected[size_t(node)] == 0 || bindings->nodeTransforms[node] != nullptr)
                continue;
            bindings->nodeTransforms[node] = item.transform;
            bindings->boundFlag = 3;
        }
        ReadSkeletonPoseFromTransforms(*bindings, *bindings->skeletonPose);
    }
    RegisterDestructionCallbacks(*bindings);
    return bindings;
}

AvatarTransformBindings* BindExposedTransforms(Transform& root, const AvatarConstant& avatar, AnimationAllocator& allocator)
{
    dynamic_array<TransformPathItem> items(kMemTempAlloc);
    CollectTransformPathHashes(root, CRC32Begin(), items, avatar, false);

    dynamic_array<ExposedTransform> kept(kMemTempAlloc);
    for (const TransformPathItem& item : items)
    {
        if (item.transform->GetParent() != &root)
            continue;
        ExposedTransform entry{item.transform, item.skeletonNodeIndex, item.skeletonNodeIndex};
        const int32_t rootBoneNode = RootBoneNode(*item.transform, avatar);
        if (rootBoneNode != -1)
            entry.skeletonNodeIndex = rootBoneNode;
        if (entry.skeletonNodeIndex != -1)
            kept.push_back(entry);
    }

    AvatarTransformBindings* bindings = AnimationNew<AvatarTransformBindings>(allocator);
    FAIL_RETURN_VALUE_IF(bindings == nullptr, nullptr, "Out of memory binding exposed transforms of '%s'", root.GetName());
    bindings->rootObjectID = RootObjectID(root);
    if (!kept.empty())
    {
        bindings->exposed = AnimationNewArray<ExposedTransform>(allocator, kept.size());
        if (bindings->exposed == nullptr)
        {
            DestroyAvatarTransformBindings(bindings, allocator);
            ErrorStringFormat("Out of memory binding exposed transforms of '%s'", root.GetName());
            return nullptr;
        }
        std::memcpy(bindings->exposed, kept.data(), kept.size() * sizeof(ExposedTransform));
        bindings->exposedCount = uint32_t(kept.size());
    }
    RegisterDestructionCallbacks(*bindings);
    return bindings;
}

void DestroyAvatarTransformBindings(AvatarTransformBindings* bindings, AnimationAllocator& allocator)
{
    if (bindings == nullptr)
        return;
    for (uint32_t i = 0; i < bindings->nodeCount; ++i)
        if (bindings->nodeTransforms[i] != nullptr)
            RemoveDestructionCallback(*bindings->nodeTransforms[i], OnReferencedTransformEvent, bindings);
    for (uint32_t i = 0; i < bindings->exposedCount; ++i)
        if (bindings->exposed[i].transform != nullptr)
            RemoveDestructionCallback(*bindings->exposed[i].transform, OnReferencedTransformEvent, bindings);
    allocator.Deallocate(bindings->nodeTransforms);
    allocator.Deallocate(bindings->exposed);
    DestroySkeletonPose(bindings->skeletonPose, allocator);
    AnimationDelete(allocator, bindings);
}

void ReadSkeletonPoseFromTransforms(const AvatarTransformBindings& bindings, SkeletonPose& pose)
{
    DebugAssert(pose.m_Count >= bindings.nodeCount);
    for (uint32_t i = 0; i < bindings.nodeCount; ++i)
    {
        Transform* transform = bindings.nodeTransforms[i];
        if (transform == nullptr)
            continue;
        const Vector3f t = transform->GetLocalPosition();
        const Quaternionf q = transform->GetLocalRotation();
        pose.m_X[i].t = float3(t.x, t.y, t.z);
        pose.m_X[i].q = float4(q.x, q.y, q.z, q.w);
    }
}

void WriteSkeletonPoseToTransforms(const AvatarTransformBindings& bindings, const SkeletonPose& pose, uint32_t firstNode, uint64_t changeMask)
{
    DebugAssert(pose.m_Count >= bindings.nodeCount);
    for (uint32_t i = firstNode; i < bindings.nodeCount; ++i)
    {
        Transform* transform = bindings.nodeTransforms[i];
        if (transform == nullptr)
            continue;
        const xform& x = pose.m_X[i];
        transform->SetLocalPositionWithoutNotification(Vector3f(x.t.x, x.t.y, x.t.z), changeMask);
        transform->SetLocalRotationWithoutNotification(Quaternionf(x.q.x, x.q.y, x.q.z, x.q.w), changeMask);
    }
}

void SendTransformHierarchyChange(Transform& transform, bool animationWrite)
{
    transform.SendPendingTransformChanged(animationWrite ? uint32_t(kTransformAnimationWriteChange) : 0u);
}

void CopyClipInfoForScript(const AnimatorClipInfo& info, AnimatorClipInfo& out)
{
    out.weight = info.weight;
    const InstanceID id = info.clipInstanceID;
    out.clipInstanceID = id != kInstanceIDNone && IsInstanceIDAvailable(id) ? id : kInstanceIDNone;
}

/*
 * Switches an animated character between one Transform per skeleton bone and a stripped form where
 * bare bones are gone. Optimizing detaches the skinned renderers from their bones, flattens
 * skeleton Transforms under the avatar root, then destroys GameObjects that have no further
 * component, are not exposed and lead to nothing kept. Deoptimizing finds or creates a Transform
 * for the skeleton nodes after the first, parents and poses them, then points the renderers back
 * at bones through name hashes. The Animator's hierarchy flag ties both together: each call
 * demands one value at its start and sets the other as its last step.
 */
#include "Modules/Animation/Animator/TransformHierarchyOptimization.h"
#include <cstring>
#include <map>
#include <set>
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Animator/Avatar.h"
#include "Modules/Animation/Bindings/AvatarTransformBindings.h"
#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Animation/Skeleton.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Skinning/SkinnedMeshRenderer.h"
#include "Runtime/Math/Matrix3x3f.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectDefines.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Transform/TransformChangeDispatch.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"

namespace
{
using TransformSet = std::set<const Transform*>;

// Stripping destroys GameObjects at once and rebuilding re-parents them: neither may run where
// immediate destruction is refused, or it would stop half way.
bool RefusedInsideCallback(const char* operation)
{
    if ((GetDestroyGuardFlags() & kDestroyGuardPhysicsOrAnimationCallback) == 0)
        return false;
    ErrorString(FormatString("%s cannot be called during physics trigger/contact or animation event callbacks; the hierarchy is left unchanged.",
        operation).c_str());
    return true;
}

const char* LastPathComponent(const char* path)
{
    // "Hips/Spine" gives "Spine"; a path without a slash comes back whole. The result points into
    // the argument and lives only as long as that string.
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

// The Animator of the game object with a valid avatar whose hierarchy flag is `hasHierarchy`, or null.
Animator* AnimatorInState(GameObject& go, bool hasHierarchy, const AvatarConstant*& constant)
{
    Animator* animator = go.QueryComponent<Animator>();
    Avatar* avatar = animator != nullptr ? animator->GetAvatar() : nullptr;
    constant = avatar != nullptr ? avatar->GetAsset() : nullptr;
    // A non-null constant implies a non-null animator, so reading the flag last is valid.
    // `constant` may be set even when the result is null, so callers test the result first.
    if (constant == nullptr || constant->m_AvatarSkeleton.IsNull() || animator->GetHasTransformHierarchy() != hasHierarchy)
        return nullptr;
    return animator;
}

// The subtree of `base` in hierarchy order, each parent before its descendants, base first.
void CollectSubtree(Transform& base, dynamic_array<Transform*>& out)
{
    out.push_back(&base);
    // Children pushed last-first so that the first child comes off the stack first.
    dynamic_array<Transform*> stack(kMemTempAlloc);
    for (size_t c = base.GetChildrenCount(); c > 0; --c)
        stack.push_back(&base.GetChild(c - 1));
    // With children A (holding A1) and B, the stack starts as B, A; A comes off and pushes A1, so
    // the output is base, A, A1, B.
    while (!stack.empty())
    {
        Transform* t = stack.back();
        stack.pop_back();
        out.push_back(t);
        for (size_t c = t->GetChildrenCount(); c > 0; --c)
            stack.push_back(&t->GetChild(c - 1));
    }
}

void SkinnedRenderersUnder(GameObject& rootObject, dynamic_array<Component*, 16>& out)
{
    GetComponentsInChildren(rootObject, true, SkinnedMeshRenderer::GetTypeStatic(), out);
}

// The renderer's Transform takes the root bone's world position, rotation and scale.
void PlaceAtRootBone(Transform& transform, Transform& rootBone)
{
    // All world values of the bone are read before anything is written: the bone could sit below
    // this Transform and would then move with it.
    Matrix3x3f worldScale;
    rootBone.GetWorldScale3x3(worldScale);
    const Vector3f position = rootBone.GetPosition();
    const Quaternionf rotation = rootBone.GetRotation();
    transform.EnsureHierarchy();
    const TransformAccess access = transform.GetTransformAccess();
    if (access.IsNull())
        return;
    // Listeners are told of the move only when this call returns true.
    if (access.hierarchy->SetPositionAndRotation(int32_t(access.index), position, rotation, worldScale))
    {
        TransformChangeDispatch::Get().QueueHierarchy(access.hierarchy);
        access.hierarchy->SendTransformChanged(int32_t(access.index),
            kPositionChanged | kRotationChanged | kScaleChanged);
    }
}

// The Transforms below root that are not skeleton nodes while their parents are.
TransformSet OutsideSkeleton(Transform& root, const AvatarConstant& avatar)
{
    // The blocked test looks at the direct parent only, so a parent's item has to come before
    // those of its children. If Prop is no skeleton node and Gem hangs below it, Prop enters both
    // sets and Gem only `blocked`: the result names the top of a foreign branch, not its content.
    dynamic_array<TransformPathItem> items(kMemTempAlloc);
    CollectTransformPathHashes(root, CRC32Begin(), items, avatar, true);
    TransformSet outside;
    TransformSet blocked;
    for (const TransformPathItem& item : items)
    {
        const Transform* parent = item.transform->GetParent();
        if (item.transform != &root && parent != nullptr && blocked.count(parent) != 0)
        {
            blocked.insert(item.transform);
            continue;
        }
        if (item.skeletonNodeIndex < 0)
        {
            outside.insert(item.transform);
            blocked.insert(item.transform);
        }
    }
    return outside;
}

// Every descendant of `node` that is not outside the skeleton becomes a child of root.
void FlattenBelow(Transform& node, Transform& root, const TransformSet& outside)
{
    size_t i = 0;
    while (i < node.GetChildrenCount())
    {
        Transform& child = node.GetChild(i);
        // An outside child stays under its parent and is not entered, so what hangs below it stays
        // attached to it.
        if (outside.count(&child) != 0)
        {
            ++i;
            continue;
        }
        // Moving the child takes it out of this list: the same position holds the next one.
        if (!child.SetParent(&root, Transform::kWorldPositionStays))
        {
            // A refused move leaves the child in the list; without this step the loop would try
            // the same child for ever.
            ++i;
            continue;
        }
        // The moved child's own children follow it, so a chain A/B/C below node ends as three
        // siblings under root.
        FlattenBelow(child, root, outside);
    }
}

void StripHierarchy(GameObject& go, const char* const* exposed, size_t count)
{
    Transform* base = go.QueryTransform();
    if (base == nullptr)
        return;
    dynamic_array<Transform*> all(kMemTempAlloc);
    CollectSubtree(*base, all);
    // A count of 1 is a bare Transform and may go; any further component keeps the GameObject.
    std::map<const Transform*, bool> keep;
    for (Transform* t : all)
        keep[t] = t->GetGameObject().GetComponentCount() > 1;
    // Only the last component is looked up from base, so "Hips/Hand" is searched as "Hand". Names
    // that are not found are skipped silently.
    for (size_t n = 0; exposed != nullptr && n < count; ++n)
        if (exposed[n] != nullptr)
            if (Transform* found = base->FindByPath(LastPathComponent(exposed[n])))
                keep[found] = true;
    // Children stand after their parents in `all`, so one backward pass carries a keep mark
    // through the whole chain of ancestors. It stops at base and marks nothing above it.
    for (size_t i = all.size(); i > 0; --i)
    {
        Transform* t = all[i - 1];
        if (keep[t] && t != base && t->GetParent() != nullptr)
            keep[t->GetParent()] = true;
    }
    // Going backwards destroys children before their parents, so no entry still to be visited has
    // already gone with its parent. The pass above ensures that a destroyed parent has no kept
    // child.
    for (size_t i = all.size(); i > 0; --i)
        if (!keep[all[i - 1]])
            DestroyObjectChecked(&all[i - 1]->GetGameObject());
}

// The first Transform of that name not used yet, depth first through each child of base.
Transform* FindUnusedByName(Transform& base, const char* name, const TransformSet& used)
{
    // The order is collected anew on each call because the caller re-parents Transforms between
    // calls.
    dynamic_array<Transform*> order(kMemTempAlloc);
    CollectSubtree(base, order);
    // Index 0 is base itself, which must not be taken for a bone of the same name.
    for (size_t i = 1; i < order.size(); ++i)
        if (used.count(order[i]) == 0 && std::strcmp(order[i]->GetGameObject().GetName(), name) == 0)
            return order[i];
    return nullptr;
}

Transform* FindUnderBase(Transform& base, const core::string& path)
{
    return path.empty() ? &base : base.FindByPath(path.c_str());
}

void SetDefaultLocalPose(Transform& t, const xform& x)
{
    t.SetLocalPosition(Vector3f(x.t.x, x.t.y, x.t.z));
    // A quaternion of (0, 0, 0, 0) has no direction to normalise and becomes identity; (0, 0, 0,
    // 2) gives 4 and is normalised.
    const float lengthSquared = x.q.x * x.q.x + x.q.y * x.q.y + x.q.z * x.q.z + x.q.w * x.q.w;
    t.SetLocalRotation(lengthSquared > 1e-30f ? NormalizeSafeForStorage(Quaternionf(x.q.x, x.q.y, x.q.z, x.q.w)) : Quaternionf::Identity());
    t.SetLocalScale(Vector3f(x.s.x, x.s.y, x.s.z));
}

// Each hash leads to a skeleton node index, that index to an entry of `paths`, and the path to a
// Transform under base. `paths` therefore needs one entry per skeleton node, in node order.
void RebindRendererBones(SkinnedMeshRenderer& renderer, Transform& base, const Skeleton& skeleton, const dynamic_array<core::string>& paths)
{
    Mesh* mesh = renderer.GetMesh();
    if (mesh == nullptr)
    {
        renderer.SetRootBone(nullptr);
        return;
    }
    const uint32_t rootHash = mesh->GetRootBoneNameHash();
    if (rootHash == 0)
        renderer.SetRootBone(nullptr);
    else if (const int32_t node = skeleton.FindNodeIndex(rootHash); node >= 0)
    {
        Transform* bone = FindUnderBase(base, paths[size_t(node)]);
        // A renderer is not made its own root bone; in that case, and when the hash matches no
        // node, the root bone stays as it was.
        if (bone != renderer.GetGameObject().QueryTransform())
            renderer.SetRootBone(bone);
    }
    const dynamic_array<uint32_t>& hashes = mesh->GetBoneNameHashes();
    dynamic_array<InstanceID> bones(kMemTempAlloc);
    for (uint32_t hash : hashes)
    {
        // A hash unknown to the skeleton adds no entry, so 3 hashes with 1 unknown give 2 ids and
        // the size test below fails. A known node without a Transform still adds kInstanceIDNone
        // and counts as resolved.
        const int32_t node = skeleton.FindNodeIndex(hash);
        if (node < 0)
            continue;
        Transform* bone = FindUnderBase(base, paths[size_t(node)]);
        bones.push_back(bone != nullptr ? bone->GetInstanceID() : kInstanceIDNone);
    }
    // A mesh whose bones do not all resolve keeps the bones it has.
    if (bones.size() == hashes.size())
        renderer.SetBones(bones.data(), uint32_t(bones.size()));
}
}

void OptimizeTransformHierarchy(GameObject& go, const char* const* exposed, size_t count)
{
    if (RefusedInsideCallback("OptimizeTransformHierarchy"))
        return;
    const AvatarConstant* constant = nullptr;
    Animator* animator = AnimatorInState(go, true, constant);
    if (animator == nullptr)
        return;
    Transform& root = animator->GetAvatarRoot();
    GameObject& rootObject = root.GetGameObject();

    dynamic_array<Component*, 16> renderers(kMemTempAlloc);
    SkinnedRenderersUnder(rootObject, renderers);
    for (Component* component : renderers)
    {
        SkinnedMeshRenderer& renderer = *static_cast<SkinnedMeshRenderer*>(component);
        // The renderer is placed while its root bone is still set, since the next calls drop the
        // link and the bone itself may be destroyed later.
        if (Transform* rootBone = renderer.GetRootBone())
            PlaceAtRootBone(*renderer.GetGameObject().QueryTransform(), *rootBone);
        renderer.SetRootBone(nullptr);
        renderer.SetBones(nullptr, 0);
    }

    const TransformSet outside = OutsideSkeleton(root, *constant);
    // The direct children are copied first because flattening adds new children to root during the
    // walk.
    dynamic_array<Transform*> children(kMemTempAlloc);
    for (size_t i = 0; i < root.GetChildrenCount(); ++i)
        children.push_back(&root.GetChild(i));
    for (Transform* child : children)
        FlattenBelow(*child, root, outside);

    // Bindings are cleared before StripHierarchy, while the Transforms are still there.
    animator->ClearBindingsUnlessInUse();
    StripHierarchy(go, exposed, count);
    // With the flag false, a second call finds no Animator in the required state and does nothing.
    animator->SetHasTransformHierarchy(false);
}

void DeoptimizeTransformHierarchy(GameObject& go)
{
    if (RefusedInsideCallback("DeoptimizeTransformHierarchy"))
        return;
    const AvatarConstant* constant = nullptr;
    Animator* animator = AnimatorInState(go, false, constant);
    if (animator == nullptr || constant->m_DefaultPose.IsNull())
        return;
    Transform& base = animator->GetAvatarRoot();
    GameObject& rootObject = base.GetGameObject();
    const Skeleton& skeleton = *constant->m_AvatarSkeleton;
    const SkeletonPose& defaultPose = *constant->m_DefaultPose;
    const AvatarTOS& tos = animator->GetAvatar()->GetTOS();

    // An id missing from the table still adds an empty string, which keeps `paths` aligned with
    // the node indices.
    dynamic_array<core::string> paths(kMemTempAlloc);
    for (uint32_t i = 0; i < skeleton.m_Count; ++i)
    {
        const AvatarTOS::const_iterator found = tos.find(skeleton.m_ID[i]);
        paths.push_back(found != tos.end() ? found->second : core::string());
    }
    TransformSet used;
    // Node 0 is the avatar root, which already exists as base, so the rebuild starts at 1.
    for (uint32_t k = 1; k < skeleton.m_Count; ++k)
    {
        const core::string& path = paths[k];
        const char* name = LastPathComponent(path.c_str());
        // `used` stops two nodes of one name from claiming the same Transform: the second takes
        // the next match or gets a new GameObject.
        Transform* t = FindUnusedByName(base, name, used);
        if (t == nullptr)
        {
            GameObject* created = CreateGameObjectWithHideFlags(name, true, 0, "Transform", nullptr);
            t = created != nullptr ? created->QueryTransform() : nullptr;
        }
        if (t == nullptr)
            continue;
        const size_t slash = path.rfind('/');
        // For "Hips/Spine" the parent path is "Hips", and a path without a slash hangs directly
        // under base. The lookup relies on the parent having been placed by an earlier k, so nodes
        // must come parents first.
        Transform* parent = slash == core::string::npos ? &base : base.FindByPath(path.substr(0, slash).c_str());
        (void)t->SetParent(parent, Transform::kWorldPositionStays);
        // The local pose is set after re-parenting, because keeping the world position rewrites
        // the local values. Nodes beyond the end of the default pose keep what they have.
        if (k < defaultPose.m_Count)
            SetDefaultLocalPose(*t, defaultPose.m_X[k]);
        used.insert(t);
    }

    dynamic_array<Component*, 16> renderers(kMemTempAlloc);
    SkinnedRenderersUnder(rootObject, renderers);
    // Bones are looked up by full path, so this has to wait until the whole tree is rebuilt.
    for (Component* component : renderers)
        RebindRendererBones(*static_cast<SkinnedMeshRenderer*>(component), base, skeleton, paths);
    animator->SetHasTransformHierarchy(true);
}

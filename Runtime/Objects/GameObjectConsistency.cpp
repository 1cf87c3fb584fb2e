// Repairs of a game object's component list after its data was read: duplicate, unloadable and
// foreign entries leave the list, class indices are recomputed and the list ends with exactly
// one Transform at index 0. Each repair logs one error naming the game object.
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectConsistency.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Objects/SceneRootHooks.h"
#include "Runtime/Objects/Transform.h"

namespace
{
// Hide flags of a component that another game object claims: hidden and never saved.
const uint32_t kHideFlagsOfForeignComponent = 61;

InstanceID IdOf(const Component* component)
{
    return component != nullptr ? component->GetInstanceID() : kInstanceIDNone;
}

void RemoveEntry(GameObject::Container& list, size_t index)
{
    list.erase(list.begin() + index);
}

bool RemoveChildEntry(Transform& parent, const Transform& child)
{
    Transform::TransformComList& children = parent.GetChildrenInternal();
    for (size_t i = 0; i < children.size(); ++i)
        if (children[i] == &child)
        {
            children.erase(children.begin() + i);
            return true;
        }
    return false;
}

bool ListsChild(const Transform& parent, const Transform* child)
{
    for (size_t i = 0; i < parent.GetChildrenCount(); ++i)
        if (&parent.GetChild(i) == child)
            return true;
    return false;
}

// The topmost ancestor. Data not yet checked may hold a loop of parent links: the walk stops
// there (at the transform itself) instead of going round for ever.
Transform& RootOfUncheckedTree(Transform& transform)
{
    Transform* slow = &transform;
    Transform* fast = &transform;
    for (;;)
    {
        if (fast->GetParent() == nullptr)
            return *fast;
        fast = fast->GetParent();
        if (fast->GetParent() == nullptr)
            return *fast;
        fast = fast->GetParent();
        slow = slow->GetParent();
        if (slow == fast)
            return transform;
    }
}

GameObject* RootGameObjectOf(Transform& transform)
{
    return RootOfUncheckedTree(transform).GetGameObjectPtr();
}

// Damaged data may make one Transform of a game object the other's parent. The link goes before
// anything looks at the trees: with it, the guard below would query and switch off a tree that
// holds both, and moving the links would make the survivor its own parent.
void CutLinkBetween(Transform& a, Transform& b)
{
    if (a.GetParent() != &b && b.GetParent() != &a)
        return;
    // Their block describes the linked tree: both leave it (values written back) first.
    a.ReleaseHierarchyWithWriteBack();
    b.ReleaseHierarchyWithWriteBack();
    if (b.GetParent() == &a)
    {
        RemoveChildEntry(a, b);
        b.SetParentInternal(nullptr);
    }
    if (a.GetParent() == &b)
    {
        RemoveChildEntry(b, a);
        a.SetParentInternal(nullptr);
    }
}

GameObject* LiveGameObject(InstanceID id)
{
    Object* o = FindObjectInIdMap(id);
    return o != nullptr && o->GetType()->IsDerivedFrom(GameObject::GetTypeStatic()) ? static_cast<GameObject*>(o) : nullptr;
}

// Around a merge the trees of both Transforms are taken out of the active hierarchy and brought
// back afterwards, so that components hear of the change of their place. Every root switched off
// is switched on again: under two roots, the one the game object leaves keeps its other children,
// and the one it joins must awaken what it receives.
class RootActivationGuard
{
public:
    RootActivationGuard(Transform& leaving, Transform& surviving)
        : m_Surviving(surviving)
    {
        m_SwitchedOff[0] = SwitchOff(RootGameObjectOf(leaving));
        m_SwitchedOff[1] = SwitchOff(RootGameObjectOf(surviving));
    }
    ~RootActivationGuard()
    {
        if (m_SwitchedOff[0] == kInstanceIDNone && m_SwitchedOff[1] == kInstanceIDNone)
            return;
        GameObject* root = RootGameObjectOf(m_Surviving);
        if (root != nullptr && !root->IsActive())
            root->Activate();
        for (InstanceID id : m_SwitchedOff)
        {
            GameObject* switchedOff = LiveGameObject(id);
            if (switchedOff != nullptr && !switchedOff->IsActive())
                switchedOff->Activate();
        }
    }

private:
    static InstanceID SwitchOff(GameObject* root)
    {
        if (root == nullptr || !root->IsActive())
            return kInstanceIDNone;
        root->Deactivate(kNormalDeactivate);
        return root->GetInstanceID();
    }

    Transform& m_Surviving;
    InstanceID m_SwitchedOff[2];
};

void MergeUnderRootGuard(Transform& leaving, Transform& surviving, bool keepLocalPose)
{
    CutLinkBetween(leaving, surviving);
    RootActivationGuard guard(leaving, surviving);
    MergeTransformInto(leaving, surviving, keepLocalPose);
}

void DestroyRemovedTransform(Transform& leaving)
{
    leaving.SetGameObjectInternal(nullptr);
    DestroySingleObject(&leaving);
}
}

void MergeTransformInto(Transform& from, Transform& to, bool keepLocalPose)
{
    from.EnsureHierarchy();
    to.EnsureHierarchy();
    Vector3f position = from.GetLocalPosition();
    Quaternionf rotation = from.GetLocalRotation();
    Vector3f scale = from.GetLocalScale();
    // Both trees leave their blocks (values written back) while the links are rewired; the tree
    // that holds `to` gets one new block at the end.
    from.ReleaseHierarchyWithWriteBack();
    to.ReleaseHierarchyWithWriteBack();

    CutLinkBetween(from, to);

    SceneRootHooks& scenes = GetSceneRootHooks();
    Scene* fromScene = scenes.getScene != nullptr ? scenes.getScene(from) : nullptr;
    Scene* toScene = scenes.getScene != nullptr ? scenes.getScene(to) : nullptr;
    if (fromScene != nullptr && fromScene != toScene)
    {
        if (toScene != nullptr && scenes.removeFromScene != nullptr)
            scenes.removeFromScene(to);
        if (scenes.addRootTransform != nullptr)
            scenes.addRootTransform(*fromScene, to);
    }

    if (Transform* parent = from.GetParent())
    {
        from.SetParentInternal(nullptr);
        Transform::TransformComList& siblings = parent->GetChildrenInternal();
        for (size_t i = 0; i < siblings.size(); ++i)
        {
            if (siblings[i] != &from)
                continue;
            if (to.GetParent() != nullptr)
                siblings.erase(siblings.begin() + i);
            else
            {
                if (scenes.removeFromScene != nullptr)
                    scenes.removeFromScene(to);
                siblings[i] = &to;
                to.SetParentInternal(parent);
            }
            break;
        }
    }

    Transform::TransformComList& children = from.GetChildrenInternal();
    for (Transform* child : children)
    {
        if (child == nullptr || child == &to || ListsChild(to, child))
            continue;
        child->SetParentInternal(&to);
        to.GetChildrenInternal().push_back(child);
    }
    children.clear();
    children.shrink_to_fit();

    to.RebuildHierarchy();
    if (keepLocalPose)
    {
        to.SetLocalPositionWithoutNotification(position);
        to.SetLocalRotationWithoutNotification(rotation);
        to.SetLocalScaleWithoutNotification(scale);
        if (to.GetType() == RectTransform::GetTypeStatic())
            static_cast<RectTransform&>(to).SetAnchoredPositionRaw(Vector2f(position.x, position.y));
    }
}

void GameObject::CheckConsistency()
{
    Super::CheckConsistency();
    const InstanceID self = GetInstanceID();

    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        InstanceID id = IdOf(m_Component[i].component);
        for (size_t j = i + 1; j < m_Component.size();)
        {
            if (IdOf(m_Component[j].component) != id)
            {
                ++j;
                continue;
            }
            const RTTI* type = m_Component[i].GetType();
            ErrorStringObjectFormat(self, "Object %s (named '%s') has multiple entries of the same %s component. Removing it!",
                                    GetType()->className, GetName(), type != nullptr ? type->className : "null");
            RemoveEntry(m_Component, j);
        }
    }

    for (size_t i = 0; i < m_Component.size();)
    {
        if (IsInstanceIDAvailable(IdOf(m_Component[i].component)))
            ++i;
        else
        {
            ErrorStringObject("Component could not be loaded when loading game object. Cleaning up!", self);
            RemoveEntry(m_Component, i);
        }
    }

    for (ComponentPair& pair : m_Component)
        pair.Set(pair.component);

    for (size_t i = 0; i < m_Component.size();)
    {
        Component& c = *m_Component[i].component;
        GameObject* owner = c.GetGameObjectPtr();
        if (owner == this)
            ++i;
        else if (owner == nullptr)
        {
            c.SetGameObjectInternal(this);
            ErrorStringObjectFormat(self, "Component (%s) has a broken GameObject reference. Fixing!", c.GetType()->className);
            ++i;
        }
        else
        {
            ErrorStringObjectFormat(self, "Failed to load component (%s)! Removing it!", c.GetType()->className);
            c.SetHideFlags(kHideFlagsOfForeignComponent);
            RemoveEntry(m_Component, i);
        }
    }

    if (!EnsureSingleTransform())
    {
        if (IsPersistent())
            ErrorStringObject("Prefab has multiple Transform components! Removing them automatically would not be safe.", self);
        else
            ErrorStringObject("GameObject has multiple Transform components! Merged into single one.", self);
    }
}

bool GameObject::EnsureSingleTransform()
{
    const RTTI* transformType = Transform::GetTypeStatic();
    const RTTI* rectType = RectTransform::GetTypeStatic();
    int32_t found = 0;
    Transform* kept = nullptr;
    int32_t keptIndex = 0;
    bool merged = false;
    for (int32_t i = 0; i < int32_t(m_Component.size()); ++i)
    {
        const ComponentPair& pair = m_Component[size_t(i)];
        const RTTI* type = pair.GetType();
        if (pair.component == nullptr || type == nullptr || !type->IsDerivedFrom(transformType))
            continue;
        ++found;
        Transform* t = static_cast<Transform*>(pair.component);
        if (kept == nullptr)
        {
            kept = t;
            keptIndex = i;
            continue;
        }
        // Moving components of stored data could break what refers to them.
        if (IsPersistent())
            return false;
        const bool classDiffers = t->GetType() != kept->GetType();
        if (!merged && classDiffers && kept->GetType() != rectType)
        {
            // The later Transform of another class takes over: the kept one leaves.
            Transform* leaving = kept;
            MergeUnderRootGuard(*leaving, *t, true);
            RemoveEntry(m_Component, size_t(keptIndex));
            DestroyRemovedTransform(*leaving);
            kept = t;
            keptIndex = i - 1;
            merged = true;
            i -= 1;
        }
        else
        {
            MergeUnderRootGuard(*t, *kept, !merged && classDiffers);
            RemoveEntry(m_Component, size_t(i));
            DestroyRemovedTransform(*t);
            if (classDiffers)
                merged = true;
            i -= 1;
        }
    }

    bool added = false;
    if (found == 0)
    {
        ErrorStringObject("Transform component could not be found on game object. Adding one!", GetInstanceID());
        AttachNewComponentUnchecked(*this, transformType);
        keptIndex = int32_t(m_Component.size()) - 1;
        added = true;
    }
    if (keptIndex > 0 && size_t(keptIndex) < m_Component.size())
    {
        ComponentPair moved = m_Component[size_t(keptIndex)];
        RemoveEntry(m_Component, size_t(keptIndex));
        m_Component.insert(m_Component.begin(), moved);
    }
    return found == 1 || added;
}

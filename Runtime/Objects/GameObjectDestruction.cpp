// Immediate destruction with the object model's guards: components leave their game object
// unless another depends on them; game objects go with their whole subtree, deepest first,
// deleted in batches.
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Objects/ComponentRelationTables.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/ObjectDeletionBatch.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Transfer/PersistentManagerHooks.h"

namespace
{
// CheckObjectDestroyable refuses an object that has this bit set, whatever its other hide flags
// are.
const uint32_t kDontDestroyHideFlag = 64;
const char* const kDestroyedTwice = "Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy.";
const char* const kBeingActivated = "Cannot destroy GameObject while it is being activated or deactivated.";

GameObject* ChildGameObject(Transform& transform, size_t index)
{
    return transform.GetChild(index).GetGameObjectPtr();
}

// Every game object of the subtree, parents before children, without recursion.
void CollectSubtree(GameObject& root, dynamic_array<GameObject*>& out)
{
    out.push_back(&root);
    // The list is also the work queue: out.size() is read again on each pass, so children appended
    // here are visited later in the same loop. A root A with children B and C, where B has a child
    // D, gives A, B, C, D.
    for (size_t next = 0; next < out.size(); ++next)
    {
        Transform* t = out[next]->QueryTransform();
        if (t == nullptr)
            continue;
        for (size_t i = 0; i < t->GetChildrenCount(); ++i)
            if (GameObject* child = ChildGameObject(*t, i))
                out.push_back(child);
    }
}

// Cuts the link between a persistent object and its file before the object is deleted. The hook
// may be unset, and then there is nothing to detach.
void ForgetPersistence(Object& object)
{
    if (object.IsPersistent() && GetPersistentManagerHooks().detachObjectFromFile)
        GetPersistentManagerHooks().detachObjectFromFile(object.GetInstanceID(), true);
}

// Empties the batch whenever it is full, so a caller can add more objects than one batch holds.
// The last, partly filled batch is not deleted here; the caller has to do that.
void AddToBatch(ObjectDeletionBatch& batch, Object& object)
{
    // Testing before the add, not after it, means the batch holds at least the newest object on
    // return.
    if (batch.IsFull())
    {
        DeleteObjectBatch(batch);
        batch.SetUp(ObjectDeletionBatch::kMaxSize);
    }
    ForgetPersistence(object);
    batch.Add(&object);
}

// Each refusal logs its reason and returns before the component is changed. Once the guards are
// passed, the steps are deactivation, the destroy notice, removal from the owner's list and
// deletion.
void DestroyComponentChecked(Component& component, bool skipDependencyCheck)
{
    GameObject* go = component.GetGameObjectPtr();
    // Without a game object there is no component list to leave and no activation state to
    // respect, so this case comes before the guards.
    if (go == nullptr)
    {
        component.WillDestroyComponent();
        DestroySingleObject(&component);
        return;
    }
    if (GetDestroyGuardFlags() & kDestroyGuardPhysicsOrAnimationCallback)
    {
        ErrorStringObject("Destroying components immediately is not permitted during physics trigger/contact, animation event callbacks or OnValidate. You must use Destroy instead.", component.GetInstanceID());
        return;
    }
    if (go->IsDestroying())
    {
        ErrorString(kDestroyedTwice);
        return;
    }
    if (go->IsActivating())
    {
        ErrorStringObject("Cannot destroy Component while GameObject is being activated or deactivated.", go->GetInstanceID());
        return;
    }
    if (!skipDependencyCheck)
    {
        core::string text;
        if (!CanRemoveComponent(component, &text))
        {
            ErrorStringObject(text.c_str(), component.GetInstanceID());
            return;
        }
    }
    const char* className = component.GetType()->className;
    // CanRemoveComponent refuses a Transform too, but skipDependencyCheck bypasses it; this test
    // holds in both cases.
    if (component.Is<Transform>())
    {
        ErrorStringObject(FormatString("Can't destroy %s component of '%s'. If you want to destroy the game object, please call 'Destroy' on the game object instead. Destroying the %s component is not allowed.",
                                       className, go->GetName(), className).c_str(), component.GetInstanceID());
        return;
    }
    // The id is copied now because the calls below can destroy the component, after which its own
    // fields must not be read.
    InstanceID id = component.GetInstanceID();
    if (go->IsActive())
    {
        component.Deactivate(kWillDestroySingleComponentDeactivate);
        // Only the address is compared, so the test works even when the component is already gone.
        // A mismatch means that deactivation destroyed it, and going on would delete it a second
        // time.
        if (FindObjectInIdMap(id) != &component)
            return;
    }
    component.WillDestroyComponent();
    if (FindObjectInIdMap(id) != &component)
        return;
    // The owner and the index are looked up only now, since the calls above may have changed the
    // component list. No owner and no entry in the list both give -1; that is logged, and the
    // component is still deleted.
    GameObject* owner = component.GetGameObjectPtr();
    int32_t index = owner != nullptr ? owner->GetComponentIndex(&component) : -1;
    if (index < 0)
        ErrorString("Component Removing internal failure");
    else
        owner->RemoveComponentAtIndex(size_t(index));
    DestroySingleObject(&component);
}
}

// A component may go when no class on the game object requires its class, or when another
// component of the same class stays behind. If B requires A, a game object holding one A and one B
// refuses to lose A (dependentCount 1, sameClass 1); with a second A, sameClass is 2 and the
// removal is allowed.
bool CanRemoveComponent(Component& component, core::string* text)
{
    GameObject* go = component.GetGameObjectPtr();
    // This refusal leaves text as the caller passed it.
    if (go == nullptr || go->GetComponentIndex(&component) < 0)
        return false;
    const RTTI* type = component.GetType();
    if (type == Transform::GetTypeStatic())
    {
        if (text != nullptr)
            *text = FormatString("Can't destroy Transform component of '%s'. If you want to destroy the game object, please call 'Destroy' on the game object instead. Destroying the transform component is not allowed.", go->GetName());
        return false;
    }
    core::string dependents;
    int32_t dependentCount = 0;
    int32_t sameClass = 0;
    // The loop also meets the component itself, so sameClass counts it and only a value above 1
    // means that a duplicate exists.
    for (size_t i = 0; i < go->GetComponentCount(); ++i)
    {
        const RTTI* entry = go->GetComponentTypeAtIndex(i);
        if (entry == nullptr)
            continue;
        if (GetRequiredClasses(entry).Contains(type))
        {
            ++dependentCount;
            // A dependent class with an empty name still blocks the removal through
            // dependentCount; it is only left out of the message.
            if (entry->className[0] != '\0')
            {
                if (!dependents.empty())
                    dependents += ", ";
                dependents += entry->className;
            }
        }
        if (entry == type)
            ++sameClass;
    }
    if (dependentCount == 0 || sameClass > 1)
    {
        if (text != nullptr)
            text->clear();
        return true;
    }
    if (text != nullptr)
        *text = FormatString("Can't remove %s because %s depends on it", type->className, dependents.c_str());
    return false;
}

// Expects the caller to have checked the guards on the game object itself, as DestroyObjectChecked
// does. The deletion comes last, after every game object of the subtree has had its notice and the
// root has left its parent.
void DestroyGameObjectHierarchy(GameObject& go)
{
    // Runs before the subtree is collected, so the list reflects the tree as deactivation leaves
    // it.
    go.Deactivate(kWillDestroyGameObjectDeactivate);
    // A game object under activation anywhere in the subtree would be deleted while a pass still
    // walks it: nothing of the subtree is touched then.
    dynamic_array<GameObject*> subtree(kMemTempAlloc);
    CollectSubtree(go, subtree);
    for (GameObject* g : subtree)
        if (g->IsActivating())
        {
            ErrorStringObject(kBeingActivated, g->GetInstanceID());
            return;
        }

    // Counts one entry for each game object plus its component slots: two game objects with 3 and
    // 1 components give 4 + 2 = 6. Empty slots count too, so fewer objects may be added in the
    // end.
    size_t count = 0;
    for (GameObject* g : subtree)
    {
        g->WillDestroyGameObject();
        count += g->GetComponentCount() + 1;
    }
    // Only the root has a parent outside the subtree, so it is the only transform that has to be
    // unlinked from one.
    if (Transform* transform = go.QueryTransform())
    {
        transform->RemoveFromParentForDestroy(1);
        // The subtree's block goes at once: each transform that left a live block one by one
        // would update all its ancestors, quadratic in the depth of the tree.
        transform->ReleaseHierarchyForDestroy();
    }

    // Deepest first: the breadth-first list backwards puts every game object after its
    // descendants; components go before their game object.
    ObjectDeletionBatch* batch = TOVAN_NEW(ObjectDeletionBatch, kMemTempAlloc)();
    batch->SetUp(count);
    // The decrement happens inside the test, so an unsigned k runs from size - 1 down to 0 and
    // stops without wrapping.
    for (size_t k = subtree.size(); k-- > 0;)
    {
        GameObject* g = subtree[k];
        // A full batch may be deleted in the middle of this loop. Reading g stays valid because g
        // is added only after its last component.
        for (size_t i = 0; i < g->GetComponentCount(); ++i)
            if (Component* c = g->GetComponentPtrAtIndex(i))
                AddToBatch(*batch, *c);
        AddToBatch(*batch, *g);
    }
    DeleteObjectBatch(*batch);
    TOVAN_DELETE(batch, kMemTempAlloc);
}

// Sorts the object by kind: a game object takes its subtree along, an AssetBundle is refused, a
// component goes through its own guards, and anything else is deleted directly. A null object is
// ignored.
void DestroyObjectChecked(Object* object, bool skipDependencyCheck)
{
    if (object == nullptr)
        return;
    if (object->Is<GameObject>())
    {
        GameObject& go = *static_cast<GameObject*>(object);
        if (GetDestroyGuardFlags() & kDestroyGuardPhysicsOrAnimationCallback)
            ErrorStringObject("Destroying GameObjects immediately is not permitted during physics trigger/contact, animation event callbacks or OnValidate. You must use Destroy instead.", go.GetInstanceID());
        else if (go.IsDestroying())
            ErrorString(kDestroyedTwice);
        else if (go.IsActivating())
            ErrorStringObject(kBeingActivated, go.GetInstanceID());
        else
        {
            Transform* t = go.QueryTransform();
            // Only the direct parent is examined. The mask 5 tests bits 0 and 2 of its phase, so
            // the values 1, 4 and 5 block the destruction while 2 lets it through.
            GameObject* parent = t != nullptr && t->GetParent() != nullptr ? t->GetParent()->GetGameObjectPtr() : nullptr;
            if (parent != nullptr && (parent->GetActivationPhase() & 5u) != 0)
                ErrorStringObject("Cannot destroy GameObject while it's parent is being activated or deactivated.", go.GetInstanceID());
            else
                DestroyGameObjectHierarchy(go);
        }
        return;
    }
    // The type is looked up by name, and when no such type is registered the check is skipped.
    const RTTI* assetBundle = FindTypeByName("AssetBundle");
    if (assetBundle != nullptr && object->IsDerivedFrom(assetBundle))
    {
        ErrorStringObject("Destroying AssetBundle directly is not permitted.\nUse AssetBundle.UnloadBundle to destroy an AssetBundle.", object->GetInstanceID());
        return;
    }
    if (!object->Is<Component>())
    {
        DestroySingleObject(object);
        return;
    }
    DestroyComponentChecked(*static_cast<Component*>(object), skipDependencyCheck);
}

// Null passes, in line with DestroyObjectChecked, which ignores it. DestroyObjectChecked does not
// test the hide flag itself, so callers that must respect it ask here first.
bool CheckObjectDestroyable(Object* object)
{
    if (object == nullptr || (object->GetHideFlags() & kDontDestroyHideFlag) == 0)
        return true;
    ErrorStringObject(FormatString("Destroying object \"%s\" is not allowed at this time.", object->GetName()).c_str(), object->GetInstanceID());
    return false;
}

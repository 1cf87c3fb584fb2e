/*
 * Produces the copies for an instantiation, with their game object, component and Transform links
 * in place, and the table that maps source ids to copy ids. ProduceEmptyClones creates every
 * object under the creation lock, then builds the Transform block, lets the scripting bridge
 * prepare the script copies and sorts the table. CloneProducer records each copy as it is made, so
 * a failure in the creation phase can destroy them all before any Transform tree is touched.
 */
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/CloneRemapTable.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/Internal/CloneProduction.h"
#include "Runtime/Objects/ObjectModelHooks.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Transform/TransformChangeDispatch.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Objects/Transform/TransformStructureStamp.h"
#include <algorithm>

// Has to run after the last Append and before the first lookup, since LowerBound is a binary
// search over the source ids.
void CloneRemapTable::Sort()
{
    std::sort(m_Pairs.begin(), m_Pairs.end(), [](const CloneRemapPair& a, const CloneRemapPair& b) { return a.source < b.source; });
}

const CloneRemapPair* CloneRemapTable::LowerBound(InstanceID source) const
{
    const CloneRemapPair* found = std::lower_bound(m_Pairs.begin(), m_Pairs.end(), source,
                                                   [](const CloneRemapPair& pair, InstanceID id) { return pair.source < id; });
    return found != m_Pairs.end() && found->source == source ? found : nullptr;
}

// An id outside the cloned set comes back unchanged, so a reference to an object that was not
// copied keeps its target. FindClone answers the same case with the null id.
InstanceID CloneRemapTable::Remap(InstanceID source) const
{
    const CloneRemapPair* found = LowerBound(source);
    return found != nullptr ? found->clone : source;
}

InstanceID CloneRemapTable::FindClone(InstanceID source) const
{
    const CloneRemapPair* found = LowerBound(source);
    return found != nullptr ? found->clone : kInstanceIDNone;
}

namespace
{
const size_t kReservedClonePairs = 64;

// Walks the base chain, so a class derived from a script class counts even when its own record is
// not flagged.
bool DerivesFromScriptClass(const RTTI* type)
{
    for (; type != nullptr; type = type->base)
        if (type->isScriptClass)
            return true;
    return false;
}

struct ClonePair
{
    Object* clone;
    Object* source;
};

// Produces the copies and remembers them, so that a failure can take every one of them back.
class CloneProducer
{
public:
    explicit CloneProducer(CloneRemapTable& table) : m_Table(table), m_Produced(kMemTempAlloc), m_Scripts(kMemTempAlloc) {}

    // The caller holds the object-creation lock. Null (with an error) when the class has no factory.
    Object* Produce(Object& source, const RTTI* castType)
    {
        const RTTI* type = source.GetType();
        // The id passed in is the null id; the copy's own id is read back below for the table. The
        // no-lock mode fits the lock that the caller already holds.
        Object* clone = Object::Produce(castType, type, kInstanceIDNone, kMemBaseObject, kCreateObjectDefaultNoLock);
        if (clone == nullptr)
        {
            ErrorStringObjectFormat(source.GetInstanceID(), "Cannot instantiate '%s': objects of class %s cannot be created.", source.GetName(), type->className);
            return nullptr;
        }
        m_Table.Append(source.GetInstanceID(), clone->GetInstanceID());
        m_Produced.push_back(ClonePair{clone, &source});
        if (DerivesFromScriptClass(clone->GetType()))
            m_Scripts.push_back(ClonePair{clone, &source});
        return clone;
    }

    // Outside the lock: the scripting bridge may load objects while it binds a copy to its script.
    void PrepareScripts()
    {
        ScriptingHooks& hooks = GetScriptingHooks();
        if (hooks.prepareClonedScript == nullptr)
            return;
        for (const ClonePair& pair : m_Scripts)
            hooks.prepareClonedScript(*pair.clone, *pair.source);
    }

    // Outside the lock. The copies were never awakened and no Transform tree holds them yet.
    void DestroyAll()
    {
        // The links between game objects and components are cut in both directions first, so that
        // each copy is destroyed singly by the loop below and none is reached through another.
        for (const ClonePair& pair : m_Produced)
        {
            if (pair.clone->Is<GameObject>())
                static_cast<GameObject*>(pair.clone)->GetComponentContainerInternal().clear();
            else if (pair.clone->Is<Component>())
                static_cast<Component*>(pair.clone)->SetGameObjectInternal(nullptr);
        }
        // Runs backwards, so a game object's components go before the game object, which was
        // produced first.
        for (size_t i = m_Produced.size(); i-- > 0;)
            DestroySingleObject(m_Produced[i].clone);
        m_Produced.clear();
        m_Scripts.clear();
        // Leaves no ids of destroyed copies for the caller to find.
        m_Table.clear();
    }

private:
    CloneRemapTable& m_Table;
    dynamic_array<ClonePair> m_Produced;
    dynamic_array<ClonePair> m_Scripts;
};

// A game object with an empty copy of each of its components, in the same order, linked to it.
GameObject* ProduceGameObjectClone(GameObject& source, CloneProducer& producer)
{
    GameObject* clone = static_cast<GameObject*>(producer.Produce(source, GameObject::GetTypeStatic()));
    if (clone == nullptr)
        return nullptr;
    // Fields are copied here, whereas the components below stay empty apart from their link to the
    // game object.
    source.CopyFieldsTo(*clone);
    GameObject::Container& list = clone->GetComponentContainerInternal();
    list.reserve(source.GetComponentCount());
    for (size_t i = 0; i < source.GetComponentCount(); ++i)
    {
        Component* component = source.GetComponentPtrAtIndex(i);
        if (component == nullptr)
        {
            // Returning null is enough here: the copies made so far are already recorded, and
            // ProduceEmptyClones destroys them.
            ErrorStringObjectFormat(source.GetInstanceID(), "Cannot instantiate '%s': a component is missing.", source.GetName());
            return nullptr;
        }
        Component* copy = static_cast<Component*>(producer.Produce(*component, Object::GetTypeStatic()));
        if (copy == nullptr)
            return nullptr;
        list.push_back(ComponentPair::FromComponent(copy));
        copy->SetGameObjectInternal(clone);
    }
    return clone;
}

// Copies of the game objects of the subtree of root, in the depth-first order of root's block;
// copies[k] is the copy of the k-th Transform of that order.
bool ProduceSubtreeClones(Transform& root, CloneProducer& producer, dynamic_array<Transform*>& copies)
{
    TransformAccess access = root.GetTransformAccess();
    const TransformHierarchy& block = *access.hierarchy;
    // The count includes the root itself: a root with two children and no deeper descendants gives
    // 3, and the first turn of the loop handles the root's own slot.
    int32_t count = block.deepChildCount[access.index];
    copies.reserve(size_t(count));
    int32_t slot = int32_t(access.index);
    for (int32_t k = 0; k < count; ++k, slot = block.nextIndices[slot])
    {
        Transform* source = block.mainThreadTransforms[slot];
        GameObject* go = source != nullptr ? source->GetGameObjectPtr() : nullptr;
        // A missing Transform, a missing game object and a game object that does not list the
        // Transform all end as -1 and fail the whole production.
        int32_t index = go != nullptr ? go->GetComponentIndex(source) : -1;
        if (index < 0)
        {
            ErrorStringObjectFormat(root.GetInstanceID(), "Cannot instantiate '%s': a Transform of its hierarchy has no game object.", root.GetName());
            return false;
        }
        GameObject* clone = ProduceGameObjectClone(*go, producer);
        if (clone == nullptr)
            return false;
        // The source's index is valid in the copy because ProduceGameObjectClone keeps the
        // components in the same order.
        copies.push_back(static_cast<Transform*>(clone->GetComponentPtrAtIndex(size_t(index))));
    }
    return true;
}

// Puts the copies into a Transform block: a new one of exactly their count, or the new parent's,
// after its last descendant. The values, the tree links and the order of children follow the
// source subtree.
void CopyTransformHierarchy(Transform& root, Transform* newParent, const dynamic_array<Transform*>& copies)
{
    MarkTransformStructureChanged();
    int32_t count = int32_t(copies.size());
    const uint64_t resetMask = Transform::GetHasChangedMask();
    TransformHierarchy* destination;
    TransformSlotRun run;
    int32_t parentSlot = -1;
    int32_t insertAfter = -1;
    if (newParent != nullptr)
    {
        newParent->EnsureHierarchy();
        // The parent's block may be the source's own: it is grown before the source is read.
        newParent->EnsureHierarchyCapacity(uint32_t(count));
        destination = newParent->GetTransformAccess().hierarchy;
        parentSlot = int32_t(newParent->GetTransformAccess().index);
        // Taken before the new slots are linked in, so it names the last descendant the parent had
        // without the copies.
        insertAfter = destination->GetLastDescendant(parentSlot);
        // Fetched only now, because growing a shared block may have changed the root's access.
        TransformAccess source = root.GetTransformAccess();
        run = source.hierarchy->CopySubtreeToFreeSlots(int32_t(source.index), *destination, resetMask, true);
    }
    else
    {
        destination = TransformHierarchy::Create(uint32_t(count), kMemTransform);
        TransformAccess source = root.GetTransformAccess();
        source.hierarchy->CopySubtreeToNewBlock(int32_t(source.index), *destination, resetMask, true);
        run = TransformSlotRun{0, count - 1};
    }

    TransformAccess source = root.GetTransformAccess();
    const TransformHierarchy& from = *source.hierarchy;
    // Maps a source slot to its copy's slot; -1 marks slots outside the subtree. It is sized by
    // the capacity because slots of a subtree can lie anywhere in the source block.
    dynamic_array<int32_t> newSlotOfOld(kMemTempAlloc);
    newSlotOfOld.resize_initialized(from.capacity, -1);
    int32_t s = int32_t(source.index);
    int32_t d = run.first;
    // Both chains are walked in step. Depth-first order visits a parent before its children, so
    // the parent's new slot is already known. If source slots 5, 9, 2 form a chain of parent,
    // child and grandchild and go to new slots 0, 1, 2, the parent indices become parentSlot, 0
    // and 1.
    for (int32_t k = 0; k < count; ++k)
    {
        newSlotOfOld[size_t(s)] = d;
        destination->mainThreadTransforms[d] = copies[size_t(k)];
        destination->parentIndices[d] = k == 0 ? parentSlot : newSlotOfOld[size_t(from.parentIndices[s])];
        s = from.nextIndices[s];
        d = destination->nextIndices[d];
    }

    s = int32_t(source.index);
    d = run.first;
    // A second pass is needed because a Transform's children come later in the order: their new
    // slots and pointers are complete only once the first pass has ended.
    for (int32_t k = 0; k < count; ++k)
    {
        Transform& original = *from.mainThreadTransforms[s];
        Transform& copy = *copies[size_t(k)];
        copy.SetTransformAccessInternal(TransformAccess{destination, uint32_t(d)});
        int32_t parent = destination->parentIndices[d];
        copy.SetParentInternal(k == 0 ? newParent : destination->mainThreadTransforms[parent]);
        Transform::TransformComList& children = copy.GetChildrenInternal();
        children.reserve(original.GetChildrenCount());
        for (size_t c = 0; c < original.GetChildrenCount(); ++c)
        {
            // The child list follows the original's list, with each child translated from its
            // source slot to its copy through the map.
            int32_t childSlot = int32_t(original.GetChild(c).GetTransformAccess().index);
            children.push_back(destination->mainThreadTransforms[newSlotOfOld[size_t(childSlot)]]);
        }
        copy.SyncSerializedTRS();
        s = from.nextIndices[s];
        d = destination->nextIndices[d];
    }

    // The new parent is linked last. If it lies within the source subtree, its child list is
    // itself copied above, and a copy already in that list would have no entry in the map.
    if (newParent != nullptr)
    {
        newParent->GetChildrenInternal().push_back(copies[0]);
        destination->InsertRunAfter(insertAfter, run.first, run.last);
        destination->AddToDeepChildCount(parentSlot, count);
    }
    TransformChangeDispatch::Get().QueueHierarchy(destination);
}
}

CloneProductionResult ProduceEmptyClones(Object& source, Transform* newParent, CloneRemapTable& table)
{
    table.Reserve(kReservedClonePairs);
    CloneProducer producer(table);

    GameObject* go = nullptr;
    // A component stands for its whole game object, so instantiating one copies the game object
    // and its subtree. Any other object, or a component without a game object, leaves root null
    // and is copied alone.
    if (source.Is<GameObject>())
        go = static_cast<GameObject*>(&source);
    else if (source.Is<Component>())
        go = static_cast<Component&>(source).GetGameObjectPtr();
    Transform* root = go != nullptr ? go->QueryTransform() : nullptr;
    if (go != nullptr && root == nullptr)
    {
        ErrorStringObjectFormat(go->GetInstanceID(), "Cannot instantiate '%s': the game object has no Transform.", go->GetName());
        return kCloneProductionFailed;
    }
    // ProduceSubtreeClones reads the root's block directly, so the block must exist before the
    // walk.
    if (root != nullptr)
        root->EnsureHierarchy();

    dynamic_array<Transform*> copies(kMemTempAlloc);
    LockObjectCreation();
    bool produced = root != nullptr ? ProduceSubtreeClones(*root, producer, copies) : producer.Produce(source, Object::GetTypeStatic()) != nullptr;
    UnlockObjectCreation();
    if (!produced)
    {
        // Runs after the unlock, as DestroyAll requires, and before CopyTransformHierarchy, so no
        // parent has to be repaired.
        producer.DestroyAll();
        return kCloneProductionFailed;
    }
    if (root != nullptr)
        CopyTransformHierarchy(*root, newParent, copies);
    producer.PrepareScripts();
    table.Sort();
    return kClonesProduced;
}

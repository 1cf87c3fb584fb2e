/*
 * Walks strong references from one object using a work list. Visiting an object runs its remap
 * transfer, which calls ReferenceCollector for each reference; that adds new ids to the shared set
 * and the pending list, until the list is empty.
 */
#include "Runtime/Serialization/CollectReferences.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/Object.h"

InstanceID ReferenceCollector::operator()(InstanceID id, TransferMetaFlags metaFlags)
{
    if ((metaFlags & kStrongPPtrMask) == 0 || id == kInstanceIDNone)
        return id;
    if (DereferenceInstanceID(id) == nullptr)
        return id;
    // The insert succeeds just once per id, so an object that refers back to an earlier one is not
    // queued again and cycles end.
    if (m_Collected.insert(id).second)
        m_Pending.push_back(id);
    return id;
}

void CollectReferencedInstanceIDs(const PPtr<Object>& reference, InstanceIDSet& collected)
{
    InstanceID root = reference.GetInstanceID();
    if (root == kInstanceIDNone || DereferenceInstanceID(root) == nullptr)
        return;
    // A root already in the caller's set counts as visited, and its references are not followed
    // again.
    if (!collected.insert(root).second)
        return;
    dynamic_array<InstanceID> pending(kMemTempAlloc);
    pending.push_back(root);
    ReferenceCollector collector(collected, pending);
    while (!pending.empty())
    {
        InstanceID id = pending.back();
        pending.pop_back();
        // Looked up again: visiting an earlier object may have loaded or destroyed this one.
        Object* object = DereferenceInstanceID(id);
        if (object == nullptr)
            continue;
        RemapPPtrTransfer transfer(kNoTransferInstructionFlags, false);
        transfer.SetGenerateIDFunctor(&collector);
        object->TransferRemapPPtr(transfer);
    }
}

void CollectReferencedObjects(const PPtr<Object>& reference, dynamic_array<Object*>& objects)
{
    InstanceIDSet collected;
    CollectReferencedInstanceIDs(reference, collected);
    // The set is sorted, which gives the ascending id order.
    for (InstanceID id : collected)
    {
        Object* object = DereferenceInstanceID(id);
        if (object != nullptr && object->IsDerivedFrom(Object::GetTypeStatic()))
            objects.push_back(object);
    }
}

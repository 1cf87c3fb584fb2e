#pragma once
// Collects every object an object depends on: the references whose meta flags carry
// kStrongPPtrMask (0x40), followed transitively. Each object is visited once, so cycles end; the
// walk keeps its own work list, so long chains cannot exhaust the stack.
#include <set>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Objects/ObjectDefines.h"
#include "Runtime/Transfer/RemapPPtrTransfer.h"

typedef std::set<InstanceID, std::less<InstanceID>, stl_allocator<InstanceID, kMemSTL>> InstanceIDSet;

// The functor the collection hands to the reference-remapping transfer: records each new strongly
// referenced object in the set and queues it for a visit; never changes a reference.
class ReferenceCollector : public ReferenceRemapFunctor
{
public:
    ReferenceCollector(InstanceIDSet& collected, dynamic_array<InstanceID>& pending) : m_Collected(collected), m_Pending(pending) {}
    InstanceID operator()(InstanceID id, TransferMetaFlags metaFlags) override;

private:
    InstanceIDSet& m_Collected;
    dynamic_array<InstanceID>& m_Pending;
};

// Adds the referenced object and everything it references to the set. Ids that resolve to no
// object are skipped.
void CollectReferencedInstanceIDs(const PPtr<Object>& reference, InstanceIDSet& collected);
// The same into a fresh set; then the objects in ascending instance-id order.
void CollectReferencedObjects(const PPtr<Object>& reference, dynamic_array<Object*>& objects);

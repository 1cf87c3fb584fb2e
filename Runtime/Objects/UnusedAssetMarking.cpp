/*
 * Marks the entries of a collection that are still reachable and follows what they refer to.
 * MarkObjectReachable looks an instance id up in the mapping; an entry not marked yet gets its bit
 * and, unless its class ignores references, goes on the state's pending stack.
 * TraceObjectReferences picks the rule for an entry's exact class and reports the references back
 * through MarkObjectReachable, so marking spreads from entry to entry. The class tables are
 * indexed by run-time type index, so BuildIgnoredReferenceTypes has to run after the indices are
 * assigned and before marking relies on them.
 */
#include "Runtime/Objects/UnusedAssetMarking.h"
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/ClassAttributes.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Internal/IntegerHash.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Transfer/TransferFlags.h"

namespace
{
// Stands for a free bucket. An id of -1 matches a free bucket at once, so Insert does not store it
// and Find returns that bucket's value, which is -1 as well.
const InstanceID kEmptyMappingKey = -1;
const uint32_t kMinimumMappingBuckets = 32;
// The reference transfer of the marking: type-tree-comparison form, and nothing is read from
// disk to be written.
const TransferInstructionFlags kMarkingTransferFlags = kGeneratingTypeTreeForComparison | kDontReadObjectsFromDiskBeforeWriting;

// Indexed by run-time type index; one bit per index the registry can hand out.
const uint32_t kIgnoredTypeBitCount = kMaxRuntimeTypeIndexCount + 1;
// The size is rounded up to whole 64-bit words; type index 70 is bit 6 of word 1.
uint64_t s_IgnoredReferenceTypes[(kIgnoredTypeBitCount + 63) / 64];
bool s_IgnoredReferenceTypesBuilt = false;

// By run-time type index, filled from the requests once the indices are assigned.
ExactClassTracer s_ExactClassTracers[kMaxRuntimeTypeIndexCount];
struct ExactClassTracerRequest
{
    const RTTI* type;
    ExactClassTracer tracer;
};
const size_t kMaxExactClassTracers = 64;
ExactClassTracerRequest s_TracerRequests[kMaxExactClassTracers];
size_t s_TracerRequestCount = 0;

// An index out of range changes nothing here; the request stays in its table and
// BuildIgnoredReferenceTypes applies it again.
void ApplyExactClassTracer(const ExactClassTracerRequest& request)
{
    if (request.type->runtimeTypeIndex < kMaxRuntimeTypeIndexCount)
        s_ExactClassTracers[request.type->runtimeTypeIndex] = request.tracer;
}
}

// ---- Object mapping ---------------------------------------------------------------------------------

CollectedObjectMapping::CollectedObjectMapping()
{
    Reserve(0);
}

CollectedObjectMapping::~CollectedObjectMapping()
{
    TOVAN_FREE(kMemTempAlloc, m_Slots);
}

void CollectedObjectMapping::Reserve(size_t count)
{
    uint32_t buckets = kMinimumMappingBuckets;
    // A power of two lets m_Mask replace a modulo, and twice the count keeps the table at most
    // half full. For 20 entries, 32 is less than 40, so there are 64 buckets and the mask is 63.
    while (buckets < 2 * count)
        buckets *= 2;
    if (m_Slots != nullptr)
        TOVAN_FREE(kMemTempAlloc, m_Slots);
    m_Slots = static_cast<Slot*>(TOVAN_MALLOC(kMemTempAlloc, sizeof(Slot) * buckets));
    for (uint32_t i = 0; i < buckets; ++i)
        m_Slots[i] = Slot{kEmptyMappingKey, -1};
    m_Mask = buckets - 1;
    m_Count = 0;
}

void CollectedObjectMapping::Insert(InstanceID id, int32_t index)
{
    // The loop ends only at the same id or at a free bucket, so it relies on Reserve having left
    // room for the ids to come.
    for (uint32_t i = HashInteger32(uint32_t(id)) & m_Mask;; i = (i + 1) & m_Mask)
    {
        if (m_Slots[i].key == id)
            return;
        if (m_Slots[i].key == kEmptyMappingKey)
        {
            m_Slots[i] = Slot{id, index};
            ++m_Count;
            return;
        }
    }
}

int32_t CollectedObjectMapping::Find(InstanceID id) const
{
    if (m_Count == 0)
        return -1;
    for (uint32_t i = HashInteger32(uint32_t(id)) & m_Mask;; i = (i + 1) & m_Mask)
    {
        if (m_Slots[i].key == id)
            return m_Slots[i].value;
        // Single ids are never removed, so a free bucket ends the search: Insert would have put
        // the id there.
        if (m_Slots[i].key == kEmptyMappingKey)
            return -1;
    }
}

// ---- Marking ----------------------------------------------------------------------------------------

InstanceID MarkingRemapFunctor::operator()(InstanceID id, TransferMetaFlags)
{
    MarkObjectReachable(id, m_State);
    return id;
}

GarbageCollectorState::GarbageCollectorState(UnusedAssetCollection& owner)
    : collection(&owner), pendingStack(kMemDynamicArray), functor(*this), referenceTransfer(kMarkingTransferFlags, false)
{
    // MarkObjectReachable queues an entry at most once, so with room for all entries the stack
    // need not grow during marking. This holds when the objects are gathered before the state is
    // made.
    pendingStack.reserve(owner.objects.size());
    referenceTransfer.SetGenerateIDFunctor(&functor);
}

// May run again: both tables are cleared and refilled, the tracers from the stored requests.
void BuildIgnoredReferenceTypes()
{
    std::memset(s_IgnoredReferenceTypes, 0, sizeof(s_IgnoredReferenceTypes));
    // Indices are assigned now: rules set before that take their places.
    std::memset(s_ExactClassTracers, 0, sizeof(s_ExactClassTracers));
    for (size_t i = 0; i < s_TracerRequestCount; ++i)
        ApplyExactClassTracer(s_TracerRequests[i]);
    const RuntimeTypeArray& types = GetRuntimeTypeArray();
    for (int32_t i = 0; i < types.count; ++i)
    {
        const RTTI* type = types.types[i];
        // Such an index has no bit in the table, and using it would write past the end.
        if (type == nullptr || type->runtimeTypeIndex == kRuntimeTypeIndexUnassigned || type->runtimeTypeIndex >= kIgnoredTypeBitCount)
            continue;
        if (HasTypeAttribute<UnloadIgnoresReferencesAttribute>(type))
            s_IgnoredReferenceTypes[type->runtimeTypeIndex / 64] |= uint64_t(1) << (type->runtimeTypeIndex % 64);
    }
    s_IgnoredReferenceTypesBuilt = true;
}

bool AreIgnoredReferenceTypesBuilt()
{
    return s_IgnoredReferenceTypesBuilt;
}

bool IgnoresReferences(uint32_t runtimeTypeIndex)
{
    // An index out of range counts as a class whose references are followed, as does every class
    // before the table is built.
    return runtimeTypeIndex < kIgnoredTypeBitCount && (s_IgnoredReferenceTypes[runtimeTypeIndex / 64] >> (runtimeTypeIndex % 64) & 1) != 0;
}

// Setting the bit before the entry is traced is what ends cycles: if A refers to B and B to A, the
// second visit finds A marked. That test is in MarkObjectReachable, not here, so a second direct
// call would queue the entry twice.
void MarkCollectedObject(int32_t index, UnusedAssetCollection& collection, dynamic_array<int32_t>& stack)
{
    CollectedObject& entry = collection.objects[index];
    entry.word |= CollectedObject::kMarkedBit;
    if (IgnoresReferences(entry.GetTypeIndex()))
        return;
    stack.push_back(index);
}

int32_t FindCollectedObject(InstanceID id, const UnusedAssetCollection& collection)
{
    if (id == kInstanceIDNone)
        return -1;
    return collection.mapping.Find(id);
}

void MarkObjectReachable(InstanceID id, GarbageCollectorState& state)
{
    int32_t index = FindCollectedObject(id, *state.collection);
    // The mapping keeps entries after they are marked, so a found index alone does not mean there
    // is work left.
    if (index < 0 || state.collection->objects[index].IsMarked())
        return;
    MarkCollectedObject(index, *state.collection, state.pendingStack);
}

// ---- Tracing ----------------------------------------------------------------------------------------

void GameObject::MarkComponentsReachable(GarbageCollectorState& state) const
{
    for (const ComponentPair& pair : m_Component)
        if (pair.component != nullptr)
            MarkObjectReachable(pair.component->GetInstanceID(), state);
}

void Component::MarkGameObjectReachable(GarbageCollectorState& state) const
{
    // Without a game object the id is kInstanceIDNone, for which no entry is found, so nothing is
    // marked.
    MarkObjectReachable(m_GameObject != nullptr ? m_GameObject->GetInstanceID() : kInstanceIDNone, state);
}

namespace
{
// Only a persistent component keeps its game object: those of scenes are never candidates.
void MarkOwnGameObject(const Component& component, GarbageCollectorState& state)
{
    if (component.IsPersistent())
        component.MarkGameObjectReachable(state);
}

void TraceGameObject(Object& object, GarbageCollectorState& state)
{
    GameObject& go = static_cast<GameObject&>(object);
    if (go.IsPersistent())
        go.MarkComponentsReachable(state);
}

void TraceTransform(Object& object, GarbageCollectorState& state)
{
    Transform& transform = static_cast<Transform&>(object);
    MarkOwnGameObject(transform, state);
    // Links are followed down and up, so a marked child also reaches its siblings through the
    // parent.
    for (size_t i = 0; i < transform.GetChildrenCount(); ++i)
        MarkObjectReachable(transform.GetChild(i).GetInstanceID(), state);
    if (Transform* parent = transform.GetParent())
        MarkObjectReachable(parent->GetInstanceID(), state);
}
}

void TraceReferencesGeneric(Object& object, GarbageCollectorState& state)
{
    object.TransferRemapPPtr(state.referenceTransfer);
}

// Types are compared by identity, so a subclass does not inherit a rule. The two built-in rules
// are tested first; a tracer set for GameObject or Transform is not called.
void TraceObjectReferences(GarbageCollectorState& state, int32_t index)
{
    Object& object = *state.collection->objects[index].object;
    const RTTI* type = object.GetType();
    if (type == GameObject::GetTypeStatic())
        TraceGameObject(object, state);
    else if (type == Transform::GetTypeStatic())
        TraceTransform(object, state);
    else if (type->runtimeTypeIndex < kMaxRuntimeTypeIndexCount && s_ExactClassTracers[type->runtimeTypeIndex] != nullptr)
        s_ExactClassTracers[type->runtimeTypeIndex](object, state);
    else
        TraceReferencesGeneric(object, state);
}

// Each type has one request, and setting it again overwrites the tracer even when the table is
// full. A null tracer keeps its request, and tracing then takes the generic path.
void SetExactClassTracer(const RTTI* type, ExactClassTracer tracer)
{
    if (type == nullptr)
        return;
    size_t i = 0;
    while (i < s_TracerRequestCount && s_TracerRequests[i].type != type)
        ++i;
    if (i == s_TracerRequestCount)
    {
        // Reached by a 65th distinct class, whose rule is not stored.
        if (s_TracerRequestCount == kMaxExactClassTracers)
        {
            ErrorString("Too many class rules for the unused-asset collection");
            return;
        }
        ++s_TracerRequestCount;
    }
    s_TracerRequests[i] = ExactClassTracerRequest{type, tracer};
    ApplyExactClassTracer(s_TracerRequests[i]);
}

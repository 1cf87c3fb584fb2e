#pragma once
// The marking half of the unused-asset collection: the candidate entries of one collection, the
// map from instance id to entry, how an entry is marked, and how the references of a marked entry
// are followed. The collection itself (snapshot, roots, the managed runtime, deletion) sits above
// the scripting bridge; everything a class needs to mark what it keeps lives here, so that any
// layer can report its objects.
#include <atomic>
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Objects/ObjectDefines.h"
#include "Runtime/Transfer/RemapPPtrTransfer.h"

class Object;
struct RTTI;

struct CollectedObject
{
    static constexpr uint32_t kTypeIndexMask = (1u << 29) - 1;
    static constexpr uint32_t kMarkedBit = 1u << 29;
    static constexpr uint32_t kPersistentBit = 1u << 30;
    // Hide flag 32: the object stays loaded.
    static constexpr uint32_t kKeepLoadedBit = 1u << 31;

    Object* object;
    uint32_t word;

    uint32_t GetTypeIndex() const { return word & kTypeIndexMask; }
    bool IsMarked() const { return (word & kMarkedBit) != 0; }
    bool IsPersistent() const { return (word & kPersistentBit) != 0; }
    bool KeepsLoaded() const { return (word & kKeepLoadedBit) != 0; }
};

// Instance id -> entry index, open addressing with linear probing, sized once for the unmarked
// entries so that it never grows while it is filled.
class CollectedObjectMapping
{
public:
    CollectedObjectMapping();
    ~CollectedObjectMapping();
    CollectedObjectMapping(const CollectedObjectMapping&) = delete;
    CollectedObjectMapping& operator=(const CollectedObjectMapping&) = delete;

    // Room for twice the count (at least 32 buckets); drops what was inserted.
    void Reserve(size_t count);
    // The first insertion of an id wins.
    void Insert(InstanceID id, int32_t index);
    // -1 when the id is not mapped.
    int32_t Find(InstanceID id) const;
    size_t GetCount() const { return m_Count; }

private:
    struct Slot
    {
        InstanceID key;
        int32_t value;
    };
    Slot* m_Slots = nullptr;
    uint32_t m_Mask = 0;
    size_t m_Count = 0;
};

// One collection's candidates. Entries are in the order of the id-to-object map's buckets.
struct UnusedAssetCollection
{
    explicit UnusedAssetCollection(bool includeManaged)
        : objects(kMemTempAlloc), rootList(kMemDynamicArray), includeManagedReferences(includeManaged) {}

    dynamic_array<CollectedObject> objects;
    // Marked entries whose references are still to be followed, filled before marking starts.
    dynamic_array<int32_t> rootList;
    std::atomic<int32_t> rootsLeft{0};
    CollectedObjectMapping mapping;
    bool includeManagedReferences;
};

struct GarbageCollectorState;

// Hands every reference an object transfers to MarkObjectReachable; never changes one.
class MarkingRemapFunctor : public ReferenceRemapFunctor
{
public:
    explicit MarkingRemapFunctor(GarbageCollectorState& state) : m_State(state) {}
    InstanceID operator()(InstanceID id, TransferMetaFlags metaFlags) override;

private:
    GarbageCollectorState& m_State;
};

// The marking context of one marking phase: what root callbacks and tracing functions receive.
struct GarbageCollectorState
{
    explicit GarbageCollectorState(UnusedAssetCollection& collection);
    GarbageCollectorState(const GarbageCollectorState&) = delete;
    GarbageCollectorState& operator=(const GarbageCollectorState&) = delete;

    // The runtime's reachability calculation, null while managed references are not included.
    void* managedState = nullptr;
    UnusedAssetCollection* collection;
    // Entries marked while references are followed, waiting to be traced themselves.
    dynamic_array<int32_t> pendingStack;
    MarkingRemapFunctor functor;
    RemapPPtrTransfer referenceTransfer;
};
typedef GarbageCollectorState MarkingContext;

// Fills the set of classes whose objects are marked without following their references (classes
// carrying UnloadIgnoresReferencesAttribute themselves). Once every class is registered.
void BuildIgnoredReferenceTypes();
bool AreIgnoredReferenceTypesBuilt();
bool IgnoresReferences(uint32_t runtimeTypeIndex);

// Marks the entry and queues it on the stack unless its class ignores references.
void MarkCollectedObject(int32_t index, UnusedAssetCollection& collection, dynamic_array<int32_t>& stack);
// -1 for id 0, an empty mapping, or an id that is not an unmarked candidate.
int32_t FindCollectedObject(InstanceID id, const UnusedAssetCollection& collection);
// Marks the object when it is an unmarked candidate; other ids change nothing.
void MarkObjectReachable(InstanceID id, GarbageCollectorState& state);

// Follows the references of one marked entry: a rule of the entry's exact class when it has one,
// otherwise every reference its reference-remapping transfer visits.
void TraceObjectReferences(GarbageCollectorState& state, int32_t index);
void TraceReferencesGeneric(Object& object, GarbageCollectorState& state);

// A rule replacing the generic one for objects of exactly this class (not its subclasses); set by
// the class's subsystem at start. Null restores the generic rule. GameObject and Transform have
// theirs built in.
typedef void (*ExactClassTracer)(Object& object, GarbageCollectorState& state);
void SetExactClassTracer(const RTTI* type, ExactClassTracer tracer);

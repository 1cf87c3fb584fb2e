#pragma once
// Turns the compact GenericBinding records of compiled clips (hashes and class ids, no texts) into
// CurveTargets on a concrete hierarchy. Plain fields are found by the CRC-32 of their property
// path in one sorted table per engine class and one per script class, each built the first time a
// binding needs it; values that are not plain fields are served by AnimatedPropertyHandlers that
// other areas register under a number (the binding's customType).
//
// One process-wide cache, created and destroyed by the animation module's start and clean-up.
// Script tables are dropped whenever the script domain reloads (global callback
// didReloadScriptDomain), since managed layouts may then change. Main thread only.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Mono/ScriptingRuntimeTypes.h"
#include "Runtime/Transfer/InstanceID.h"

class AnimatedPropertyHandler;
class GameObject;
class Transform;
struct CurveTarget;
struct GenericBinding;
struct RTTI;

// The value types Bind answers for float and bool properties (object-reference bindings answer the
// referenced class instead). The same records the registered handlers answer.
const RTTI* GetFloatValueToken();
const RTTI* GetBoolValueToken();

const int32_t kAnimatorPersistentTypeID = 95;

struct PropertyTableEntry
{
    // CRC-32 of the full dotted property path.
    uint32_t attribute;
    // Into the native object, or into the managed object for script tables.
    int32_t offset;
    // kCurveTargetFloat, kCurveTargetBool or kCurveTargetObjectReference.
    int32_t kind;
    // The referenced engine class of an object-reference entry.
    const RTTI* referencedType;
};

// Where a found property lives: all a float or bool bind reads, in four bytes (sixteen slots to
// a cache line): the kind in the low byte, the offset above it. Offsets of 2^24 bytes and more
// are not recorded.
struct PropertyTableSlot
{
    static const uint32_t kKindBits = 8;
    static const int32_t kOffsetLimit = int32_t(1) << (32 - kKindBits);
    uint32_t word;

    static PropertyTableSlot Make(int32_t offset, int32_t kind) { return PropertyTableSlot{(uint32_t(offset) << kKindBits) | (uint32_t(kind) & 0xFFu)}; }
    int32_t Offset() const { return int32_t(word >> kKindBits); }
    int32_t Kind() const { return int32_t(word & 0xFFu); }
};

// One bucket of a table's perfect hash: a CRC and the slot it finds, read together.
struct PropertyTableBucket
{
    uint32_t attribute;
    PropertyTableSlot slot;
};

// Header, the sorted attribute CRCs, the slots in their order and the referenced classes in their
// order, in one block aligned to a cache line. A table of up to 16 fields also keeps, right after
// its header, a perfect hash of its CRCs: 32 buckets, one chosen by the CRC times the table's
// multiplier, so that a bind reads one bucket instead of comparing the sorted CRCs. The sorted
// CRCs lie apart so that a search reads one dense array; the classes lie apart because only
// object-reference binds read them.
struct PropertyTable
{
    ScriptingClassPtr scriptClass;
    const RTTI* type;
    uint32_t count;
    // 0 when the table has no buckets (more than 16 fields, or no multiplier spreads its CRCs).
    uint32_t hashMultiplier;

    static const size_t kAlignment = 64;
    static const size_t kHeaderBytes = 64;
    static const uint32_t kHashedLimit = 16;
    static const uint32_t kHashBuckets = 32;
    static const uint32_t kHashShift = 27;
    static const size_t kBucketBytes = kHashBuckets * sizeof(PropertyTableBucket);
    // Tables up to this size are searched by comparing whole blocks of CRCs; the CRC array is
    // padded to whole blocks for that, with copies of its last CRC.
    static const uint32_t kScanLimit = 64;
    static const uint32_t kAttributeBlock = 16;

    static bool HasBucketSpace(uint32_t count) { return count - 1 < kHashedLimit; }
    static uint32_t Bucket(uint32_t attribute, uint32_t multiplier) { return (attribute * multiplier) >> kHashShift; }
    static size_t AttributesOffset(uint32_t count) { return kHeaderBytes + (HasBucketSpace(count) ? kBucketBytes : 0); }
    static size_t AttributeBytes(uint32_t count)
    {
        return (size_t(count) + kAttributeBlock - 1) / kAttributeBlock * kAttributeBlock * sizeof(uint32_t);
    }
    // The slots padded so that the class pointers after them are aligned (an odd count of 4-byte
    // slots would leave them 4 bytes off).
    static size_t SlotBytes(uint32_t count)
    {
        const size_t align = alignof(const RTTI*);
        return (size_t(count) * sizeof(PropertyTableSlot) + align - 1) / align * align;
    }
    static size_t BlockSize(uint32_t count)
    {
        return AttributesOffset(count) + AttributeBytes(count) + SlotBytes(count) + size_t(count) * sizeof(const RTTI*);
    }
    const PropertyTableBucket* Buckets() const
    {
        return reinterpret_cast<const PropertyTableBucket*>(reinterpret_cast<const uint8_t*>(this) + kHeaderBytes);
    }
    PropertyTableBucket* Buckets() { return const_cast<PropertyTableBucket*>(static_cast<const PropertyTable*>(this)->Buckets()); }
    const uint32_t* Attributes() const { return reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(this) + AttributesOffset(count)); }
    uint32_t* Attributes() { return const_cast<uint32_t*>(static_cast<const PropertyTable*>(this)->Attributes()); }
    const PropertyTableSlot* Slots() const
    {
        return reinterpret_cast<const PropertyTableSlot*>(reinterpret_cast<const uint8_t*>(Attributes()) + AttributeBytes(count));
    }
    PropertyTableSlot* Slots() { return const_cast<PropertyTableSlot*>(static_cast<const PropertyTable*>(this)->Slots()); }
    const RTTI* const* ReferencedTypes() const
    {
        return reinterpret_cast<const RTTI* const*>(reinterpret_cast<const uint8_t*>(Slots()) + SlotBytes(count));
    }
    const RTTI** ReferencedTypes() { return const_cast<const RTTI**>(static_cast<const PropertyTable*>(this)->ReferencedTypes()); }
};
static_assert(sizeof(PropertyTable) <= PropertyTable::kHeaderBytes, "the header fits before the buckets");


class Component;
class Object;

// The index of `attribute` among the table's sorted CRCs (the first of equal ones), or `count`
// when absent. The CRC array must be padded (PadPropertyTableAttributes).
uint32_t FindPropertyTableIndex(const PropertyTable& table, uint32_t attribute);
// Fills the CRC array's padding up to whole blocks with its last CRC, which the search relies on.
void PadPropertyTableAttributes(PropertyTable& table);
// Fills the buckets of a table of up to 16 fields from its sorted CRCs and slots, with the first
// multiplier that puts its distinct CRCs in distinct buckets; leaves hashMultiplier 0 when the
// table has no room for buckets or no multiplier tried spreads them.
void HashPropertyTable(PropertyTable& table);
// The slot of `attribute` through the buckets of a table whose multiplier (not 0) the caller
// holds; null when the table has no such CRC. Equal CRCs answer the first one's slot.
inline const PropertyTableSlot* FindHashedPropertySlot(const PropertyTable& table, uint32_t hashMultiplier, uint32_t attribute)
{
    const PropertyTableBucket& bucket = table.Buckets()[PropertyTable::Bucket(attribute, hashMultiplier)];
    return bucket.attribute == attribute ? &bucket.slot : nullptr;
}

// The table of the component's animatable fields: floats and bools (kinds 5 and 6) that are not
// flagged unanimatable; for a script (`managedObject` set) its managed fields only, and its
// top-level engine-object reference fields as kind 9. Freed with DestroyPropertyTable.
PropertyTable* BuildPropertyTable(Component& component, ScriptingObjectPtr managedObject, ScriptingClassPtr scriptClass);
void DestroyPropertyTable(PropertyTable* table);

class PropertyBindingCache
{
public:
    static constexpr int32_t kCustomBindingSlots = 31;
    static const uint8_t kAnimatorCustomType = 8;

    PropertyBindingCache();
    ~PropertyBindingCache();
    PropertyBindingCache(const PropertyBindingCache&) = delete;
    PropertyBindingCache& operator=(const PropertyBindingCache&) = delete;

    // CRC-32 of path and attribute, the class's persistent id, no custom type. A float curve on the
    // Animator naming one of its built-in curves becomes an Animator binding (customType 8, the
    // curve's slot as attribute); otherwise the first registered handler for the class (or a base)
    // that accepts the attribute text serves it.
    void CreateGenericBinding(const char* path, const RTTI* type, InstanceID script, const char* attribute, bool isPPtrCurve,
        GenericBinding& out) const;
    static void CreateTransformBinding(const char* path, int32_t channel, GenericBinding& out);
    static bool IsAnimatorBinding(const GenericBinding& binding);

    // The value type of a float or bool binding on the hierarchy below (and including) `target`,
    // null when it binds nothing (out then says kind 0). Animator bindings answer the float token
    // and leave `out` alone: the Animator evaluates them itself.
    const RTTI* Bind(const GenericBinding& binding, Transform& target, CurveTarget& out);
    // The referenced class of an object-reference binding, null when it binds nothing.
    const RTTI* BindObjectReference(const GenericBinding& binding, Transform& target, CurveTarget& out);

    // Keeps `binding` (not owned) under `index` (< kCustomBindingSlots) for bindings of `type` and
    // its derived classes; a later registration under the same index replaces it.
    void RegisterCustomBinding(const RTTI& type, int32_t index, AnimatedPropertyHandler* binding);
    void UnregisterCustomBinding(int32_t index);
    AnimatedPropertyHandler* GetCustomBinding(int32_t index) const;

    // Drops every script table; the next script binding builds its table again.
    void FlushScriptTables();

    // For inspection.
    size_t GetScriptTableCount() const { return m_ScriptTables.size(); }
    const PropertyTable* GetClassTable(const RTTI* type) const;
    uint32_t GetClassTableBuildCount() const { return m_ClassTableBuilds; }

private:
    struct RegisteredBinding
    {
        const RTTI* type;
        int32_t index;
    };
    // A class met before, found again by its stored id without the type registry's hash lookup.
    struct RecentClass
    {
        // An empty slot holds an id that does not lead to it, so the id alone tells a hit.
        int32_t persistentTypeID;
        // The class's range of run-time type indices (itself and its descendants).
        uint32_t firstTypeIndex;
        uint32_t typeIndexCount;
        // The table's bucket multiplier and buckets, at hand without its header. A table without
        // buckets has multiplier 0 and a shared bucket that answers no float, so that its binds
        // take the search.
        uint32_t hashMultiplier;
        const PropertyTableBucket* buckets;
        const PropertyTable* table;
    };
    static_assert(sizeof(RecentClass) == 32, "a slot is found by a shift");
    static const uint32_t kRecentClassBits = 8;
    static const uint32_t kRecentClassSlots = 1u << kRecentClassBits;
    const RTTI* BindCustom(const GenericBinding& binding, Transform& target, CurveTarget& out);
    const RTTI* BindNative(const GenericBinding& binding, Transform& target, CurveTarget& out);
    // Persistent ids mostly run in sequences, so their low bits spread them, a step shorter than a
    // multiplicative hash on the path every bind waits on.
    static uint32_t RecentClassSlot(int32_t persistentTypeID) { return uint32_t(persistentTypeID) & (kRecentClassSlots - 1); }
    const RTTI* BindScript(const GenericBinding& binding, Transform& target, CurveTarget& out);
    __attribute__((noinline)) const RTTI* BindRecent(const RecentClass& recent, const GenericBinding& binding, GameObject& go, CurveTarget& out);
    __attribute__((noinline)) const RTTI* BindDispatch(const GenericBinding& binding, Transform& target, CurveTarget& out, bool objectReference);

    dynamic_array<RegisteredBinding> m_Registered;
    AnimatedPropertyHandler* m_CustomBindings[kCustomBindingSlots] = {};
    dynamic_array<PropertyTable*> m_ClassTables;
    dynamic_array<PropertyTable*> m_ScriptTables;
    RecentClass m_RecentClasses[kRecentClassSlots];
    uint32_t m_ActiveAttribute;
    uint32_t m_ClassTableBuilds = 0;
};

// Creates the cache and registers its script-table flush; both do nothing when already done.
void CreatePropertyBindingCache();
void DestroyPropertyBindingCache();
// Null outside the module's lifetime.
PropertyBindingCache* GetPropertyBindingCache();

#pragma once
// Type records. Every engine class has one; run-time type indices number the class forest in
// pre-order (siblings by name), so every class's descendants occupy one contiguous range and
// "is derived from" is a single unsigned comparison.
#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Objects/ObjectDefines.h"

class Object;
struct RTTI;

typedef Object* (*ObjectFactory)(MemLabelIdentifier label, ObjectCreationMode mode);

// One entry of a class's attribute table: the attribute's own record (never registered, no
// objects) and a value that is not null while the class carries the attribute.
struct TypeAttribute
{
    const RTTI* attributeType;
    const void* value;
};

const uint32_t kRuntimeTypeIndexUnassigned = 0x80000000u;

// Persistent type ids reserved for the stand-in classes of tests: no engine class uses this range,
// so a stand-in never collides with a real class linked into the same test executable. It fits
// the 16-bit class ids of old file versions, so test files of every version can carry stand-ins.
// Stand-ins also take names no engine class has ("TestCamera").
const int32_t kFirstTestPersistentTypeID = 30000;
const int32_t kLastTestPersistentTypeID = 32767;
// Objects cache their type index in 11 bits; all ones means "not cached".
const uint32_t kMaxRuntimeTypeIndexCount = 2047;

// The awake queue's lists, in the order they are awakened. A class names its list in its
// registration; a class that names none takes its base's (Object's is kAwakeQueueOtherAssets).
enum AwakeQueueList : int8_t
{
    kAwakeQueueListFromBase = -1,
    kAwakeQueueGameManagers = 0,
    kAwakeQueueGameObjects = 1,
    kAwakeQueueTransforms = 2,
    kAwakeQueueTextures = 3,
    kAwakeQueueShaders = 4,
    kAwakeQueueMaterials = 5,
    kAwakeQueueTerrainData = 6,
    kAwakeQueueOtherAssets = 7,
    kAwakeQueueCanvases = 8,
    kAwakeQueueGrids = 9,
    kAwakeQueueTilemaps = 10,
    kAwakeQueueRigidbodies = 11,
    kAwakeQueueCompositeColliders2D = 12,
    kAwakeQueueColliders2D = 13,
    kAwakeQueueOtherComponents = 14,
    kAwakeQueueAnimators = 15,
    kAwakeQueueSortingGroups = 16,
    kAwakeQueueScripts = 17,
    kAwakeQueueListCount = 18,
};

struct RTTI
{
    const RTTI* base = nullptr;
    ObjectFactory factory = nullptr;
    const char* className = "[UNREGISTERED]";
    const char* classNamespace = "";
    int32_t persistentTypeID = -1;
    int32_t size = -1;
    uint32_t runtimeTypeIndex = kRuntimeTypeIndexUnassigned;
    uint32_t descendantCount = 0;
    bool isAbstract = false;
    bool isSealed = false;          // trait copied from the descriptor; the registry never reads it
    bool isEditorOnly = false;      // trait copied from the descriptor; the registry never reads it
    bool isNonObjectType = false;   // stays out of the name map and of index assignment
    // Awakening and update order, from the class's registration (see ClassRegistration).
    AwakeQueueList awakeQueueList = kAwakeQueueListFromBase;
    bool isScriptClass = false;
    int32_t executionOrder = 0;
    const TypeAttribute* attributes = nullptr;
    uint64_t attributeCount = 0;

    // T derives from B (or is B) when T's index lies in B's range; unsigned wrap makes
    // unassigned indices fail.
    bool IsDerivedFrom(const RTTI* b) const { return runtimeTypeIndex - b->runtimeTypeIndex < b->descendantCount; }
    static bool IsDerivedFrom(const RTTI* t, const RTTI* b) { return t->IsDerivedFrom(b); }
};

// The attribute's value when present; null when the class does not carry it itself (attributes
// are not inherited).
const void* FindTypeAttribute(const RTTI* type, const RTTI* attributeType);

typedef void (*ClassCallback)();

struct ClassCallbacks
{
    ClassCallback initialize = nullptr;
    ClassCallback postInitialize = nullptr;
    ClassCallback cleanup = nullptr;
};

// What a class states about itself, written next to it with designated initialisers:
//   IMPLEMENT_OBJECT_CLASS(GameObject, {.persistentTypeID = 1, .awakeQueueList = kAwakeQueueGameObjects,
//                                       .callbacks = {.initialize = InitializeGameObjectClass}})
// Everything else (base, size, factory, name) the macro takes from the class itself.
struct ClassRegistration
{
    int32_t persistentTypeID = -1;
    const char* classNamespace = "";
    // No factory: the class is only a base. Classes with pure virtual operations are abstract
    // without saying so.
    bool isAbstract = false;
    bool isSealed = false;
    bool isEditorOnly = false;
    AwakeQueueList awakeQueueList = kAwakeQueueListFromBase;
    // The class's default update order.
    int32_t executionOrder = 0;
    // Objects of this class are script instances: their data layout comes from each object's
    // script, and so does the update order of this class's and its derived classes' objects.
    bool isScriptClass = false;
    ClassCallbacks callbacks = {};
    const TypeAttribute* attributes = nullptr;
    uint64_t attributeCount = 0;
};

// What the registry receives: the record's fields, the record to fill, the class callbacks.
struct TypeRegistrationDescriptor
{
    RTTI init;
    RTTI* type = nullptr;
    ClassCallbacks callbacks = {};
};

// Index -> record, for code that knows an index (for example the one cached in each object).
struct RuntimeTypeArray
{
    int32_t count;
    const RTTI* types[kMaxRuntimeTypeIndexCount];
};

RuntimeTypeArray& GetRuntimeTypeArray();

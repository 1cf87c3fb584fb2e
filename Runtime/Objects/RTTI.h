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

struct TypeAttribute
{
    const RTTI* attributeType;
    const void* value;
};

const uint32_t kRuntimeTypeIndexUnassigned = 0x80000000u;
// Objects cache their type index in 11 bits; all ones means "not cached".
const uint32_t kMaxRuntimeTypeIndexCount = 2047;

struct RTTI
{
    const RTTI* base;
    ObjectFactory factory;
    const char* className;
    const char* classNamespace;
    int32_t persistentTypeID;
    int32_t size;
    uint32_t runtimeTypeIndex;
    uint32_t descendantCount;
    bool isAbstract;
    bool isSealed;          // trait copied from the descriptor; the registry never reads it
    bool isEditorOnly;      // trait copied from the descriptor; the registry never reads it
    bool isNonObjectType;   // stays out of the name map and of index assignment
    const TypeAttribute* attributes;
    uint64_t attributeCount;

    // T derives from B (or is B) when T's index lies in B's range; unsigned wrap makes
    // unassigned indices fail.
    bool IsDerivedFrom(const RTTI* b) const { return runtimeTypeIndex - b->runtimeTypeIndex < b->descendantCount; }
    static bool IsDerivedFrom(const RTTI* t, const RTTI* b) { return t->IsDerivedFrom(b); }
};

typedef void (*ClassCallback)();

struct ClassCallbacks
{
    ClassCallback initialize;
    ClassCallback postInitialize;
    ClassCallback cleanup;
};

// What a class hands in at registration: its record's fields, the record to fill, callbacks.
struct TypeRegistrationDescriptor
{
    RTTI init;
    RTTI* type;
    ClassCallbacks callbacks;
};

// Index -> record, for code that knows an index (for example the one cached in each object).
struct RuntimeTypeArray
{
    int32_t count;
    const RTTI* types[kMaxRuntimeTypeIndexCount];
};

RuntimeTypeArray& GetRuntimeTypeArray();

#pragma once
// Deleting many objects under one acquisition of the object-creation lock, at most 256 at a time,
// so that threads creating or looking up objects wait for one batch at most.
#include <cstddef>
#include <cstdint>
#include "Runtime/Objects/ObjectDefines.h"

class Object;

struct ObjectDeletionBatch
{
    static const size_t kMaxSize = 256;

    // Count 0 and room for min(requested, 256) objects.
    void SetUp(size_t requested);
    bool IsFull() const { return count >= capacity; }
    void Add(Object* object) { objects[count++] = object; }

    size_t count = 0;
    size_t capacity = 0;
    Object* objects[kMaxSize];
};

// Deletes every non-null object of the batch (unregistered, destroyed, freed) under one lock.
void DeleteObjectBatch(ObjectDeletionBatch& batch);
// Deletes every listed object that is loaded (nothing is loaded from disk), in chunks of 256;
// each chunk is looked up and deleted under one acquisition of the lock.
void DeleteObjectsByInstanceID(const InstanceID* ids, size_t count);

// Counts lock acquisitions of the deletions, for tests of the chunking.
uint32_t GetObjectDeletionLockCount();

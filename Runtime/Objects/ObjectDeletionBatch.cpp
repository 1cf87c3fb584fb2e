#include "Runtime/Objects/ObjectDeletionBatch.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/Object.h"

namespace
{
uint32_t s_LockCount = 0;

void DeleteUnderLock(Object* const* objects, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (objects[i] != nullptr)
            DestroyObjectWithoutLock(objects[i]);
}
}

void ObjectDeletionBatch::SetUp(size_t requested)
{
    count = 0;
    capacity = requested < kMaxSize ? requested : kMaxSize;
}

void DeleteObjectBatch(ObjectDeletionBatch& batch)
{
    LockObjectCreation();
    ++s_LockCount;
    DeleteUnderLock(batch.objects, batch.count);
    UnlockObjectCreation();
    batch.count = 0;
}

void DeleteObjectsByInstanceID(const InstanceID* ids, size_t count)
{
    for (size_t start = 0; start < count; start += ObjectDeletionBatch::kMaxSize)
    {
        size_t n = count - start < ObjectDeletionBatch::kMaxSize ? count - start : ObjectDeletionBatch::kMaxSize;
        // Looked up under the same lock as the deletion: an object another thread deletes
        // meanwhile cannot be found here and freed a second time, nor can an id listed twice.
        LockObjectCreation();
        ++s_LockCount;
        for (size_t i = 0; i < n; ++i)
            if (Object* object = FindObjectInIdMap(ids[start + i]))
                DestroyObjectWithoutLock(object);
        UnlockObjectCreation();
    }
}

uint32_t GetObjectDeletionLockCount()
{
    return s_LockCount;
}

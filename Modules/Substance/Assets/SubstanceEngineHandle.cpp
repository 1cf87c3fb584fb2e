/*
 * Manages the counted record that wraps a kit engine handle, from allocation to destruction.
 * Release may run on any thread, but while the system exists the last reference dropped off the
 * main thread is posted to the system instead of being destroyed on the spot. Destruction detaches
 * the record from the system before freeing its memory.
 */
#include "Modules/Substance/Assets/SubstanceEngineHandle.h"
#include <new>
#include "Modules/Substance/SubstanceSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Threads/ThreadId.h"

void (*g_OnEngineHandleRecordDestroyed)(SubstanceEngineHandle* record) = nullptr;

SubstanceEngineHandle* SubstanceEngineHandle::Create()
{
    // Running out of memory yields null here, so callers must check the result.
    void* memory = AllocateMemory(sizeof(SubstanceEngineHandle), 32, kMemSubstance, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
    return memory != nullptr ? new (memory) SubstanceEngineHandle() : nullptr;
}

void SubstanceEngineHandle::Release()
{
    // fetch_sub returns the count before the subtraction, so 1 marks the last reference.
    if (referenceCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    SubstanceSystem* system = GetSubstanceSystem();
    if (!IsMainThread() && system != nullptr)
        system->PostEngineHandleDestruction(this);
    else
        DestroyEngineHandleRecord(this);
}

void SubstanceEngineHandle::SetCacheSize(int32_t value)
{
    idleCacheStep = value;
    // The generating step is one above the idle step, capped at 3: 0 gives 1, 1 gives 2, and both
    // 2 and 3 give 3. Other values give 0.
    switch (value)
    {
        case 0: generatingCacheStep = 1; break;
        case 1: generatingCacheStep = 2; break;
        case 2: case 3: generatingCacheStep = 3; break;
        default: generatingCacheStep = 0; break;
    }
}

void DestroyEngineHandleRecord(SubstanceEngineHandle* record)
{
    if (g_OnEngineHandleRecordDestroyed)
        g_OnEngineHandleRecordDestroyed(record);
    if (SubstanceSystem* system = GetSubstanceSystem())
    {
        system->ForgetHandle(record);
        system->ReleaseEngineHandle(record->engineHandle);
    }
    // linkedData is freed only if the record owns it, and before the record that holds the pointer
    // is deleted.
    if (!record->linkedDataNotOwned)
        TOVAN_FREE(kMemSubstance, record->linkedData);
    TOVAN_DELETE(record, kMemSubstance);
}

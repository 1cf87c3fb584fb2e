/*
 * Keeps a locked multiset of native pointers for one kind, and a process-wide list of the kinds to
 * empty at shutdown. Taking an entry out under the kind's mutex settles who releases it, so Remove
 * and ReleaseAll cannot both get the same addition. ReleaseAllScriptHeldRecords walks a copy of
 * the list backwards, and neither the list's mutex nor the kind's is held while ReleaseAll runs
 * the release functions.
 */
#include "Runtime/Mono/ScriptHeldRecords.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/ScriptingObjects.h"

void ScriptHeldRecords::Add(void* record)
{
    if (record == nullptr)
        return;
    Mutex::AutoLock lock(m_Mutex);
    m_Records.insert(record);
}

void ScriptHeldRecords::AdoptFor(ScriptingObjectPtr object, void* record)
{
    // A null record is still written to the object's field; Add then ignores it.
    SetScriptingObjectCachedPtr(object, record);
    Add(record);
}

bool ScriptHeldRecords::TakeOutLocked(void* record)
{
    auto found = m_Records.find(record);
    if (found == m_Records.end())
        return false;
    // Erasing by iterator drops one addition, while erasing by value would drop all equal ones: a
    // record added twice is still held once after this.
    m_Records.erase(found);
    return true;
}

bool ScriptHeldRecords::Remove(void* record)
{
    if (record == nullptr)
        return false;
    Mutex::AutoLock lock(m_Mutex);
    return TakeOutLocked(record);
}

bool ScriptHeldRecords::RemoveAndReleaseOnMainThread(void* record)
{
    if (record == nullptr)
        return false;
    Mutex::AutoLock lock(m_Mutex);
    if (!TakeOutLocked(record))
        return false;
    // Queued before the lock goes, else ReleaseAll could run in between and miss the record.
    QueueMainThreadRelease(m_Release, record);
    return true;
}

size_t ScriptHeldRecords::GetCount() const
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Records.size();
}

void ScriptHeldRecords::ReleaseAll()
{
    dynamic_array<void*> records(kMemMono);
    {
        // Taken out first: a finalizer's Remove from now on answers false, and a release that
        // reaches this kind again (a record releasing another of its kind) does not deadlock.
        Mutex::AutoLock lock(m_Mutex);
        records.reserve(m_Records.size());
        for (void* record : m_Records)
            records.push_back(record);
        m_Records.clear();
    }
    for (void* record : records)
        m_Release(record);
}

namespace
{
// One of the two is set.
struct ShutdownKind
{
    ScriptHeldRecords* records;
    ScriptHeldRecordsRelease release;
    bool operator==(const ShutdownKind& other) const { return records == other.records && release == other.release; }
};

struct ShutdownKinds
{
    Mutex mutex;
    dynamic_array<ShutdownKind> kinds { kMemMono };
};

ShutdownKinds& GetShutdownKinds()
{
    static ShutdownKinds s_Kinds;
    return s_Kinds;
}

void AddShutdownKind(const ShutdownKind& added)
{
    ShutdownKinds& shutdown = GetShutdownKinds();
    Mutex::AutoLock lock(shutdown.mutex);
    // A kind added again keeps its first place, and so its turn in the release order.
    for (const ShutdownKind& kind : shutdown.kinds)
        if (kind == added)
            return;
    shutdown.kinds.push_back(added);
}
}

void ReleaseScriptHeldRecordsAtShutdown(ScriptHeldRecords& records)
{
    AddShutdownKind(ShutdownKind{&records, nullptr});
}

void ReleaseScriptHeldRecordsAtShutdown(ScriptHeldRecordsRelease release)
{
    if (release != nullptr)
        AddShutdownKind(ShutdownKind{nullptr, release});
}

void ReleaseAllScriptHeldRecords()
{
    ShutdownKinds& shutdown = GetShutdownKinds();
    dynamic_array<ShutdownKind> kinds(kMemMono);
    {
        Mutex::AutoLock lock(shutdown.mutex);
        // A release may add a kind without deadlocking; this pass does not visit it.
        kinds = shutdown.kinds;
    }
    // Counts down to 1 and indexes with i - 1, because an unsigned index never drops below zero.
    for (size_t i = kinds.size(); i > 0; --i)
    {
        if (kinds[i - 1].records != nullptr)
            kinds[i - 1].records->ReleaseAll();
        else
            kinds[i - 1].release();
    }
}

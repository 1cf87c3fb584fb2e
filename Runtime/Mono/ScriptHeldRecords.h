#pragma once
// The native records that managed objects of one handle class still hold. The runtime never
// finalizes the objects that are alive when it shuts down, so without this their records would
// only go with the process. A kind adds a record when its managed object takes it and removes it
// when the object lets go (Dispose or the finalizer); the shutdown releases whatever is left.
//
// Removing is what decides who lets go of a record: the caller whose Remove answers true, or the
// shutdown for a record it took first. A finalizer that runs after the shutdown (the runtime's
// finalizer thread outlives it) finds its record gone and must not touch it again, so a record is
// never released twice. Thread-safe.
#include <cstddef>
#include <unordered_set>
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Mono/ScriptingRuntimeTypes.h"
#include "Runtime/Threads/Mutex.h"

class ScriptHeldRecords
{
public:
    typedef void (*ReleaseFunction)(void* record);
    explicit ScriptHeldRecords(ReleaseFunction release) : m_Release(release) {}
    ScriptHeldRecords(const ScriptHeldRecords&) = delete;
    ScriptHeldRecords& operator=(const ScriptHeldRecords&) = delete;

    // A managed object took the record (or one reference of it: a counted record that several
    // managed objects hold is added once for each). Null is ignored.
    void Add(void* record);
    // The object's native-pointer field takes the record, which is added.
    void AdoptFor(ScriptingObjectPtr object, void* record);
    // The managed object lets go (of one addition): true when the record was still held, and the
    // caller then releases it; false for a record the shutdown already released, or one never
    // added.
    [[nodiscard]] bool Remove(void* record);
    // The same from the runtime's finalizer thread, for records that go on the main thread: a
    // record still held has its release queued (QueueMainThreadRelease) in the same step, so the
    // shutdown, which takes the records first and runs the queue after, finds it in one or the
    // other. Answers whether it was held.
    bool RemoveAndReleaseOnMainThread(void* record);
    size_t GetCount() const;
    // Releases every record still held, once for each addition, on the calling thread, and forgets
    // them.
    void ReleaseAll();

private:
    // One addition of the record taken out; the caller holds the lock.
    bool TakeOutLocked(void* record);

    mutable Mutex m_Mutex;
    ReleaseFunction m_Release;
    std::unordered_multiset<void*, std::hash<void*>, std::equal_to<void*>, stl_allocator<void*, kMemMono>> m_Records;
};

// The records of the kind one release function lets go of, made at first use.
template<ScriptHeldRecords::ReleaseFunction Release>
ScriptHeldRecords& ScriptHeldRecordsOf()
{
    static ScriptHeldRecords s_Records(Release);
    return s_Records;
}

// A kind's records are released when the scripting runtime shuts down; its binding registration
// adds them. Adding one twice keeps one entry.
void ReleaseScriptHeldRecordsAtShutdown(ScriptHeldRecords& records);
// The same for a kind that keeps its records in a table of its own: the function releases every
// record the table still holds, on the main thread.
typedef void (*ScriptHeldRecordsRelease)();
void ReleaseScriptHeldRecordsAtShutdown(ScriptHeldRecordsRelease release);
// The runtime's shutdown, once no script runs any more: every added kind's records, the last
// added first (a kind added later may hold references of an earlier one's records).
void ReleaseAllScriptHeldRecords();

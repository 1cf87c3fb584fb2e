#pragma once
// The one table through which native records reach scripts as plain integers. A script hands
// the integer back later; the table answers the record only while the same registration is live,
// so a value kept past its record's release, or a made-up one, is refused instead of
// dereferenced.
//
// A handle is (generation << 32) | (slot + 1). Each registration raises its slot's generation, so
// a released handle never names a later record in the same slot; a slot whose generation has
// reached the top is retired rather than wrapped, so no old handle can come back to life. Handle 0
// is never given out.
//
// Not thread-safe: script calls run on the script's own thread, and a table's owner serialises
// its use.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"

typedef uint64_t ScriptHandle;
const ScriptHandle kNullScriptHandle = 0;

enum ScriptHandleStatus : int32_t
{
    kScriptHandleValid = 0,
    // Handle 0: the binding raises its null exception.
    kScriptHandleNull = 1,
    // Released or never given out.
    kScriptHandleInvalid = 2,
};

class ScriptHandleTable
{
public:
    explicit ScriptHandleTable(MemLabelIdentifier label) : m_Slots(label), m_FreeSlots(label) {}
    ScriptHandleTable(const ScriptHandleTable&) = delete;
    ScriptHandleTable& operator=(const ScriptHandleTable&) = delete;

    // A new handle for record; kNullScriptHandle (and a logged error) for a null record or when
    // every slot number is taken.
    ScriptHandle Register(void* record);
    // Forgets the registration; a stale, forged or null handle changes nothing and answers false.
    bool Release(ScriptHandle handle);
    // The record a handle names, or null with the reason.
    void* Resolve(ScriptHandle handle, ScriptHandleStatus& status) const;

    size_t GetLiveCount() const { return m_Slots.size() - m_FreeSlots.size() - m_Retired; }
    // Appends every live handle, in slot order.
    void GetLiveHandles(dynamic_array<ScriptHandle>& out) const;

    // Test access: the generation the slot's next registration takes is generation + 1.
    void SetSlotGenerationForTest(uint32_t slot, uint32_t generation);

private:
    struct Slot
    {
        void* record;
        uint32_t generation;
    };
    dynamic_array<Slot> m_Slots;
    dynamic_array<uint32_t> m_FreeSlots;
    size_t m_Retired = 0;
};

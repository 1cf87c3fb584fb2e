/*
 * Turns record pointers into 64-bit integers and back. Register reuses a released slot or appends
 * one, then packs slot and generation; Resolve unpacks and checks them, and Release relies on that
 * check before it clears the slot. Slots are never removed, so a slot number stays a valid index.
 */
#include "Runtime/Core/Containers/ScriptHandleTable.h"
#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
// Slot numbers are stored plus one in the low 32 bits.
const size_t kMaxSlots = 0xFFFFFFFEu;
const uint32_t kLastGeneration = 0xFFFFFFFFu;
}

ScriptHandle ScriptHandleTable::Register(void* record)
{
    if (record == nullptr)
    {
        ErrorString("A null record cannot be given a script handle.");
        return kNullScriptHandle;
    }
    uint32_t slot;
    if (!m_FreeSlots.empty())
    {
        slot = m_FreeSlots.back();
        m_FreeSlots.pop_back();
    }
    else
    {
        if (m_Slots.size() >= kMaxSlots)
        {
            ErrorString("The script handle table is full.");
            return kNullScriptHandle;
        }
        slot = uint32_t(m_Slots.size());
        m_Slots.push_back(Slot{nullptr, 0});
    }
    Slot& entry = m_Slots[slot];
    entry.record = record;
    // Raised before use, so the first handle of a new table is 0x0000000100000001.
    ++entry.generation;
    return (ScriptHandle(entry.generation) << 32) | ScriptHandle(slot + 1);
}

bool ScriptHandleTable::Release(ScriptHandle handle)
{
    ScriptHandleStatus status;
    if (Resolve(handle, status) == nullptr)
        return false;
    const uint32_t slot = uint32_t(handle & 0xFFFFFFFFu) - 1;
    Slot& entry = m_Slots[slot];
    entry.record = nullptr;
    // A retired slot stays out of m_FreeSlots, so Register cannot reach it again; m_Retired keeps
    // GetLiveCount correct.
    if (entry.generation == kLastGeneration)
        ++m_Retired;
    else
        m_FreeSlots.push_back(slot);
    return true;
}

void* ScriptHandleTable::Resolve(ScriptHandle handle, ScriptHandleStatus& status) const
{
    if (handle == kNullScriptHandle)
    {
        status = kScriptHandleNull;
        return nullptr;
    }
    const uint64_t slotPlusOne = handle & 0xFFFFFFFFu;
    const uint32_t generation = uint32_t(handle >> 32);
    if (slotPlusOne == 0 || slotPlusOne > m_Slots.size())
    {
        status = kScriptHandleInvalid;
        return nullptr;
    }
    const Slot& entry = m_Slots[slotPlusOne - 1];
    // The null test is needed because a released slot keeps its generation until reuse, so the old
    // handle would still match.
    if (entry.record == nullptr || entry.generation != generation)
    {
        status = kScriptHandleInvalid;
        return nullptr;
    }
    status = kScriptHandleValid;
    return entry.record;
}

void ScriptHandleTable::GetLiveHandles(dynamic_array<ScriptHandle>& out) const
{
    for (size_t slot = 0; slot < m_Slots.size(); ++slot)
        if (m_Slots[slot].record != nullptr)
            out.push_back((ScriptHandle(m_Slots[slot].generation) << 32) | ScriptHandle(slot + 1));
}

// Setting 0xFFFFFFFE lets the next registration take the last generation, whose release retires
// the slot.
void ScriptHandleTable::SetSlotGenerationForTest(uint32_t slot, uint32_t generation)
{
    if (slot < m_Slots.size())
        m_Slots[slot].generation = generation;
}

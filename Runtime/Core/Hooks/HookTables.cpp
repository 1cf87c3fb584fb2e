/*
 * Keeps a fixed registry of tables of function pointers and lets slots be written, cleared and
 * checked by address alone. Register records a table's storage, slot list and defaults; later
 * calls find the table whose bytes contain the given address and read the slot's default at the
 * same offset. Whole-table installs go through InstallHookSlot slot by slot, so the one-writer and
 * start-up rules sit in one place, while clearing skips both. A table must be registered before
 * whole-table calls reach it, and nothing here takes a lock.
 */
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include <cstring>

namespace
{
// Borrows its pointers: the name, slot list and defaults must live as long as the registry, since
// Register copies none of them.
struct HookTableEntry
{
    const char* name;
    unsigned char* table;
    size_t size;
    const HookSlotName* slots;
    size_t slotCount;
    const unsigned char* defaults;
};

// Zero at load, before any static constructor registers into it.
constinit HookTableEntry s_Tables[RegisterHookTable::kMaxTables] = {};
constinit int32_t s_TableCount = 0;
constinit bool s_StartupWiringEnded = false;

const HookTableEntry* FindTableHolding(const void* address)
{
    const unsigned char* byte = static_cast<const unsigned char*>(address);
    // The end is exclusive: a 24-byte table at address 1000 holds 1000 to 1023, and 1024 may
    // already belong to another table.
    for (int32_t i = 0; i < s_TableCount; ++i)
        if (byte >= s_Tables[i].table && byte < s_Tables[i].table + s_Tables[i].size)
            return &s_Tables[i];
    return nullptr;
}

const HookSlotName* FindSlot(const HookTableEntry& table, const void* address)
{
    size_t offset = static_cast<size_t>(static_cast<const unsigned char*>(address) - table.table);
    for (size_t i = 0; i < table.slotCount; ++i)
        if (table.slots[i].offset == offset)
            return &table.slots[i];
    return nullptr;
}

bool IsZero(const void* pointerSized)
{
    // Slots are compared as raw bytes because their function types are unknown here; a null
    // pointer is all zero bytes on this platform.
    static const unsigned char kZero[sizeof(void*)] = {};
    return memcmp(pointerSized, kZero, sizeof(void*)) == 0;
}

// The slot's value before anyone installed into it: the null object's function, or empty.
const void* DefaultOf(const HookTableEntry* table, const void* slotAddress)
{
    static const unsigned char kZero[sizeof(void*)] = {};
    if (table == nullptr || table->defaults == nullptr)
        return kZero;
    // Gives the address of the default's bytes, not the pointer itself: a slot 16 bytes into the
    // table has its default 16 bytes into defaults.
    return table->defaults + (static_cast<const unsigned char*>(slotAddress) - table->table);
}
}

void RegisterHookTable::Register(const char* tableName, void* table, size_t tableSize, const HookSlotName* slots, size_t slotCount, const void* defaults)
{
    // A table turned away here still takes single installs, with empty as the default of its
    // slots, but whole-table installs refuse it and the start-up report passes it over.
    if (s_TableCount >= kMaxTables)
    {
        LogFormatted(kLogError, __FILE__, __LINE__, 0, "Hook table %s is not registered: the registry holds at most %d tables", tableName, kMaxTables);
        return;
    }
    s_Tables[s_TableCount++] = HookTableEntry{tableName, static_cast<unsigned char*>(table), tableSize, slots, slotCount, static_cast<const unsigned char*>(defaults)};
}

void EndStartupWiring()
{
    s_StartupWiringEnded = true;
}

bool IsStartupWiringOpen()
{
    return !s_StartupWiringEnded;
}

bool AcceptStartupWrite(const char* what, const char* name)
{
    if (!s_StartupWiringEnded)
        return true;
    LogFormatted(kLogError, __FILE__, __LINE__, 0, "%s %s is written after start-up; the write is refused", what, name);
    return false;
}

ScopedStartupWiring::ScopedStartupWiring() : m_WasOpen(!s_StartupWiringEnded)
{
    s_StartupWiringEnded = false;
}

ScopedStartupWiring::~ScopedStartupWiring()
{
    // Restores the state found at construction: with two nested scopes after start-up, the inner
    // one leaves wiring open and the outer one closes it.
    s_StartupWiringEnded = !m_WasOpen;
}

bool InstallHookSlot(void* slotAddress, const void* valueAddress)
{
    // Installing what the slot already holds writes nothing: some owners re-install on a worker
    // thread while others read the slot.
    if (memcmp(slotAddress, valueAddress, sizeof(void*)) == 0)
        return true;
    const HookTableEntry* table = FindTableHolding(slotAddress);
    if (s_StartupWiringEnded)
    {
        const HookSlotName* slot = table != nullptr ? FindSlot(*table, slotAddress) : nullptr;
        LogFormatted(kLogError, __FILE__, __LINE__, 0, "Hook slot %s.%s is written after start-up; the write is refused",
                     table != nullptr ? table->name : "(unregistered table)", slot != nullptr ? slot->name : "(unregistered slot)");
        return false;
    }
    // The slot is known to differ from the new value by now, so anything but the default means
    // another writer. Installing the default over a writer is refused too; ClearHookSlot is the
    // way back.
    if (memcmp(slotAddress, DefaultOf(table, slotAddress), sizeof(void*)) != 0)
    {
        const HookSlotName* slot = table != nullptr ? FindSlot(*table, slotAddress) : nullptr;
        LogFormatted(kLogError, __FILE__, __LINE__, 0, "Hook slot %s.%s already has a writer; the second one is ignored",
                     table != nullptr ? table->name : "(unregistered table)", slot != nullptr ? slot->name : "(unregistered slot)");
        return false;
    }
    memcpy(slotAddress, valueAddress, sizeof(void*));
    return true;
}

void ClearHookSlot(void* slotAddress)
{
    memcpy(slotAddress, DefaultOf(FindTableHolding(slotAddress), slotAddress), sizeof(void*));
}

bool InstallHookTableSlots(void* table, const void* values)
{
    const HookTableEntry* entry = FindTableHolding(table);
    if (entry == nullptr || entry->table != table)
    {
        LogFormatted(kLogError, __FILE__, __LINE__, 0, "Hooks installed into an unregistered table are ignored");
        return false;
    }
    const unsigned char* source = static_cast<const unsigned char*>(values);
    bool all = true;
    for (size_t i = 0; i < entry->slotCount; ++i)
    {
        const unsigned char* value = source + entry->slots[i].offset;
        // Null values are skipped because writing one would replace a null object's function with
        // an empty slot. Values equal to the default are skipped because they would count as a
        // second writer on a filled slot. The install call stands before "&& all" so that one
        // refusal does not stop the rest: if the second of three is refused, the first and third
        // are still tried and the result is false.
        if (!IsZero(value) && memcmp(value, DefaultOf(entry, entry->table + entry->slots[i].offset), sizeof(void*)) != 0)
            all = InstallHookSlot(entry->table + entry->slots[i].offset, value) && all;
    }
    return all;
}

bool InstallOrClearHookTableSlots(void* table, const void* values)
{
    const HookTableEntry* entry = FindTableHolding(table);
    if (entry != nullptr && entry->table == table)
    {
        const unsigned char* source = static_cast<const unsigned char*>(values);
        bool empty = true;
        for (size_t i = 0; i < entry->slotCount && empty; ++i)
            empty = IsZero(source + entry->slots[i].offset);
        if (empty)
        {
            ClearHookTableSlots(table);
            return true;
        }
    }
    return InstallHookTableSlots(table, values);
}

void ClearHookTableSlots(void* table)
{
    const HookTableEntry* entry = FindTableHolding(table);
    if (entry == nullptr || entry->table != table)
        return;
    for (size_t i = 0; i < entry->slotCount; ++i)
        ClearHookSlot(entry->table + entry->slots[i].offset);
}

void ForEachWrittenHookSlot(void (*visit)(const char* table, const char* slot, bool mayStayEmpty, void* context), void* context)
{
    for (int32_t i = 0; i < s_TableCount; ++i)
    {
        const HookTableEntry& table = s_Tables[i];
        for (size_t k = 0; k < table.slotCount; ++k)
        {
            const unsigned char* slot = table.table + table.slots[k].offset;
            if (memcmp(slot, DefaultOf(&table, slot), sizeof(void*)) != 0)
                visit(table.name, table.slots[k].name, table.slots[k].mayStayEmpty, context);
        }
    }
}

int32_t ReportEmptyHookSlots()
{
    int32_t empty = 0;
    for (int32_t i = 0; i < s_TableCount; ++i)
    {
        const HookTableEntry& table = s_Tables[i];
        for (size_t k = 0; k < table.slotCount; ++k)
        {
            // Tests for null, not for the default: a slot that holds a null object's function
            // counts as filled.
            if (table.slots[k].mayStayEmpty || !IsZero(table.table + table.slots[k].offset))
                continue;
            LogFormatted(kLogError, __FILE__, __LINE__, 0, "Hook slot %s.%s is empty after start-up", table.name, table.slots[k].name);
            ++empty;
        }
    }
    return empty;
}

#pragma once
// Lower layers reach higher ones through tables of function pointers that the owner of each
// function fills at start ("hook tables"). Two rules keep those connections honest:
// - every slot has one writer: InstallHook into a slot that another function already fills logs
//   an error naming the table and slot and keeps the first writer, so a second installer can
//   never silently replace the first;
// - after start-up every slot is filled: ReportEmptyHookSlots names each registered slot that is
//   still empty. A subsystem that is not built fills its slots with a null object (no-op
//   functions with neutral answers), registered as the table's defaults, instead of leaving null
//   pointers that every caller must check.
//
// Each table lists its slots once, next to its storage:
//
//   static FooHooks s_FooHooks;
//   static const HookSlotName kFooSlots[] = {HOOK_SLOT(FooHooks, bar), HOOK_SLOT(FooHooks, baz)};
//   static RegisterHookTable s_FooTable("FooHooks", s_FooHooks, kFooSlots);
//
// and its installers write one line per slot:
//
//   InstallHook(GetFooHooks().bar, &Bar);
#include <cstddef>
#include <cstdint>
#include <type_traits>

struct HookSlotName
{
    const char* name;
    size_t offset;
    // The slot's callers themselves give the behaviour that applies while its subsystem is absent
    // (a message, a skipped step), which no null object can reproduce: the start-up check leaves
    // it out. The one-writer rule still applies.
    bool mayStayEmpty;
};

#define HOOK_SLOT(Table, slot) HookSlotName{#slot, offsetof(Table, slot), false}
#define HOOK_SLOT_MAY_STAY_EMPTY(Table, slot) HookSlotName{#slot, offsetof(Table, slot), true}

class RegisterHookTable
{
public:
    // Enough for every table of the engine; one more logs an error and is left unchecked.
    static const int32_t kMaxTables = 128;

    // The table's storage starts as a copy of defaults (constant-initialised, so that no static
    // initialiser can see it empty); null defaults mean every slot starts empty.
    template <class Table, size_t N>
    RegisterHookTable(const char* tableName, Table& table, const HookSlotName (&slots)[N], const Table* defaults = nullptr)
    {
        static_assert(std::is_trivially_copyable_v<Table>, "hook tables are plain records of pointers");
        Register(tableName, &table, sizeof(Table), slots, N, defaults);
    }

    // Records the table; usable from static initialisers (no allocation).
    static void Register(const char* tableName, void* table, size_t tableSize, const HookSlotName* slots, size_t slotCount, const void* defaults);
};

// The null object's function for any hook signature: does nothing and gives the neutral answer
// (false, 0, null, an empty record).
template <class Slot>
struct NullHook;

template <class Result, class... Args>
struct NullHook<Result (*)(Args...)>
{
    static Result Call(Args...) { return Result(); }
};

#define NULL_HOOK(Table, slot) (&NullHook<decltype(Table::slot)>::Call)

// Start-up writes (hook slots, player-loop slots, module interfaces) belong to the engine's
// start-up: once the player ends it, each later write is refused and logged by name, so that no
// connection is made behind the start-up check's back. Clearing a slot or an interface (clean-up)
// is always accepted. Main thread.
void EndStartupWiring();
bool IsStartupWiringOpen();
// Logs "<what> is written after start-up; the write is refused" and answers false once start-up
// has ended; true while it runs.
bool AcceptStartupWrite(const char* what, const char* name);

// Accepts start-up writes again for its lifetime: for tests that wire after a start-up ended.
class ScopedStartupWiring
{
public:
    ScopedStartupWiring();
    ~ScopedStartupWiring();
    ScopedStartupWiring(const ScopedStartupWiring&) = delete;
    ScopedStartupWiring& operator=(const ScopedStartupWiring&) = delete;

private:
    bool m_WasOpen;
};

// Fills slotAddress (a pointer-sized slot) with the pointer at valueAddress, unless the slot
// already holds a different value than its default: then logs "<table>.<slot> already has a
// writer" and keeps the first one. After start-up the write is refused (see EndStartupWiring). Writing the value the slot already holds is not a second
// writer. Returns whether the slot now holds the value.
bool InstallHookSlot(void* slotAddress, const void* valueAddress);

// Puts the slot back to its default (empty, or the null object's function). For clean-up and tests.
void ClearHookSlot(void* slotAddress);

template <class Slot>
bool InstallHook(Slot& slot, std::type_identity_t<Slot> value)
{
    static_assert(std::is_pointer_v<Slot> && sizeof(Slot) == sizeof(void*), "a hook slot holds one pointer");
    return InstallHookSlot(&slot, &value);
}

template <class Slot>
void ClearHook(Slot& slot)
{
    static_assert(std::is_pointer_v<Slot> && sizeof(Slot) == sizeof(void*), "a hook slot holds one pointer");
    ClearHookSlot(&slot);
}

// For setters of one slot, where a null value means "no writer any more": null puts the slot back
// to its default, any other value is installed under the one-writer rule.
template <class Slot>
bool InstallOrClearHook(Slot& slot, std::type_identity_t<Slot> value)
{
    if (value == nullptr)
    {
        ClearHook(slot);
        return true;
    }
    return InstallHook(slot, value);
}

// Installs every non-null slot of values into the registered table through InstallHookSlot.
// For owners that hand over a whole record of functions at once.
bool InstallHookTableSlots(void* table, const void* values);

template <class Table>
bool InstallHooks(Table& table, const Table& values)
{
    return InstallHookTableSlots(&table, &values);
}

// For setters that take a whole record: an all-empty record clears the table (clean-up), any
// other is installed slot by slot.
bool InstallOrClearHookTableSlots(void* table, const void* values);

template <class Table>
bool InstallOrClearHooks(Table& table, const Table& values)
{
    return InstallOrClearHookTableSlots(&table, &values);
}

// Puts every slot of a registered table back to its default.
void ClearHookTableSlots(void* table);

template <class Table>
void ClearHooks(Table& table)
{
    ClearHookTableSlots(&table);
}

// Calls visit once per registered slot that holds something other than its default (a writer's
// function), with the table's and the slot's names and whether the slot may stay empty. For the
// wiring's tests, which compare what a row writes with what the start-up check names without it.
void ForEachWrittenHookSlot(void (*visit)(const char* table, const char* slot, bool mayStayEmpty, void* context), void* context);

// Logs one error per registered slot that is still empty and may not stay so ("Hook slot
// <table>.<slot> is empty after start-up") and returns their number. The player calls it once its
// start-up is done.
int32_t ReportEmptyHookSlots();

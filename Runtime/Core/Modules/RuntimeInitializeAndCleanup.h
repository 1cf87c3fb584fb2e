#pragma once
// Process-wide objects that need the memory manager are created after it exists and destroyed
// before it goes away: static constructors run too early and static destructors too late. A
// translation unit declares its pair at namespace scope instead:
//
//   static RegisterRuntimeInitializeAndCleanup s_FooRegistration(CreateFoo, DestroyFoo);
//
// The player runs every recorded initialise function once the core is up, in ascending order,
// and every clean-up function at final teardown, last entry first.
#include <cstdint>

class RegisterRuntimeInitializeAndCleanup
{
public:
    typedef void (*CallbackFunction)(void* userData);

    static const int32_t kMaxEntries = 500;

    // Only the constructor matters: it records the pair. Either function may be null.
    RegisterRuntimeInitializeAndCleanup(CallbackFunction initialize, CallbackFunction cleanup, int32_t order = 0, void* userData = nullptr)
    {
        Register(initialize, cleanup, order, userData);
    }

    // Appends an entry. The table is fixed: registration number 501 logs an error and ends the
    // process with status -1, because a silently missing manager would fail much later and far
    // from the cause.
    static void Register(CallbackFunction initialize, CallbackFunction cleanup, int32_t order, void* userData);

    // Sorts the entries by order (smaller first) and runs every initialise function that has not
    // run yet. Safe to call again: later calls run only entries registered since. Entries that an
    // initialise function registers run in the same pass, after the others.
    static void RunInitializers();

    // Runs every clean-up function, last entry first, whether or not its initialiser ran.
    static void ExecuteCleanups();
};

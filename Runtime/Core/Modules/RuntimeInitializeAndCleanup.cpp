#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Text/Format.h"
#include <cstdlib>

namespace
{
struct RuntimeInitializeEntry
{
    int32_t order;
    void* userData;
    RegisterRuntimeInitializeAndCleanup::CallbackFunction initialize;
    RegisterRuntimeInitializeAndCleanup::CallbackFunction cleanup;
    bool done;
};

// Zero at load, before any static constructor registers into it.
constinit RuntimeInitializeEntry s_Entries[RegisterRuntimeInitializeAndCleanup::kMaxEntries] = {};
constinit int32_t s_Count = 0;

// Insertion sort: at most 500 entries, needs no memory (this may run before the memory manager
// is fully set up) and keeps equal orders in registration order.
void SortEntriesByOrder()
{
    for (int32_t i = 1; i < s_Count; ++i)
    {
        RuntimeInitializeEntry entry = s_Entries[i];
        int32_t k = i;
        for (; k > 0 && s_Entries[k - 1].order > entry.order; --k)
            s_Entries[k] = s_Entries[k - 1];
        s_Entries[k] = entry;
    }
}
}

void RegisterRuntimeInitializeAndCleanup::Register(CallbackFunction initialize, CallbackFunction cleanup, int32_t order, void* userData)
{
    if (s_Count >= kMaxEntries)
    {
        core::string message = FormatString("RegisterRuntimeInitializeAndCleanup::Register has reached the limit %d MaxLimit %d", s_Count, kMaxEntries);
        LogMessage(message.c_str(), 0, "", 34, kLogError);
        exit(-1);
    }
    s_Entries[s_Count] = RuntimeInitializeEntry{order, userData, initialize, cleanup, false};
    ++s_Count;
}

void RegisterRuntimeInitializeAndCleanup::RunInitializers()
{
    if (s_Count != 0)
        SortEntriesByOrder();
    // The count is read at every step: an initialiser may register more entries.
    for (int32_t i = 0; i < s_Count; ++i)
    {
        RuntimeInitializeEntry& entry = s_Entries[i];
        if (entry.initialize == nullptr || entry.done)
            continue;
        // Marked before the call: an initialiser that runs the initialisers again (module
        // initialisation does) must neither run itself twice nor, after that nested pass has
        // re-sorted the table, have the flag land on another entry.
        entry.done = true;
        entry.initialize(entry.userData);
    }
}

void RegisterRuntimeInitializeAndCleanup::ExecuteCleanups()
{
    for (int32_t i = s_Count - 1; i >= 0; --i)
        if (s_Entries[i].cleanup != nullptr)
            s_Entries[i].cleanup(s_Entries[i].userData);
}

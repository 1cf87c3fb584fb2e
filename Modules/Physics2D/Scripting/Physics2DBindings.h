#pragma once
// The 2D physics module's internal calls: one registration table in the order scripts know it.
struct InternalCallEntry;

// Every call of the table, once per process, right after the core calls.
void RegisterPhysics2DBindings();
// The table, ending with a null name.
const InternalCallEntry* GetPhysics2DInternalCalls();

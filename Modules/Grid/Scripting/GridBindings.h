#pragma once
// The script calls of "TovanEngine.GridLayout" and "TovanEngine.Grid".
struct InternalCallEntry;

// The 24 calls, registered in table order.
void RegisterGridBindings();
// The table itself (ending with a null entry), for tests that call the natives as registered.
const InternalCallEntry* GetGridBindingTable();

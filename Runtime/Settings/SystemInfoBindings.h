#pragma once
// The script class SystemInfo: the machine, the system and the running graphics device.
struct InternalCallEntry;

void RegisterSystemInfoBindings();
const InternalCallEntry* GetSystemInfoBindingBlock();

#pragma once
// The script class BootConfigData: scripts name the start-up switch table by a handle of the
// script handle table, never by its address, so a stale or made-up value is refused.
#include <cstdint>

class BootConfigData;
struct InternalCallEntry;

// The handle scripts use for a table; registered on first request and kept for the run.
uint64_t GetBootConfigDataScriptHandle(BootConfigData& store);

void RegisterBootConfigDataBindings();
const InternalCallEntry* GetBootConfigDataBindingBlock();

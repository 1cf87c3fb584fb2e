#pragma once
// An old-style binding block: full names ending with a null entry and the functions in the
// same order, registered pair by pair.

struct InternalCallEntry
{
    const char* name;
    const void* function;
};

void RegisterInternalCallBlock(const InternalCallEntry* entries);

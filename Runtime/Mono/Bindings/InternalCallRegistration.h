#pragma once
// An old-style binding block: full names ending with a null entry and the functions in the
// same order, registered pair by pair.

struct InternalCallEntry
{
    const char* name;
    const void* function;
};

void RegisterInternalCallBlock(const InternalCallEntry* entries);

// The function a block binds to a full name; null when the block has no such name. Tests call
// natives this way, exactly as registered.
const void* FindInternalCallInBlock(const InternalCallEntry* entries, const char* name);

// The same, as the native's own signature.
template<class Function>
Function FindInternalCallInBlockAs(const InternalCallEntry* entries, const char* name)
{
    return reinterpret_cast<Function>(const_cast<void*>(FindInternalCallInBlock(entries, name)));
}

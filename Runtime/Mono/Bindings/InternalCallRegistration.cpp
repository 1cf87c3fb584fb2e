/*
 * Registers or searches a binding block by walking it up to the entry with a null name, which
 * every block must therefore end with; a search returns the first match.
 */
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include <cstring>
#include "Runtime/Mono/ScriptingRuntimeServices.h"

void RegisterInternalCallBlock(const InternalCallEntry* entries)
{
    for (const InternalCallEntry* entry = entries; entry->name != nullptr; ++entry)
        RegisterInternalCall(entry->name, entry->function);
}

const void* FindInternalCallInBlock(const InternalCallEntry* entries, const char* name)
{
    for (const InternalCallEntry* entry = entries; entry->name != nullptr; ++entry)
        if (std::strcmp(entry->name, name) == 0)
            return entry->function;
    return nullptr;
}

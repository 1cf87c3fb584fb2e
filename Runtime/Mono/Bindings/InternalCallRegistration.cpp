#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingRuntimeServices.h"

void RegisterInternalCallBlock(const InternalCallEntry* entries)
{
    for (const InternalCallEntry* entry = entries; entry->name != nullptr; ++entry)
        RegisterInternalCall(entry->name, entry->function);
}

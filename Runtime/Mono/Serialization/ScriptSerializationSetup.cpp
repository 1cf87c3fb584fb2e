#include "Runtime/Mono/Serialization/ScriptSerializationSetup.h"
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Mono/Serialization/ScriptTransferTables.h"
#include "Runtime/Mono/Serialization/ScriptWrappers.h"

void ClearScriptSerializationTables()
{
    DestroyScriptTransferTables();
}

void CreateScriptSerializationTables()
{
    CreateScriptTransferTables();
}

void InstallScriptSerialization()
{
    SetScriptSerializationCacheHooks(ClearScriptSerializationTables, CreateScriptSerializationTables);
}

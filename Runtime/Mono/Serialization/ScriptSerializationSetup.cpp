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
    // Internal calls bind when a method is first compiled, so once before any wrapper is made.
    static bool s_BindingsRegistered = false;
    if (!s_BindingsRegistered)
    {
        RegisterScriptWrapperBindings();
        s_BindingsRegistered = true;
    }
    CreateScriptTransferTables();
}

void InstallScriptSerialization()
{
    SetScriptSerializationCacheHooks(ClearScriptSerializationTables, CreateScriptSerializationTables);
}

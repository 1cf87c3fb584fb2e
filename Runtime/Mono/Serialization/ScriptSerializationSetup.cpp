/*
 * Passes clearing and building of the script serialization tables on to the transfer tables'
 * functions.
 */
#include "Runtime/Mono/Serialization/ScriptSerializationSetup.h"
#include "Runtime/Mono/Serialization/ScriptTransferTables.h"

void ClearScriptSerializationTables()
{
    DestroyScriptTransferTables();
}

void CreateScriptSerializationTables()
{
    CreateScriptTransferTables();
}

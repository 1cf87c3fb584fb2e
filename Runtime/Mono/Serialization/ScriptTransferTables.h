#pragma once
// One table per transfer kind: which functions carry a field of each of the 32 built-in managed
// types, and the generic functions for serialization callbacks, arrays and lists, nested classes
// and structs, and references to engine objects. The keys are managed class handles, so the
// tables live from one domain load to the next: the reload destroys and recreates them.
// Built and destroyed on the main thread during a domain load; only read in between.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Mono/Serialization/ScriptTransferTypes.h"

struct ScriptTransferEntry
{
    ScriptingClassPtr scriptClass;
    TransferCommandFunction transferValue;
    TransferCommandFunction transferElement;
    TransferCommandFunction transferFixedBuffer;
    uint32_t metaFlags;
    bool hasReferences;
};

struct ScriptTransferTable
{
    ScriptTransferTable();

    dynamic_array<ScriptTransferEntry> entries;
    TransferCommandFunction callbackCommand;
    TransferCommandFunction arrayCommand;
    ScriptTransferEntry nestedEntry;
    ScriptTransferEntry objectReferenceEntry;
};

// The built-in types in the order every table adds them.
enum ScriptBuiltinType : int32_t
{
    kScriptInt32, kScriptBoolean, kScriptSingle, kScriptString, kScriptVector3, kScriptVector3Int, kScriptVector2,
    kScriptVector2Int, kScriptQuaternion, kScriptColor, kScriptBounds, kScriptBoundsInt, kScriptByte, kScriptInt16,
    kScriptInt64, kScriptChar, kScriptVector4, kScriptRect, kScriptRectInt, kScriptMatrix4x4, kScriptColor32,
    kScriptLayerMask, kScriptPropertyName, kScriptAnimationCurve, kScriptGradient, kScriptRectOffset, kScriptSByte,
    kScriptUInt16, kScriptUInt32, kScriptUInt64, kScriptDouble, kScriptGUIStyle,
    kScriptBuiltinTypeCount
};

// A kind's functions; a kind whose functions are not built leaves them null, and the command
// builder then drops the fields that would need them.
struct ScriptBuiltinFunctions
{
    TransferCommandFunction value;
    TransferCommandFunction element;
    TransferCommandFunction fixedBuffer;
};

struct ScriptTransferKindFunctions
{
    ScriptBuiltinFunctions builtins[kScriptBuiltinTypeCount];
    TransferCommandFunction callbackCommand;
    TransferCommandFunction arrayCommand;
    TransferCommandFunction nestedValue;
    TransferCommandFunction nestedElement;
    TransferCommandFunction objectReferenceValue;
    TransferCommandFunction objectReferenceElement;
};

void AddScriptTransferEntry(ScriptTransferTable& table, const ScriptTransferEntry& entry);
// Empties the table and adds the built-in entries (the GUIStyle one only while the GUI
// interface exists) with the kind's functions, then the generic slots.
void FillScriptTransferTable(ScriptTransferTable& table, const ScriptTransferKindFunctions& functions);

// The functions of each built-in kind.
const ScriptTransferKindFunctions& GetStreamedBinaryReadFunctions();
const ScriptTransferKindFunctions& GetSwappedBinaryReadFunctions();
const ScriptTransferKindFunctions& GetStreamedBinaryWriteFunctions();
const ScriptTransferKindFunctions& GetSafeBinaryReadFunctions();
const ScriptTransferKindFunctions& GetTypeTreeFunctions();
const ScriptTransferKindFunctions& GetRemapPPtrFunctions();
// The JSON kinds (8 and 9); their tables are made by the JSON module after each domain load.
const ScriptTransferKindFunctions& GetJSONWriteFunctions();
const ScriptTransferKindFunctions& GetJSONReadFunctions();

// The list of tables, indexed by kind number. Registering grows it to kind + 1 slots (new
// slots null); the option byte plays no part.
void RegisterScriptTransferTable(TransferKindKey key, ScriptTransferTable* table);
// Null for a kind without a table.
ScriptTransferTable* GetScriptTransferTable(TransferKindKey key);
uint32_t GetScriptTransferTableSlotCount();
// Kinds 1, 2, 3, 6, 7, 5 in this order.
void CreateScriptTransferTables();
// Frees every registered table and leaves an empty list.
void DestroyScriptTransferTables();

// The entry for a field's class: enums by their underlying type (a 64-bit enum logs
// "Unsupported enum type ..." and gives null), then the entries by handle, then the object
// reference entry for classes derived from the engine's Object.
const ScriptTransferEntry* FindScriptTransferEntry(const ScriptTransferTable& table, ScriptingClassPtr klass, ScriptingFieldPtr field,
    ScriptingClassPtr engineObjectClass);

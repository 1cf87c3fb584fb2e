/*
 * Builds, for each transfer kind, a table that matches a script field's class to the functions
 * transferring it, and keeps the tables in a list indexed by kind. Creation pairs the fixed rows
 * of built-in types with a kind's functions by position and resolves the classes of the domain
 * loaded at that moment. Lookups compare those class handles and return pointers into the tables,
 * so both go stale when the tables are destroyed for a new domain.
 */
#include "Runtime/Mono/Serialization/ScriptTransferTables.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingRuntimeFunctions.h"
#include "Runtime/Mono/Serialization/IMGUIModuleInterface.h"

namespace
{
enum BuiltinSource : uint8_t
{
    kFromCorlib,
    kFromCore,
    kFromGUI,
};

struct BuiltinTypeRow
{
    BuiltinSource source;
    // Indexes the common classes or the core classes, depending on the source; the GUI row leaves
    // it unused.
    int32_t index;
    bool fixedBuffer;
    uint32_t metaFlags;
};

// Booleans travel as bytes that the JSON kinds print as true and false; chars as 16-bit values
// that JSON prints as text.
const uint32_t kBooleanMetaFlag = 0x100;
const uint32_t kCharMetaFlag = 0x2000000;

// Row i is paired with the i-th functions of every kind, so the order here must stay that of the
// built-in type indices. Too many rows fail to compile, but missing ones are filled with zeros,
// which reads as a corlib row of index 0.
const BuiltinTypeRow kBuiltinRows[kScriptBuiltinTypeCount] = {
    { kFromCorlib, kCommonInt32, true, 0 },
    { kFromCorlib, kCommonBoolean, true, kBooleanMetaFlag },
    { kFromCorlib, kCommonSingle, true, 0 },
    { kFromCorlib, kCommonString, false, 0 },
    { kFromCore, kCoreVector3, false, 0 },
    { kFromCore, kCoreVector3Int, false, 0 },
    { kFromCore, kCoreVector2, false, 0 },
    { kFromCore, kCoreVector2Int, false, 0 },
    { kFromCore, kCoreQuaternion, false, 0 },
    { kFromCore, kCoreColor, false, 0 },
    { kFromCore, kCoreBounds, false, 0 },
    { kFromCore, kCoreBoundsInt, false, 0 },
    { kFromCorlib, kCommonByte, true, 0 },
    { kFromCorlib, kCommonInt16, true, 0 },
    { kFromCorlib, kCommonInt64, true, 0 },
    { kFromCorlib, kCommonChar, true, kCharMetaFlag },
    { kFromCore, kCoreVector4, false, 0 },
    { kFromCore, kCoreRect, false, 0 },
    { kFromCore, kCoreRectInt, false, 0 },
    { kFromCore, kCoreMatrix4x4, false, 0 },
    { kFromCore, kCoreColor32, false, 0 },
    { kFromCore, kCoreLayerMask, false, 0 },
    { kFromCore, kCorePropertyName, false, 0 },
    { kFromCore, kCoreAnimationCurve, false, 0 },
    { kFromCore, kCoreGradient, false, 0 },
    { kFromCore, kCoreRectOffset, false, 0 },
    { kFromCorlib, kCommonSByte, true, 0 },
    { kFromCorlib, kCommonUInt16, true, 0 },
    { kFromCorlib, kCommonUInt32, true, 0 },
    { kFromCorlib, kCommonUInt64, true, 0 },
    { kFromCorlib, kCommonDouble, true, 0 },
    { kFromGUI, 0, false, 0 },
};

// Resolves the class at each call instead of keeping it in the row, as handles change with the
// domain. The GUI row gives null when its module is absent.
ScriptingClassPtr BuiltinClass(const BuiltinTypeRow& row)
{
    switch (row.source)
    {
        case kFromCorlib:
            return GetCommonScriptingClasses().Class(CommonScriptingClassIndex(row.index));
        case kFromCore:
            return GetCoreScriptingClasses().Class(CoreScriptingClassIndex(row.index));
        case kFromGUI:
            return GetIMGUIInterface() != nullptr ? GetIMGUIInterface()->GetGUIStyleScriptingClass() : nullptr;
    }
    return nullptr;
}

// The list of tables lives from first use to shutdown; its tables from one domain load to the next.
dynamic_array<ScriptTransferTable*>& TableList()
{
    // Never destroyed: a process that ends without tearing the domain down keeps its tables
    // reachable to the end, and no static destructor can find the list already gone.
    static dynamic_array<ScriptTransferTable*>* s_Tables = new dynamic_array<ScriptTransferTable*>(kMemDynamicArray);
    return *s_Tables;
}

ScriptTransferTable* CreateTable(const ScriptTransferKindFunctions& functions)
{
    ScriptTransferTable* table = TOVAN_NEW(ScriptTransferTable, kMemSerialization)();
    FillScriptTransferTable(*table, functions);
    return table;
}
}

ScriptTransferTable::ScriptTransferTable()
    : entries(kMemSerialization), callbackCommand(nullptr), arrayCommand(nullptr), nestedEntry(), objectReferenceEntry()
{
}

// The lookup takes the first entry of a class, so one appended for a class already present is not
// reached.
void AddScriptTransferEntry(ScriptTransferTable& table, const ScriptTransferEntry& entry)
{
    table.entries.push_back(entry);
}

void FillScriptTransferTable(ScriptTransferTable& table, const ScriptTransferKindFunctions& functions)
{
    table.entries.clear_dealloc();
    for (int i = 0; i < kScriptBuiltinTypeCount; ++i)
    {
        const BuiltinTypeRow& row = kBuiltinRows[i];
        // Without the GUI module or its managed GUIStyle there is no GUIStyle row: a row of no class
        // would claim the fields whose class did not resolve.
        if (row.source == kFromGUI && BuiltinClass(row) == nullptr)
            continue;
        const ScriptBuiltinFunctions& f = functions.builtins[i];
        // The row has the last word on fixed buffers: remapping supplies a function even for
        // strings and Vector3, yet their entries get null here. The closing flag is true for
        // GUIStyle, which itself holds references to engine objects.
        AddScriptTransferEntry(table, { BuiltinClass(row), f.value, f.element, row.fixedBuffer ? f.fixedBuffer : nullptr, row.metaFlags,
            row.source == kFromGUI });
    }
    table.callbackCommand = functions.callbackCommand;
    table.arrayCommand = functions.arrayCommand;
    // Nested types match no single class, so their entry stays outside the list and the lookup
    // does not return it.
    table.nestedEntry = { nullptr, functions.nestedValue, functions.nestedElement, nullptr, 0, false };
    table.objectReferenceEntry = { GetCoreScriptingClasses().Class(kCoreObject), functions.objectReferenceValue,
        functions.objectReferenceElement, nullptr, 0, true };
}

// Grows the list to reach the kind: kind 7 registered in an empty list makes 8 slots, with 0 to 6
// null. The list takes ownership, but a table already in the slot is replaced without being
// deleted, so destroy the old set before registering a new one.
void RegisterScriptTransferTable(TransferKindKey key, ScriptTransferTable* table)
{
    dynamic_array<ScriptTransferTable*>& tables = TableList();
    if (tables.size() < size_t(key.kind) + 1)
        tables.resize_initialized(size_t(key.kind) + 1, nullptr);
    tables[key.kind] = table;
}

ScriptTransferTable* GetScriptTransferTable(TransferKindKey key)
{
    dynamic_array<ScriptTransferTable*>& tables = TableList();
    return key.kind < tables.size() ? tables[key.kind] : nullptr;
}

uint32_t GetScriptTransferTableSlotCount()
{
    return uint32_t(TableList().size());
}

void CreateScriptTransferTables()
{
    RegisterScriptTransferTable(kBinaryReadKindKey, CreateTable(GetStreamedBinaryReadFunctions()));
    RegisterScriptTransferTable(kSwappedBinaryReadKindKey, CreateTable(GetSwappedBinaryReadFunctions()));
    RegisterScriptTransferTable(kBinaryWriteKindKey, CreateTable(GetStreamedBinaryWriteFunctions()));
    RegisterScriptTransferTable(kTypeTreeKindKey, CreateTable(GetTypeTreeFunctions()));
    RegisterScriptTransferTable(kRemapPPtrKindKey, CreateTable(GetRemapPPtrFunctions()));
    RegisterScriptTransferTable(kSafeReadKindKey, CreateTable(GetSafeBinaryReadFunctions()));
}

// Leaves an empty list behind, so getting a table returns null until the tables are created again.
void DestroyScriptTransferTables()
{
    dynamic_array<ScriptTransferTable*>& tables = TableList();
    for (ScriptTransferTable*& table : tables)
    {
        if (table != nullptr)
            TOVAN_DELETE(table, kMemSerialization);
        table = nullptr;
    }
    tables.clear_dealloc();
}

namespace
{
void LogUnsupportedEnum(ScriptingClassPtr klass, ScriptingFieldPtr field)
{
    char* typeName = GetScriptingTypeName(GetScriptingClassType(klass));
    ErrorStringFormat("Unsupported enum type '%s' used for field '%s' in class '%s'", typeName != nullptr ? typeName : "",
        GetScriptingFieldName(field), GetScriptingClassName(GetScriptingFieldParent(field)));
    // The runtime allocated the name, so its own free function releases it, once the message has
    // used it.
    if (typeName != nullptr)
        g_ScriptingRuntime.mono_tovan_g_free(typeName);
}
}

// An enum is looked up as its underlying type, so one based on byte finds the Byte entry. Exact
// matches come first; then classes derived from the engine object class share one reference entry.
// Null can mean a null class, a refused enum or a class with no entry, and just the enum is
// logged.
const ScriptTransferEntry* FindScriptTransferEntry(const ScriptTransferTable& table, ScriptingClassPtr klass, ScriptingFieldPtr field,
    ScriptingClassPtr engineObjectClass)
{
    if (klass == nullptr)
        return nullptr;
    if (IsScriptingClassEnum(klass))
    {
        ScriptingTypePtr underlying = GetScriptingEnumBaseType(klass);
        int32_t kind = underlying != nullptr ? GetScriptingTypeKind(underlying) : 0;
        // I8 and U8 are the runtime's names for 8-byte integers: enums based on long or ulong are
        // refused, although plain fields of those types have entries.
        if (kind == kScriptTypeI8 || kind == kScriptTypeU8)
        {
            LogUnsupportedEnum(klass, field);
            return nullptr;
        }
        klass = GetScriptingClassFromType(underlying);
    }
    for (const ScriptTransferEntry& entry : table.entries)
        if (entry.scriptClass == klass)
            return &entry;
    if (engineObjectClass != nullptr && GetScriptingTypeKind(GetScriptingClassType(klass)) == kScriptTypeClass &&
        IsScriptingSubclassOf(klass, engineObjectClass))
        return &table.objectReferenceEntry;
    return nullptr;
}

#pragma once
// Compiling a managed class's serializable fields into a flat command list for one transfer
// kind: the class walk (callbacks, base classes from the most basic, own fields in runtime
// order), the field filter with its nesting-depth limit, and the commands of each accepted field.
// Nested classes are built into the parent's list right after their own command.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Mono/Serialization/ScriptTransferTypes.h"

struct CoreScriptingClasses;
struct ScriptTransferTable;

// Deeper nested classes, arrays and lists are not serialized (they would be a cycle at worst).
const int32_t kScriptSerializationDepthLimit = 7;

struct TransferCommandList
{
    TransferCommandList() : commands(kMemDynamicArray), depthLimitReported(false) {}

    dynamic_array<TransferCommand> commands;
    // Set once the depth warning was logged for this list or any list nested in it.
    bool depthLimitReported;
};

struct ScriptFieldInfo
{
    ScriptingFieldPtr field;
    ScriptingClassPtr typeClass;
    ScriptingTypePtr type;
    int32_t typeKind;
    int32_t attributes;
    const char* name;
    ScriptingClassPtr declaringClass;
    TransferKindKey key;
    uint32_t metaFlags;
    // Of the class that declares the field: 0 for the serialized class and its bases.
    int32_t depth;
    const CoreScriptingClasses* core;
    // The enclosing class's field whose class declares this one; null at the top and in bases.
    const ScriptFieldInfo* parent;
};

struct TransferCommandBuilder
{
    ScriptingClassPtr klass;
    ScriptingClassPtr serializedClass;
    const CoreScriptingClasses* core;
    int32_t depth;
    TransferKindKey key;
    const ScriptTransferTable* table;
};

// Fills `info` and answers whether the field is serialized.
bool PrepareScriptFieldInfo(ScriptFieldInfo& info, const ScriptFieldInfo* parent, ScriptingFieldPtr field, ScriptingClassPtr declaringClass,
    const TransferCommandBuilder& builder, TransferCommandList& output);
bool ShouldSerializeField(TransferCommandList& output, ScriptingClassPtr declaringClass, int32_t depth, const ScriptFieldInfo& info,
    const CoreScriptingClasses& core);
void EmitFieldCommands(const ScriptTransferTable& table, const ScriptFieldInfo& info, TransferCommandList& output);
void BuildTransferCommands(const TransferCommandBuilder& builder, TransferCommandList& output, bool includeCallbacks,
    const ScriptFieldInfo* parent);
// A top-level list (depth 0, callbacks) of `klass` for the kind's registered table; empty when
// the kind has none.
void BuildTopLevelTransferCommands(ScriptingClassPtr klass, TransferKindKey key, TransferCommandList& output);

// The instance id of the script whose class is given (0 when there is none): the context object
// of the depth warning, asked only on the main thread. Installed by the script set.
typedef int32_t (*ScriptInstanceIDForClassFunction)(ScriptingClassPtr klass);
void SetDepthWarningScriptLookup(ScriptInstanceIDForClassFunction lookup);

// A class whose fields script data may nest: Serializable, concrete, not from the core library,
// from one of the MonoManager's assemblies.
bool IsSerializableScriptClass(ScriptingClassPtr klass);

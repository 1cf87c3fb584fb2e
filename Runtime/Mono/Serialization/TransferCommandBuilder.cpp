/*
 * Turns the serializable fields of a managed class into a flat list of transfer commands for one
 * transfer kind. BuildTopLevelTransferCommands picks the kind's table, BuildTransferCommands walks
 * callbacks, base classes and own fields, PrepareScriptFieldInfo filters a field, and
 * EmitFieldCommands sends it down the array, fixed buffer or value path. A serializable class
 * without a table entry of its own goes through the same walk one level deeper, and its commands
 * follow the command of the field that holds it. The depth limit ends cycles, and a flag handed
 * between parent and nested lists keeps the warning from repeating.
 */
#include "Runtime/Mono/Serialization/TransferCommandBuilder.h"
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/Serialization/ScriptDataAccess.h"
#include "Runtime/Mono/Serialization/ScriptTransferTables.h"
#include "Runtime/Threads/ThreadId.h"

namespace
{
// ECMA-335 attribute bits.
const int32_t kFieldAccessMask = 0x7;
const int32_t kFieldPublic = 6;
const int32_t kFieldStatic = 0x10;
const int32_t kFieldInitOnly = 0x20;
const int32_t kFieldNotSerialized = 0x80;
const int32_t kTypeSerializable = 0x2000;

ScriptInstanceIDForClassFunction s_DepthWarningScriptLookup = nullptr;

// The class in the name is the declaring one, so a field inherited by the serialized class is
// reported under its base class. A null or empty namespace drops the "::" part.
core::string QualifiedFieldName(const ScriptFieldInfo& info)
{
    const char* nameSpace = GetScriptingClassNamespace(info.declaringClass);
    const char* className = GetScriptingClassName(info.declaringClass);
    if (nameSpace != nullptr && nameSpace[0] != '\0')
        return FormatString("%s::%s.%s", nameSpace, className, info.name);
    return FormatString("%s.%s", className, info.name);
}

// Follows the parent links from the rejected field outwards, numbering the lines downwards from 8.
// For a field at depth 8 with unbroken links the last line is 0, the field of the serialized
// class. A field declared in a base class has no parent link, so the hierarchy ends there at a
// higher number.
void ReportDepthLimit(const ScriptFieldInfo& info)
{
    core::string hierarchy;
    int32_t number = kScriptSerializationDepthLimit + 1;
    for (const ScriptFieldInfo* level = &info; level != nullptr; level = level->parent)
        hierarchy += FormatString("%i: %s\n", number--, QualifiedFieldName(*level).c_str());
    int32_t context = s_DepthWarningScriptLookup != nullptr && IsMainThread() ? s_DepthWarningScriptLookup(info.declaringClass) : 0;
    LogFormatted(kLogScriptingWarning, __FILE__, __LINE__, context, "Serialization depth limit %i exceeded at '%s'. There may be an "
        "object composition cycle in one or more of your serialized classes.\n\nSerialization hierarchy:\n%s",
        kScriptSerializationDepthLimit, QualifiedFieldName(info).c_str(), hierarchy.c_str());
}

// A generic list has the generic instance kind, not the array kind, so it has to be recognised by
// its class.
bool IsArrayOrList(const ScriptFieldInfo& info)
{
    return info.typeKind == kScriptTypeSZArray || (info.typeClass != nullptr && IsGenericList(info.typeClass));
}

// Common start of the commands that belong to a field. Element class and kind begin as the field's
// own type, which suits single values; the array and fixed buffer paths overwrite them. The list
// offsets begin at -1 because 0 could be a real offset.
TransferCommand BaseCommand(const ScriptFieldInfo& info)
{
    TransferCommand command = {};
    command.args.field = info.field;
    command.args.name = info.name;
    command.args.typeName = GetScriptingClassName(info.typeClass);
    command.args.typeClass = info.typeClass;
    command.args.typeKind = info.typeKind;
    command.args.offset = GetScriptingFieldOffset(info.field);
    command.args.metaFlags = info.metaFlags;
    command.args.elementClass = info.typeClass;
    command.args.elementKind = info.typeKind;
    command.args.isValueType = IsScriptingClassValueType(info.typeClass);
    command.args.listItemsOffset = -1;
    command.args.listSizeOffset = -1;
    return command;
}

int32_t ClassTypeKind(ScriptingClassPtr klass)
{
    return GetScriptingTypeKind(GetScriptingClassType(klass));
}

// Builds `klass` one level deeper with `info` as parent; the depth flag travels both ways.
void BuildNested(const ScriptTransferTable& table, const ScriptFieldInfo& info, ScriptingClassPtr klass, TransferCommandList& output,
    TransferCommandList& nested)
{
    // The flag goes down so that a nested build stays silent after an earlier warning, and comes
    // back up so that later sibling fields stay silent too.
    nested.depthLimitReported = output.depthLimitReported;
    TransferCommandBuilder child = { klass, klass, info.core, info.depth + 1, info.key, &table };
    BuildTransferCommands(child, nested, true, &info);
    output.depthLimitReported = output.depthLimitReported || nested.depthLimitReported;
}

// Puts the command before its children and stores how many commands belong to it. The children are
// already flat, so childCount covers every level below: a class holding an int and a struct of two
// floats gives the children int, struct (childCount 2), float, float, and its own childCount is 4.
// The command after the whole group is therefore at index + 1 + childCount.
void AppendWithChildren(TransferCommandList& output, TransferCommand command, const TransferCommandList& children)
{
    command.args.childCount = int32_t(children.commands.size());
    output.commands.push_back(command);
    for (const TransferCommand& child : children.commands)
        output.commands.push_back(child);
}

// Adds one command for the whole array or list; elementTransfer does the work for an element.
// Element types are tried against the table first and nested only if no entry matches. Without an
// element class or an array command in the table the field is left out.
void EmitArrayCommands(const ScriptTransferTable& table, const ScriptFieldInfo& info, TransferCommandList& output, bool referencesOnly)
{
    ScriptingClassPtr elementClass = ScriptArrayAccessor::GetFieldElementClass(info.field, info.typeClass);
    if (elementClass == nullptr || table.arrayCommand == nullptr)
        return;
    TransferCommand command = BaseCommand(info);
    command.execute = table.arrayCommand;
    ScriptArrayAccessor::GetListLayout(info.typeClass, command.args.listItemsOffset, command.args.listSizeOffset);
    command.args.elementClass = elementClass;
    command.args.elementKind = ClassTypeKind(elementClass);
    const ScriptTransferEntry* entry = FindScriptTransferEntry(table, elementClass, info.field, info.core->Class(kCoreObject));
    if (entry != nullptr)
    {
        // An entry that matches but has no element transfer drops the field. It does not fall
        // through to nesting, so a table can exclude a type this way.
        if (entry->transferElement == nullptr || (referencesOnly && !entry->hasReferences))
            return;
        command.args.elementTransfer = entry->transferElement;
        command.args.metaFlags = entry->metaFlags;
        output.commands.push_back(command);
        return;
    }
    // Only structs and classes can be nested. Other element kinds without a table entry, such as
    // an array of arrays, produce no command.
    bool nestable = command.args.elementKind == kScriptTypeValueType || command.args.elementKind == kScriptTypeClass;
    if (!nestable || !IsSerializableScriptClass(elementClass) || table.nestedEntry.transferElement == nullptr)
        return;
    TransferCommandList nested;
    // The children are built once from the element class and describe a single element, whatever
    // the array's length.
    BuildNested(table, info, elementClass, output, nested);
    // In a references-only list an element type that yielded no commands is not worth visiting.
    // Callback commands count as well, so a class with callbacks can stay without holding any
    // reference.
    if (referencesOnly && nested.commands.empty())
        return;
    command.args.elementTransfer = table.nestedEntry.transferElement;
    command.args.elementTypeName = GetScriptingClassName(elementClass);
    AppendWithChildren(output, command, nested);
}

// A C# fixed-size buffer: a struct field marked by the compiler, whose struct holds one
// "FixedElementField" of the element type.
bool EmitFixedBufferCommand(const ScriptTransferTable& table, const ScriptFieldInfo& info, TransferCommandList& output)
{
    // Without a parent link the field is at the top level or in a base class, and it goes on to
    // the value path.
    if (info.typeKind != kScriptTypeValueType || info.parent == nullptr)
        return false;
    ScriptingClassPtr attribute = GetCommonScriptingClasses().Class(kCommonFixedBufferAttribute);
    if (attribute == nullptr || !ScriptingFieldHasAttribute(info.declaringClass, info.field, attribute))
        return false;
    ScriptingFieldPtr elementField = FindScriptingField(info.typeClass, "FixedElementField");
    ScriptingClassPtr elementClass = elementField != nullptr ? GetScriptingFieldClass(elementField) : nullptr;
    for (const ScriptTransferEntry& entry : table.entries)
    {
        // The element type must match an entry's class exactly. If the element field was not
        // found, elementClass is null and no entry may match, not even one whose own class is
        // null.
        if (entry.scriptClass != elementClass || elementClass == nullptr)
            continue;
        if (entry.transferFixedBuffer == nullptr)
            return true;
        TransferCommand command = BaseCommand(info);
        command.execute = entry.transferFixedBuffer;
        command.args.metaFlags = entry.metaFlags | kFixedBufferMetaFlag;
        command.args.elementClass = elementClass;
        command.args.elementKind = ClassTypeKind(elementClass);
        output.commands.push_back(command);
        return true;
    }
    return true;
}

// Handles a single value: a table entry wins, otherwise the type is nested if it is a serializable
// script class. As with arrays, an entry without a transfer function drops the field.
void EmitValueCommands(const ScriptTransferTable& table, const ScriptFieldInfo& info, TransferCommandList& output, bool referencesOnly)
{
    const ScriptTransferEntry* entry = FindScriptTransferEntry(table, info.typeClass, info.field, info.core->Class(kCoreObject));
    if (entry != nullptr)
    {
        if (entry->transferValue == nullptr || (referencesOnly && !entry->hasReferences))
            return;
        TransferCommand command = BaseCommand(info);
        command.execute = entry->transferValue;
        command.args.metaFlags = entry->metaFlags;
        output.commands.push_back(command);
        return;
    }
    // Each closed generic type is a class of its own, so the instance cannot be compared with the
    // generic definition by pointer and the names are compared. Other generic instances without a
    // table entry get no command.
    if (info.typeKind == kScriptTypeGenericInstance)
    {
        ScriptingClassPtr exposed = info.core->Class(kCoreExposedReference);
        if (exposed == nullptr || strcmp(GetScriptingClassName(info.typeClass), GetScriptingClassName(exposed)) != 0)
            return;
    }
    else if (info.typeKind != kScriptTypeValueType && info.typeKind != kScriptTypeClass)
        return;
    if (!IsSerializableScriptClass(info.typeClass) || table.nestedEntry.transferValue == nullptr)
        return;
    // Built before the field's own command, because that command needs the final number of
    // children and is dropped in a references-only list when there are none.
    TransferCommandList nested;
    BuildNested(table, info, info.typeClass, output, nested);
    if (referencesOnly && nested.commands.empty())
        return;
    TransferCommand command = BaseCommand(info);
    command.execute = table.nestedEntry.transferValue;
    AppendWithChildren(output, command, nested);
}

// Creates an instance just to resolve which implementation of the interface method the class ends
// up with, since virtual lookup works on an object. Null when the core method is missing or no
// object could be created; AppendCallback then adds nothing.
ScriptingMethodPtr FindCallbackOverride(ScriptingClassPtr klass, ScriptingMethodPtr interfaceMethod)
{
    if (interfaceMethod == nullptr)
        return nullptr;
    ScriptingObjectPtr probe = CreateScriptingObject(klass);
    return probe != nullptr ? GetScriptingVirtualMethod(probe, interfaceMethod) : nullptr;
}

void AppendCallback(TransferCommandList& output, const ScriptTransferTable& table, ScriptingMethodPtr method, bool before)
{
    if (method == nullptr || table.callbackCommand == nullptr)
        return;
    // A callback command belongs to no field: everything but the function, the method and the two
    // opposite flags stays zero.
    TransferCommand command = {};
    command.execute = table.callbackCommand;
    command.args.callbackMethod = method;
    command.args.isBeforeSerialize = before;
    command.args.isAfterDeserialize = !before;
    output.commands.push_back(command);
}

// Stops the walk below the engine's base classes, so that their own fields never enter a list.
// With Enemy : Character : MonoBehaviour, Character's fields are taken and MonoBehaviour's are
// not.
bool EndsBaseWalk(ScriptingClassPtr parent, const CoreScriptingClasses& core)
{
    return parent == nullptr || parent == core.Class(kCoreMonoBehaviour) || parent == core.Class(kCoreScriptableObject) ||
        parent == core.Class(kCoreObject) || IsGenericDictionary(parent);
}

void BuildFields(const TransferCommandBuilder& builder, ScriptingClassPtr klass, TransferCommandList& output, const ScriptFieldInfo* parent)
{
    dynamic_array<ScriptingFieldPtr> fields(kMemTempAlloc);
    GetScriptingClassFields(klass, fields);
    for (ScriptingFieldPtr field : fields)
    {
        // Nested builds keep a pointer to this local as their parent link. That holds because the
        // nested list is finished before the loop moves on; the pointer must not be stored in a
        // command.
        ScriptFieldInfo info;
        if (PrepareScriptFieldInfo(info, parent, field, klass, builder, output))
            EmitFieldCommands(*builder.table, info, output);
    }
}

// Base classes without callbacks and without parent links, the most basic first.
void BuildBaseClassTransferCommands(const TransferCommandBuilder& builder, ScriptingClassPtr klass, TransferCommandList& output)
{
    ScriptingClassPtr parent = GetScriptingClassParent(klass);
    // Recursing before adding the own fields is what puts the most basic class first.
    if (!EndsBaseWalk(parent, *builder.core))
        BuildBaseClassTransferCommands(builder, parent, output);
    BuildFields(builder, klass, output, nullptr);
}
}

// Null is accepted and makes the warning use context 0.
void SetDepthWarningScriptLookup(ScriptInstanceIDForClassFunction lookup)
{
    s_DepthWarningScriptLookup = lookup;
}

bool IsSerializableScriptClass(ScriptingClassPtr klass)
{
    if (klass == nullptr || (GetScriptingClassFlags(klass) & kTypeSerializable) == 0)
        return false;
    if (IsScriptingClassAbstract(klass) || IsScriptingClassInterface(klass))
        return false;
    // Many core library classes carry the Serializable flag too, so the flag alone would let their
    // private layout into script data.
    ScriptingImagePtr image = GetScriptingClassImage(klass);
    if (image == GetScriptingCorlib())
        return false;
    // Without a MonoManager no class qualifies, and fields of script classes then get commands
    // only through table entries.
    MonoManager* manager = GetMonoManagerPtr();
    return manager != nullptr && manager->GetAssemblyIndexFromImage(image) != -1;
}

// Fills every member before filtering, because the filter and the depth warning read them.
// metaFlags stays 0 here; a matching table entry supplies the value in the command.
bool PrepareScriptFieldInfo(ScriptFieldInfo& info, const ScriptFieldInfo* parent, ScriptingFieldPtr field, ScriptingClassPtr declaringClass,
    const TransferCommandBuilder& builder, TransferCommandList& output)
{
    info.field = field;
    info.type = GetScriptingFieldType(field);
    info.typeKind = GetScriptingTypeKind(info.type);
    info.typeClass = GetScriptingClassFromType(info.type);
    info.attributes = GetScriptingFieldFlags(field);
    info.name = GetScriptingFieldName(field);
    info.declaringClass = declaringClass;
    info.key = builder.key;
    info.metaFlags = 0;
    info.depth = builder.depth;
    info.core = builder.core;
    info.parent = parent;
    return ShouldSerializeField(output, declaringClass, builder.depth, info, *builder.core);
}

// Cheap metadata tests come first and attribute lookups last. The only thing changed in `output`
// is the flag that the depth warning was logged.
bool ShouldSerializeField(TransferCommandList& output, ScriptingClassPtr declaringClass, int32_t depth, const ScriptFieldInfo& info,
    const CoreScriptingClasses& core)
{
    // Constants are static in metadata, so they are dropped here as well.
    if ((info.attributes & (kFieldStatic | kFieldInitOnly | kFieldNotSerialized)) != 0)
        return false;
    if (info.typeClass == nullptr || IsGenericDictionary(info.typeClass))
        return false;
    if (info.typeKind == kScriptTypeClass)
    {
        ScriptingClassPtr delegate = GetCommonScriptingClasses().Class(kCommonMulticastDelegate);
        if (delegate != nullptr && IsScriptingSubclassOf(info.typeClass, delegate))
            return false;
        ScriptingClassPtr engineObject = core.Class(kCoreObject);
        // A class field of its own declaring type, such as Node.next in Node, would nest without
        // end and is dropped silently. Types derived from the engine object class are let through.
        // Indirect cycles, such as A holding B holding A, are left to the depth limit.
        if (info.typeClass == declaringClass && (engineObject == nullptr || !IsScriptingSubclassOf(declaringClass, engineObject)))
            return false;
    }
    // With a limit of 7, a class, array or list field is still accepted at depth 7 and rejected
    // from depth 8 on. Structs pass at any depth: a struct cannot contain itself by value, so a
    // cycle has to go through one of the rejected kinds.
    if (depth > kScriptSerializationDepthLimit && (info.typeKind == kScriptTypeClass || IsArrayOrList(info)))
    {
        if (!output.depthLimitReported)
        {
            ReportDepthLimit(info);
            output.depthLimitReported = true;
        }
        return false;
    }
    if (strchr(info.name, '.') != nullptr)
        return false;
    // The access bits form a number, not separate flags. Protected is 4 and shares a bit with
    // public, 6, so the whole masked value has to be compared.
    if ((info.attributes & kFieldAccessMask) == kFieldPublic)
        return true;
    // The attribute is looked up on the class that declares the field, so a derived class does not
    // open the private fields of its base by carrying it.
    ScriptingClassPtr privateVariables = core.Class(kCoreSerializePrivateVariables);
    if (privateVariables != nullptr && ScriptingClassHasAttribute(declaringClass, privateVariables))
        return true;
    ScriptingClassPtr serializeField = core.Class(kCoreSerializeField);
    return serializeField != nullptr && ScriptingFieldHasAttribute(declaringClass, info.field, serializeField);
}

void EmitFieldCommands(const ScriptTransferTable& table, const ScriptFieldInfo& info, TransferCommandList& output)
{
    // Option 1 restricts the list to fields that hold references: entries without them and nested
    // types that yield nothing are left out.
    bool referencesOnly = info.key.option == 1;
    // Lists have to be caught first, because the value path would treat them as generic instances
    // and drop them.
    if (IsArrayOrList(info))
        EmitArrayCommands(table, info, output, referencesOnly);
    else if (!EmitFixedBufferCommand(table, info, output))
        EmitValueCommands(table, info, output, referencesOnly);
}

// The before-callback command opens the list and the after-callback command closes it, with all
// field commands between them. For a nested class both lie inside the children of its field.
void BuildTransferCommands(const TransferCommandBuilder& builder, TransferCommandList& output, bool includeCallbacks,
    const ScriptFieldInfo* parent)
{
    const CoreScriptingClasses& core = *builder.core;
    ScriptingClassPtr receiver = core.Class(kCoreISerializationCallbackReceiver);
    bool callbacks = includeCallbacks && receiver != nullptr && IsScriptingSubclassOf(builder.klass, receiver);
    if (callbacks)
        AppendCallback(output, *builder.table, FindCallbackOverride(builder.klass, core.Method(kCoreOnBeforeSerialize)), true);
    ScriptingClassPtr parentClass = GetScriptingClassParent(builder.klass);
    if (!EndsBaseWalk(parentClass, core))
        BuildBaseClassTransferCommands(builder, parentClass, output);
    // Only the class's own fields receive `parent`; the base walk above passes null.
    BuildFields(builder, builder.klass, output, parent);
    if (callbacks)
        AppendCallback(output, *builder.table, FindCallbackOverride(builder.klass, core.Method(kCoreOnAfterDeserialize)), false);
}

void BuildTopLevelTransferCommands(ScriptingClassPtr klass, TransferKindKey key, TransferCommandList& output)
{
    const ScriptTransferTable* table = GetScriptTransferTable(key);
    // Leaves `output` as it was, so a kind without a table is not an error.
    if (table == nullptr || klass == nullptr)
        return;
    TransferCommandBuilder builder = { klass, klass, &GetCoreScriptingClasses(), 0, key, table };
    BuildTransferCommands(builder, output, true, nullptr);
}

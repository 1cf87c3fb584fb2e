#pragma once
// Carrying a managed instance's serialized fields through a transfer: the entry points that the
// holders of a managed instance (script behaviours and the like) call after their own native
// fields, and the run loop that every command list goes through. `commandCache` is the slot the
// class's script cache keeps for its command lists (built on first use; release it with
// DestroyTransferCommandCache); null makes a list for this one run.
#include <cstdint>
#include "Runtime/Mono/Serialization/ScriptTransferTypes.h"
#include "Runtime/Transfer/TransferFwd.h"

struct TransferCommandCache;

// Reads the instance's fields; a reader over data of the other byte order runs the swapped kind.
void TransferScriptInstance(StreamedBinaryRead& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass,
    TransferCommandCache** commandCache);
// Writes the instance's fields (kind 3), describes them (kind 6; the instance may be null),
// reads them by name against a stored tree (kind 5) and visits their references (kind 7).
void TransferScriptInstance(StreamedBinaryWrite& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass,
    TransferCommandCache** commandCache);
void TransferScriptInstance(GenerateTypeTreeTransfer& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass,
    TransferCommandCache** commandCache);
void TransferScriptInstance(SafeBinaryRead& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass,
    TransferCommandCache** commandCache);
void TransferScriptInstance(RemapPPtrTransfer& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass,
    TransferCommandCache** commandCache);
// The entry of any kind: the kind's list for the class (cached or made for this run), run over
// the instance with `transfer` as the kind's transfer object.
void TransferScriptObject(TransferKindKey key, void* transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass,
    TransferCommandCache** commandCache);

// Runs `count` commands from `begin` with a cursor of their own; commands may take the ones
// after them for themselves by moving the cursor.
void RunTransferCommands(const TransferCommand* begin, int32_t count, TransferCommandContext& context);
// For a command that owns children: moves the running cursor past them and answers the first.
const TransferCommand* TakeChildCommands(TransferCommandContext& context, int32_t childCount);
// Where a nested class or struct field's data lives (a null class field gets a new object, stored).
ScriptDataLocation GetNestedLocation(const ScriptDataLocation& owner, const TransferCommandArgs& args);
// Element i of an array of nested classes or structs: in place for a struct, the element object
// for a class (an empty slot gets a new object made with the default constructor, stored).
ScriptDataLocation GetNestedElementLocation(ScriptArraySlot& slot, int32_t index, ScriptingClassPtr elementClass, bool valueType,
    int32_t elementSize);
// Size of one element of the slot's array when the element class is a struct, else 0.
int32_t GetNestedElementSize(const ScriptArraySlot& slot, ScriptingClassPtr elementClass);
// Calls a serialization callback command's method on the location's object or embedded struct;
// an exception is logged and the transfer goes on.
void InvokeScriptSerializationCallback(const TransferCommandArgs& args, const ScriptDataLocation& location);
// The after-deserialize command of the reading kinds: runs unless TransferFlags bit 7 is set.
void RunAfterDeserializeCommand(const TransferCommandArgs& args, const ScriptDataLocation& location, uint32_t transferFlags);
// The before-serialize command of the writing kinds: runs unless TransferFlags bit 7 is set.
void RunBeforeSerializeCommand(const TransferCommandArgs& args, const ScriptDataLocation& location, uint32_t transferFlags);
// The array command of the writing kinds: a field holding no array is written as an empty one;
// the field itself is never replaced.
void RunArrayCommandWriting(const TransferCommandArgs& args, TransferCommandContext& context, int32_t remaining, const TransferCommand* next);
// The array command of the reading kinds: the element function reads into the field's array or
// list slot, and a slot it changed (or a list made for a null field) is stored into the field.
void RunArrayCommandStoringBack(const TransferCommandArgs& args, TransferCommandContext& context, int32_t remaining, const TransferCommand* next);

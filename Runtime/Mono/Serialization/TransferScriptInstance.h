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

#include "Runtime/Mono/Serialization/TransferScriptInstance.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Serialization/ScriptDataAccess.h"
#include "Runtime/Mono/Serialization/TransferCommandBuilder.h"
#include "Runtime/Mono/Serialization/TransferCommandCache.h"
#include "Runtime/Transfer/StreamedBinaryRead.h"

void RunTransferCommands(const TransferCommand* begin, int32_t count, TransferCommandContext& context)
{
    TransferCommandCursor cursor = { begin, begin + count, begin, count, count };
    TransferCommandCursor* outer = context.cursor;
    context.cursor = &cursor;
    // Current and end are read again after each call: a command may have taken its children.
    while (cursor.current != cursor.end)
    {
        const TransferCommand* command = cursor.current;
        cursor.current = command + 1;
        cursor.remaining = int32_t(cursor.end - cursor.current);
        command->execute(command->args, context, cursor.remaining, cursor.current);
    }
    context.cursor = outer;
}

const TransferCommand* TakeChildCommands(TransferCommandContext& context, int32_t childCount)
{
    TransferCommandCursor& cursor = *context.cursor;
    const TransferCommand* first = cursor.current;
    cursor.current += childCount;
    cursor.remaining -= childCount;
    return first;
}

ScriptDataLocation GetNestedLocation(const ScriptDataLocation& owner, const TransferCommandArgs& args)
{
    if (owner.base == nullptr)
    {
        if (args.isValueType)
            return { true, CreateScriptingObject(args.typeClass), args.typeClass, -1 };
        return { true, nullptr, args.typeClass, -1 };
    }
    if (!args.isValueType)
        return GetOrCreateFieldObject(owner, args.field, true);
    int32_t offset = owner.isObject ? args.offset : args.offset + owner.dataOffset - 16;
    return { false, owner.base, args.typeClass, offset };
}

void TransferScriptObject(TransferKindKey key, void* transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass,
    TransferCommandCache** commandCache)
{
    TransferCommandContext context = { { true, instance, klass, -1 }, nullptr, transfer, nullptr };
    const dynamic_array<TransferCommand>* commands = GetTransferCommands(commandCache, klass, key);
    if (commands != nullptr)
    {
        RunTransferCommands(commands->data(), int32_t(commands->size()), context);
        return;
    }
    TransferCommandList list;
    BuildTopLevelTransferCommands(klass, key, list);
    RunTransferCommands(list.commands.data(), int32_t(list.commands.size()), context);
}

void TransferScriptInstance(StreamedBinaryRead& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass,
    TransferCommandCache** commandCache)
{
    if (instance == nullptr || klass == nullptr)
        return;
    TransferKindKey key = transfer.IsSwappingBytes() ? kSwappedBinaryReadKindKey : kBinaryReadKindKey;
    TransferScriptObject(key, &transfer, instance, klass, commandCache);
}

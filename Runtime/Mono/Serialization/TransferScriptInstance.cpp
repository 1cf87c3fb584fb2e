#include "Runtime/Mono/Serialization/TransferScriptInstance.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObjectLayout.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/Serialization/ScriptDataAccess.h"
#include "Runtime/Mono/Serialization/TransferCommandBuilder.h"
#include "Runtime/Mono/Serialization/TransferCommandCache.h"
#include "Runtime/Transfer/StreamedBinaryRead.h"

namespace
{
// The run loop, inlined into the instance entry as well: one call less on the path every
// instance takes. Current and end are read again after each call: a command may have taken its
// children.
__attribute__((always_inline)) inline void RunCursor(TransferCommandCursor& cursor, TransferCommandContext& context)
{
    while (cursor.current != cursor.end)
    {
        const TransferCommand* command = cursor.current;
        cursor.current = command + 1;
        cursor.remaining = int32_t(cursor.end - cursor.current);
        command->execute(command->args, context, cursor.remaining, cursor.current);
    }
}
}

void RunTransferCommands(const TransferCommand* begin, int32_t count, TransferCommandContext& context)
{
    TransferCommandCursor cursor = { begin, begin + count, begin, count, count };
    TransferCommandCursor* outer = context.cursor;
    context.cursor = &cursor;
    RunCursor(cursor, context);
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

namespace
{
// Runs a list over an instance. Apart from the entry so that the path every instance takes saves
// few registers: each store here waits behind the previous instance's copy. Field by field,
// since an aggregate initialiser clears the padding first.
__attribute__((noinline)) void RunInstanceCommands(const TransferCommand* begin, int32_t count, void* transfer, ScriptingObjectPtr instance,
    ScriptingClassPtr klass)
{
    TransferCommandCursor cursor = { begin, begin + count, begin, count, count };
    TransferCommandContext context;
    context.location.isObject = true;
    context.location.base = instance;
    context.location.klass = klass;
    context.location.dataOffset = -1;
    context.cursor = &cursor;
    context.transfer = transfer;
    context.arraySlot = nullptr;
    RunCursor(cursor, context);
}

// The first use of a class's cache (built and published here) and kinds it does not hold (a list
// made for this run).
__attribute__((noinline)) void RunInstanceCommandsBuildingList(TransferKindKey key, void* transfer, ScriptingObjectPtr instance,
    ScriptingClassPtr klass, TransferCommandCache** commandCache)
{
    const dynamic_array<TransferCommand>* commands = GetTransferCommands(commandCache, klass, key);
    if (commands != nullptr)
    {
        RunInstanceCommands(commands->data(), int32_t(commands->size()), transfer, instance, klass);
        return;
    }
    TransferCommandList list;
    BuildTopLevelTransferCommands(klass, key, list);
    RunInstanceCommands(list.commands.data(), int32_t(list.commands.size()), transfer, instance, klass);
}
}

// A published cache's list is found with loads only, so that this entry ends in a jump and saves
// no registers.
void TransferScriptObject(TransferKindKey key, void* transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass,
    TransferCommandCache** commandCache)
{
    TransferCommandCache* cache = commandCache != nullptr ? __atomic_load_n(commandCache, __ATOMIC_ACQUIRE) : nullptr;
    if (cache != nullptr)
        for (int32_t i = 0; i < cache->count; ++i)
            if (cache->slots[i].key == key)
            {
                const dynamic_array<TransferCommand>& commands = cache->slots[i].commands;
                RunInstanceCommands(commands.data(), int32_t(commands.size()), transfer, instance, klass);
                return;
            }
    RunInstanceCommandsBuildingList(key, transfer, instance, klass, commandCache);
}

void TransferScriptInstance(StreamedBinaryWrite& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass,
    TransferCommandCache** commandCache)
{
    if (instance != nullptr && klass != nullptr)
        TransferScriptObject(kBinaryWriteKindKey, &transfer, instance, klass, commandCache);
}

void TransferScriptInstance(GenerateTypeTreeTransfer& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass,
    TransferCommandCache** commandCache)
{
    if (klass != nullptr)
        TransferScriptObject(kTypeTreeKindKey, &transfer, instance, klass, commandCache);
}

void TransferScriptInstance(SafeBinaryRead& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass,
    TransferCommandCache** commandCache)
{
    if (instance != nullptr && klass != nullptr)
        TransferScriptObject(kSafeReadKindKey, &transfer, instance, klass, commandCache);
}

void TransferScriptInstance(RemapPPtrTransfer& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass,
    TransferCommandCache** commandCache)
{
    if (instance != nullptr && klass != nullptr)
        TransferScriptObject(kRemapPPtrKindKey, &transfer, instance, klass, commandCache);
}

void TransferScriptInstance(StreamedBinaryRead& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass,
    TransferCommandCache** commandCache)
{
    if (instance == nullptr || klass == nullptr)
        return;
    TransferKindKey key = transfer.IsSwappingBytes() ? kSwappedBinaryReadKindKey : kBinaryReadKindKey;
    TransferScriptObject(key, &transfer, instance, klass, commandCache);
}

int32_t GetNestedElementSize(const ScriptArraySlot& slot, ScriptingClassPtr elementClass)
{
    if (slot.array == nullptr || !IsScriptingClassValueType(elementClass))
        return 0;
    return GetScriptingArrayElementSizeOfArrayClass(GetScriptingObjectClass(reinterpret_cast<ScriptingObjectPtr>(slot.array)));
}

ScriptDataLocation GetNestedElementLocation(ScriptArraySlot& slot, int32_t index, ScriptingClassPtr elementClass, bool valueType,
    int32_t elementSize)
{
    if (valueType)
        return { false, slot.array, elementClass, int32_t(kScriptingArrayElementsOffset) + index * elementSize };
    ScriptingObjectPtr object = GetScriptingArrayObjectElement(slot.array, index);
    if (object == nullptr)
    {
        object = CreateScriptingObject(elementClass);
        RunScriptingDefaultConstructor(object);
        SetScriptingArrayObjectElement(slot.array, index, object);
    }
    return { true, object, elementClass, -1 };
}

void InvokeScriptSerializationCallback(const TransferCommandArgs& args, const ScriptDataLocation& location)
{
    if (location.base == nullptr)
        return;
    ScriptingInvocation invocation(args.callbackMethod);
    if (location.isObject)
        invocation.target = static_cast<ScriptingObjectPtr>(location.base);
    else
        invocation.alternativeReceiver = reinterpret_cast<ScriptingObjectPtr>(static_cast<uint8_t*>(location.base) + location.dataOffset);
    invocation.Invoke();
}

// Serialization callbacks are not called while this transfer flag is set.
const uint32_t kSerializationCallbacksOffFlag = 0x80;

void RunAfterDeserializeCommand(const TransferCommandArgs& args, const ScriptDataLocation& location, uint32_t transferFlags)
{
    if (args.isBeforeSerialize || (transferFlags & kSerializationCallbacksOffFlag) != 0)
        return;
    InvokeScriptSerializationCallback(args, location);
}

void RunBeforeSerializeCommand(const TransferCommandArgs& args, const ScriptDataLocation& location, uint32_t transferFlags)
{
    if (!args.isBeforeSerialize || (transferFlags & kSerializationCallbacksOffFlag) != 0)
        return;
    InvokeScriptSerializationCallback(args, location);
}

void RunArrayCommandWriting(const TransferCommandArgs& args, TransferCommandContext& context, int32_t remaining, const TransferCommand* next)
{
    ScriptArrayAccessor accessor;
    accessor.Init(context.location, args);
    ScriptArraySlot slot = { nullptr, -1 };
    if (context.location.base != nullptr)
        slot = accessor.GetArray();
    if (slot.count < 0)
        slot = { nullptr, 0 };
    TransferCommandContext elements = context;
    elements.arraySlot = &slot;
    args.elementTransfer(args, elements, remaining, next);
}

namespace
{
// The rest of an array field's command once its array and length are known: the element function
// runs on the caller's context with the slot swapped in, and a slot it changed is stored back.
__attribute__((noinline)) void RunArrayFieldElementsStoringBack(const TransferCommandArgs& args, TransferCommandContext& context,
    int32_t remaining, const TransferCommand* next, ScriptingArrayPtr heldArray, int32_t heldCount)
{
    ScriptArraySlot slot = { heldArray, heldCount };
    ScriptArraySlot* outerSlot = context.arraySlot;
    context.arraySlot = &slot;
    args.elementTransfer(args, context, remaining, next);
    context.arraySlot = outerSlot;
    // Storing back what the field already holds would change nothing.
    if (context.location.base != nullptr && slot.count != -1 && (slot.array != heldArray || slot.count != heldCount))
        StoreScriptingReference(context.GetFieldAddress(args.offset), reinterpret_cast<ScriptingObjectPtr>(slot.array));
}

__attribute__((noinline)) void RunListCommandStoringBack(const TransferCommandArgs& args, TransferCommandContext& context, int32_t remaining,
    const TransferCommand* next)
{
    ScriptArrayAccessor accessor;
    accessor.Init(context.location, args);
    ScriptArraySlot slot = { nullptr, -1 };
    if (context.location.base != nullptr)
        slot = accessor.GetArray();
    ScriptArraySlot held = slot;
    TransferCommandContext elements = context;
    elements.arraySlot = &slot;
    args.elementTransfer(args, elements, remaining, next);
    // Storing back what the field already holds would change nothing.
    if (slot.count != -1 && (slot.array != held.array || slot.count != held.count || accessor.MadeNewList()))
        accessor.SetArray(slot.array, slot.count);
}
}

// An array field's array and length are loaded before anything is stored, so that the first
// touch of a cold array starts while the previous instance's stores still drain; a list field
// takes the accessor.
void RunArrayCommandStoringBack(const TransferCommandArgs& args, TransferCommandContext& context, int32_t remaining, const TransferCommand* next)
{
    if (args.listItemsOffset >= 0)
    {
        RunListCommandStoringBack(args, context, remaining, next);
        return;
    }
    ScriptingArrayPtr array = nullptr;
    int32_t count = -1;
    if (context.location.base != nullptr)
    {
        array = *reinterpret_cast<ScriptingArrayPtr*>(context.GetFieldAddress(args.offset));
        if (array != nullptr)
            count = GetScriptingArrayLengthUnchecked(array);
    }
    RunArrayFieldElementsStoringBack(args, context, remaining, next, array, count);
}

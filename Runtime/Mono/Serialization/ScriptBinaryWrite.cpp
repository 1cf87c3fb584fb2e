// The functions of the binary write of script fields (kind 3): the leaves of the class's layout in
// command order, each at its own width as it lies in memory, padded to 4 after every value
// narrower than 4 bytes, every string and every array; the exact form the binary read expects.
// Each built-in type goes through the native record laid out like it (ScriptNativeValues.h), so
// the engine types write their ordinary stored layout.
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Mono/Serialization/ScriptBuiltinRows.h"
#include "Runtime/Mono/Serialization/ScriptDataAccess.h"
#include "Runtime/Mono/Serialization/ScriptTransferTables.h"
#include "Runtime/Mono/Serialization/StagingArrays.h"
#include "Runtime/Mono/Serialization/TransferScriptInstance.h"
#include "Runtime/Transfer/StreamedBinaryWrite.h"

// Named so that batched compilation of this library keeps each kind's helpers apart.
namespace script_binary_write
{
// Assumes the context carries a StreamedBinaryWrite, so the functions of this table may only run
// in a context made for that transfer.
StreamedBinaryWrite& Writer(TransferCommandContext& context)
{
    return context.GetTransfer<StreamedBinaryWrite>();
}

// With no object behind the location the reference counts as null. The string, wrapper and
// reference writers therefore still write a value, because leaving it out would shift everything
// after it in the stream.
ScriptingObjectPtr FieldObject(const TransferCommandContext& context, int32_t offset)
{
    return context.location.base != nullptr ? *reinterpret_cast<ScriptingObjectPtr*>(context.GetFieldAddress(offset)) : nullptr;
}

// Turns the slot into the count that goes into the stream: the (null, -1) of a field without an
// array becomes 0. For a list the slot holds its item count, so 3 items in an item array of 8
// write 3 elements.
int32_t SlotCount(const TransferCommandContext& context)
{
    return context.arraySlot->count > 0 && context.arraySlot->array != nullptr ? context.arraySlot->count : 0;
}

template<class T>
void WriteRun(StreamedBinaryWrite& writer, T* values, int32_t count)
{
    if constexpr (SerializeTraits<T>::kIsBlittable)
    {
        // Memory equals the stored form only while no bytes are swapped. A one-byte element has no
        // byte order, so it takes the block path even in a swapping write; an int16_t then goes
        // through the loop below.
        if (!writer.IsSwappingBytes() || sizeof(T) == 1)
        {
            // For a fixed buffer without an owner `values` points at no real data, so a count of 0
            // must not reach the write. The count is widened before the multiplication so that a
            // large array cannot wrap a 32-bit byte count.
            if (count > 0)
                writer.WriteDirect(values, uint64_t(count) * sizeof(T));
            return;
        }
    }
    // No padding goes between elements; the caller aligns once after the whole run.
    for (int32_t i = 0; i < count; ++i)
        writer.Transfer(values[i], "data");
}

// Values 1 or 2 bytes wide pad after themselves.
template<class T, bool kAlign>
void WriteValue(const TransferCommandArgs& args, TransferCommandContext& context, int32_t, const TransferCommand*)
{
    StreamedBinaryWrite& writer = Writer(context);
    T zero{};
    // Without an object the zero stands in, so the field still takes its full width and the fields
    // after it stay where the read looks for them.
    T& value = context.location.base != nullptr ? *reinterpret_cast<T*>(context.GetFieldAddress(args.offset)) : zero;
    writer.Transfer(value, args.name);
    // From an aligned position an int16_t writes 2 bytes and 2 of padding, and a uint8_t 1 and 3.
    if constexpr (kAlign)
        writer.Align();
}

// Needs context.arraySlot to be filled before it runs. Three int16_t elements give a 4-byte count,
// 6 bytes of data and 2 of padding, 12 in all. kAlign plays no part here: the padding follows the
// array whatever the element's width.
template<class T, bool kAlign>
void WriteElements(const TransferCommandArgs&, TransferCommandContext& context, int32_t, const TransferCommand*)
{
    StreamedBinaryWrite& writer = Writer(context);
    int32_t count = SlotCount(context);
    writer.TransferBasicData(count);
    if (count > 0)
        WriteRun(writer, static_cast<T*>(GetScriptingArrayElementPtr(context.arraySlot->array, 0, int32_t(sizeof(T)))), count);
    writer.Align();
}

// A fixed-size buffer is written exactly like an array of as many elements as it holds.
template<class T, bool kAlign>
void WriteFixedBuffer(const TransferCommandArgs& args, TransferCommandContext& context, int32_t, const TransferCommand*)
{
    StreamedBinaryWrite& writer = Writer(context);
    // The class of the field is the buffer struct itself, so its size divided by the element's
    // gives the capacity: 16 bytes of int32_t are 4 elements.
    int32_t count = int32_t(size_t(GetScriptingArrayElementSize(args.typeClass)) / sizeof(T));
    // A buffer without an owner is written as an empty array, unlike a single value, which writes
    // a zero.
    if (context.location.base == nullptr)
        count = 0;
    writer.TransferBasicData(count);
    WriteRun(writer, reinterpret_cast<T*>(context.GetFieldAddress(args.offset)), count);
    writer.Align();
}

void WriteStringValue(const TransferCommandArgs& args, TransferCommandContext& context, int32_t, const TransferCommand*)
{
    core::string text = ScriptingStringToUtf8(reinterpret_cast<ScriptingStringPtr>(FieldObject(context, args.offset)));
    Writer(context).Transfer(text, args.name);
}

void WriteStringElements(const TransferCommandArgs&, TransferCommandContext& context, int32_t, const TransferCommand*)
{
    StreamedBinaryWrite& writer = Writer(context);
    int32_t count = SlotCount(context);
    StagingVector<core::string> texts;
    VectorResizeExact(texts, uint32_t(count));
    // All strings are converted into native copies before the count is written, so the writing
    // loop below no longer touches the managed array.
    for (int32_t i = 0; i < count; ++i)
        texts[size_t(i)] = ScriptingStringToUtf8(GetScriptingArrayStringElement(context.arraySlot->array, i));
    writer.TransferBasicData(count);
    for (core::string& text : texts)
        writer.Transfer(text, "data");
    writer.Align();
}

// Wrapped engine values: the native value behind the managed object, or the default value for a
// null field or element (nothing is stored into the field).
template<class T>
void CopyWrapped(ScriptingObjectPtr wrapper, T& value)
{
    // Two cases leave `value` as the caller constructed it: no managed object, and a managed
    // object whose native pointer is null.
    const T* native = wrapper != nullptr ? static_cast<const T*>(GetScriptingObjectCachedPtr(wrapper)) : nullptr;
    if (native != nullptr)
        value = *native;
}

template<class T>
void WriteWrapperValue(const TransferCommandArgs& args, TransferCommandContext& context, int32_t, const TransferCommand*)
{
    // Default construction matters here, since this is what gets written when CopyWrapped finds
    // nothing to copy.
    T value;
    CopyWrapped(FieldObject(context, args.offset), value);
    Writer(context).Transfer(value, args.name);
}

template<class T>
void WriteWrapperElements(const TransferCommandArgs&, TransferCommandContext& context, int32_t, const TransferCommand*)
{
    StreamedBinaryWrite& writer = Writer(context);
    int32_t count = SlotCount(context);
    // Holds native copies of the elements; an element that is null keeps its default value and
    // still takes its place, so the count and the number of values written agree.
    StagingVector<T> values;
    VectorResizeExact(values, uint32_t(count));
    for (int32_t i = 0; i < count; ++i)
        CopyWrapped(GetScriptingArrayObjectElement(context.arraySlot->array, i), values[size_t(i)]);
    writer.TransferBasicData(count);
    for (T& value : values)
        writer.Transfer(value, "data");
    writer.Align();
}

void WriteObjectReference(const TransferCommandArgs& args, TransferCommandContext& context, int32_t, const TransferCommand*)
{
    // Only an instance id is taken from the managed object. The writer turns it into the stored
    // reference, so the referenced object's own data is not written here.
    InstanceID id = GetInstanceIDFromScriptingObject(FieldObject(context, args.offset));
    Writer(context).TransferPPtrInstanceID(id);
}

void WriteObjectReferenceArray(const TransferCommandArgs&, TransferCommandContext& context, int32_t, const TransferCommand*)
{
    StreamedBinaryWrite& writer = Writer(context);
    int32_t count = SlotCount(context);
    // Null elements keep their position in the id list, so indices in the stored array match those
    // of the managed one.
    StagingVector<InstanceID> ids;
    VectorResizeExact(ids, uint32_t(count));
    for (int32_t i = 0; i < count; ++i)
        ids[size_t(i)] = GetInstanceIDFromScriptingObject(GetScriptingArrayObjectElement(context.arraySlot->array, i));
    writer.TransferBasicData(count);
    for (InstanceID& id : ids)
        writer.TransferPPtrInstanceID(id);
    writer.Align();
}

// Adds nothing to the stream itself: the callback gets the location and the writer's flags, not
// the writer.
void RunCallbackCommandWrite(const TransferCommandArgs& args, TransferCommandContext& context, int32_t, const TransferCommand*)
{
    RunBeforeSerializeCommand(args, context.location, Writer(context).GetFlags());
}

void TransferNestedObjectWrite(const TransferCommandArgs& args, TransferCommandContext& context, int32_t, const TransferCommand*)
{
    const TransferCommand* children = TakeChildCommands(context, args.childCount);
    // The nested object's fields follow directly in the same stream, with no count or marker
    // before them. The nested context shares the transfer but starts without an array slot, so the
    // parent's slot cannot be mistaken for the child's.
    TransferCommandContext nested = { GetNestedLocation(context.location, args), nullptr, context.transfer, nullptr };
    RunTransferCommands(children, args.childCount, nested);
}

void TransferNestedArrayWrite(const TransferCommandArgs& args, TransferCommandContext& context, int32_t, const TransferCommand*)
{
    // Taken before the count is looked at, so an array with no elements consumes its child
    // commands just as a full one does.
    const TransferCommand* children = TakeChildCommands(context, args.childCount);
    ScriptArraySlot& slot = *context.arraySlot;
    int32_t count = SlotCount(context);
    Writer(context).TransferBasicData(count);
    // Whether elements are values or objects, and their size, are the same for the whole array, so
    // both are asked once before the loop.
    bool valueType = IsScriptingClassValueType(args.elementClass);
    int32_t elementSize = GetNestedElementSize(slot, args.elementClass);
    for (int32_t i = 0; i < count; ++i)
    {
        // Each element gets a fresh context, so nothing the child commands leave in it carries
        // over to the next element.
        TransferCommandContext element = { GetNestedElementLocation(slot, i, args.elementClass, valueType, elementSize), nullptr,
            context.transfer, nullptr };
        RunTransferCommands(children, args.childCount, element);
    }
}

// kAlign only changes the single-value function. A type without fixed-buffer support gets null in
// the third place.
template<class T, bool kAlign = false>
constexpr ScriptBuiltinFunctions Plain(bool fixedBuffer)
{
    return { &WriteValue<T, kAlign>, &WriteElements<T, kAlign>, fixedBuffer ? &WriteFixedBuffer<T, kAlign> : nullptr };
}

template<class T>
constexpr ScriptBuiltinFunctions Wrapper()
{
    return { &WriteWrapperValue<T>, &WriteWrapperElements<T>, nullptr };
}

// Each row macro ends in its own comma, so the list expands straight into a braced initializer. A
// row's position becomes its index in the table.
#define WRITE_PLAIN(T, align, fixedBuffer) Plain<T, align>(fixedBuffer),
#define WRITE_STRING() ScriptBuiltinFunctions{ &WriteStringValue, &WriteStringElements, nullptr },
#define WRITE_WRAPPER(T) Wrapper<T>(),

// The entries are matched to the members of ScriptTransferKindFunctions by position alone. Several
// share one signature, so swapping two of them would still compile and run the wrong function.
ScriptTransferKindFunctions MakeBinaryWriteFunctions()
{
    return {
        { SCRIPT_BUILTIN_ROWS(WRITE_PLAIN, WRITE_STRING, WRITE_WRAPPER) },
        &RunCallbackCommandWrite,
        &RunArrayCommandWriting,
        &TransferNestedObjectWrite,
        &TransferNestedArrayWrite,
        &WriteObjectReference,
        &WriteObjectReferenceArray,
    };
}
}

const ScriptTransferKindFunctions& GetStreamedBinaryWriteFunctions()
{
    // Built on the first call and kept for the rest of the program, so callers may hold on to the
    // reference.
    static const ScriptTransferKindFunctions s_Functions = script_binary_write::MakeBinaryWriteFunctions();
    return s_Functions;
}

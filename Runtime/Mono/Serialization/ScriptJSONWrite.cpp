// The functions of the JSON write of script fields (kind 8): an object's serialized fields become
// the members of one JSON object in command order, each under its field's name; nested classes
// and structs are nested objects, arrays and lists JSON arrays (a null one is []), references
// {"m_FileID", "m_PathID"}. The engine's value types and wrapped classes write their records'
// members. A field whose meta flags carry the skippable bit is left out when the transfer asks.
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Mono/Serialization/ScriptBuiltinRows.h"
#include "Runtime/Mono/Serialization/ScriptDataAccess.h"
#include "Runtime/Mono/Serialization/ScriptJSONValues.h"
#include "Runtime/Mono/Serialization/ScriptTransferTables.h"
#include "Runtime/Mono/Serialization/StagingArrays.h"
#include "Runtime/Mono/Serialization/TransferScriptInstance.h"
#include "Runtime/Transfer/JSONWrite.h"

// Named so that batched compilation of this library keeps each kind's helpers apart.
namespace script_json_write
{
JSONWrite& Writer(TransferCommandContext& context)
{
    return context.GetTransfer<JSONWrite>();
}

bool SkipsField(const JSONWrite& writer, uint32_t metaFlags)
{
    return writer.HasFlag(kJSONSkipFlaggedFields) && (metaFlags & kJSONSkippableFieldFlag) != 0;
}

ScriptingObjectPtr FieldObject(const TransferCommandContext& context, int32_t offset)
{
    return context.location.base != nullptr ? *reinterpret_cast<ScriptingObjectPtr*>(context.GetFieldAddress(offset)) : nullptr;
}

int32_t SlotCount(const TransferCommandContext& context)
{
    return context.arraySlot->count > 0 && context.arraySlot->array != nullptr ? context.arraySlot->count : 0;
}

// 64-bit integers may be written as hexadecimal text; every other value as its record.
template<class T> struct JSONWriteForm { typedef T Type; };
template<> struct JSONWriteForm<int64_t> { typedef ScriptJSONInteger64<int64_t> Type; };
template<> struct JSONWriteForm<uint64_t> { typedef ScriptJSONInteger64<uint64_t> Type; };

// A run of values written as one JSON array without copying them (a managed array's elements or
// a fixed-size buffer in place).
template<class T>
struct ValueRun
{
    T* values;
    int32_t count;

    static const char* GetTypeString() { return "vector"; }
    static constexpr bool kMightContainPPtr = false;
    void Transfer(JSONWrite& writer)
    {
        writer.SetArrayNode(count);
        for (int32_t i = 0; i < count; ++i)
            writer.Transfer(values[i], "data");
    }
};

template<class T>
void WriteRun(const TransferCommandArgs& args, JSONWrite& writer, T* values, int32_t count)
{
    ValueRun<T> run = { values, count };
    writer.Transfer(run, args.name, args.metaFlags);
}

template<class T>
void WriteValue(const TransferCommandArgs& args, TransferCommandContext& context, int32_t, const TransferCommand*)
{
    typedef typename JSONWriteForm<T>::Type Form;
    JSONWrite& writer = Writer(context);
    if (SkipsField(writer, args.metaFlags))
        return;
    Form zero = Form();
    Form& value = context.location.base != nullptr ? *reinterpret_cast<Form*>(context.GetFieldAddress(args.offset)) : zero;
    writer.Transfer(value, args.name, args.metaFlags);
}

template<class T>
void WriteElements(const TransferCommandArgs& args, TransferCommandContext& context, int32_t, const TransferCommand*)
{
    typedef typename JSONWriteForm<T>::Type Form;
    JSONWrite& writer = Writer(context);
    if (SkipsField(writer, args.metaFlags))
        return;
    int32_t count = SlotCount(context);
    Form* elements = count > 0 ? static_cast<Form*>(GetScriptingArrayElementPtr(context.arraySlot->array, 0, int32_t(sizeof(T)))) : nullptr;
    WriteRun(args, writer, elements, count);
}

// A fixed-size buffer is written exactly like an array of as many elements as it holds.
template<class T>
void WriteFixedBuffer(const TransferCommandArgs& args, TransferCommandContext& context, int32_t, const TransferCommand*)
{
    typedef typename JSONWriteForm<T>::Type Form;
    JSONWrite& writer = Writer(context);
    if (SkipsField(writer, args.metaFlags))
        return;
    int32_t count = context.location.base != nullptr ? int32_t(size_t(GetScriptingArrayElementSize(args.typeClass)) / sizeof(T)) : 0;
    Form* elements = count > 0 ? reinterpret_cast<Form*>(context.GetFieldAddress(args.offset)) : nullptr;
    WriteRun(args, writer, elements, count);
}

void WriteStringValue(const TransferCommandArgs& args, TransferCommandContext& context, int32_t, const TransferCommand*)
{
    JSONWrite& writer = Writer(context);
    if (SkipsField(writer, args.metaFlags))
        return;
    core::string text = ScriptingStringToUtf8(reinterpret_cast<ScriptingStringPtr>(FieldObject(context, args.offset)));
    writer.Transfer(text, args.name, args.metaFlags);
}

void WriteStringElements(const TransferCommandArgs& args, TransferCommandContext& context, int32_t, const TransferCommand*)
{
    JSONWrite& writer = Writer(context);
    if (SkipsField(writer, args.metaFlags))
        return;
    int32_t count = SlotCount(context);
    StagingVector<core::string> texts;
    VectorResizeExact(texts, uint32_t(count));
    for (int32_t i = 0; i < count; ++i)
        texts[size_t(i)] = ScriptingStringToUtf8(GetScriptingArrayStringElement(context.arraySlot->array, i));
    WriteRun(args, writer, texts.data(), count);
}

// Wrapped engine values: the native value behind the managed object, or the default value for a
// null field or element (nothing is stored into the field).
template<class T>
void CopyWrappedValue(ScriptingObjectPtr wrapper, T& value)
{
    const T* native = wrapper != nullptr ? static_cast<const T*>(GetScriptingObjectCachedPtr(wrapper)) : nullptr;
    if (native != nullptr)
        value = *native;
}

template<class T>
void WriteWrapperValue(const TransferCommandArgs& args, TransferCommandContext& context, int32_t, const TransferCommand*)
{
    JSONWrite& writer = Writer(context);
    if (SkipsField(writer, args.metaFlags))
        return;
    T value;
    CopyWrappedValue(FieldObject(context, args.offset), value);
    writer.Transfer(value, args.name, args.metaFlags);
}

template<class T>
void WriteWrapperElements(const TransferCommandArgs& args, TransferCommandContext& context, int32_t, const TransferCommand*)
{
    JSONWrite& writer = Writer(context);
    if (SkipsField(writer, args.metaFlags))
        return;
    int32_t count = SlotCount(context);
    StagingVector<T> values;
    VectorResizeExact(values, uint32_t(count));
    for (int32_t i = 0; i < count; ++i)
        CopyWrappedValue(GetScriptingArrayObjectElement(context.arraySlot->array, i), values[size_t(i)]);
    WriteRun(args, writer, values.data(), count);
}

// {"m_FileID", "m_PathID"} of an instance id: the id itself and 0 unless the transfer asks for
// file-relative references.
struct JSONObjectReference
{
    InstanceID id = kInstanceIDNone;

    static const char* GetTypeString() { return "PPtr<$>"; }
    void Transfer(JSONWrite& writer) { writer.TransferPPtrInstanceID(id); }
};

void WriteObjectReference(const TransferCommandArgs& args, TransferCommandContext& context, int32_t, const TransferCommand*)
{
    JSONWrite& writer = Writer(context);
    if (SkipsField(writer, args.metaFlags))
        return;
    JSONObjectReference reference;
    reference.id = GetInstanceIDFromScriptingObject(FieldObject(context, args.offset));
    writer.Transfer(reference, args.name, args.metaFlags);
}

void WriteObjectReferenceArray(const TransferCommandArgs& args, TransferCommandContext& context, int32_t, const TransferCommand*)
{
    JSONWrite& writer = Writer(context);
    if (SkipsField(writer, args.metaFlags))
        return;
    int32_t count = SlotCount(context);
    StagingVector<JSONObjectReference> references;
    VectorResizeExact(references, uint32_t(count));
    for (int32_t i = 0; i < count; ++i)
        references[size_t(i)].id = GetInstanceIDFromScriptingObject(GetScriptingArrayObjectElement(context.arraySlot->array, i));
    WriteRun(args, writer, references.data(), count);
}

void RunCallbackCommandJSONWrite(const TransferCommandArgs& args, TransferCommandContext& context, int32_t, const TransferCommand*)
{
    RunBeforeSerializeCommand(args, context.location, Writer(context).GetFlags());
}

// A class field that is null gets its new object (stored) whether or not the field is written.
void TransferNestedObjectJSONWrite(const TransferCommandArgs& args, TransferCommandContext& context, int32_t, const TransferCommand*)
{
    const TransferCommand* children = TakeChildCommands(context, args.childCount);
    TransferCommandContext nested = { GetNestedLocation(context.location, args), nullptr, context.transfer, nullptr };
    JSONWrite& writer = Writer(context);
    if (SkipsField(writer, args.metaFlags))
        return;
    ScriptJSONCommandRun run = { children, args.childCount, &nested };
    writer.Transfer(run, args.name, args.metaFlags);
}

// The elements of an array of nested classes or structs, each an object of its own.
struct NestedElementsRun
{
    const TransferCommand* children;
    int32_t childCount;
    ScriptArraySlot* slot;
    int32_t count;
    ScriptingClassPtr elementClass;
    void* transfer;

    static const char* GetTypeString() { return "Array"; }
    void Transfer(JSONWrite& writer)
    {
        writer.SetArrayNode(count);
        bool valueType = IsScriptingClassValueType(elementClass);
        int32_t elementSize = GetNestedElementSize(*slot, elementClass);
        for (int32_t i = 0; i < count; ++i)
        {
            TransferCommandContext element = { GetNestedElementLocation(*slot, i, elementClass, valueType, elementSize), nullptr, transfer,
                nullptr };
            ScriptJSONCommandRun run = { children, childCount, &element };
            writer.Transfer(run, "data");
        }
    }
};

void TransferNestedArrayJSONWrite(const TransferCommandArgs& args, TransferCommandContext& context, int32_t, const TransferCommand*)
{
    const TransferCommand* children = TakeChildCommands(context, args.childCount);
    JSONWrite& writer = Writer(context);
    if (SkipsField(writer, args.metaFlags))
        return;
    NestedElementsRun run = { children, args.childCount, context.arraySlot, SlotCount(context), args.elementClass, context.transfer };
    writer.Transfer(run, args.name, args.metaFlags);
}

template<class T, bool kAlign>
constexpr ScriptBuiltinFunctions Plain(bool fixedBuffer)
{
    return { &WriteValue<T>, &WriteElements<T>, fixedBuffer ? &WriteFixedBuffer<T> : nullptr };
}

template<class T>
constexpr ScriptBuiltinFunctions Wrapper()
{
    return { &WriteWrapperValue<T>, &WriteWrapperElements<T>, nullptr };
}

#define JSON_WRITE_PLAIN(T, align, fixedBuffer) Plain<T, align>(fixedBuffer),
#define JSON_WRITE_STRING() ScriptBuiltinFunctions{ &WriteStringValue, &WriteStringElements, nullptr },
#define JSON_WRITE_WRAPPER(T) Wrapper<T>(),

ScriptTransferKindFunctions MakeJSONWriteFunctions()
{
    return {
        { SCRIPT_BUILTIN_ROWS(JSON_WRITE_PLAIN, JSON_WRITE_STRING, JSON_WRITE_WRAPPER) },
        &RunCallbackCommandJSONWrite,
        &RunArrayCommandWriting,
        &TransferNestedObjectJSONWrite,
        &TransferNestedArrayJSONWrite,
        &WriteObjectReference,
        &WriteObjectReferenceArray,
    };
}
}

const ScriptTransferKindFunctions& GetJSONWriteFunctions()
{
    static const ScriptTransferKindFunctions s_Functions = script_json_write::MakeJSONWriteFunctions();
    return s_Functions;
}

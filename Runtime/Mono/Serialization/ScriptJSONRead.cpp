// The functions of the JSON read of script fields (kind 9): each field looks up the member of its
// name in the current JSON object and takes its value, converted when it is of another kind; a
// member that is absent leaves the field as it was. Arrays are read into a staging array sized to
// the member's element count and reach the managed array in one copy (a new array only when the
// count differs). A reference naming an object of a class other than the field's stores null,
// with one warning per field.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/Serialization/ScriptBuiltinRows.h"
#include "Runtime/Mono/Serialization/ScriptDataAccess.h"
#include "Runtime/Mono/Serialization/ScriptReadKindTable.h"
#include "Runtime/Mono/Serialization/ScriptJSONValues.h"
#include "Runtime/Mono/Serialization/ScriptTransferTables.h"
#include "Runtime/Mono/Serialization/ScriptWrappers.h"
#include "Runtime/Mono/Serialization/StagingArrays.h"
#include "Runtime/Mono/Serialization/TransferScriptInstance.h"
#include "Runtime/Transfer/JSON/RapidJSON.h"
#include "Runtime/Transfer/JSONRead.h"

uint64_t ScriptJSONHexToInteger64(const core::string& text)
{
    if (text.size() != 16)
        return 0;
    // Every character must be a hex digit: the conversion refuses any other.
    uint8_t bytes[8] = {};
    if (!HexToBytes(text.c_str(), text.size(), sizeof(bytes), bytes))
        return 0;
    uint64_t value = 0;
    memcpy(&value, bytes, sizeof(value));
    return value;
}

core::string ScriptJSONInteger64ToHex(uint64_t value)
{
    uint8_t bytes[8];
    memcpy(bytes, &value, sizeof(bytes));
    char hex[17];
    BytesToHex(bytes, sizeof(bytes), hex);
    hex[16] = '\0';
    return core::string(hex, kMemTempAlloc);
}

void ScriptJSONNodeToText(const JSONNode* node, core::string& text)
{
    const JSONValue* value = ToJSONValue(node);
    char buffer[64];
    buffer[0] = '\0';
    if (value == nullptr)
        text.clear();
    else if (value->IsString())
        text.assign(value->GetString(), value->GetStringLength());
    else
    {
        if (value->IsBool())
            snprintf(buffer, sizeof(buffer), "%s", value->GetBool() ? "true" : "false");
        else if (value->IsInt())
            snprintf(buffer, sizeof(buffer), "%d", value->GetInt());
        else if (value->IsUint())
            snprintf(buffer, sizeof(buffer), "%u", value->GetUint());
        else if (value->IsInt64())
            snprintf(buffer, sizeof(buffer), "%" PRId64, value->GetInt64());
        else if (value->IsUint64())
            snprintf(buffer, sizeof(buffer), "%" PRIu64, value->GetUint64());
        else if (value->IsNumber())
        {
            // Very large doubles need more than the buffer in fixed-point form.
            core::string formatted = FormatString("%f", value->GetDouble());
            text.assign(formatted.c_str(), formatted.size());
            return;
        }
        text.assign(buffer);
    }
}

// Named so that batched compilation of this library keeps each kind's helpers apart.
namespace script_json_read
{
JSONRead& Reader(TransferCommandContext& context)
{
    return context.GetTransfer<JSONRead>();
}

ScriptingObjectPtr* FieldSlot(const TransferCommandContext& context, int32_t offset)
{
    return context.location.base != nullptr ? reinterpret_cast<ScriptingObjectPtr*>(context.GetFieldAddress(offset)) : nullptr;
}

// The member protocol of one field: the did-read flag tells afterwards whether its member was
// there (whatever its kind); a skippable field is never read when the transfer says so.
template<class T>
bool ReadMember(JSONRead& read, T& value, const char* name, uint32_t metaFlags, const char* typeName = nullptr)
{
    read.ClearDidRead();
    if (read.HasFlag(kJSONSkipFlaggedFields) && (metaFlags & kJSONSkippableFieldFlag) != 0)
        return false;
    read.TransferWithTypeString(value, name, typeName != nullptr ? typeName : SerializeTraits<T>::GetTypeString(&value), metaFlags);
    return read.DidReadLastProperty();
}

template<class T> struct JSONReadForm { typedef T Type; };
template<> struct JSONReadForm<int64_t> { typedef ScriptJSONInteger64<int64_t> Type; };
template<> struct JSONReadForm<uint64_t> { typedef ScriptJSONInteger64<uint64_t> Type; };

template<class T>
void ReadValue(const TransferCommandArgs& args, TransferCommandContext& context, int32_t, const TransferCommand*)
{
    typedef typename JSONReadForm<T>::Type Form;
    if (context.location.base != nullptr)
        ReadMember(Reader(context), *reinterpret_cast<Form*>(context.GetFieldAddress(args.offset)), args.name, args.metaFlags);
}

// The member's elements, or nothing when it is absent. A null member gives no elements, and so
// does one that is not an array ("Unexpected node type." is logged).
template<class T>
bool ReadStaging(JSONRead& read, const TransferCommandArgs& args, dynamic_array<T>& staging)
{
    return ReadMember(read, staging, args.name, args.metaFlags, "vector");
}

template<class T>
void ReadElements(const TransferCommandArgs& args, TransferCommandContext& context, int32_t, const TransferCommand*)
{
    typedef typename JSONReadForm<T>::Type Form;
    dynamic_array<Form> staging = MakeStagingArray<Form>();
    if (!ReadStaging(Reader(context), args, staging))
        return;
    ScriptArraySlot& slot = *context.arraySlot;
    int32_t count = int32_t(staging.size());
    EnsureSlotArray(slot, args.elementClass, count);
    if (slot.array != nullptr && count != 0)
        memcpy(GetScriptingArrayElementPtr(slot.array, 0, int32_t(sizeof(T))), staging.data(), size_t(count) * sizeof(T));
}

// A layer-mask array has one data version for all its elements: the one found at element 0 (its
// "serializedVersion", else what lies above the array, else 1). An old array whose first element
// carries no version therefore upgrades every mask, whatever the later elements say.
struct LayerMaskBitsRead
{
    uint32_t& bits;
    int* firstVersion;  // element 0 notes the version here; null for the others
    static const char* GetTypeString() { return "BitField"; }
    static constexpr bool kMightContainPPtr = false;
    void Transfer(JSONRead& read)
    {
        read.Transfer(bits, "m_Bits", kScriptBitFieldMetaFlags);
        if (firstVersion != nullptr)
            *firstVersion = read.GetDataVersion();
    }
};

struct LayerMaskArrayRead
{
    dynamic_array<ScriptLayerMask>& staging;
    static const char* GetTypeString() { return "vector"; }
    static constexpr bool kMightContainPPtr = false;
    void Transfer(JSONRead& read)
    {
        const int32_t count = read.BeginArrayRead();
        if (count < 0)
            return;
        staging.resize(size_t(count));
        if (staging.size() != size_t(count))
            return;
        int version = 1;
        for (int32_t i = 0; i < count; ++i)
        {
            staging[size_t(i)].m_Bits = 0;
            LayerMaskBitsRead element{staging[size_t(i)].m_Bits, i == 0 ? &version : nullptr};
            read.Transfer(element, nullptr);
        }
        read.EndArrayRead();
        if (version == 1)
            for (ScriptLayerMask& mask : staging)
                if ((mask.m_Bits & 0x20u) != 0)
                    mask.m_Bits |= 0xFFFF0000u;
    }
};

template<>
void ReadElements<ScriptLayerMask>(const TransferCommandArgs& args, TransferCommandContext& context, int32_t, const TransferCommand*)
{
    dynamic_array<ScriptLayerMask> staging = MakeStagingArray<ScriptLayerMask>();
    LayerMaskArrayRead array{staging};
    if (!ReadMember(Reader(context), array, args.name, args.metaFlags, "vector"))
        return;
    ScriptArraySlot& slot = *context.arraySlot;
    const int32_t count = int32_t(staging.size());
    EnsureSlotArray(slot, args.elementClass, count);
    if (slot.array != nullptr && count != 0)
        memcpy(GetScriptingArrayElementPtr(slot.array, 0, int32_t(sizeof(ScriptLayerMask))), staging.data(), size_t(count) * sizeof(ScriptLayerMask));
}

// As many elements as the buffer holds; the rest of the buffer keeps its values.
template<class T>
void ReadFixedBuffer(const TransferCommandArgs& args, TransferCommandContext& context, int32_t, const TransferCommand*)
{
    typedef typename JSONReadForm<T>::Type Form;
    dynamic_array<Form> staging = MakeStagingArray<Form>();
    if (context.location.base == nullptr || !ReadStaging(Reader(context), args, staging))
        return;
    size_t capacity = size_t(GetScriptingArrayElementSize(args.typeClass)) / sizeof(T);
    size_t kept = staging.size() < capacity ? staging.size() : capacity;
    if (kept != 0)
        memcpy(context.GetFieldAddress(args.offset), staging.data(), kept * sizeof(T));
}

// A present member always gives the field a new string (JSON null the empty one).
void ReadStringValue(const TransferCommandArgs& args, TransferCommandContext& context, int32_t, const TransferCommand*)
{
    ScriptJSONText text;
    if (ReadMember(Reader(context), text, args.name, args.metaFlags) && context.location.base != nullptr)
        StoreScriptingReference(FieldSlot(context, args.offset), reinterpret_cast<ScriptingObjectPtr>(CreateScriptingString(text.text.c_str())));
}

void ReadStringElements(const TransferCommandArgs& args, TransferCommandContext& context, int32_t, const TransferCommand*)
{
    dynamic_array<ScriptJSONText> staging = MakeStagingArray<ScriptJSONText>();
    if (!ReadStaging(Reader(context), args, staging))
        return;
    ScriptArraySlot& slot = *context.arraySlot;
    int32_t count = int32_t(staging.size());
    EnsureSlotArray(slot, args.elementClass, count);
    for (int32_t i = 0; i < count && slot.array != nullptr; ++i)
        SetScriptingArrayStringElement(slot.array, i, CreateScriptingString(staging[size_t(i)].text.c_str()));
}

// Engine classes: read into a default value held aside (so what the JSON lacks takes the
// default), handed to the field's wrapper only when the member was there.
template<class T>
void ReadWrapperValue(const TransferCommandArgs& args, TransferCommandContext& context, int32_t, const TransferCommand*)
{
    T held;
    if (!ReadMember(Reader(context), held, args.name, args.metaFlags) || context.location.base == nullptr)
        return;
    if (T* native = static_cast<T*>(GetOrCreateWrapperField(context, args)))
        *native = held;
    if constexpr (std::is_same_v<T, GUIStyle>)
        InvokeGUIStyleAfterDeserialize(*FieldSlot(context, args.offset));
}

template<class T>
void ReadWrapperElements(const TransferCommandArgs& args, TransferCommandContext& context, int32_t, const TransferCommand*)
{
    dynamic_array<T> staging = MakeStagingArray<T>();
    if (!ReadStaging(Reader(context), args, staging))
        return;
    ScriptArraySlot& slot = *context.arraySlot;
    CopyToManagedWrappers(staging.data(), int32_t(staging.size()), slot, args.elementClass);
    if constexpr (std::is_same_v<T, GUIStyle>)
        for (int32_t i = 0; i < slot.count && slot.array != nullptr; ++i)
            InvokeGUIStyleAfterDeserialize(GetScriptingArrayObjectElement(slot.array, i));
}

// A member without "m_FileID" (or one that is not an object) names no object.
void ReadObjectReference(const TransferCommandArgs& args, TransferCommandContext& context, int32_t, const TransferCommand*)
{
    JSONRead& read = Reader(context);
    ScriptStoredReference reference;
    if (ReadMember(read, reference, args.name, args.metaFlags) && context.location.base != nullptr)
        StoreReadScriptReference(context, args, reference.id, read.GetFlags());
}

void ReadObjectReferenceArray(const TransferCommandArgs& args, TransferCommandContext& context, int32_t, const TransferCommand*)
{
    JSONRead& read = Reader(context);
    dynamic_array<ScriptStoredReference> staging = MakeStagingArray<ScriptStoredReference>();
    if (ReadStaging(read, args, staging))
        StoreReadScriptReferences(*context.arraySlot, args, staging.data(), int32_t(staging.size()), read.GetFlags());
}

void RunCallbackCommandJSONRead(const TransferCommandArgs& args, TransferCommandContext& context, int32_t, const TransferCommand*)
{
    RunAfterDeserializeCommand(args, context.location, Reader(context).GetFlags());
}

const char* NestedTypeName(ScriptingClassPtr klass)
{
    return klass != nullptr ? GetScriptingClassName(klass) : "Generic Mono";
}

// A class field that is null gets its new object whether or not the JSON has its member.
void TransferNestedObjectJSONRead(const TransferCommandArgs& args, TransferCommandContext& context, int32_t, const TransferCommand*)
{
    TransferCommandContext nested = { GetNestedLocation(context.location, args), nullptr, context.transfer, nullptr };
    const TransferCommand* children = TakeChildCommands(context, args.childCount);
    ScriptJSONCommandRun run = { children, args.childCount, &nested };
    ReadMember(Reader(context), run, args.name, args.metaFlags, NestedTypeName(args.typeClass));
}

// The member's elements each run the element class's commands; a count that differs from the
// field's array makes a new array (of new default objects for classes), an equal one reuses it.
struct NestedElementsRead
{
    const TransferCommand* children;
    int32_t childCount;
    ScriptArraySlot* slot;
    ScriptingClassPtr elementClass;
    void* transfer;

    static const char* GetTypeString() { return "Array"; }
    void Transfer(JSONRead& read)
    {
        int32_t count = read.BeginArrayRead();
        if (count < 0)
            return;
        EnsureSlotArray(*slot, elementClass, count);
        bool valueType = IsScriptingClassValueType(elementClass);
        int32_t elementSize = GetNestedElementSize(*slot, elementClass);
        const char* elementName = NestedTypeName(elementClass);
        for (int32_t i = 0; i < count && slot->array != nullptr; ++i)
        {
            TransferCommandContext element = { GetNestedElementLocation(*slot, i, elementClass, valueType, elementSize), nullptr, transfer,
                nullptr };
            ScriptJSONCommandRun run = { children, childCount, &element };
            read.TransferWithTypeString(run, nullptr, elementName);
        }
        read.EndArrayRead();
    }
};

void TransferNestedArrayJSONRead(const TransferCommandArgs& args, TransferCommandContext& context, int32_t, const TransferCommand*)
{
    const TransferCommand* children = TakeChildCommands(context, args.childCount);
    NestedElementsRead elements = { children, args.childCount, context.arraySlot, args.elementClass, context.transfer };
    ReadMember(Reader(context), elements, args.name, args.metaFlags, "Array");
}

ScriptTransferKindFunctions MakeJSONReadFunctions()
{
    return SCRIPT_READ_KIND_FUNCTIONS(RunCallbackCommandJSONRead, TransferNestedObjectJSONRead, TransferNestedArrayJSONRead);
}
}

const ScriptTransferKindFunctions& GetJSONReadFunctions()
{
    static const ScriptTransferKindFunctions s_Functions = script_json_read::MakeJSONReadFunctions();
    return s_Functions;
}

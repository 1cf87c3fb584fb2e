// The functions of the safe read of script fields (kind 5): every field of the running class is
// looked up by name in the stored type tree, read when it is there, converted when a leaf was
// stored as another number type, and left as it is when the data lacks it. Engine types are found
// whatever their stored type name; their leaves go through the conversions like any field.
//
// A stored "Array" without "size", with a size the data cannot hold (negative or beyond the bytes
// left), or with a size above 0 and no element node describes nothing that can be trusted: such
// an array is treated as holding no elements, the node stack is closed as it was opened, and the
// field keeps its value. A reference that names an object of a class other than the field's (or
// one derived from it) stores null, with one warning per field.
#include <cstring>
#include <type_traits>
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/Serialization/ScriptBuiltinRows.h"
#include "Runtime/Mono/Serialization/ScriptDataAccess.h"
#include "Runtime/Mono/Serialization/ScriptReadKindTable.h"
#include "Runtime/Mono/Serialization/ScriptTransferTables.h"
#include "Runtime/Mono/Serialization/ScriptWrappers.h"
#include "Runtime/Mono/Serialization/StagingArrays.h"
#include "Runtime/Mono/Serialization/TransferScriptInstance.h"
#include "Runtime/Transfer/CommonStrings.h"
#include "Runtime/Transfer/SafeBinaryRead.h"

// Named so that batched compilation of this library keeps each kind's helpers apart.
namespace script_safe_read
{
SafeBinaryRead& SafeReader(TransferCommandContext& context)
{
    return context.GetTransfer<SafeBinaryRead>();
}

ScriptingObjectPtr* FieldSlot(const TransferCommandContext& context, int32_t offset)
{
    return context.location.base != nullptr ? reinterpret_cast<ScriptingObjectPtr*>(context.GetFieldAddress(offset)) : nullptr;
}

// Whether the stored "vector" just opened holds elements that can be read: the count is checked
// by opening its "Array" once (closed again before the elements are read).
enum StoredArrayState : int32_t
{
    kStoredArrayAbsent,
    kStoredArrayDamaged,
    kStoredArrayReadable,
};

// Opens the "Array" below the current node; when it is there, `count` is its checked count and
// EndArrayTransfer must follow.
StoredArrayState BeginStoredArray(SafeBinaryRead& read, int32_t& count)
{
    bool hadError = read.HasReadError();
    count = -1;
    if (!read.BeginArrayTransfer("Array", "Array", count))
        return kStoredArrayAbsent;
    bool damaged = count < 0 || (read.HasReadError() && !hadError) || (count > 0 && !read.CurrentNodeHasChild("data"));
    return damaged ? kStoredArrayDamaged : kStoredArrayReadable;
}

StoredArrayState CheckStoredArray(SafeBinaryRead& read, int32_t& count)
{
    StoredArrayState state = BeginStoredArray(read, count);
    if (state != kStoredArrayAbsent)
        read.EndArrayTransfer();
    return state;
}

// Engine types and references are taken by name whatever their stored type name; their leaves
// are type-tested (and so converted) like any field.
template<class T>
void ReadByName(SafeBinaryRead& read, T& value, const char* name)
{
    if constexpr (std::is_arithmetic_v<T> || std::is_same_v<T, core::string>)
        read.Transfer(value, name);
    else
    {
        if (read.BeginTransfer(name, SerializeTraits<T>::GetTypeString(&value), nullptr, true) == SafeBinaryRead::kFieldNotStored)
            return;
        SerializeTraits<T>::Transfer(value, read);
        read.EndTransfer();
    }
}

// Reads the elements of the stored "vector" named `name` into `staging`; false when the field is
// not stored or its array is damaged (nothing to store then). A "vector" without "Array" gives
// no elements.
template<class C>
bool ReadStoredElements(SafeBinaryRead& read, const char* name, C& staging)
{
    if (read.BeginTransfer(name, "vector", nullptr, true) == SafeBinaryRead::kFieldNotStored)
        return false;
    int32_t count = 0;
    StoredArrayState state = BeginStoredArray(read, count);
    if (state == kStoredArrayReadable)
    {
        // Elements the data lacks stay zero or default rather than whatever memory held.
        if constexpr (requires { staging.resize_uninitialized(0); })
            ResizeInitialized(staging, count, true);
        else
            VectorResizeExact(staging, uint32_t(count));
        if (staging.size() != size_t(count))
            staging.clear();
        for (auto& element : staging)
            ReadByName(read, element, "data");
    }
    if (state != kStoredArrayAbsent)
        read.EndArrayTransfer();
    read.EndTransfer();
    return state != kStoredArrayDamaged;
}

template<class T>
void ReadValue(const TransferCommandArgs& args, TransferCommandContext& context, int32_t, const TransferCommand*)
{
    if (context.location.base != nullptr)
        ReadByName(SafeReader(context), *reinterpret_cast<T*>(context.GetFieldAddress(args.offset)), args.name);
}

// The stored form nearly every array has, this very number type back to back: the count and the
// elements are read without a lookup by name, with what the general path below gives (true once
// the field is read and closed).
// The number type's name as the common-string table holds it, which a stored tree's type names
// point to: they then match by address.
template<class T>
const char* StoredNumberTypeName()
{
    static const char* const s_Name = []() {
        const char* name = SerializeTraits<T>::GetTypeString(static_cast<T*>(nullptr));
        const char* common = FindCommonString(name);
        return common != nullptr ? common : name;
    }();
    return s_Name;
}

template<class T>
bool ReadPlainNumberElements(const TransferCommandArgs& args, TransferCommandContext& context, SafeBinaryRead& read)
{
    bool hadError = read.HasReadError();
    int32_t count = -1;
    if (!read.BeginPlainArray(StoredNumberTypeName<T>(), sizeof(T), count))
        return false;
    // A count that put the reader out of bounds is damaged data: the field keeps its value.
    if (!read.HasReadError() || hadError)
    {
        ScriptArraySlot& slot = *context.arraySlot;
        EnsureSlotArray(slot, args.elementClass, count);
        if (count > 0 && slot.array != nullptr)
            read.ReadPlainArrayElements(GetScriptingArrayElementPtr(slot.array, 0, int32_t(sizeof(T))), uint64_t(count), sizeof(T));
    }
    read.EndTransfer();
    return true;
}

// Numbers need no conversion once the first stored element shows the very type back to back, so
// they are read straight into the managed array (the field's own when the lengths agree) with
// one block read, as the binary read does; otherwise element by element, converted where needed.
template<class T>
void ReadNumberElements(const TransferCommandArgs& args, TransferCommandContext& context, int32_t, const TransferCommand*)
{
    SafeBinaryRead& read = SafeReader(context);
    // The field's array is most often refilled at its length: its first lines are asked for now,
    // so that they arrive while the stored layout is looked up rather than when the elements are
    // written (the processor's own prefetcher follows a longer array from there).
    const ScriptArraySlot* held = context.arraySlot;
    if (held != nullptr && held->array != nullptr && held->count > 0)
    {
        const size_t kPrefetchedBytes = 4096;
        size_t bytes = size_t(held->count) * sizeof(T);
        const char* elements = static_cast<const char*>(GetScriptingArrayElementPtr(held->array, 0, int32_t(sizeof(T))));
        for (size_t line = 0; line < bytes && line < kPrefetchedBytes; line += 64)
            __builtin_prefetch(elements + line, 1);
    }
    if (read.BeginTransfer(args.name, "vector", nullptr, true) == SafeBinaryRead::kFieldNotStored)
        return;
    if (ReadPlainNumberElements<T>(args, context, read))
        return;
    int32_t count = -1;
    StoredArrayState state = BeginStoredArray(read, count);
    bool opened = state != kStoredArrayAbsent;
    if (state == kStoredArrayDamaged)
    {
        read.EndArrayTransfer();
        read.EndTransfer();
        return;
    }
    ScriptArraySlot& slot = *context.arraySlot;
    EnsureSlotArray(slot, args.elementClass, opened ? count : 0);
    if (opened && count > 0 && slot.array != nullptr)
    {
        T* elements = static_cast<T*>(GetScriptingArrayElementPtr(slot.array, 0, int32_t(sizeof(T))));
        const char* typeName = SerializeTraits<T>::GetTypeString(elements);
        ConversionFunction conversion = nullptr;
        int32_t found = read.BeginTransfer("data", typeName, &conversion, false);
        if (found == SafeBinaryRead::kFieldFixedSize && read.GetCurrentStoredNode().GetNode().m_ByteSize == int32_t(sizeof(T)))
        {
            read.ReadElementsAtCurrent(elements, uint64_t(count), sizeof(T));
            read.EndTransfer();
        }
        else
        {
            // Elements the data lacks read as zero, not as what the array held.
            memset(static_cast<void*>(elements), 0, size_t(count) * sizeof(T));
            if (found != SafeBinaryRead::kFieldNotStored)
            {
                if (found > 0)
                    SerializeTraits<T>::Transfer(elements[0], read);
                else if (conversion != nullptr && GetStoredValueWidth(typeName) == sizeof(T))
                    conversion(&elements[0], read);
                read.EndTransfer();
            }
            for (int32_t i = 1; i < count; ++i)
                read.Transfer(elements[i], "data");
        }
    }
    if (opened)
        read.EndArrayTransfer();
    read.EndTransfer();
}

template<class T>
void ReadElements(const TransferCommandArgs& args, TransferCommandContext& context, int32_t remaining, const TransferCommand* next)
{
    if constexpr (std::is_arithmetic_v<T>)
    {
        ReadNumberElements<T>(args, context, remaining, next);
        return;
    }
    dynamic_array<T> staging = MakeStagingArray<T>();
    if (!ReadStoredElements(SafeReader(context), args.name, staging))
        return;
    ScriptArraySlot& slot = *context.arraySlot;
    int32_t count = int32_t(staging.size());
    EnsureSlotArray(slot, args.elementClass, count);
    if (slot.array != nullptr && count != 0)
        memcpy(GetScriptingArrayElementPtr(slot.array, 0, int32_t(sizeof(T))), staging.data(), size_t(count) * sizeof(T));
}

// As many stored elements as the buffer holds; the rest of the buffer keeps its values.
template<class T>
void ReadFixedBuffer(const TransferCommandArgs& args, TransferCommandContext& context, int32_t, const TransferCommand*)
{
    dynamic_array<T> staging = MakeStagingArray<T>();
    if (context.location.base == nullptr || !ReadStoredElements(SafeReader(context), args.name, staging))
        return;
    size_t capacity = size_t(GetScriptingArrayElementSize(args.typeClass)) / sizeof(T);
    size_t kept = staging.size() < capacity ? staging.size() : capacity;
    if (kept != 0)
        memcpy(context.GetFieldAddress(args.offset), staging.data(), kept * sizeof(T));
}

// A string's characters are an "Array" too: a damaged one leaves the field as it was.
void ReadStringValue(const TransferCommandArgs& args, TransferCommandContext& context, int32_t, const TransferCommand*)
{
    SafeBinaryRead& read = SafeReader(context);
    ConversionFunction conversion = nullptr;
    int32_t found = read.BeginTransfer(args.name, "string", &conversion, false);
    if (found == SafeBinaryRead::kFieldNotStored)
        return;
    core::string text(kMemString);
    int32_t count = 0;
    bool damaged = found > 0 && CheckStoredArray(read, count) == kStoredArrayDamaged;
    if (found > 0 && !damaged)
        SerializeTraits<core::string>::Transfer(text, read);
    read.EndTransfer();
    if (!damaged && context.location.base != nullptr)
        StoreScriptingReference(FieldSlot(context, args.offset), reinterpret_cast<ScriptingObjectPtr>(CreateScriptingString(text.c_str())));
}

void ReadStringElements(const TransferCommandArgs& args, TransferCommandContext& context, int32_t, const TransferCommand*)
{
    StagingVector<core::string> staging;
    if (!ReadStoredElements(SafeReader(context), args.name, staging))
        return;
    ScriptArraySlot& slot = *context.arraySlot;
    int32_t count = int32_t(staging.size());
    EnsureSlotArray(slot, args.elementClass, count);
    for (int32_t i = 0; i < count && slot.array != nullptr; ++i)
        SetScriptingArrayStringElement(slot.array, i, CreateScriptingString(staging[size_t(i)].c_str()));
}

// Engine classes: read into a value held aside (its defaults fill what the data lacks), handed
// to the field's wrapper only when the field was stored.
template<class T>
void ReadWrapperValue(const TransferCommandArgs& args, TransferCommandContext& context, int32_t, const TransferCommand*)
{
    SafeBinaryRead& read = SafeReader(context);
    T held;
    ReadByName(read, held, args.name);
    if (!read.DidReadLastProperty() || context.location.base == nullptr)
        return;
    if (T* native = static_cast<T*>(GetOrCreateWrapperField(context, args)))
        *native = held;
    if constexpr (std::is_same_v<T, GUIStyle>)
        InvokeGUIStyleAfterDeserialize(*FieldSlot(context, args.offset));
}

template<class T>
void ReadWrapperElements(const TransferCommandArgs& args, TransferCommandContext& context, int32_t, const TransferCommand*)
{
    StagingVector<T> staging;
    if (!ReadStoredElements(SafeReader(context), args.name, staging))
        return;
    ScriptArraySlot& slot = *context.arraySlot;
    CopyToManagedWrappers(staging.data(), int32_t(staging.size()), slot, args.elementClass);
    if constexpr (std::is_same_v<T, GUIStyle>)
        for (int32_t i = 0; i < slot.count && slot.array != nullptr; ++i)
            InvokeGUIStyleAfterDeserialize(GetScriptingArrayObjectElement(slot.array, i));
}

void ReadObjectReference(const TransferCommandArgs& args, TransferCommandContext& context, int32_t, const TransferCommand*)
{
    SafeBinaryRead& read = SafeReader(context);
    ScriptStoredReference reference;
    ReadByName(read, reference, args.name);
    if (read.DidReadLastProperty() && context.location.base != nullptr)
        StoreReadScriptReference(context, args, reference.id, read.GetFlags());
}

void ReadObjectReferenceArray(const TransferCommandArgs& args, TransferCommandContext& context, int32_t, const TransferCommand*)
{
    SafeBinaryRead& read = SafeReader(context);
    StagingVector<ScriptStoredReference> staging;
    if (ReadStoredElements(read, args.name, staging))
        StoreReadScriptReferences(*context.arraySlot, args, staging.data(), int32_t(staging.size()), read.GetFlags());
}

void RunCallbackCommandSafeRead(const TransferCommandArgs& args, TransferCommandContext& context, int32_t, const TransferCommand*)
{
    RunAfterDeserializeCommand(args, context.location, SafeReader(context).GetFlags());
}

// A class field that is null gets its new object whether or not the data stores the field.
void TransferNestedObjectSafeRead(const TransferCommandArgs& args, TransferCommandContext& context, int32_t, const TransferCommand*)
{
    SafeBinaryRead& read = SafeReader(context);
    const TransferCommand* children = TakeChildCommands(context, args.childCount);
    TransferCommandContext nested = { GetNestedLocation(context.location, args), nullptr, context.transfer, nullptr };
    if (read.BeginTransfer(args.name, args.typeName, nullptr, true) == SafeBinaryRead::kFieldNotStored)
        return;
    RunTransferCommands(children, args.childCount, nested);
    read.EndTransfer();
}

// A stored array of another length replaces the field's array with one of new objects; one
// without "Array", or a damaged one, leaves the field's array as it was.
void TransferNestedArraySafeRead(const TransferCommandArgs& args, TransferCommandContext& context, int32_t, const TransferCommand*)
{
    SafeBinaryRead& read = SafeReader(context);
    const TransferCommand* children = TakeChildCommands(context, args.childCount);
    if (read.BeginTransfer(args.name, args.elementTypeName, nullptr, true) == SafeBinaryRead::kFieldNotStored)
        return;
    int32_t count = 0;
    StoredArrayState state = BeginStoredArray(read, count);
    if (state == kStoredArrayDamaged)
        read.EndArrayTransfer();
    else if (state == kStoredArrayReadable)
    {
        ScriptArraySlot& slot = *context.arraySlot;
        EnsureSlotArray(slot, args.elementClass, count);
        bool valueType = IsScriptingClassValueType(args.elementClass);
        int32_t elementSize = GetNestedElementSize(slot, args.elementClass);
        const char* elementName = GetScriptingClassName(args.elementClass);
        for (int32_t i = 0; i < count && slot.array != nullptr; ++i)
        {
            TransferCommandContext element = { GetNestedElementLocation(slot, i, args.elementClass, valueType, elementSize), nullptr,
                context.transfer, nullptr };
            if (read.BeginTransfer("data", elementName, nullptr, true) == SafeBinaryRead::kFieldNotStored)
                continue;
            RunTransferCommands(children, args.childCount, element);
            read.EndTransfer();
        }
        read.EndArrayTransfer();
    }
    read.EndTransfer();
}

ScriptTransferKindFunctions MakeSafeReadFunctions()
{
    return SCRIPT_READ_KIND_FUNCTIONS(RunCallbackCommandSafeRead, TransferNestedObjectSafeRead, TransferNestedArraySafeRead);
}
}

const ScriptTransferKindFunctions& GetSafeBinaryReadFunctions()
{
    static const ScriptTransferKindFunctions s_Functions = script_safe_read::MakeSafeReadFunctions();
    return s_Functions;
}

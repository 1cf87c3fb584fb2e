// The functions of type-tree generation for script fields (kind 6): one node per field and per
// part of a field, matching byte for byte what the binary write writes and what the safe read
// looks for. A tree may be made without an instance: then every function describes a temporary
// default value instead of the field, and no byte offsets are recorded for it.
#include <string>
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/Serialization/ScriptBuiltinRows.h"
#include "Runtime/Mono/Serialization/ScriptDataAccess.h"
#include "Runtime/Mono/Serialization/ScriptTransferTables.h"
#include "Runtime/Mono/Serialization/TransferScriptInstance.h"
#include "Runtime/Transfer/GenerateTypeTreeTransfer.h"

// Named so that batched compilation of this library keeps each kind's helpers apart.
namespace script_type_tree
{
GenerateTypeTreeTransfer& Generator(TransferCommandContext& context)
{
    return context.GetTransfer<GenerateTypeTreeTransfer>();
}

// Opens a node for `value` with its record's own flags added and describes its parts.
template<class T>
void DescribeValue(GenerateTypeTreeTransfer& generator, T& value, const char* name, uint32_t metaFlags)
{
    generator.BeginTransfer(name, SerializeTraits<T>::GetTypeString(&value), &value, metaFlags | ScriptOpenMetaFlags<T>());
    SerializeTraits<T>::Transfer(value, generator);
    generator.EndTransfer();
}

template<class T, bool kAlign>
void DescribePlainValue(const TransferCommandArgs& args, TransferCommandContext& context, int32_t, const TransferCommand*)
{
    GenerateTypeTreeTransfer& generator = Generator(context);
    T temporary{};
    T& value = context.location.base != nullptr ? *reinterpret_cast<T*>(context.GetFieldAddress(args.offset)) : temporary;
    DescribeValue(generator, value, args.name, args.metaFlags);
    if constexpr (kAlign)
        generator.Align();
}

// Strings and wrapped engine values are described on a temporary: the field holds a reference.
template<class T>
void DescribeTemporaryValue(const TransferCommandArgs& args, TransferCommandContext& context, int32_t, const TransferCommand*)
{
    T temporary = T();
    DescribeValue(Generator(context), temporary, args.name, args.metaFlags);
}

// "vector" / "Array" / "data": arrays, lists and fixed-size buffers alike.
template<class T, bool kAlign>
void DescribeElements(const TransferCommandArgs& args, TransferCommandContext& context, int32_t, const TransferCommand*)
{
    GenerateTypeTreeTransfer& generator = Generator(context);
    T element = T();
    int32_t count = 0;
    generator.BeginTransfer(args.name, "vector", nullptr, args.metaFlags);
    generator.BeginArrayTransfer("Array", "Array", count, 0);
    DescribeValue(generator, element, "data", 0);
    generator.EndArrayTransfer();
    generator.Align();
    generator.EndTransfer();
    if constexpr (kAlign)
        generator.Align();
}

void RunCallbackCommandTypeTree(const TransferCommandArgs&, TransferCommandContext&, int32_t, const TransferCommand*)
{
}

// The element functions describe the element type only; the slot is handed on all the same.
void RunArrayCommandTypeTree(const TransferCommandArgs& args, TransferCommandContext& context, int32_t remaining, const TransferCommand* next)
{
    ScriptArrayAccessor accessor;
    accessor.Init(context.location, args);
    ScriptArraySlot slot = { nullptr, -1 };
    if (context.location.base != nullptr)
        slot = accessor.GetArray();
    TransferCommandContext elements = context;
    elements.arraySlot = &slot;
    args.elementTransfer(args, elements, remaining, next);
}

void TransferNestedObjectTypeTree(const TransferCommandArgs& args, TransferCommandContext& context, int32_t, const TransferCommand*)
{
    GenerateTypeTreeTransfer& generator = Generator(context);
    const TransferCommand* children = TakeChildCommands(context, args.childCount);
    TransferCommandContext nested = { GetNestedLocation(context.location, args), nullptr, context.transfer, nullptr };
    generator.BeginTransfer(args.name, args.typeName, nullptr, args.metaFlags);
    RunTransferCommands(children, args.childCount, nested);
    generator.EndTransfer();
}

void TransferNestedArrayTypeTree(const TransferCommandArgs& args, TransferCommandContext& context, int32_t, const TransferCommand*)
{
    GenerateTypeTreeTransfer& generator = Generator(context);
    const TransferCommand* children = TakeChildCommands(context, args.childCount);
    const char* elementName = args.elementClass != nullptr ? GetScriptingClassName(args.elementClass) : "Generic Mono";
    int32_t count = 0;
    generator.BeginTransfer(args.name, args.elementTypeName != nullptr ? args.elementTypeName : elementName, nullptr, args.metaFlags);
    generator.BeginArrayTransfer("Array", "Array", count, 0);
    generator.BeginTransfer("data", elementName, nullptr, 0);
    TransferCommandContext element = { { false, nullptr, args.elementClass, -1 }, nullptr, context.transfer, nullptr };
    RunTransferCommands(children, args.childCount, element);
    generator.EndTransfer();
    generator.EndArrayTransfer();
    generator.EndTransfer();
}

// "PPtr<$" + the referenced class's name + ">", built whole whatever the name's length.
std::string ReferenceTypeName(ScriptingClassPtr klass)
{
    const char* className = klass != nullptr ? GetScriptingClassName(klass) : "";
    return std::string("PPtr<$") + (className != nullptr ? className : "") + ">";
}

void DescribeReference(GenerateTypeTreeTransfer& generator, const char* name, const std::string& typeName, uint32_t metaFlags)
{
    InstanceID id = kInstanceIDNone;
    generator.BeginTransfer(name, typeName.c_str(), nullptr, metaFlags);
    generator.TransferPPtrInstanceID(id);
    generator.EndTransfer();
}

void TransferObjectReferenceTypeTree(const TransferCommandArgs& args, TransferCommandContext& context, int32_t, const TransferCommand*)
{
    DescribeReference(Generator(context), args.name, ReferenceTypeName(args.elementClass), args.metaFlags);
}

void TransferObjectReferenceArrayTypeTree(const TransferCommandArgs& args, TransferCommandContext& context, int32_t, const TransferCommand*)
{
    GenerateTypeTreeTransfer& generator = Generator(context);
    int32_t count = 0;
    generator.BeginTransfer(args.name, "vector", nullptr, args.metaFlags);
    generator.BeginArrayTransfer("Array", "Array", count, 0);
    DescribeReference(generator, "data", ReferenceTypeName(args.elementClass), 0);
    generator.EndArrayTransfer();
    generator.EndTransfer();
}

template<class T, bool kAlign>
constexpr ScriptBuiltinFunctions Plain(bool fixedBuffer)
{
    return { &DescribePlainValue<T, kAlign>, &DescribeElements<T, kAlign>, fixedBuffer ? &DescribeElements<T, kAlign> : nullptr };
}

template<class T>
constexpr ScriptBuiltinFunctions Temporary()
{
    return { &DescribeTemporaryValue<T>, &DescribeElements<T, false>, nullptr };
}

#define TYPE_TREE_PLAIN(T, align, fixedBuffer) Plain<T, align>(fixedBuffer),
#define TYPE_TREE_STRING() Temporary<core::string>(),
#define TYPE_TREE_WRAPPER(T) Temporary<T>(),

ScriptTransferKindFunctions MakeTypeTreeFunctions()
{
    return {
        { SCRIPT_BUILTIN_ROWS(TYPE_TREE_PLAIN, TYPE_TREE_STRING, TYPE_TREE_WRAPPER) },
        &RunCallbackCommandTypeTree,
        &RunArrayCommandTypeTree,
        &TransferNestedObjectTypeTree,
        &TransferNestedArrayTypeTree,
        &TransferObjectReferenceTypeTree,
        &TransferObjectReferenceArrayTypeTree,
    };
}
}

const ScriptTransferKindFunctions& GetTypeTreeFunctions()
{
    static const ScriptTransferKindFunctions s_Functions = script_type_tree::MakeTypeTreeFunctions();
    return s_Functions;
}

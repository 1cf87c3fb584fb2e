#pragma once
// The process-wide cache of the core module's managed classes and methods that native code calls
// or tests against. Built on first use, freed before each domain tear-down and rebuilt after each
// set-up: fetch it through GetCoreScriptingClasses each time and keep no entry across a reload.
#include <cstdint>
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Mono/CoreScriptingClassList.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingRuntimeTypes.h"

enum CoreScriptingClassIndex : int32_t
{
#define TOVAN_CORE_CLASS_INDEX(index, identifier, nameSpace, className, required) kCore##identifier = index,
#define TOVAN_CORE_METHOD_INDEX(index, identifier, nameSpace, className, methodName, required) kCore##identifier = index,
    TOVAN_CORE_SCRIPTING_CLASSES(TOVAN_CORE_CLASS_INDEX, TOVAN_CORE_METHOD_INDEX)
#undef TOVAN_CORE_CLASS_INDEX
#undef TOVAN_CORE_METHOD_INDEX
    kCoreScriptingClassCount
};

struct CoreScriptingClasses
{
    void* entries[kCoreScriptingClassCount];

    ScriptingClassPtr Class(CoreScriptingClassIndex index) const { return static_cast<ScriptingClassPtr>(entries[index]); }
    ScriptingMethodPtr Method(CoreScriptingClassIndex index) const { return static_cast<ScriptingMethodPtr>(entries[index]); }

    static void InitializeSynchronizationContext();
};

// Never null: builds the table and registers its domain callbacks when there is none.
CoreScriptingClasses& GetCoreScriptingClasses();
// Null between a domain clean-up and the next set-up.
CoreScriptingClasses* GetCoreScriptingClassesIfBuilt();
void BuildCoreScriptingClasses();
void ReleaseCoreScriptingClasses();

// The managed post-processing of a stack trace; `out` stays as it was without a MonoManager or
// the method, and is empty when the method threw.
void PostprocessStacktrace(const char* text, core::string& out);

enum CoreInvokerResult : int32_t
{
    kCoreResultNone,
    kCoreResultBool,
    kCoreResultInt,
    kCoreResultString,
};

template<ScriptingArgumentKind Kind> struct CoreArgumentType;
template<> struct CoreArgumentType<kArgumentBoolean> { typedef bool Type; };
template<> struct CoreArgumentType<kArgumentInt> { typedef int32_t Type; };
template<> struct CoreArgumentType<kArgumentFloat> { typedef float Type; };
template<> struct CoreArgumentType<kArgumentString> { typedef const char* Type; };
template<> struct CoreArgumentType<kArgumentObject> { typedef ScriptingObjectPtr Type; };
template<> struct CoreArgumentType<kArgumentStruct> { typedef void* Type; };
template<> struct CoreArgumentType<kArgumentArray> { typedef ScriptingArrayPtr Type; };
template<> struct CoreArgumentType<kArgumentEnum> { typedef int32_t Type; };
template<> struct CoreArgumentType<kArgumentInt64> { typedef int64_t Type; };
template<> struct CoreArgumentType<kArgumentIntPtr> { typedef void* Type; };
template<> struct CoreArgumentType<kArgumentUInt64> { typedef uint64_t Type; };
template<> struct CoreArgumentType<kArgumentOutReference> { typedef void* Type; };

template<CoreInvokerResult Result> struct CoreResultType { typedef ScriptingObjectPtr Type; };
template<> struct CoreResultType<kCoreResultBool> { typedef bool Type; };
template<> struct CoreResultType<kCoreResultInt> { typedef int32_t Type; };
template<> struct CoreResultType<kCoreResultString> { typedef core::string Type; };

namespace core_invoker_detail
{
inline void Add(ScriptingArguments& arguments, ScriptingArgumentKind kind, bool value) { arguments.AddBoolean(value); }
inline void Add(ScriptingArguments& arguments, ScriptingArgumentKind kind, int32_t value)
{
    if (kind == kArgumentEnum)
        arguments.AddEnum(value);
    else
        arguments.AddInt(value);
}
inline void Add(ScriptingArguments& arguments, ScriptingArgumentKind kind, float value) { arguments.AddFloat(value); }
inline void Add(ScriptingArguments& arguments, ScriptingArgumentKind kind, const char* value) { arguments.AddString(value); }
inline void Add(ScriptingArguments& arguments, ScriptingArgumentKind kind, ScriptingObjectPtr value) { arguments.AddObject(value); }
inline void Add(ScriptingArguments& arguments, ScriptingArgumentKind kind, ScriptingArrayPtr value) { arguments.AddArray(value); }
inline void Add(ScriptingArguments& arguments, ScriptingArgumentKind kind, int64_t value) { arguments.AddInt64(value); }
inline void Add(ScriptingArguments& arguments, ScriptingArgumentKind kind, uint64_t value) { arguments.AddUInt64(value); }
inline void Add(ScriptingArguments& arguments, ScriptingArgumentKind kind, void* value)
{
    if (kind == kArgumentStruct)
        arguments.AddStruct(value);
    else if (kind == kArgumentOutReference)
        arguments.AddOutReference(value);
    else
        arguments.AddIntPtr(value);
}

// Builds the invocation of a method entry; false for an optional entry that was not found.
bool Prepare(CoreScriptingClassIndex entry, ScriptingObjectPtr target, ScriptingInvocation& invocation);
ScriptingObjectPtr Finish(ScriptingInvocation& invocation, ScriptingExceptionPtr* exception);
bool FinishBool(ScriptingInvocation& invocation, ScriptingExceptionPtr* exception);
int32_t FinishInt(ScriptingInvocation& invocation, ScriptingExceptionPtr* exception);
core::string FinishString(ScriptingInvocation& invocation, ScriptingExceptionPtr* exception);

template<CoreInvokerResult Result>
typename CoreResultType<Result>::Type Complete(ScriptingInvocation& invocation, ScriptingExceptionPtr* exception)
{
    if constexpr (Result == kCoreResultBool)
        return FinishBool(invocation, exception);
    else if constexpr (Result == kCoreResultInt)
        return FinishInt(invocation, exception);
    else if constexpr (Result == kCoreResultString)
        return FinishString(invocation, exception);
    else
        return Finish(invocation, exception);
}
}

// One method entry's typed call. With an exception slot the managed exception is stored there and
// not logged; without one it is logged. Instance methods take their target first.
template<CoreScriptingClassIndex Entry, bool Instance, CoreInvokerResult Result, ScriptingArgumentKind... Kinds>
struct CoreScriptingInvoker
{
    static constexpr CoreScriptingClassIndex kEntry = Entry;
    static constexpr bool kInstance = Instance;
    static constexpr CoreInvokerResult kResult = Result;
    static constexpr int kParameterCount = sizeof...(Kinds);
    static constexpr ScriptingArgumentKind kKinds[sizeof...(Kinds) + 1] = { Kinds..., kArgumentBoolean };
    typedef typename CoreResultType<Result>::Type ResultType;

    static ResultType Call(ScriptingObjectPtr target, typename CoreArgumentType<Kinds>::Type... arguments, ScriptingExceptionPtr* exception)
    {
        ScriptingInvocation invocation;
        if (!core_invoker_detail::Prepare(Entry, Instance ? target : nullptr, invocation))
            return ResultType();
        (core_invoker_detail::Add(invocation.Arguments(), Kinds, arguments), ...);
        return core_invoker_detail::Complete<Result>(invocation, exception);
    }
    static ResultType Invoke(typename CoreArgumentType<Kinds>::Type... arguments, ScriptingExceptionPtr* exception = nullptr)
        requires(!Instance)
    {
        return Call(nullptr, arguments..., exception);
    }
    static ResultType InvokeOn(ScriptingObjectPtr target, typename CoreArgumentType<Kinds>::Type... arguments,
        ScriptingExceptionPtr* exception = nullptr) requires(Instance)
    {
        return Call(target, arguments..., exception);
    }
};

#define TOVAN_CORE_INVOKER_TYPE(identifier, instance, result, ...) \
    typedef CoreScriptingInvoker<kCore##identifier, instance, kCoreResult##result __VA_OPT__(,) __VA_ARGS__> Core##identifier;
TOVAN_CORE_SCRIPTING_INVOKERS(TOVAN_CORE_INVOKER_TYPE)
#undef TOVAN_CORE_INVOKER_TYPE

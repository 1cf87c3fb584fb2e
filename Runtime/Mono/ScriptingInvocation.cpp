#include "Runtime/Mono/ScriptingInvocation.h"
#include <atomic>
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"
#include "Runtime/Mono/ScriptingExceptionLogging.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingRuntimeFunctions.h"
#include "Runtime/Mono/ScriptingRuntimeServices.h"

namespace
{
bool IsByValueKind(int32_t kind)
{
    switch (kind)
    {
        case kArgumentBoolean:
        case kArgumentInt:
        case kArgumentFloat:
        case kArgumentDouble:
        case kArgumentEnum:
        case kArgumentInt64:
        case kArgumentIntPtr:
        case kArgumentUInt64:
            return true;
        default:
            return false;
    }
}

template<class T>
T ReadSlot(const uint64_t& slot)
{
    T value;
    memcpy(&value, &slot, sizeof(T));
    return value;
}

// What the check of an invocation needs of its method's signature, kept per thread: asking the
// runtime takes several calls for every invocation. A domain reload makes every entry stale,
// since method handles change with the domain.
struct SignatureSummary
{
    ScriptingMethodPtr method;
    uint32_t generation;
    int32_t parameterCount;
    bool instance;
};
const uint32_t kSignatureSummarySlots = 64;
std::atomic<uint32_t> s_SignatureGeneration { 1 };
thread_local SignatureSummary t_SignatureSummaries[kSignatureSummarySlots];

const SignatureSummary& SummarizeSignature(ScriptingMethodPtr method)
{
    uint32_t generation = s_SignatureGeneration.load(std::memory_order_acquire);
    SignatureSummary& slot = t_SignatureSummaries[(uintptr_t(method) >> 4) & (kSignatureSummarySlots - 1)];
    if (slot.method != method || slot.generation != generation)
    {
        slot.method = method;
        slot.generation = generation;
        slot.parameterCount = GetScriptingMethodParamCount(method);
        slot.instance = IsScriptingMethodInstance(method);
    }
    return slot;
}
}

void InvalidateScriptingSignatureSummaries()
{
    s_SignatureGeneration.fetch_add(1, std::memory_order_acq_rel);
}

ScriptingArguments::ScriptingArguments()
    : m_Values {}
    , m_Arguments {}
    , m_Types {}
    , m_Count(0)
{
}

ScriptingArguments::ScriptingArguments(const ScriptingArguments& other)
    : ScriptingArguments()
{
    CopyFrom(other);
}

ScriptingArguments& ScriptingArguments::operator=(const ScriptingArguments& other)
{
    if (this != &other)
        CopyFrom(other);
    return *this;
}

void ScriptingArguments::CopyFrom(const ScriptingArguments& other)
{
    m_Count = 0;
    for (int i = 0; i < other.m_Count; ++i)
    {
        ScriptingArgumentKind kind = ScriptingArgumentKind(other.m_Types[i]);
        if (kind == kArgumentBoolean)
            AddBoolean(ReadSlot<uint8_t>(other.m_Values[i]) == 1);
        else if (IsByValueKind(kind))
            AddValue(kind, &other.m_Values[i], sizeof(uint64_t));
        else
            AddPointer(kind, other.m_Arguments[i]);
    }
}

void ScriptingArguments::AddValue(ScriptingArgumentKind kind, const void* value, size_t size)
{
    m_Values[m_Count] = 0;
    memcpy(&m_Values[m_Count], value, size);
    m_Arguments[m_Count] = &m_Values[m_Count];
    m_Types[m_Count] = kind;
    ++m_Count;
}

void ScriptingArguments::AddPointer(ScriptingArgumentKind kind, void* pointer)
{
    m_Arguments[m_Count] = pointer;
    m_Types[m_Count] = kind;
    ++m_Count;
}

void ScriptingArguments::AddBoolean(bool value)
{
    uint8_t byte = value ? 1 : 0;
    AddValue(kArgumentBoolean, &byte, sizeof(byte));
}

void ScriptingArguments::AddInt(int32_t value) { AddValue(kArgumentInt, &value, sizeof(value)); }
void ScriptingArguments::AddFloat(float value) { AddValue(kArgumentFloat, &value, sizeof(value)); }
void ScriptingArguments::AddDouble(double value) { AddValue(kArgumentDouble, &value, sizeof(value)); }
void ScriptingArguments::AddEnum(int32_t value) { AddValue(kArgumentEnum, &value, sizeof(value)); }
void ScriptingArguments::AddInt64(int64_t value) { AddValue(kArgumentInt64, &value, sizeof(value)); }
void ScriptingArguments::AddIntPtr(void* value) { AddValue(kArgumentIntPtr, &value, sizeof(value)); }
void ScriptingArguments::AddUInt64(uint64_t value) { AddValue(kArgumentUInt64, &value, sizeof(value)); }
void ScriptingArguments::AddString(const char* utf8) { AddPointer(kArgumentString, CreateScriptingString(utf8)); }
void ScriptingArguments::AddString(const core::string& text) { AddPointer(kArgumentString, CreateScriptingStringFromEngineString(text)); }
void ScriptingArguments::AddString(ScriptingStringPtr string) { AddPointer(kArgumentString, string); }
void ScriptingArguments::AddObject(ScriptingObjectPtr object) { AddPointer(kArgumentObject, object); }
void ScriptingArguments::AddNullObject() { AddPointer(kArgumentObject, nullptr); }
void ScriptingArguments::AddStruct(void* data) { AddPointer(kArgumentStruct, data); }
void ScriptingArguments::AddArray(ScriptingArrayPtr array) { AddPointer(kArgumentArray, array); }
void ScriptingArguments::AddOutReference(void* variable) { AddPointer(kArgumentOutReference, variable); }

bool ScriptingArguments::GetBooleanAt(int index) const { return ReadSlot<uint8_t>(m_Values[index]) != 0; }
int32_t ScriptingArguments::GetIntAt(int index) const { return ReadSlot<int32_t>(m_Values[index]); }
float ScriptingArguments::GetFloatAt(int index) const { return ReadSlot<float>(m_Values[index]); }
double ScriptingArguments::GetDoubleAt(int index) const { return ReadSlot<double>(m_Values[index]); }
void* ScriptingArguments::GetValueSlotPointerAt(int index) const { return ReadSlot<void*>(m_Values[index]); }

void ScriptingArguments::TrimToParameterCount(ScriptingMethodPtr method)
{
    if (method == nullptr)
        return;
    int32_t parameters = GetScriptingMethodParamCount(method);
    if (parameters < m_Count)
        m_Count = parameters;
}

bool ScriptingArguments::MatchesMethod(ScriptingMethodPtr method) const
{
    return GetScriptingMethodParamCount(method) == m_Count && MatchesObjectArguments(method);
}

bool ScriptingArguments::MatchesObjectArguments(ScriptingMethodPtr method) const
{
    for (int i = 0; i < m_Count; ++i)
    {
        ScriptingTypePtr parameter = GetScriptingMethodParamType(method, i);
        if (parameter == nullptr)
            break;
        if (m_Types[i] != kArgumentObject || m_Arguments[i] == nullptr)
            continue;
        ScriptingClassPtr parameterClass = GetScriptingClassFromType(parameter);
        ScriptingClassPtr argumentClass = GetScriptingObjectClass(static_cast<ScriptingObjectPtr>(m_Arguments[i]));
        if (argumentClass != parameterClass && !IsScriptingSubclassOfIgnoringInterfaces(argumentClass, parameterClass))
            return false;
    }
    return true;
}

ScriptingInvocation::ScriptingInvocation()
    : method(nullptr)
    , target(nullptr)
    , alternativeReceiver(nullptr)
    , logObject(0)
    , logExceptions(true)
{
}

ScriptingInvocation::ScriptingInvocation(ScriptingMethodPtr method_)
    : ScriptingInvocation()
{
    method = method_;
}

ScriptingInvocation::ScriptingInvocation(ScriptingMethodPtr method_, ScriptingObjectPtr alternativeReceiver_)
    : ScriptingInvocation(method_)
{
    alternativeReceiver = alternativeReceiver_;
}

ScriptingInvocation ScriptingInvocation::ConstructForObject(ScriptingObjectPtr target, ScriptingMethodPtr method)
{
    ScriptingInvocation invocation(method);
    invocation.target = target;
    return invocation;
}

ScriptingInvocation ScriptingInvocation::ConstructForMethodName(ScriptingObjectPtr target, const char* methodName)
{
    ScriptingMethodPtr method = target != nullptr ? FindScriptingMethodByName(GetScriptingObjectClass(target), methodName, -1) : nullptr;
    return ConstructForObject(target, method);
}

ScriptingInvocation ScriptingInvocation::ConstructForAssemblyMethod(const char* assembly, const char* nameSpace, const char* className,
    const char* methodName)
{
    return ScriptingInvocation(FindScriptingMethodInAssembly(assembly, nameSpace, className, methodName));
}

ScriptingInvocation ScriptingInvocation::ConstructForClassMethod(ScriptingClassPtr klass, const char* methodName)
{
    return ScriptingInvocation(FindScriptingMethodAnyArgs(klass, methodName));
}

ScriptingInvocation ScriptingInvocation::ConstructValidated(ScriptingMethodPtr method)
{
    if (method != nullptr && g_ScriptingRuntime.mono_method_signature(method) == nullptr)
    {
        LogScriptingException(g_ScriptingRuntime.mono_tovan_loader_get_last_error_and_error_prepare_exception(), 0, nullptr, true);
        method = nullptr;
    }
    return ScriptingInvocation(method);
}

void ScriptingInvocation::Reset()
{
    *this = ScriptingInvocation();
}

bool ScriptingInvocation::Check() const
{
    if (method == nullptr)
    {
        ErrorString("Failed to call function because it was null");
        return false;
    }
    const SignatureSummary& summary = SummarizeSignature(method);
    bool instance = summary.instance;
    if (summary.parameterCount != m_Arguments.GetCount() || !m_Arguments.MatchesObjectArguments(method))
        return false;
    if (instance && target == nullptr && alternativeReceiver == nullptr)
    {
        ErrorStringObjectFormat(logObject, "Failed to call instance function %s because the no object was provided", GetScriptingMethodName(method));
        return false;
    }
    if (!instance && target != nullptr)
    {
        ErrorStringObjectFormat(logObject, "Failed to call static function %s because an object was provided", GetScriptingMethodName(method));
        return false;
    }
    return true;
}

ScriptingObjectPtr ScriptingInvocation::InvokeWithSlot(ScriptingExceptionPtr* exception)
{
    ScriptingExceptionPtr own = nullptr;
    ScriptingExceptionPtr* slot = exception != nullptr ? exception : &own;
    *slot = nullptr;
    void* receiver = target != nullptr ? target : alternativeReceiver;
    ScriptingObjectPtr result = g_ScriptingRuntime.mono_runtime_invoke(method, receiver, m_Arguments.GetArgumentPointers(),
        reinterpret_cast<MonoObject**>(slot));
    if (*slot == nullptr)
        return result;
    if (logExceptions)
        LogScriptingException(*slot, logObject, nullptr, true);
    return nullptr;
}

ScriptingObjectPtr ScriptingInvocation::InvokeChecked(ScriptingExceptionPtr* exception)
{
    if (!Check())
        return nullptr;
    return InvokeWithSlot(exception);
}

ScriptingObjectPtr ScriptingInvocation::Invoke(ScriptingExceptionPtr* exception)
{
    return InvokeChecked(exception);
}

bool ScriptingInvocation::InvokeBool(ScriptingExceptionPtr* exception)
{
    ScriptingObjectPtr result = InvokeChecked(exception);
    return result != nullptr && *static_cast<bool*>(UnboxScriptingObject(result));
}

int32_t ScriptingInvocation::InvokeInt(ScriptingExceptionPtr* exception)
{
    ScriptingObjectPtr result = InvokeChecked(exception);
    return result != nullptr ? *static_cast<int32_t*>(UnboxScriptingObject(result)) : 0;
}

float ScriptingInvocation::InvokeFloat(ScriptingExceptionPtr* exception)
{
    ScriptingObjectPtr result = InvokeChecked(exception);
    return result != nullptr ? *static_cast<float*>(UnboxScriptingObject(result)) : 0.0f;
}

core::string ScriptingInvocation::InvokeString(ScriptingExceptionPtr* exception)
{
    return ScriptingStringToUtf8(reinterpret_cast<ScriptingStringPtr>(InvokeChecked(exception)));
}

namespace
{
// Asked by the thread's domain and before any other runtime call: the runtime aborts the process
// when a thread it does not know asks it for its own thread object or looks a method up.
bool IsThreadAttachedOrLogged()
{
    if (HasCurrentScriptingDomain())
        return true;
    ErrorString("Thread is not attached to scripting runtime");
    return false;
}

ScriptingObjectPtr CallFoundStaticMethod(ScriptingMethodPtr method, void** arguments, ScriptingExceptionPtr* exception)
{
    ScriptingExceptionPtr own = nullptr;
    ScriptingExceptionPtr* slot = exception != nullptr ? exception : &own;
    *slot = nullptr;
    ScriptingObjectPtr result = g_ScriptingRuntime.mono_runtime_invoke(method, nullptr, arguments, reinterpret_cast<MonoObject**>(slot));
    if (*slot == nullptr)
        return result;
    LogScriptingException(*slot, 0, nullptr, true);
    return nullptr;
}
}

ScriptingObjectPtr CallStaticScriptingMethod(ScriptingClassPtr klass, const char* methodName, void** arguments, ScriptingExceptionPtr* exception)
{
    if (!IsThreadAttachedOrLogged())
        return nullptr;
    ScriptingMethodPtr method = FindScriptingMethodAnyArgs(klass, methodName);
    if (method == nullptr)
    {
        ErrorStringFormat("Couldn't call method %s in class %s because it wasn't found.", methodName,
            klass != nullptr ? GetScriptingClassName(klass) : "");
        return nullptr;
    }
    return CallFoundStaticMethod(method, arguments, exception);
}

ScriptingObjectPtr CallStaticEngineMethod(const char* className, const char* methodName, void** arguments, ScriptingExceptionPtr* exception)
{
    if (!IsThreadAttachedOrLogged())
        return nullptr;
    MonoManager* manager = GetMonoManagerPtr();
    ScriptingMethodPtr method = manager != nullptr ? manager->FindEngineMethod(className, methodName) : nullptr;
    if (method == nullptr)
    {
        ErrorStringFormat("Couldn't call method %s because the class %s or method couldn't be found.", methodName, className);
        return nullptr;
    }
    return CallFoundStaticMethod(method, arguments, exception);
}

ScriptingObjectPtr CallStaticMethodInAssemblies(const char* nameSpace, const char* className, const char* methodName, void** arguments)
{
    if (!IsThreadAttachedOrLogged())
        return nullptr;
    MonoManager* manager = GetMonoManagerPtr();
    ScriptingMethodPtr method = manager != nullptr ? manager->FindMethodInAssemblies(nameSpace, className, methodName) : nullptr;
    if (method == nullptr)
    {
        ErrorStringFormat("Couldn't call method %s because the class %s or method couldn't be found.", methodName, className);
        return nullptr;
    }
    return CallFoundStaticMethod(method, arguments, nullptr);
}

ScriptingObjectPtr CallStaticMethodInAssemblies(const char* nameSpace, const char* className, const char* methodName, void** arguments,
    ScriptingExceptionPtr* exception)
{
    if (!IsThreadAttachedOrLogged())
        return nullptr;
    MonoManager* manager = GetMonoManagerPtr();
    ScriptingMethodPtr method = manager != nullptr ? manager->FindMethodInAssemblies(nameSpace, className, methodName) : nullptr;
    if (method == nullptr)
    {
        ErrorStringFormat("Couldn't call method %s because the class %s couldn't be found.", methodName, className);
        return nullptr;
    }
    return CallFoundStaticMethod(method, arguments, exception);
}

void InitializeScriptingSynchronizationContext()
{
    CoreScriptingClasses::InitializeSynchronizationContext();
}

int32_t ScriptingStringArgLength(const ScriptingStringArg& arg)
{
    return arg.string != nullptr ? GetScriptingStringLength(arg.string) : 0;
}

const uint16_t* ScriptingStringArgChars(const ScriptingStringArg& arg)
{
    return arg.string != nullptr ? GetScriptingStringChars(arg.string) : nullptr;
}

core::string ScriptingStringArgToUtf8(const ScriptingStringArg& arg)
{
    return ScriptingStringToUtf8(arg.string);
}

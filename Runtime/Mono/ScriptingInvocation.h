#pragma once
// Calling managed methods from native code: up to twelve arguments in the form the runtime's
// invoke expects, the method, its receiver and the context for error messages. Both types are
// plain stack values built for one call; nothing native is allocated.
#include <cstdint>
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Mono/ScriptingRuntimeTypes.h"

enum ScriptingArgumentKind : int32_t
{
    kArgumentBoolean = 0,
    kArgumentInt = 1,
    kArgumentFloat = 2,
    kArgumentDouble = 3,
    kArgumentString = 4,
    kArgumentObject = 5,
    kArgumentStruct = 6,
    kArgumentArray = 7,
    kArgumentEnum = 8,
    kArgumentInt64 = 9,
    kArgumentIntPtr = 10,
    kArgumentUInt64 = 11,
    kArgumentOutReference = 12,
};

class ScriptingArguments
{
public:
    static const int kMaxArguments = 12;

    ScriptingArguments();
    ScriptingArguments(const ScriptingArguments& other);
    ScriptingArguments& operator=(const ScriptingArguments& other);
    void CopyFrom(const ScriptingArguments& other);

    // Callers append at most kMaxArguments.
    void AddBoolean(bool value);
    void AddInt(int32_t value);
    void AddFloat(float value);
    void AddDouble(double value);
    void AddString(const char* utf8);
    void AddString(const core::string& text);
    void AddString(ScriptingStringPtr string);
    void AddObject(ScriptingObjectPtr object);
    void AddNullObject();
    void AddStruct(void* data);
    void AddArray(ScriptingArrayPtr array);
    void AddEnum(int32_t value);
    void AddInt64(int64_t value);
    void AddIntPtr(void* value);
    void AddUInt64(uint64_t value);
    void AddOutReference(void* variable);

    bool GetBooleanAt(int index) const;
    int32_t GetIntAt(int index) const;
    float GetFloatAt(int index) const;
    double GetDoubleAt(int index) const;
    void* GetValueSlotPointerAt(int index) const;
    void* GetArgumentAt(int index) const { return m_Arguments[index]; }
    ScriptingArgumentKind GetTypeAt(int index) const { return ScriptingArgumentKind(m_Types[index]); }
    int32_t GetCount() const { return m_Count; }
    void** GetArgumentPointers() { return m_Arguments; }

    void TrimToParameterCount(ScriptingMethodPtr method);
    bool MatchesMethod(ScriptingMethodPtr method) const;
    // The count aside: object arguments fit their parameters' classes.
    bool MatchesObjectArguments(ScriptingMethodPtr method) const;

private:
    void AddValue(ScriptingArgumentKind kind, const void* value, size_t size);
    void AddPointer(ScriptingArgumentKind kind, void* pointer);

    uint64_t m_Values[kMaxArguments];
    void* m_Arguments[kMaxArguments];
    int32_t m_Types[kMaxArguments];
    int32_t m_Count;
};

class ScriptingInvocation
{
public:
    ScriptingInvocation();
    explicit ScriptingInvocation(ScriptingMethodPtr method);
    ScriptingInvocation(ScriptingMethodPtr method, ScriptingObjectPtr alternativeReceiver);
    static ScriptingInvocation ConstructForObject(ScriptingObjectPtr target, ScriptingMethodPtr method);
    static ScriptingInvocation ConstructForMethodName(ScriptingObjectPtr target, const char* methodName);
    static ScriptingInvocation ConstructForAssemblyMethod(const char* assembly, const char* nameSpace, const char* className,
        const char* methodName);
    static ScriptingInvocation ConstructForClassMethod(ScriptingClassPtr klass, const char* methodName);
    // The method only when the runtime can give its signature; otherwise the loader's error is
    // logged as a managed exception and the method stays null.
    static ScriptingInvocation ConstructValidated(ScriptingMethodPtr method);
    void Reset();

    ScriptingArguments& Arguments() { return m_Arguments; }
    ScriptingMethodPtr method;
    ScriptingObjectPtr target;
    ScriptingObjectPtr alternativeReceiver;
    int32_t logObject;
    bool logExceptions;

    void TrimArgumentsToMethod() { m_Arguments.TrimToParameterCount(method); }
    bool Check() const;
    // Answers null without calling when Check fails, leaving the slot as it was.
    ScriptingObjectPtr InvokeChecked(ScriptingExceptionPtr* exception = nullptr);
    ScriptingObjectPtr Invoke(ScriptingExceptionPtr* exception = nullptr);
    bool InvokeBool(ScriptingExceptionPtr* exception = nullptr);
    int32_t InvokeInt(ScriptingExceptionPtr* exception = nullptr);
    float InvokeFloat(ScriptingExceptionPtr* exception = nullptr);
    core::string InvokeString(ScriptingExceptionPtr* exception = nullptr);

private:
    ScriptingObjectPtr InvokeWithSlot(ScriptingExceptionPtr* exception);

    ScriptingArguments m_Arguments;
};

// Makes the invocation checks ask the runtime again for every method's signature: run when the
// domain's handles change.
void InvalidateScriptingSignatureSummaries();

// Static calls by name; a managed exception is always logged and answers null.
ScriptingObjectPtr CallStaticScriptingMethod(ScriptingClassPtr klass, const char* methodName, void** arguments,
    ScriptingExceptionPtr* exception = nullptr);
ScriptingObjectPtr CallStaticEngineMethod(const char* className, const char* methodName, void** arguments,
    ScriptingExceptionPtr* exception = nullptr);
ScriptingObjectPtr CallStaticMethodInAssemblies(const char* nameSpace, const char* className, const char* methodName, void** arguments);
ScriptingObjectPtr CallStaticMethodInAssemblies(const char* nameSpace, const char* className, const char* methodName, void** arguments,
    ScriptingExceptionPtr* exception);

// TovanSynchronizationContext.InitializeSynchronizationContext of the core class cache.
void InitializeScriptingSynchronizationContext();

// A managed string argument of an internal call: a one-field wrapper around the reference.
struct ScriptingStringArg
{
    ScriptingStringPtr string;
};
int32_t ScriptingStringArgLength(const ScriptingStringArg& arg);
const uint16_t* ScriptingStringArgChars(const ScriptingStringArg& arg);
core::string ScriptingStringArgToUtf8(const ScriptingStringArg& arg);

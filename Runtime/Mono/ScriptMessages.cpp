// Engine messages to script behaviours, the checked call of a script method with at most one
// argument (which starts a coroutine when the method returns an enumerator), and calls by name
// with the process-wide method cache. Main thread only.
#include <cmath>
#include "Runtime/Core/Hooks/HookTables.h"
#include <cstring>
#include <xxhash.h>
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/Physics2DModuleInterface.h"
#include "Runtime/Core/Modules/PhysicsModuleInterface.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache/MonoScriptCache.h"
#include "Runtime/Mono/MonoScriptCache/ScriptMessageTable.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"
#include "Runtime/Mono/ScriptingExceptionLogging.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObjectLayout.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/MessageIdentifier.h"

namespace script_messages
{
// Seeds both the hash of the name and the bucket hash over the class and that name hash.
const uint32_t kMethodNameSeed = 0x8f37154b;
// A second, independent hash of the name, to tell apart cached misses of names whose first hash
// collides (a found method is told apart by its name).
const uint32_t kMissCheckSeed = 0x2d6a1f07;

// Compared with what GetScriptingTypeKind returns. InvokeWithArgument also uses kTypeDouble as the
// upper end of a range test, so the numeric order matters there.
const int32_t kTypeSingle = 12;
const int32_t kTypeDouble = 13;
const int32_t kTypeValueType = 17;
const int32_t kTypeClass = 18;
const int32_t kTypeObject = 28;


// Open addressing over (class, name hash) with triangular probing; a power of two of buckets,
// doubled before the count passes half of them.
class ScriptMethodCache
{
public:
    ScriptMethodCache() { Reset(); }
    ~ScriptMethodCache() { Free(); }

    // Answers from the table, or searches the class once and stores the outcome. A miss is stored
    // too, with a null method, so asking again for a name the class lacks costs no second search
    // until Reset.
    ScriptingMethodPtr Find(ScriptingClassPtr klass, const char* name)
    {
        uint32_t hash = XXH32(name, strlen(name), kMethodNameSeed);
        uint32_t check = XXH32(name, strlen(name), kMissCheckSeed);
        uint32_t index = BucketOf(klass, hash);
        // The steps 1, 2, 3 land 1, 3 and 6 buckets past the first. With a power-of-two size this
        // sequence reaches every bucket, and at least half of them are empty, so the loop ends.
        for (uint32_t step = 1;; ++step)
        {
            Bucket& bucket = m_Buckets[index];
            // A null class marks an empty bucket, so a null class can never be a key;
            // FindScriptMethodCached turns it away first.
            if (bucket.klass == nullptr)
                break;
            if (bucket.klass == klass && bucket.hash == hash && Matches(bucket, name, check))
                return bucket.method;
            index = (index + step) & m_Mask;
        }
        ScriptingMethodPtr method = FindScriptingMethodWithFlags(klass, name, kSearchInstanceOnly);
        // With 32 buckets the 16th entry still fits (16 is not above 16), and the 17th doubles the
        // table to 64 first. The bucket found by the probe is not reused, since growing moves
        // entries; Insert probes afresh.
        if (m_Count + 1 > (m_Mask + 1) / 2)
            Grow();
        Insert(Bucket { klass, hash, check, method });
        return method;
    }

    // Also serves as the constructor's set-up, where Free finds a null pointer and does nothing. A
    // table that had grown goes back to the initial size.
    void Reset()
    {
        Free();
        m_Mask = kInitialBuckets - 1;
        m_Count = 0;
        m_Buckets = static_cast<Bucket*>(TOVAN_MALLOC(kMemLazyScriptCache, sizeof(Bucket) * kInitialBuckets));
        // The allocation is raw memory, so each bucket is written before a probe may read its
        // class.
        for (uint32_t i = 0; i < kInitialBuckets; ++i)
            m_Buckets[i] = Bucket();
    }

    uint32_t BucketCount() const { return m_Mask + 1; }
    uint32_t Count() const { return m_Count; }

private:
    static const uint32_t kInitialBuckets = 32;
    struct Bucket
    {
        ScriptingClassPtr klass = nullptr;
        uint32_t hash = 0;
        uint32_t check = 0;
        ScriptingMethodPtr method = nullptr;
    };

    static bool Matches(const Bucket& bucket, const char* name, uint32_t check)
    {
        // A found method is compared by its full name. A miss keeps no name text, so it is
        // recognised by the second hash on top of the class and first hash that Find has already
        // compared.
        if (bucket.method != nullptr)
            return strcmp(GetScriptingMethodName(bucket.method), name) == 0;
        return bucket.check == check;
    }

    uint32_t BucketOf(ScriptingClassPtr klass, uint32_t hash) const
    {
        // The hash reads every byte of the key. With 8-byte pointers the struct would end in four
        // padding bytes of unknown content, and equal keys could land in different buckets; pad
        // gives those bytes a fixed value.
        struct { ScriptingClassPtr klass; uint32_t hash; uint32_t pad; } key = { klass, hash, 0 };
        return XXH32(&key, sizeof(key), kMethodNameSeed) & m_Mask;
    }

    // Looks for neither a duplicate nor a full table: the caller has made sure that the key is
    // absent and that an empty bucket remains.
    void Insert(const Bucket& entry)
    {
        uint32_t index = BucketOf(entry.klass, entry.hash);
        for (uint32_t step = 1; m_Buckets[index].klass != nullptr; ++step)
            index = (index + step) & m_Mask;
        m_Buckets[index] = entry;
        ++m_Count;
    }

    void Grow()
    {
        Bucket* old = m_Buckets;
        uint32_t oldSize = m_Mask + 1;
        uint32_t size = oldSize * 2;
        m_Buckets = static_cast<Bucket*>(TOVAN_MALLOC(kMemLazyScriptCache, sizeof(Bucket) * size));
        for (uint32_t i = 0; i < size; ++i)
            m_Buckets[i] = Bucket();
        // The new mask must be in place before the entries go back in, because BucketOf and the
        // probing use it. The count starts again at zero since Insert counts each entry.
        m_Mask = size - 1;
        m_Count = 0;
        for (uint32_t i = 0; i < oldSize; ++i)
            if (old[i].klass != nullptr)
                Insert(old[i]);
        TOVAN_FREE(kMemLazyScriptCache, old);
    }

    void Free()
    {
        if (m_Buckets != nullptr)
            TOVAN_FREE(kMemLazyScriptCache, m_Buckets);
        m_Buckets = nullptr;
    }

    Bucket* m_Buckets = nullptr;
    uint32_t m_Mask = 0;
    uint32_t m_Count = 0;
};

ScriptMethodCache& GetScriptMethodCache()
{
    static ScriptMethodCache s_Cache;
    return s_Cache;
}

int32_t TypeCodeOfObject(ScriptingObjectPtr object)
{
    return GetScriptingTypeKind(GetScriptingClassType(GetScriptingObjectClass(object)));
}

// The caller must have checked that the boxed value is a T, as sizeof(T) bytes are copied out
// whatever the object holds.
template<class T>
T ReadBoxed(ScriptingObjectPtr value)
{
    T number;
    memcpy(&number, UnboxScriptingObject(value), sizeof(T));
    return number;
}

// Truncation toward zero that stays defined for every input.
int32_t SaturatingToInt32(double value)
{
    // NaN would fail both range tests below and reach the cast, which is undefined for it.
    if (std::isnan(value))
        return 0;
    // Both limits are exact as doubles, and what lies between them fits once truncated:
    // 2147483646.9 gives 2147483646, -2.7 gives -2, and 3e9 stops at INT32_MAX.
    if (value >= 2147483647.0)
        return INT32_MAX;
    if (value <= -2147483648.0)
        return INT32_MIN;
    return int32_t(value);
}

bool IsNumberKind(int32_t kind)
{
    return kind == kScriptingTypeInt32 || kind == kTypeSingle || kind == kTypeDouble;
}

// A double holds each int32 and float value exactly, so widening loses nothing. A kind that is
// neither of those is read as a double, so IsNumberKind must have passed first.
double ReadNumber(ScriptingObjectPtr value, int32_t kind)
{
    if (kind == kScriptingTypeInt32)
        return ReadBoxed<int32_t>(value);
    if (kind == kTypeSingle)
        return ReadBoxed<float>(value);
    return ReadBoxed<double>(value);
}
}


ScriptingMethodPtr FindScriptMethodCached(ScriptingClassPtr klass, const char* name)
{
    if (klass == nullptr || name == nullptr)
        return nullptr;
    return script_messages::GetScriptMethodCache().Find(klass, name);
}

// Entries are keyed by class address and hold method pointers, so they are valid only while those
// classes live. Without a reset after classes are unloaded, a new class at an old address could
// match a stale entry.
void ClearScriptMethodCache()
{
    script_messages::GetScriptMethodCache().Reset();
}

ScriptMethodCacheSize GetScriptMethodCacheSize()
{
    const script_messages::ScriptMethodCache& cache = script_messages::GetScriptMethodCache();
    // The count includes the stored misses.
    return ScriptMethodCacheSize{cache.BucketCount(), cache.Count()};
}

// Null means that no conversion exists, or that the value was null. A value already of the wanted
// kind comes back as the same object, number or not; otherwise both kinds must be int32, single or
// double, and a new box is made. A boxed double 2.9 wanted as int32 becomes a boxed 2.
ScriptingObjectPtr ConvertBoxedNumber(ScriptingObjectPtr value, int32_t wantedType)
{
    using namespace script_messages;
    if (value == nullptr)
        return nullptr;
    int32_t kind = TypeCodeOfObject(value);
    if (kind == wantedType)
        return value;
    if (!IsNumberKind(kind) || !IsNumberKind(wantedType))
        return nullptr;
    double number = ReadNumber(value, kind);
    CommonScriptingClasses& common = GetCommonScriptingClasses();
    if (wantedType == kScriptingTypeInt32)
    {
        int32_t converted = SaturatingToInt32(number);
        return BoxScriptingValue(common.Class(kCommonInt32), &converted);
    }
    if (wantedType == kTypeSingle)
    {
        float converted = float(number);
        return BoxScriptingValue(common.Class(kCommonSingle), &converted);
    }
    return BoxScriptingValue(common.Class(kCommonDouble), &number);
}

// ---- Engine messages ----------------------------------------------------------------------------

void MonoBehaviour::HandleNotifyMessage(Object* receiver, int32_t messageIndex, MessageData& data)
{
    // The cast is unchecked: the receiver must be a MonoBehaviour.
    MonoBehaviour& behaviour = *static_cast<MonoBehaviour*>(receiver);
    ScriptingObjectPtr instance = behaviour.GetInstance();
    if (instance == nullptr || behaviour.m_Methods == nullptr)
        return;
    // The table starts with the fixed script messages, and the registered ones follow by index:
    // message 3 is at kFixedScriptMessageCount + 3. A null slot means there is no handler to call.
    ScriptingMethodPtr method = behaviour.m_Methods[kFixedScriptMessageCount + messageIndex];
    if (method == nullptr)
        return;
    const MessageIdentifier& message = GetMessageIdentifier(size_t(messageIndex));
    // Being disabled stops just the messages that carry this option; others still reach a disabled
    // behaviour.
    if (!behaviour.GetEnabled() && message.HasOption(MessageOptionSkipDisabledScripts))
        return;

    ScriptingInvocation invocation = ScriptingInvocation::ConstructForObject(instance, method);
    invocation.logObject = behaviour.GetInstanceID();
    // The invocation is asked to log exceptions itself, so the code after the call merely tests
    // whether one was thrown.
    invocation.logExceptions = true;
    const RTTI* type = data.type;
    // A handler may take no parameter whatever the message carries: it gets no argument, else the
    // call would not match its signature and never run.
    if (type == nullptr || type == GetVoidMessageParameterType() || GetScriptingMethodParamCount(method) == 0)
    {
    }
    else if (type == GetIntMessageParameterType())
        invocation.Arguments().AddInt(data.intValue);
    else if (type == GetFloatMessageParameterType())
        invocation.Arguments().AddFloat(data.floatValue);
    else if (type == GetBoolMessageParameterType())
        invocation.Arguments().AddBoolean(data.intValue != 0);
    else if (type == GetCollisionMessageParameterType())
    {
        // Without the physics module the handler is still called, with a null collision, so that
        // the argument count matches its signature.
        PhysicsModuleInterface* physics = GetPhysicsInterface();
        invocation.Arguments().AddObject(
            physics != nullptr ? static_cast<ScriptingObjectPtr>(physics->CreateCollisionScriptObject(data.pointerValue)) : nullptr);
    }
    else if (type == GetCollision2DMessageParameterType())
    {
        Physics2DModuleInterface* physics = GetPhysics2DInterface();
        invocation.Arguments().AddObject(
            physics != nullptr ? static_cast<ScriptingObjectPtr>(physics->CreateCollision2D(data.pointerValue)) : nullptr);
    }
    else if (type == GetMonoObjectMessageParameterType())
    {
        ScriptingObjectPtr value = reinterpret_cast<ScriptingObjectPtr>(data.scriptingObject);
        if (value != nullptr && GetScriptingMethodParamCount(method) > 0)
        {
            // An object of an unrelated class is reported and the call dropped. A null value, or a
            // parameter type that yields no class, skips this test and is passed on.
            ScriptingClassPtr expected = GetScriptingClassFromType(GetScriptingMethodParamType(method, 0));
            ScriptingClassPtr actual = GetScriptingObjectClass(value);
            if (expected != nullptr && !IsScriptingSubclassOf(actual, expected))
            {
                ErrorStringObjectFormat(behaviour.GetInstanceID(), "%s couldn't be called because the expected parameter %s doesn't match %s.",
                    GetScriptingMethodName(method), GetScriptingClassName(expected), GetScriptingClassName(actual));
                return;
            }
        }
        invocation.Arguments().AddObject(value);
    }
    else
        invocation.Arguments().AddObject(GetScriptingWrapper(data.GetPointer<Object>()));

    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = invocation.Invoke(&exception);
    // The handler may have destroyed its own behaviour, so the instance is tested again after the
    // call before a coroutine is attached to it.
    if (exception == nullptr && result != nullptr && behaviour.IsInstanceAlive() && IsCoroutine(method, GetCommonScriptingClasses()))
    {
        Coroutine* started = nullptr;
        behaviour.CreateCoroutine(result, method, &started);
    }
}

bool MonoBehaviour::CanHandleNotifyMessage(Object* receiver, int32_t messageIndex, MessageData&)
{
    MonoBehaviour& behaviour = *static_cast<MonoBehaviour*>(receiver);
    // The enabled state is not looked at: this can answer true for a disabled behaviour that
    // HandleNotifyMessage then skips.
    return behaviour.GetInstance() != nullptr && behaviour.m_Methods != nullptr
        && behaviour.m_Methods[kFixedScriptMessageCount + messageIndex] != nullptr;
}

// ---- Calls with one argument ------------------------------------------------------------------------

ScriptingObjectPtr MonoBehaviour::InvokeWithArgument(ScriptingMethodPtr method, ScriptingObjectPtr argument, ScriptingExceptionPtr* exception)
{
    using namespace script_messages;
    // Tries a direct call with the argument fitted to the parameter, then a managed call by
    // reflection, and logs an error when the counts cannot match. Exceptions go to the caller
    // unlogged; CallMethodOrStartCoroutine logs them.
    int32_t parameterCount = GetScriptingMethodParamCount(method);
    ScriptingObjectPtr instance = GetInstance();
    ScriptingInvocation invocation = ScriptingInvocation::ConstructForObject(instance, method);
    invocation.logObject = GetInstanceID();
    invocation.logExceptions = false;
    // A method without parameters is called even when an argument was given, which is then
    // dropped.
    if (parameterCount == 0)
        return invocation.Invoke(exception);
    if (argument != nullptr && parameterCount == 1)
    {
        ScriptingTypePtr parameterType = GetScriptingMethodParamType(method, 0);
        int32_t kind = GetScriptingTypeKind(parameterType);
        ScriptingClassPtr parameterClass = GetScriptingClassFromType(parameterType);
        ScriptingClassPtr argumentClass = GetScriptingObjectClass(argument);
        bool added = false;
        // Primitive parameters take the unboxed bytes. A boxed int 3 for a float parameter is
        // converted and passed as 3.0f, while an int for a bool parameter gets null from
        // ConvertBoxedNumber and goes on to the reflection call.
        if (kind >= kScriptingTypeBoolean && kind <= kTypeDouble)
        {
            if (ScriptingObjectPtr converted = ConvertBoxedNumber(argument, kind))
            {
                invocation.Arguments().AddStruct(UnboxScriptingObject(converted));
                added = true;
            }
        }
        else if (kind == kTypeValueType && argumentClass == parameterClass)
        {
            // The bytes are passed as they are, so the argument must be of exactly the parameter's
            // class.
            invocation.Arguments().AddStruct(UnboxScriptingObject(argument));
            added = true;
        }
        else if ((kind == kTypeClass && IsScriptingSubclassOf(argumentClass, parameterClass))
            || (kind == kScriptingTypeString && TypeCodeOfObject(argument) == kScriptingTypeString) || kind == kTypeObject)
        {
            // References are passed whole. A parameter of kTypeObject takes whatever comes, a
            // boxed number included, without unboxing.
            invocation.Arguments().AddObject(argument);
            added = true;
        }
        if (added)
            return invocation.Invoke(exception);
        // The managed side converts by reflection, and reports what does not fit.
        ScriptingInvocation byReflection(GetCoreScriptingClasses().Method(kCoreSetupCoroutineInvokeMember));
        byReflection.logObject = GetInstanceID();
        byReflection.logExceptions = false;
        byReflection.Arguments().AddObject(instance);
        byReflection.Arguments().AddString(GetScriptingMethodName(method));
        byReflection.Arguments().AddObject(argument);
        return byReflection.Invoke(exception);
    }
    // Reached with a null argument when the method has parameters, or with an argument when it has
    // two or more. The caller's exception is left untouched, so this failure shows as a null
    // result alone.
    core::string message = FormatString("Failed to call function %s of class %s\n", GetScriptingMethodName(method), GetScriptClassName().c_str());
    if (argument == nullptr)
        message += FormatString("Calling function %s with no parameters but the function requires %d.", GetScriptingMethodName(method), parameterCount);
    else
        message += FormatString("Calling function %s with 1 parameter but the function requires %d.", GetScriptingMethodName(method), parameterCount);
    ErrorStringObject(message.c_str(), GetInstanceID());
    return nullptr;
}

Coroutine* MonoBehaviour::CallMethodOrStartCoroutine(ScriptingMethodPtr method, ScriptingObjectPtr argument)
{
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = InvokeWithArgument(method, argument, &exception);
    if (exception != nullptr)
    {
        LogScriptingException(exception, GetInstanceID(), nullptr, true);
        return nullptr;
    }
    // A coroutine needs an enumerator to run and a behaviour that survived the call. Null
    // therefore covers an ordinary return, a failed call and a destroyed behaviour alike.
    if (result == nullptr || !IsInstanceAlive() || !IsCoroutine(method, GetCommonScriptingClasses()))
        return nullptr;
    Coroutine* coroutine = nullptr;
    CreateCoroutine(result, method, &coroutine);
    return coroutine;
}

bool MonoBehaviour::CallMethodByName(const char* name)
{
    if (name == nullptr)
        return false;
    // Only a method without parameters will do, and the search bypasses the method cache.
    ScriptingMethodPtr method = FindScriptingMethodWithFlags(GetClass(), name, kSearchWithoutParameters);
    if (method == nullptr)
        return false;
    CallMethod(method);
    // True says that a method was found and called, not that it ran without an exception.
    return true;
}

ScriptingMethodPtr MonoBehaviour::FindInstanceMethod(const char* name) const
{
    // Unlike FindScriptMethodCached, this needs a live managed instance and searches the class
    // each time.
    if (GetInstance() == nullptr || name == nullptr)
        return nullptr;
    return FindScriptingMethodWithFlags(GetClass(), name, kSearchInstanceOnly);
}

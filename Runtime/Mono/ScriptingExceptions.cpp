#include "Runtime/Mono/ScriptingExceptions.h"
#include <cstdio>
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Mono/ScriptingRuntimeFunctions.h"

namespace
{
ScriptingImagePtr Corlib()
{
    return g_ScriptingRuntime.mono_get_corlib();
}

// The engine's own exception class lives in its first assembly.
ScriptingImagePtr EngineImage()
{
    MonoManager* manager = GetMonoManagerPtr();
    if (manager == nullptr || manager->GetAssemblyImages().empty())
        return nullptr;
    return manager->GetAssemblyImages()[0];
}
}

ScriptingExceptionPtr CreateScriptingExceptionV(const char* nameSpace, const char* className, const char* format, va_list arguments)
{
    char message[kScriptingExceptionMessageSize];
    vsnprintf(message, sizeof(message), format, arguments);
    return g_ScriptingRuntime.mono_exception_from_name_msg(Corlib(), nameSpace, className, message);
}

#define TOVAN_DEFINE_CREATE(function, nameSpace, className)                                        \
    ScriptingExceptionPtr function(const char* format, ...)                                         \
    {                                                                                               \
        va_list arguments;                                                                          \
        va_start(arguments, format);                                                                \
        ScriptingExceptionPtr exception = CreateScriptingExceptionV(nameSpace, className, format, arguments); \
        va_end(arguments);                                                                          \
        return exception;                                                                           \
    }
TOVAN_DEFINE_CREATE(CreateArgumentException, "System", "ArgumentException")
TOVAN_DEFINE_CREATE(CreateInvalidOperationException, "System", "InvalidOperationException")
TOVAN_DEFINE_CREATE(CreateNullReferenceException, "System", "NullReferenceException")
TOVAN_DEFINE_CREATE(CreateIndexOutOfRangeException, "System", "IndexOutOfRangeException")
#undef TOVAN_DEFINE_CREATE

ScriptingExceptionPtr CreateArgumentNullException(const char* parameterName)
{
    return g_ScriptingRuntime.mono_get_exception_argument_null(parameterName);
}

void RaiseScriptingException(ScriptingExceptionPtr exception)
{
    g_ScriptingRuntime.mono_raise_exception(exception);
    __builtin_unreachable();
}

void RaiseScriptingExceptionV(const char* nameSpace, const char* className, const char* format, va_list arguments)
{
    RaiseScriptingException(CreateScriptingExceptionV(nameSpace, className, format, arguments));
}

void RaiseScriptingExceptionF(const char* nameSpace, const char* className, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    ScriptingExceptionPtr exception = CreateScriptingExceptionV(nameSpace, className, format, arguments);
    va_end(arguments);
    RaiseScriptingException(exception);
}

void RaiseSystemExceptionV(const char* className, const char* format, va_list arguments)
{
    RaiseScriptingExceptionV("System", className, format, arguments);
}

#define TOVAN_DEFINE_RAISE(function, nameSpace, className)                                         \
    void function(const char* format, ...)                                                          \
    {                                                                                               \
        va_list arguments;                                                                          \
        va_start(arguments, format);                                                                \
        ScriptingExceptionPtr exception = CreateScriptingExceptionV(nameSpace, className, format, arguments); \
        va_end(arguments);                                                                          \
        RaiseScriptingException(exception);                                                         \
    }
TOVAN_DEFINE_RAISE(RaiseArgumentException, "System", "ArgumentException")
TOVAN_DEFINE_RAISE(RaiseNullReferenceException, "System", "NullReferenceException")
TOVAN_DEFINE_RAISE(RaiseIndexOutOfRangeException, "System", "IndexOutOfRangeException")
TOVAN_DEFINE_RAISE(RaiseInvalidOperationException, "System", "InvalidOperationException")
TOVAN_DEFINE_RAISE(RaiseNotImplementedException, "System", "NotImplementedException")
TOVAN_DEFINE_RAISE(RaiseInvalidCastException, "System", "InvalidCastException")
TOVAN_DEFINE_RAISE(RaiseSecurityException, "System.Security", "SecurityException")
#undef TOVAN_DEFINE_RAISE

void RaiseTovanException(const char* format, ...)
{
    char message[kScriptingExceptionMessageSize];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(message, sizeof(message), format, arguments);
    va_end(arguments);
    RaiseScriptingException(g_ScriptingRuntime.mono_exception_from_name_msg(EngineImage(), "TovanEngine", "TovanException", message));
}

void RaiseArgumentNullException(const char* parameterName)
{
    RaiseScriptingException(CreateArgumentNullException(parameterName));
}

void RaiseObjectDisposedException(ScriptingStringPtr objectName, ScriptingStringPtr message)
{
    RaiseScriptingException(g_ScriptingRuntime.mono_exception_from_name_two_strings(Corlib(), "System", "ObjectDisposedException", objectName, message));
}

void RaiseNullException()
{
    RaiseScriptingException(g_ScriptingRuntime.mono_exception_from_name_msg(Corlib(), "System", "NullReferenceException", ""));
}

void RaiseNullReferenceIfNull(const void* pointer)
{
    if (pointer == nullptr)
        RaiseNullReferenceException("(null)");
}

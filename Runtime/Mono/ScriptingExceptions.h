#pragma once
// Managed exceptions that native code running for a script throws into it. A raise never
// returns: the runtime unwinds straight back into managed code, skipping every native frame in
// between without running its destructors. So raise only from the outermost native frame of an
// internal call, with nothing left to free or unlock; messages are formatted on the stack.
#include <cstdarg>
#include "Runtime/Mono/ScriptingRuntimeTypes.h"

#define TOVAN_EXCEPTION_FORMAT(formatIndex) __attribute__((format(printf, formatIndex, formatIndex + 1)))

// Longer messages are cut to this size less one.
const int kScriptingExceptionMessageSize = 5120;

ScriptingExceptionPtr CreateScriptingExceptionV(const char* nameSpace, const char* className, const char* format, va_list arguments);
ScriptingExceptionPtr CreateArgumentException(const char* format, ...) TOVAN_EXCEPTION_FORMAT(1);
ScriptingExceptionPtr CreateInvalidOperationException(const char* format, ...) TOVAN_EXCEPTION_FORMAT(1);
ScriptingExceptionPtr CreateNullReferenceException(const char* format, ...) TOVAN_EXCEPTION_FORMAT(1);
ScriptingExceptionPtr CreateIndexOutOfRangeException(const char* format, ...) TOVAN_EXCEPTION_FORMAT(1);
ScriptingExceptionPtr CreateArgumentNullException(const char* parameterName);

[[noreturn]] void RaiseScriptingException(ScriptingExceptionPtr exception);
[[noreturn]] void RaiseScriptingExceptionV(const char* nameSpace, const char* className, const char* format, va_list arguments);
[[noreturn]] void RaiseScriptingExceptionF(const char* nameSpace, const char* className, const char* format, ...) TOVAN_EXCEPTION_FORMAT(3);
[[noreturn]] void RaiseSystemExceptionV(const char* className, const char* format, va_list arguments);
[[noreturn]] void RaiseTovanException(const char* format, ...) TOVAN_EXCEPTION_FORMAT(1);
[[noreturn]] void RaiseArgumentException(const char* format, ...) TOVAN_EXCEPTION_FORMAT(1);
[[noreturn]] void RaiseNullReferenceException(const char* format, ...) TOVAN_EXCEPTION_FORMAT(1);
[[noreturn]] void RaiseIndexOutOfRangeException(const char* format, ...) TOVAN_EXCEPTION_FORMAT(1);
[[noreturn]] void RaiseInvalidOperationException(const char* format, ...) TOVAN_EXCEPTION_FORMAT(1);
[[noreturn]] void RaiseNotImplementedException(const char* format, ...) TOVAN_EXCEPTION_FORMAT(1);
[[noreturn]] void RaiseInvalidCastException(const char* format, ...) TOVAN_EXCEPTION_FORMAT(1);
[[noreturn]] void RaiseSecurityException(const char* format, ...) TOVAN_EXCEPTION_FORMAT(1);
[[noreturn]] void RaiseArgumentNullException(const char* parameterName);
[[noreturn]] void RaiseObjectDisposedException(ScriptingStringPtr objectName, ScriptingStringPtr message);
// A NullReferenceException with an empty message: a script object reached a binding as null or
// without its native object.
[[noreturn]] void RaiseNullException();
// Raises a NullReferenceException "(null)" when the pointer is null; returns otherwise.
void RaiseNullReferenceIfNull(const void* pointer);

// The script log: Debug.Log and friends reach the central log through DebugLogHandler.
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/Bindings/CoreInternalCalls.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingExceptionLogging.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Threads/ThreadId.h"

namespace
{
// Every script message carries this bit besides its type's.
const int32_t kScriptMessageMode = 0x4000;

int32_t ModeForScriptLogType(int32_t type)
{
    switch (type)
    {
        case 0: return kLogScriptingError;
        case 2: return kLogScriptingWarning;
        case 3: return kLogScriptingLog;
        case 4: return kLogScriptingException;
        default: return kLogScriptingAssertion;
    }
}

// The context's instance id only on the main thread: other threads may race its destruction.
int32_t ContextInstanceId(ScriptingObjectPtr context)
{
    if (context == nullptr || !IsMainThread())
        return 0;
    Object* object = static_cast<Object*>(GetScriptingObjectCachedPtr(context));
    return object != nullptr ? object->GetInstanceID() : 0;
}

void DebugLogHandler_Internal_Log(int32_t type, ScriptingStringPtr message, ScriptingObjectPtr context)
{
    core::string text = ScriptingStringToUtf8(message);
    LogMessage(text.c_str(), 0, "", 0, ModeForScriptLogType(type) | kScriptMessageMode, ContextInstanceId(context));
}

void DebugLogHandler_Internal_LogException(ScriptingExceptionPtr exception, ScriptingObjectPtr context)
{
    LogScriptingException(exception, ContextInstanceId(context), nullptr, true);
}

const InternalCallEntry kDebugLogHandlerCalls[] = {
    { "TovanEngine.DebugLogHandler::Internal_Log", reinterpret_cast<const void*>(DebugLogHandler_Internal_Log) },
    { "TovanEngine.DebugLogHandler::Internal_LogException", reinterpret_cast<const void*>(DebugLogHandler_Internal_LogException) },
    { nullptr, nullptr },
};
}

void RegisterDebugLogHandlerBindings()
{
    RegisterInternalCallBlock(kDebugLogHandlerCalls);
}

// The script log: Debug.Log and friends reach the central log through DebugLogHandler.
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Logging/LogOutput.h"
#include "Runtime/Mono/Bindings/CoreInternalCalls.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingExceptionLogging.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingRuntimeServices.h"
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

// Text straight to the player log and console, without a log record; null writes nothing.
void TovanLogWriter_WriteStringToTovanLog(ScriptingStringPtr text)
{
    if (text == nullptr)
        return;
    core::string utf8 = ScriptingStringToUtf8(text);
    PrintConsole("%s", utf8.c_str());
}

// The player draws no debug lines, breaks into no debugger and keeps no diagnostic switches.
void Debug_DoesNothing() {}
ScriptingObjectPtr Debug_GetDiagnosticSwitch(ScriptingStringPtr) { return nullptr; }
void Debug_OpenConsoleFile() { OpenConsoleFile(); }
// There is no immediate-mode GUI here to hold a developer console.
bool Debug_get_developerConsoleVisible() { return false; }

#define DEBUG_CALL(name, function) { "TovanEngine.Debug::" name, reinterpret_cast<const void*>(function) }
const InternalCallEntry kDebugCalls[] = {
    DEBUG_CALL("INTERNAL_CALL_DrawLine", Debug_DoesNothing),
    DEBUG_CALL("Break", Debug_DoesNothing),
    DEBUG_CALL("DebugBreak", Debug_DoesNothing),
    DEBUG_CALL("SetDiagnosticSwitch", Debug_DoesNothing),
    DEBUG_CALL("GetDiagnosticSwitch", Debug_GetDiagnosticSwitch),
    DEBUG_CALL("GetDiagnosticSwitches", Debug_DoesNothing),
    DEBUG_CALL("OpenConsoleFile", Debug_OpenConsoleFile),
    DEBUG_CALL("get_developerConsoleVisible", Debug_get_developerConsoleVisible),
    DEBUG_CALL("set_developerConsoleVisible", Debug_DoesNothing),
    DEBUG_CALL("ClearDeveloperConsole", Debug_DoesNothing),
    { nullptr, nullptr },
};
#undef DEBUG_CALL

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

void RegisterDebugBindings()
{
    RegisterInternalCallBlock(kDebugCalls);
    RegisterInternalCall("TovanEngine.TovanLogWriter::WriteStringToTovanLog",
        reinterpret_cast<const void*>(TovanLogWriter_WriteStringToTovanLog));
}

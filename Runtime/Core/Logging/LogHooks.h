#pragma once
// Services of higher layers that the log uses, installed by their owners at start-up. Every
// hook has a safe default, so the log works before (and without) them.
#include <pthread.h>
#include <cstdint>
#include "Runtime/Core/Containers/String.h"

// The scripting bridge's stack trace, used for types whose stack-trace setting is ScriptOnly.
// It fills both texts and may replace the file and line.
typedef void (*ScriptStackTraceCallback)(const char* message, core::string& strippedStackTrace, core::string& stackTrace,
                                         int32_t errorNumber, core::string& file, int32_t& line, int32_t mode, int32_t instanceId);
void SetScriptStackTraceCallback(ScriptStackTraceCallback callback);

// Called after each entry is written, with the entry's text (asserts prefixed with
// "Assertion failed: ").
typedef void (*LogEntryCallback)(const char* text, int32_t errorNumber, const char* file, int32_t line, int32_t mode,
                                 int32_t instanceId, int32_t identifier, int64_t extra);
void SetLogEntryCallback(LogEntryCallback callback);
// Removes the callback only when it is the installed one.
void ClearLogEntryCallback(LogEntryCallback callback);

// Withdraws the console entries logged earlier under a log identifier. Default: none, and then
// RemoveLogEntriesWithIdentifier does nothing.
typedef void (*LogEntryRemovalHook)(uint32_t identifier);
void SetLogEntryRemovalHook(LogEntryRemovalHook hook);
void RemoveLogEntriesWithIdentifier(uint32_t identifier);

// The native call stack of the calling thread as text, for the Full stack-trace setting.
// Default: no stack trace.
typedef void (*NativeStackTraceFunction)(core::string& out, int framesToSkip);
void SetNativeStackTraceFunction(NativeStackTraceFunction function);

// Whether the player settings are loaded; once they are, the first write selects the standard
// output as the log stream. Default: not loaded.
typedef bool (*PlayerSettingsExistFunction)();
void SetPlayerSettingsExistFunction(PlayerSettingsExistFunction function);


// The game's per-user folder where "Player.log" goes. Default: none (the log stays on the
// standard output).
typedef core::string (*UserFolderFunction)();
void SetPlayerLogFolderFunction(UserFolderFunction function);

// Opens a file with the desktop's default application. It must start the handler with an
// argument list, never through a shell. Default: "xdg-open" with the path as its one argument.
typedef bool (*OpenWithDesktopFunction)(const char* path);
void SetOpenWithDesktopFunction(OpenWithDesktopFunction function);
bool OpenWithXdgOpen(const char* path);

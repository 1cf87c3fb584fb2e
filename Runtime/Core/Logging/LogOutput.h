#pragma once
// The log stream: where log entries and console text are written, and its life cycle.
//
// Until a stream is selected every write goes to the standard output. One lock covers every
// write and every change of the stream, so a thread that writes never meets a stream another
// thread is closing.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Logging/LogAssert.h"

// Output types of a write: 0 error or exception, 1 assert, 2 warning, 3 log, 5 console text.
enum LogOutputType : int32_t
{
    kLogOutputError = 0,
    kLogOutputAssert = 1,
    kLogOutputWarning = 2,
    kLogOutputLog = 3,
    kLogOutputConsole = 5,
};

// The single writer of the log stream; flushes after every write.
void LogOutputVPrintf(LogOutputType type, const char* format, va_list args);
void LogOutputPrintf(LogOutputType type, const char* format, ...) __attribute__((format(printf, 2, 3)));
// PrintConsole with an argument list (the scripting bridge's console print).
void PrintConsoleVA(const char* format, va_list args);
// Prints a long text as "%s\n" pieces: at most `limit` characters each (-1 means 1023), one per
// line of the text, blank lines skipped.
void PrintConsoleLines(const char* text, int limit);

// Called before every write with the output type, format and a copy of the arguments; false
// suppresses the write.
typedef bool (*LogOutputHook)(int32_t outputType, const char* format, va_list args);
void SetLogOutputHook(LogOutputHook hook);
LogOutputHook GetLogOutputHook();

// Null, empty or "-": the standard output (a file opened before stays open and its path stays
// stored). Otherwise the file is created or truncated and becomes the stream; when it cannot be
// opened the log continues on the standard output.
void OpenLogFile(const char* path);
// The current stream; the standard output while none is selected.
FILE* GetLogFile();
// The stored path of the opened log file; empty when none.
core::string GetLogFilePath();
void SetLogFilePath(const char* path);
void SetLogFilePath(const core::string& path);
void ClearLogFilePath();
bool HasLogFilePath();

// Opens the file named by the "cleanedLogFile" option (creating its folder) as the cleaned log,
// which receives every entry without stack trace and file-and-line suffix. False, after
// printing "Unable to open log ...", when the value is empty or the file cannot be opened.
bool OpenCleanedLogFile();
// Cleaned-log handlers receive (log type, format, arguments) for every entry.
typedef void (*CleanedLogHandler)(int32_t logType, const char* format, va_list args);
void AddCleanedLogHandler(CleanedLogHandler handler);
void RemoveCleanedLogHandler(CleanedLogHandler handler);

// Opens "Player.log" in the game's per-user folder, unless "nolog" or "logfile" was given:
// prints "Logging to <path>" first, on the stream that is current then.
void OpenPlayerLog();

// Frees the cleaned-log handlers and the stored path; open streams are left to process exit.
void LogCleanup();

// Ends an active redirection of the standard output; does nothing when none is active.
void RestoreStandardOutput();
// Writes text to the redirected standard output while a redirection is active, otherwise to
// the standard output, and flushes.
void WriteToStandardOutput(const char* text, size_t length);

// Environment values as engine strings, empty when unset. Start-up does not consult the log
// ones: log locations come from the command line and the per-user folder only.
core::string GetEnvironmentVariableString(const char* name);
core::string GetLogFileFromEnvironment();
core::string GetCleanedLogFileFromEnvironment();

// Opens the log file with the desktop's default application. Nothing happens without a stored
// log file path.
void OpenConsoleFile();

// Minimal log until the full central log lands.
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Text/Format.h"
#include <cstdarg>
#include <cstdio>

LogType LogTypeFromMode(int32_t mode)
{
    // The first matching mask wins, so mixed bits resolve by this order: kLogError | kLogAssert is
    // 0x3, which meets 0x102951 in bit 0x1 and gives an error, not an assert. A mode that meets no
    // mask, such as kLogLog alone, is a plain log.
    if (mode & 0x20000) return kLogTypeException;
    if (mode & 0x102951) return kLogTypeError;
    if (mode & 0x200002) return kLogTypeAssert;
    if (mode & 0x1280) return kLogTypeWarning;
    return kLogTypeLog;
}

void LogRecord::Process(const LogRecord& record) { Output(record); }

void LogRecord::Output(const LogRecord& record)
{
    if (record.notifyObservers)
        GetGlobalCallbacks().logMessageObservers.Invoke(record, LogTypeFromMode(record.mode), true);
    fprintf(stdout, "%s\n", record.message);
    // Flushed per entry so that the line is not left in the stdio buffer if the process then dies.
    fflush(stdout);
}

void LogMessage(const char* message, int32_t errorNumber, const char* file, int32_t line, int32_t mode, int32_t instanceId, int32_t identifier, int64_t extra)
{
    // The record only borrows message and file, so both must stay valid until Process returns.
    LogRecord r{message, "", "", errorNumber, file, line, mode, instanceId, identifier, extra, true};
    LogRecord::Process(r);
}

void LogAssertionMessage(const char* message, const char* file, int32_t line) { LogMessage(message, 0, file, line, kLogAssert); }

void LogFormatted(int32_t mode, int32_t line, int32_t instanceId, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    core::string text = FormatStringVA(format, args);
    va_end(args);
    LogMessage(text.c_str(), 0, "", line, mode, instanceId);
}

void PrintConsole(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vfprintf(stdout, format, args);
    va_end(args);
    fflush(stdout);
}

#pragma once
// The central log call and the assertion and error macros built on it.
#include <cstdint>

// Mode bits of a log entry. The entry's type is derived from them (see LogTypeFromMode).
enum LogMessageFlags : int32_t
{
    kLogError = 0x1,
    kLogAssert = 0x2,
    kLogLog = 0x4,
    kLogFatal = 0x10,
    kLogAssetImportError = 0x40,
    kLogAssetImportWarning = 0x80,
    kLogScriptingError = 0x100,
    kLogScriptingWarning = 0x200,
    kLogScriptingLog = 0x400,
    kLogScriptCompileError = 0x800,
    kLogScriptCompileWarning = 0x1000,
    kLogStickyError = 0x2000,
    kLogOutOfMemory = 0x8000,
    kLogScriptingException = 0x20000,
    kLogDontExtractStacktrace = 0x40000,
    kLogScriptingAssertion = 0x200000,
};

enum LogType : int32_t
{
    kLogTypeError = 0,
    kLogTypeAssert = 1,
    kLogTypeWarning = 2,
    kLogTypeLog = 3,
    kLogTypeException = 4,
};

enum StackTraceLogType : int32_t
{
    kStackTraceNone = 0,
    kStackTraceScriptOnly = 1,
    kStackTraceFull = 2,
};

// One log entry, built on the caller's stack and never stored.
struct LogRecord
{
    const char* message;
    const char* strippedStackTrace;
    const char* stackTrace;
    int32_t errorNumber;
    const char* file;
    int32_t line;
    int32_t mode;
    int32_t instanceId;
    int32_t identifier;
    int64_t extra;
    bool notifyObservers;

    static void Process(const LogRecord& record);
    static void Output(const LogRecord& record);
};

LogType LogTypeFromMode(int32_t mode);

// Stack-trace detail per log type (indices 0..5: the LogType values and one spare). Initially
// ScriptOnly for everything but plain logs, which get None.
const int kStackTraceLogTypeCount = 6;
void SetAllStackTraceLogTypes(StackTraceLogType value);
void SetStackTraceLogType(LogType type, StackTraceLogType value);
StackTraceLogType GetStackTraceLogType(LogType type);

void LogMessage(const char* message, int32_t errorNumber, const char* file, int32_t line, int32_t mode,
                int32_t instanceId = 0, int32_t identifier = 0, int64_t extra = 0);
void LogAssertionMessage(const char* message, const char* file, int32_t line);
// Logs at most once per distinct (instance id, mode, text) while the once-set exists.
void LogMessageOnce(const char* message, int32_t mode, int32_t instanceId);
void ClearLogMessageOnceSet();
// The once-set is created by the runtime initialisers and destroyed by the final clean-ups;
// outside that span every call logs.
void CreateLogMessageOnceSet();
void DestroyLogMessageOnceSet();

// Raw printf-style text to the log stream, without the entry formatting.
void PrintConsole(const char* format, ...) __attribute__((format(printf, 1, 2)));

// No debugger is ever reported on this platform.
bool IsDebuggerAttached();
// An assertion report that does nothing.
void DebugAssertNoOp(...);

// Every macro passes the file and line where it is used, so the entry names its source.
#define ErrorString(message) LogMessage((message), 0, __FILE__, __LINE__, kLogError)
#define ErrorStringObject(message, instanceId) LogMessage((message), 0, __FILE__, __LINE__, kLogError, (instanceId))
#define WarningString(message) LogMessage((message), 0, __FILE__, __LINE__, kLogScriptingWarning)
#define WarningStringObject(message, instanceId) LogMessage((message), 0, __FILE__, __LINE__, kLogScriptingWarning, (instanceId))
#define LogString(message) LogMessage((message), 0, __FILE__, __LINE__, kLogLog)

// Formatted forms: ErrorStringFormat("Cannot open '%s'", path).
#define ErrorStringFormat(...) LogFormatted(kLogError, __FILE__, __LINE__, 0, __VA_ARGS__)
#define ErrorStringObjectFormat(instanceId, ...) LogFormatted(kLogError, __FILE__, __LINE__, (instanceId), __VA_ARGS__)
#define WarningStringFormat(...) LogFormatted(kLogScriptingWarning, __FILE__, __LINE__, 0, __VA_ARGS__)
#define LogStringFormat(...) LogFormatted(kLogLog, __FILE__, __LINE__, 0, __VA_ARGS__)
void LogFormatted(int32_t mode, const char* file, int32_t line, int32_t instanceId, const char* format, ...) __attribute__((format(printf, 5, 6)));

// Invariant checks: a failure logs an assertion entry with the file and line and continues.
#define Assert(condition) \
    do { if (!(condition)) LogAssertionMessage("Assertion failed on expression: '" #condition "'", __FILE__, __LINE__); } while (0)
#define AssertMsg(condition, message) \
    do { if (!(condition)) LogAssertionMessage((message), __FILE__, __LINE__); } while (0)
#define AssertFormatMsg(condition, ...) \
    do { if (!(condition)) LogFormatted(kLogAssert, __FILE__, __LINE__, 0, __VA_ARGS__); } while (0)
#if defined(NDEBUG) && !defined(TOVAN_DEBUG_ASSERTS)
#define DebugAssert(condition) do { } while (0)
#else
#define DebugAssert(condition) Assert(condition)
#endif

// Bad data or a bad call: log an error and return.
#define FAIL_RETURN_IF(condition, ...) \
    do { if (condition) { LogFormatted(kLogError, __FILE__, __LINE__, 0, __VA_ARGS__); return; } } while (0)
#define FAIL_RETURN_VALUE_IF(condition, value, ...) \
    do { if (condition) { LogFormatted(kLogError, __FILE__, __LINE__, 0, __VA_ARGS__); return (value); } } while (0)

// The central log call: a record gets its stack traces, goes to the observers, the cleaned log
// and the log stream.
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Threads/FailureReport.h"
#include "Runtime/Threads/ThreadId.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Logging/Internal/LogInternal.h"
#include "Runtime/Core/Logging/LogHooks.h"
#include "Runtime/Core/Logging/LogOutput.h"
#include "Runtime/Core/Text/Format.h"
#include <atomic>
#include <cstring>

// Written on the main thread (start-up, scripts) and read by every logging thread.
static std::atomic<int32_t> s_StackTraceLogTypes[kStackTraceLogTypeCount] = {
    {kStackTraceScriptOnly}, {kStackTraceScriptOnly}, {kStackTraceScriptOnly},
    {kStackTraceNone}, {kStackTraceScriptOnly}, {kStackTraceScriptOnly}};

// Each of these four pointers is loaded once into a local before it is tested and called, so a
// store from another thread between the test and the call cannot turn it into a call through null.
static std::atomic<ScriptStackTraceCallback> s_ScriptStackTrace{nullptr};
static std::atomic<LogEntryCallback> s_EntryCallback{nullptr};
static std::atomic<NativeStackTraceFunction> s_NativeStackTrace{nullptr};
static std::atomic<LogEntryRemovalHook> s_EntryRemoval{nullptr};

// Nesting of entries on this thread: an entry logged while one is written is still written, a
// third level is dropped. That ends, for instance, an out-of-memory report raised while the
// report itself is being written.
static thread_local int t_OutputDepth = 0;
// Set while this thread collects a native stack trace, so that a failure inside the collection
// (out of memory) does not collect again.
static thread_local bool t_CollectingStackTrace = false;

// The first matching mask wins, so the order of the tests ranks the types when a mode carries
// several bits. For example 0x20001 matches both the exception and the error mask and comes out as
// an exception, and 0x3 matches error and assert and comes out as an error. A mode that matches no
// mask is a plain log.
LogType LogTypeFromMode(int32_t mode)
{
    if (mode & 0x20000) return kLogTypeException;
    if (mode & 0x102951) return kLogTypeError;
    if (mode & 0x200002) return kLogTypeAssert;
    if (mode & 0x1280) return kLogTypeWarning;
    return kLogTypeLog;
}

void SetAllStackTraceLogTypes(StackTraceLogType value)
{
    // Each entry is a separate relaxed store, so a thread that logs during this loop may still
    // read the former setting for its type.
    for (std::atomic<int32_t>& entry : s_StackTraceLogTypes)
        entry.store(value, std::memory_order_relaxed);
}

void SetStackTraceLogType(LogType type, StackTraceLogType value)
{
    // The type is used as an array index, so a value outside the table is ignored here, and
    // GetStackTraceLogType answers kStackTraceNone for it.
    if (type >= 0 && type < kStackTraceLogTypeCount)
        s_StackTraceLogTypes[type].store(value, std::memory_order_relaxed);
}

StackTraceLogType GetStackTraceLogType(LogType type)
{
    if (type < 0 || type >= kStackTraceLogTypeCount)
        return kStackTraceNone;
    return StackTraceLogType(s_StackTraceLogTypes[type].load(std::memory_order_relaxed));
}

void SetScriptStackTraceCallback(ScriptStackTraceCallback callback) { s_ScriptStackTrace.store(callback); }
void SetLogEntryCallback(LogEntryCallback callback) { s_EntryCallback.store(callback); }
void ClearLogEntryCallback(LogEntryCallback callback)
{
    // Clears the slot only while it still holds this callback, so a late clear cannot remove one
    // that was installed afterwards. The local is needed because a failed exchange writes the
    // value it found into it.
    LogEntryCallback expected = callback;
    s_EntryCallback.compare_exchange_strong(expected, nullptr);
}
void SetNativeStackTraceFunction(NativeStackTraceFunction function) { s_NativeStackTrace.store(function); }
void SetLogEntryRemovalHook(LogEntryRemovalHook hook) { s_EntryRemoval.store(hook); }

void RemoveLogEntriesWithIdentifier(uint32_t identifier)
{
    if (LogEntryRemovalHook hook = s_EntryRemoval.load())
        hook(identifier);
}

// Works on a copy of the record whose text pointers are redirected to the local strings below.
// Those strings must live until Output returns, which is why Output is called from here and the
// copy must not be kept beyond it.
void LogRecord::Process(const LogRecord& record)
{
    LogRecord copy = record;
    LogType type = LogTypeFromMode(record.mode);
    core::string strippedStackTrace(kMemString);
    core::string stackTrace(kMemString);
    core::string file(kMemString);
    // Traces supplied by the caller are dropped; from here on the copy carries only what is
    // collected below, or empty text.
    copy.strippedStackTrace = "";
    copy.stackTrace = "";

    // The mode bit overrides the setting of the type for collection only. Output asks
    // GetStackTraceLogType again, so such an entry can still get the file-and-line suffix.
    StackTraceLogType setting = (record.mode & kLogDontExtractStacktrace) ? kStackTraceNone : GetStackTraceLogType(type);
    if (setting == kStackTraceScriptOnly)
    {
        // Without a callback the entry keeps the caller's file and line and has empty traces.
        if (ScriptStackTraceCallback callback = s_ScriptStackTrace.load())
        {
            file = record.file ? record.file : "";
            int32_t line = record.line;
            core::string message(record.message, kMemString);
            callback(message.c_str(), strippedStackTrace, stackTrace, record.errorNumber, file, line, record.mode, record.instanceId);
            // The file and line are read back together with the traces, because the callback may
            // replace them with the script position. The pointers are taken only now, since
            // filling a string can move its buffer.
            copy.strippedStackTrace = strippedStackTrace.c_str();
            copy.stackTrace = stackTrace.c_str();
            copy.file = file.c_str();
            copy.line = line;
        }
    }
    else if (setting == kStackTraceFull && !t_CollectingStackTrace && t_OutputDepth < 2)
    {
        // The depth test in the condition above matches the one in Output: an entry that Output
        // would drop does not pay for a native stack walk.
        if (NativeStackTraceFunction collect = s_NativeStackTrace.load())
        {
            t_CollectingStackTrace = true;
            collect(stackTrace, 0);
            t_CollectingStackTrace = false;
            // A native trace has no separate stripped form, so both fields point to the same text.
            copy.strippedStackTrace = stackTrace.c_str();
            copy.stackTrace = stackTrace.c_str();
        }
    }
    Output(copy);
}

typedef CallbackArray<const LogRecord&, int32_t, bool> LogObserverArray;

// Observers run on a copy of the array taken when the entry starts, so an observer that
// registers or unregisters during the pass does not shift the entries being walked.
static void NotifyObservers(const LogRecord& record, LogType type)
{
    // Each entry of the snapshot is called even if an earlier observer unregistered it during this
    // pass, so its user data must stay valid until the pass ends.
    const LogObserverArray& observers = GetGlobalCallbacks().logMessageObservers;
    uint32_t count = observers.GetCount();
    if (count == 0)
        return;
    // The snapshot is a fixed array on the stack, and the clamp keeps the copy inside it.
    if (count > kMaxCallback)
        count = kMaxCallback;
    LogObserverArray::Entry snapshot[kMaxCallback];
    for (uint32_t i = 0; i < count; ++i)
        snapshot[i] = observers.GetEntry(i);

    bool onMainThread = IsMainThread();
    for (uint32_t i = 0; i < count; ++i)
    {
        const LogObserverArray::Entry& e = snapshot[i];
        // The stored function pointer has one generic type; passUserData tells which signature it
        // was registered with, and the cast must match that signature.
        if (e.passUserData)
            reinterpret_cast<LogObserverArray::FunctionWithUserData>(e.function)(e.userData, record, type, onMainThread);
        else
            reinterpret_cast<LogObserverArray::Function>(e.function)(record, type, onMainThread);
    }
}

// Appends, or leaves the text unchanged when memory for it cannot be obtained.
static bool AppendText(core::string& text, const char* part)
{
    size_t length = strlen(part);
    // The capacity is checked after the reserve, so append runs only when the buffer is already
    // large enough. An empty part needs nothing and succeeds.
    text.reserve(text.size() + length);
    if (text.capacity() < text.size() + length)
        return false;
    text.append(part, length);
    return true;
}

// message, then "\n" and the extra text when there is one.
static core::string JoinMessage(const char* prefix, const char* message, const char* extra)
{
    core::string text(kMemString);
    if (!AppendText(text, prefix) || !AppendText(text, message))
        return text;
    // Only a null extra is left out. An empty one still adds the line break, so "hit" with an
    // empty trace becomes "hit\n". When memory runs out, the text joined so far is returned.
    if (extra != nullptr && AppendText(text, "\n"))
        AppendText(text, extra);
    return text;
}

// The first match wins here too: 0x204 holds a log bit and a warning bit and gives kLogOutputLog.
// A mode without a matching bit is written as kLogOutputError.
static LogOutputType OutputTypeFromMode(int32_t mode)
{
    if (mode & 0x404) return kLogOutputLog;
    if (mode & 0x280) return kLogOutputWarning;
    if (mode & 0x200002) return kLogOutputAssert;
    return kLogOutputError;
}

namespace
{
struct OutputDepthScope
{
    // The destructor lowers the count on every way out of Output; a count left raised would
    // silence this thread after two entries.
    OutputDepthScope() { ++t_OutputDepth; }
    ~OutputDepthScope() { --t_OutputDepth; }
};
} // namespace

// Passes the entry on in a fixed order: observers, cleaned log, log stream, entry callback. The
// depth is raised before the first of them, so whatever they log on this thread counts as nested.
void LogRecord::Output(const LogRecord& record)
{
    LogType type = LogTypeFromMode(record.mode);
    if (t_OutputDepth >= 2)
        return;
    OutputDepthScope depth;

    if (record.notifyObservers)
        NotifyObservers(record, type);

    const char* message = record.message ? record.message : "";
    const char* file = record.file ? record.file : "";
    // The full text goes to the log stream. The stripped text goes to the entry callback and, for
    // an assert, to the cleaned log.
    core::string full = JoinMessage("", message, record.stackTrace);
    bool isAssert = record.errorNumber == 0 && type == kLogTypeAssert;
    core::string stripped = JoinMessage(isAssert ? "Assertion failed: " : "", message, record.strippedStackTrace);

    // The message is passed as an argument of "%s" and not as the format, so percent signs in it
    // are written as they are.
    if (record.errorNumber != 0)
        WriteCleanedLog(type, "%s (Error: %d)\n\n", message, record.errorNumber);
    else if (isAssert)
        WriteCleanedLog(type, "%s\n\n", stripped.c_str());
    else
        WriteCleanedLog(type, "%s\n\n", message);

    LogOutputType outputType = OutputTypeFromMode(record.mode);
    // With the setting off for this type, only the message and a line break are written, unless
    // the mode has one of the two scripting bits.
    if (GetStackTraceLogType(type) != kStackTraceNone || (record.mode & (kLogScriptingError | kLogScriptingWarning)))
    {
        // The longest value, "Error: -2147483648 ", takes 19 characters and the terminator, so 32
        // bytes are enough.
        char errorText[32] = "";
        if (record.errorNumber != 0)
            FormatIntoBuffer(errorText, sizeof(errorText), "Error: %i ", record.errorNumber);
        bool multiLine = strchr(full.c_str(), '\n') != nullptr;
        LogOutputPrintf(outputType, "%s %s(%sFilename: %s Line: %i)%s", full.c_str(), multiLine ? "\n" : "", errorText,
                        file, record.line, multiLine ? "\n\n" : "\n");
    }
    else
        LogOutputPrintf(outputType, "%s\n", message);

    // Runs last, when the writes above have already released the log lock.
    if (LogEntryCallback callback = s_EntryCallback.load())
        callback(stripped.c_str(), record.errorNumber, file, record.line, record.mode, record.instanceId, record.identifier, record.extra);
}

void LogMessage(const char* message, int32_t errorNumber, const char* file, int32_t line, int32_t mode, int32_t instanceId, int32_t identifier, int64_t extra)
{
    // The record only borrows the pointers, which is enough because Process finishes the entry
    // before it returns. The final true lets Output call the observers.
    LogRecord record{message ? message : "", "", "", errorNumber, file ? file : "", line, mode, instanceId, identifier, extra, true};
    LogRecord::Process(record);
}

void LogAssertionMessage(const char* message, const char* file, int32_t line)
{
    LogMessage(message, 0, file, line, kLogAssert);
}

void LogFormatted(int32_t mode, const char* file, int32_t line, int32_t instanceId, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // The text is formatted once here and handed on as a plain message; it stays alive until
    // LogMessage has returned.
    core::string text = FormatStringVA(format, args);
    va_end(args);
    LogMessage(text.c_str(), 0, file, line, mode, instanceId);
}

// The threading primitives and the memory manager report through this once the log exists.
static void ReportLowLevelFailure(FailureReportKind kind, const char* message, const char* file, int32_t line)
{
    // Console text goes straight to the stream through PrintConsole, without observers, traces or
    // the cleaned log; the other kinds become full log entries.
    switch (kind)
    {
        case FailureReportKind::kError: LogMessage(message, 0, file, line, kLogError); break;
        case FailureReportKind::kFatalError: LogMessage(message, 0, file, line, kLogError | kLogFatal); break;
        case FailureReportKind::kWarning: LogMessage(message, 0, file, line, kLogScriptingWarning); break;
        case FailureReportKind::kAssertion: LogAssertionMessage(message, file, line); break;
        case FailureReportKind::kOutOfMemory: LogMessage(message, 0, file, line, kLogOutOfMemory | kLogFatal | kLogError); break;
        case FailureReportKind::kConsole: PrintConsole("%s", message); break;
    }
}

// Installed during static initialisation of the program that links the log; reports made
// before that go to the standard error stream.
static const FailureReportFunction s_ReplacedReportFunction = SetFailureReportFunction(&ReportLowLevelFailure);

bool IsDebuggerAttached() { return false; }
void DebugAssertNoOp(...) {}

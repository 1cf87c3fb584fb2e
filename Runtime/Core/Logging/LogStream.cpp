// The log stream and the cleaned-log handlers, behind one lock.
#include "Runtime/Core/Logging/LogOutput.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Logging/Internal/LogInternal.h"
#include "Runtime/Core/Logging/LogHooks.h"
#include "Runtime/Threads/Mutex.h"
#include <atomic>
#include <unistd.h>

namespace
{
// Everything the lock guards. Swapping the stream and writing to it happen under the lock, so
// no thread writes to a stream that another thread is closing.
struct LogStreamState
{
    FILE* stream = nullptr;         // null until selected
    FILE* openedFile = nullptr;     // the file OpenLogFile opened, open even while "-" selects stdout
    char* path = nullptr;           // stored path under the "Log" label
    dynamic_array<CleanedLogHandler>* cleanedHandlers = nullptr; // created on first use, "Log" label
};
} // namespace

// Created on first use, so code that logs during static initialisation finds a constructed mutex
// whatever the order of the source files.
Mutex& LogLock()
{
    static Mutex mutex;
    return mutex;
}

// Callers hold LogLock while they use the returned reference. Like the mutex, the state is built
// on first use.
static LogStreamState& State()
{
    static LogStreamState state;
    return state;
}

// Atomic because LogOutputVPrintf reads the hook before it takes the lock.
static std::atomic<LogOutputHook> s_OutputHook{nullptr};
static std::atomic<PlayerSettingsExistFunction> s_PlayerSettingsExist{nullptr};

// Standard-output redirection; nothing here starts one, RestoreStandardOutput ends it.
static int s_SavedStdoutDescriptor = -1;
static fpos_t s_SavedStdoutPosition;

void SetLogOutputHook(LogOutputHook hook) { s_OutputHook.store(hook); }
LogOutputHook GetLogOutputHook() { return s_OutputHook.load(); }
void SetPlayerSettingsExistFunction(PlayerSettingsExistFunction function) { s_PlayerSettingsExist.store(function); }

static bool PlayerSettingsExist()
{
    // Counts as "no" until a function has been installed.
    PlayerSettingsExistFunction exists = s_PlayerSettingsExist.load();
    return exists != nullptr && exists();
}

// Caller holds the lock.
static FILE* CurrentStreamLocked()
{
    LogStreamState& state = State();
    if (state.stream != nullptr)
        return state.stream;
    // Both ways return the standard output, but it becomes the selected stream only once the
    // player settings exist. Before that the stream stays null and the question is asked again at
    // the next write.
    if (PlayerSettingsExist())
        state.stream = stdout;
    return stdout;
}

void LogOutputVPrintf(LogOutputType type, const char* format, va_list args)
{
    // The hook runs before the lock is taken, so it does not hold up writes of other threads. It
    // gets its own copy of the arguments because reading a va_list uses it up, and vfprintf still
    // needs the original.
    if (LogOutputHook hook = s_OutputHook.load())
    {
        va_list copy;
        va_copy(copy, args);
        bool write = hook(type, format, copy);
        va_end(copy);
        if (!write)
            return;
    }
    Mutex::AutoLock lock(LogLock());
    FILE* stream = CurrentStreamLocked();
    vfprintf(stream, format, args);
    // Flushing under the same lock hands the text to the system at once, so it is not lost in the
    // stdio buffer if the process dies.
    fflush(stream);
}

void LogOutputPrintf(LogOutputType type, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    LogOutputVPrintf(type, format, args);
    va_end(args);
}

void PrintConsoleVA(const char* format, va_list args)
{
    LogOutputVPrintf(kLogOutputConsole, format, args);
}

void PrintConsole(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    LogOutputVPrintf(kLogOutputConsole, format, args);
    va_end(args);
}

// The lock ends with this call, so the returned stream is good only until a later OpenLogFile
// closes it.
FILE* GetLogFile()
{
    Mutex::AutoLock lock(LogLock());
    return CurrentStreamLocked();
}

// Caller holds the lock. The old buffer is freed before the new text is copied, so path must not
// point into the stored path. A null path, or a failed allocation, leaves no path stored.
static void StorePathLocked(const char* path, size_t length)
{
    LogStreamState& state = State();
    if (state.path)
        TOVAN_FREE(kMemLog, state.path);
    state.path = nullptr;
    if (path == nullptr)
        return;
    char* copy = static_cast<char*>(TOVAN_MALLOC(kMemLog, length + 1));
    if (copy == nullptr)
        return;
    memcpy(copy, path, length);
    copy[length] = 0;
    state.path = copy;
}

// Only stores the text; the stream changes through OpenLogFile alone.
void SetLogFilePath(const char* path)
{
    Mutex::AutoLock lock(LogLock());
    StorePathLocked(path, path ? strlen(path) : 0);
}

void SetLogFilePath(const core::string& path)
{
    Mutex::AutoLock lock(LogLock());
    StorePathLocked(path.c_str(), path.size());
}

void ClearLogFilePath()
{
    Mutex::AutoLock lock(LogLock());
    StorePathLocked(nullptr, 0);
}

bool HasLogFilePath()
{
    Mutex::AutoLock lock(LogLock());
    // An empty string that was set counts as a path, since it is stored as a one-byte buffer and
    // the pointer is not null.
    return State().path != nullptr;
}

core::string GetLogFilePath()
{
    Mutex::AutoLock lock(LogLock());
    // Returns a copy made under the lock, because the stored buffer is freed when the path
    // changes.
    return core::string(State().path ? State().path : "", kMemString);
}

void OpenLogFile(const char* path)
{
    Mutex::AutoLock lock(LogLock());
    LogStreamState& state = State();
    if (path == nullptr || path[0] == 0 || strcmp(path, "-") == 0)
    {
        state.stream = stdout;
        return;
    }
    // The file opened before is closed even when "-" had switched the stream away from it.
    if (state.openedFile != nullptr)
    {
        // The stream may still point to the closed file until it is reassigned below; holding the
        // lock throughout keeps writers from seeing that.
        fclose(state.openedFile);
        state.openedFile = nullptr;
    }
    StorePathLocked(path, strlen(path));
    // On failure both pointers become null, and CurrentStreamLocked then falls back to the
    // standard output.
    state.openedFile = fopen(path, "w");
    state.stream = state.openedFile;
}

// Duplicates are kept: a handler added twice is called twice for each entry, and one
// RemoveCleanedLogHandler call removes both.
void AddCleanedLogHandler(CleanedLogHandler handler)
{
    Mutex::AutoLock lock(LogLock());
    LogStreamState& state = State();
    if (state.cleanedHandlers == nullptr)
        state.cleanedHandlers = TOVAN_NEW(dynamic_array<CleanedLogHandler>, kMemLog)(kMemLog);
    if (state.cleanedHandlers)
        state.cleanedHandlers->push_back(handler);
}

void RemoveCleanedLogHandler(CleanedLogHandler handler)
{
    Mutex::AutoLock lock(LogLock());
    dynamic_array<CleanedLogHandler>* handlers = State().cleanedHandlers;
    if (handlers == nullptr)
        return;
    // Walks from the end so that erasing shifts only elements already checked. With two handlers i
    // takes the values 1 and 0, and with none the loop body never runs.
    for (size_t i = handlers->size(); i-- > 0;)
        if ((*handlers)[i] == handler)
            handlers->erase(handlers->begin() + i);
}

// The handlers run with the log lock held, so a slow one delays every write to the stream.
void WriteCleanedLog(LogType type, const char* format, ...)
{
    Mutex::AutoLock lock(LogLock());
    dynamic_array<CleanedLogHandler>* handlers = State().cleanedHandlers;
    if (handlers == nullptr)
        return;
    for (size_t i = 0; i < handlers->size(); ++i)
    {
        // The list is started anew for each handler, since the one before has used it up.
        va_list args;
        va_start(args, format);
        (*handlers)[i](type, format, args);
        va_end(args);
    }
}

void LogCleanup()
{
    Mutex::AutoLock lock(LogLock());
    LogStreamState& state = State();
    TOVAN_DELETE(state.cleanedHandlers, kMemLog);
    // With the pointer null, WriteCleanedLog does nothing, and a later AddCleanedLogHandler
    // creates a new array.
    state.cleanedHandlers = nullptr;
    StorePathLocked(nullptr, 0);
}

void RestoreStandardOutput()
{
    if (s_SavedStdoutDescriptor == -1)
        return;
    // Text still in the buffer belongs to the redirection target, so it must leave before dup2
    // points the descriptor back to the saved output.
    fflush(stdout);
    dup2(s_SavedStdoutDescriptor, fileno(stdout));
    close(s_SavedStdoutDescriptor);
    clearerr(stdout);
    fsetpos(stdout, &s_SavedStdoutPosition);
    // Marks the redirection as ended, so a second call returns at once and WriteToStandardOutput
    // uses stdout again.
    s_SavedStdoutDescriptor = -1;
}

void WriteToStandardOutput(const char* text, size_t length)
{
    if (s_SavedStdoutDescriptor != -1)
    {
        while (length > 0)
        {
            // One write may take only part of the text: if 4 of 10 bytes are accepted, the next
            // round sends the remaining 6. An interrupted call is repeated; any other error, or a
            // zero result, gives up the rest.
            ssize_t written = write(s_SavedStdoutDescriptor, text, length);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return;
            text += written;
            length -= size_t(written);
        }
        return;
    }
    fwrite(text, 1, length, stdout);
    fflush(stdout);
}

// The text must not be null. With a limit of 4, "abcdef\ngh" is printed as "abcd", "ef" and "gh",
// each on its own line. Each piece is a separate write, so output of other threads can come
// between them.
void PrintConsoleLines(const char* text, int limit)
{
    if (limit < 0)
        limit = 1023;
    const char* p = text;
    while (*p == '\r' || *p == '\n')
        ++p;
    while (*p)
    {
        size_t run = strcspn(p, "\r\n");
        // The piece never exceeds limit, which is an int, so the cast for "%.*s" below loses
        // nothing.
        size_t piece = run > size_t(limit) ? size_t(limit) : run;
        PrintConsole("%.*s\n", int(piece), p);
        p += piece;
        if (*p == '\r' || *p == '\n')
            while (*p == '\r' || *p == '\n')
                ++p;
        // A limit of 0 would never advance; end rather than loop.
        if (piece == 0 && *p != 0 && *p != '\r' && *p != '\n')
            break;
    }
}

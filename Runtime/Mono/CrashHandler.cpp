#include "Runtime/Mono/CrashHandler.h"
#define UNW_LOCAL_ONLY
#include <libunwind.h>
#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <ucontext.h>
#include <unistd.h>
#include "Runtime/Core/Logging/LogOutput.h"
#include "Runtime/Mono/ScriptingRuntimeOutput.h"

namespace
{
const size_t kNameBufferSize = 8192;
// Prepared before any crash: the demangler writes into a malloc'd buffer it may grow, and the
// handler must not depend on allocating when the fault happened inside the allocator.
char s_NameBuffer[kNameBufferSize];
char s_LineBuffer[kNameBufferSize + 64];
char* s_DemangleBuffer = nullptr;
size_t s_DemangleBufferSize = 0;

std::atomic<int> s_HandlerEntered { 0 };
// Walking a damaged stack can fault again; such a fault ends the trace where it is.
std::atomic<bool> s_TraceActive { false };
sigjmp_buf s_TraceJump;
const int kFaultSignals[] = { SIGSEGV, SIGBUS, SIGFPE, SIGILL };

// The runtime delivers crash signals on its small alternate signal stack, too small for the
// unwinder and the demangler: the trace runs on a stack of its own, prepared beforehand.
const size_t kTraceStackSize = 512 * 1024;
alignas(16) char s_TraceStack[kTraceStackSize];
ucontext_t s_TraceContext;
ucontext_t s_HandlerContext;
void* s_SignalContext = nullptr;
std::atomic<CrashManagedFrameLookup> s_ManagedFrameLookup { nullptr };
std::atomic<int> s_OutputDescriptor { STDOUT_FILENO };

// A handler stuck on a lock the crashed thread held ends the process instead of hanging it.
const unsigned kHandlerWatchdogSeconds = 10;

void WriteAll(const char* text, size_t length)
{
    while (length > 0)
    {
        ssize_t written = write(s_OutputDescriptor.load(), text, length);
        if (written <= 0)
            return;
        text += written;
        length -= static_cast<size_t>(written);
    }
}

void WriteText(const char* text)
{
    WriteAll(text, strlen(text));
}

// The runtime reports why it aborts (a script's FailFast reason, a fatal runtime error) on the
// standard error just before: its last output goes into the log with the abort.
void WriteRuntimeReport()
{
    size_t length = 0;
    const char* tail = GetScriptingRuntimeOutputTail(length);
    if (length == 0)
        return;
    WriteText("Last output of the scripting runtime:\n");
    WriteAll(tail, length);
    if (tail[length - 1] != '\n')
        WriteText("\n");
}

const char* DemangledOrRaw(const char* name)
{
    if (s_DemangleBuffer == nullptr)
        return name;
    int status = -1;
    size_t size = s_DemangleBufferSize;
    char* result = abi::__cxa_demangle(name, s_DemangleBuffer, &size, &status);
    if (status != 0 || result == nullptr)
        return name;
    // The demangler may have grown (reallocated) the buffer: keep the new one.
    s_DemangleBuffer = result;
    if (size > s_DemangleBufferSize)
        s_DemangleBufferSize = size;
    return result;
}
}

void SetCrashHandlerManagedFrameLookup(CrashManagedFrameLookup lookup)
{
    if (s_DemangleBuffer == nullptr)
    {
        s_DemangleBufferSize = kNameBufferSize;
        s_DemangleBuffer = static_cast<char*>(malloc(s_DemangleBufferSize));
    }
    UpdateCrashHandlerOutput();
    s_ManagedFrameLookup.store(lookup);
}

void UpdateCrashHandlerOutput()
{
    FILE* log = GetLogFile();
    if (log != nullptr)
        s_OutputDescriptor.store(fileno(log));
}

namespace
{
void PrintFrames(unw_cursor_t& cursor)
{
    int frame = 0;
    do
    {
        unw_word_t ip = 0;
        unw_get_reg(&cursor, UNW_REG_IP, &ip);
        unw_word_t offset = 0;
        s_NameBuffer[0] = '\0';
        bool named = unw_get_proc_name(&cursor, s_NameBuffer, kNameBufferSize, &offset) == 0 && s_NameBuffer[0] != '\0';

        const char* text;
        if (named)
            text = DemangledOrRaw(s_NameBuffer);
        else
        {
            CrashManagedFrameLookup lookup = s_ManagedFrameLookup.load();
            char* managedName = lookup != nullptr ? lookup(reinterpret_cast<void*>(ip)) : nullptr;
            text = managedName != nullptr ? managedName : (s_NameBuffer[0] != '\0' ? s_NameBuffer : "(Unknown)");
        }
        // The zero-padded pointer is the trace's established line form.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
        int length = snprintf(s_LineBuffer, sizeof(s_LineBuffer), "#%-3d%016p in %s\n", frame, reinterpret_cast<void*>(ip), text);
#pragma GCC diagnostic pop
        if (length > 0)
            WriteAll(s_LineBuffer, static_cast<size_t>(length) < sizeof(s_LineBuffer) ? static_cast<size_t>(length) : sizeof(s_LineBuffer) - 1);
        ++frame;
    } while (unw_step(&cursor) > 0);
}

// From inside the handler the walk starts at the interrupted frame itself: stepping out through
// the runtime's chained handler and the signal trampoline (on the runtime's alternate signal
// stack) is where unwinding goes wrong.
void PrintCrashStackTraceFromSignal(void* signalContext)
{
    unw_cursor_t cursor;
    if (unw_init_local2(&cursor, static_cast<unw_context_t*>(signalContext), UNW_INIT_SIGNAL_FRAME) != 0)
        return;
    PrintFrames(cursor);
}
}

// Runs the walk; a fault inside it ends the trace where it is.
void RunTraceOnOwnStack()
{
    if (sigsetjmp(s_TraceJump, 1) == 0)
    {
        s_TraceActive.store(true);
        if (s_SignalContext != nullptr)
            PrintCrashStackTraceFromSignal(s_SignalContext);
        else
            PrintCrashStackTrace();
    }
    s_TraceActive.store(false);
}

void PrintCrashStackTrace()
{
    unw_context_t context;
    unw_cursor_t cursor;
    if (unw_getcontext(&context) != 0 || unw_init_local(&cursor, &context) != 0)
        return;
    // This function's caller frames up to the code that crashed are not printed.
    for (int i = 0; i < 3; ++i)
        if (unw_step(&cursor) <= 0)
            return;
    if (unw_step(&cursor) > 0)
        PrintFrames(cursor);
}

void HandleCrashSignal(int signalNumber, siginfo_t* info, void* context)
{
    // A fault while the trace is written (a broken stack, a corrupt heap) ends the process with
    // that signal's default action rather than entering the handler again.
    if (s_HandlerEntered.exchange(1) != 0)
    {
        if (s_TraceActive.load())
            siglongjmp(s_TraceJump, 1);
        signal(signalNumber, SIG_DFL);
        raise(signalNumber);
        return;
    }
    signal(SIGALRM, SIG_DFL);
    alarm(kHandlerWatchdogSeconds);

    // A fault inside the trace must reach this handler again (the runtime's handler and the
    // blocked signal would otherwise let the kernel end the process mid-trace).
    sigset_t faults;
    sigemptyset(&faults);
    for (int fault : kFaultSignals)
    {
        struct sigaction action = {};
        action.sa_sigaction = HandleCrashSignal;
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        sigaction(fault, &action, nullptr);
        sigaddset(&faults, fault);
    }
    sigprocmask(SIG_UNBLOCK, &faults, nullptr);

    WriteText(signalNumber == SIGABRT ? "Aborting: received SIGABRT (a fatal error of the scripting runtime or a native library)\n"
                                      : "Receiving unhandled NULL exception\n");
    if (signalNumber == SIGABRT)
        WriteRuntimeReport();
    s_SignalContext = context;
    if (context != nullptr && getcontext(&s_TraceContext) == 0)
    {
        s_TraceContext.uc_stack.ss_sp = s_TraceStack;
        s_TraceContext.uc_stack.ss_size = sizeof(s_TraceStack);
        s_TraceContext.uc_link = &s_HandlerContext;
        makecontext(&s_TraceContext, RunTraceOnOwnStack, 0);
        swapcontext(&s_HandlerContext, &s_TraceContext);
    }
    else
        RunTraceOnOwnStack();
    // The runtime may hold SIGABRT; abort must end the process, not re-enter a handler.
    signal(SIGABRT, SIG_DFL);
    abort();
}

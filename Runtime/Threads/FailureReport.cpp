/*
 * Routes low-level failure reports to one process-wide function pointer, or to standard error
 * while that pointer is null. ReportFailureFormat renders its arguments into text and hands it to
 * ReportFailure, which picks the receiver on each call.
 */
#include "Runtime/Threads/FailureReport.h"
#include <atomic>
#include <cstdarg>
#include <cstdio>

// Constant-initialised, so reports made during static initialisation find the default.
static std::atomic<FailureReportFunction> s_ReportFunction{nullptr};

FailureReportFunction SetFailureReportFunction(FailureReportFunction function)
{
    return s_ReportFunction.exchange(function, std::memory_order_acq_rel);
}

static void ReportToStandardError(FailureReportKind kind, const char* message, const char* file, int32_t line)
{
    if (kind == FailureReportKind::kConsole)
        fputs(message, stderr);
    else
        fprintf(stderr, "%s (Filename: %s Line: %d)\n", message, file, int(line));
}

void ReportFailure(FailureReportKind kind, const char* message, const char* file, int32_t line)
{
    // One load into a local keeps the null test and the call on the same pointer, even when
    // another thread swaps the receiver in between.
    FailureReportFunction function = s_ReportFunction.load(std::memory_order_acquire);
    if (function != nullptr)
        function(kind, message, file, line);
    else
        ReportToStandardError(kind, message, file, line);
}

void ReportFailureFormat(FailureReportKind kind, const char* file, int32_t line, const char* format, ...)
{
    // A stack buffer: these layers may report while the heap is out of memory.
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // The text lives in this stack frame, so a receiver that keeps the message must copy it before
    // returning.
    ReportFailure(kind, text, file, line);
}

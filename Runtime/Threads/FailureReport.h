#pragma once
// The threading primitives and the memory manager sit below the log, so they cannot call it.
// They report failures through one function that the log installs when it starts. Until then
// (and in programs without the log) reports go to the standard error stream, so nothing is
// lost during static initialisation.
#include <cstdint>

// What a report is; the log maps each kind to its own entry mode.
enum class FailureReportKind : int32_t
{
    kError,
    kFatalError,
    kWarning,
    kAssertion,
    kOutOfMemory,
    kConsole,  // raw text, written without the entry formatting
};

typedef void (*FailureReportFunction)(FailureReportKind kind, const char* message, const char* file, int32_t line);
// Installs the receiver of every report and returns the one it replaces; null restores the
// standard-error default.
FailureReportFunction SetFailureReportFunction(FailureReportFunction function);

void ReportFailure(FailureReportKind kind, const char* message, const char* file, int32_t line);
// printf-style; the text is cut at 1023 characters (the reports of these layers are short).
void ReportFailureFormat(FailureReportKind kind, const char* file, int32_t line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

#define LOW_LEVEL_ERROR(...) ReportFailureFormat(FailureReportKind::kError, __FILE__, __LINE__, __VA_ARGS__)
#define LOW_LEVEL_FATAL(...) ReportFailureFormat(FailureReportKind::kFatalError, __FILE__, __LINE__, __VA_ARGS__)
#define LOW_LEVEL_WARNING(...) ReportFailureFormat(FailureReportKind::kWarning, __FILE__, __LINE__, __VA_ARGS__)
#define LOW_LEVEL_CONSOLE(...) ReportFailureFormat(FailureReportKind::kConsole, __FILE__, __LINE__, __VA_ARGS__)
// An invariant check of these layers: a failure reports an assertion and continues.
#define LOW_LEVEL_ASSERT_MSG(condition, ...) \
    do { if (!(condition)) ReportFailureFormat(FailureReportKind::kAssertion, __FILE__, __LINE__, __VA_ARGS__); } while (0)

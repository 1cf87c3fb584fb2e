#pragma once
// What the scripting runtime prints (its warnings, error reports, a script's FailFast reason)
// goes to the standard error, as the runtime would print it itself, and its last bytes are kept
// for the crash handler: an abort the runtime raises follows its report, which the handler then
// copies into the log. Runtime messages never reach the log otherwise.
#include <cstdarg>
#include <cstddef>

// Room kept for the runtime's last output; older bytes are dropped first.
constexpr size_t kScriptingRuntimeOutputTailSize = 2048;

// The runtime's print function (vprintf form), handed to the runtime at start-up; any thread.
int PrintScriptingRuntimeOutput(const char* format, va_list args);
// The last bytes the runtime printed, oldest first (length 0 before any). Safe inside a signal
// handler: it takes no lock, so a print still under way on another thread may show half-written.
const char* GetScriptingRuntimeOutputTail(size_t& length);

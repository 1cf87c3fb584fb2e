#pragma once
// A managed exception as log text: its message, its stack trace before and after the managed
// post-processing, and the script file and line the trace points at.
#include <cstdint>
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Mono/ScriptingRuntimeTypes.h"

struct ScriptingExceptionText
{
    core::string message;
    core::string stackTrace;
    core::string rawStackTrace;
    int32_t errorNumber = 0;
    core::string file;
    int32_t line = -1;
};

// Never fails: whatever cannot be extracted stays at its default.
void ExtractScriptingExceptionText(ScriptingExceptionPtr exception, ScriptingExceptionText& out);
// Reads the first "(at path:line)" frame location. True only when a later frame replaced a first
// location that carries a drive letter and lies outside the current directory; the values of the
// first location stay in place otherwise.
bool ExtractFileAndLineFromStackTrace(const core::string& trace, int32_t& line, core::string& file);

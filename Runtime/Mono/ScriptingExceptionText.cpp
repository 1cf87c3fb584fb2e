#include "Runtime/Mono/ScriptingExceptionText.h"
#include <cctype>
#include <cstdlib>
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Files/CurrentDirectory.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingRuntimeFunctions.h"

namespace
{
const char kLocationStart[] = "(at ";
const size_t kLocationStartLength = sizeof(kLocationStart) - 1;

struct FrameLocation
{
    core::string file;
    int32_t line;
    size_t colon;
};

// The first "(at path:number" at or after `from`; the "(" must stand among the first n - 3
// characters.
bool FindFrameLocation(const core::string& trace, size_t from, FrameLocation& out)
{
    size_t n = trace.size();
    size_t at = trace.find(kLocationStart, from);
    if (at == core::string::npos || at >= n - 3)
        return false;
    size_t pathStart = at + kLocationStartLength;
    if (pathStart >= n)
        return false;
    // The line's colon is the first one followed by a digit: a drive letter's colon is not.
    size_t colon = trace.find(':', pathStart);
    while (colon != core::string::npos && (colon + 1 >= n || !isdigit(static_cast<unsigned char>(trace[colon + 1]))))
        colon = trace.find(':', colon + 1);
    if (colon == core::string::npos)
        return false;
    out.file = trace.substr(pathStart, colon - pathStart);
    out.line = int32_t(strtol(trace.c_str() + colon + 1, nullptr, 10));
    out.colon = colon;
    for (size_t i = 0; i < out.file.size(); ++i)
        if (out.file[i] == '\\')
            out.file[i] = '/';
    return true;
}

core::string TakeRuntimeText(char* text, bool& present)
{
    present = text != nullptr;
    core::string result(text != nullptr ? text : "");
    if (text != nullptr)
        g_ScriptingRuntime.mono_tovan_g_free(text);
    return result;
}
}

bool ExtractFileAndLineFromStackTrace(const core::string& trace, int32_t& line, core::string& file)
{
    if (!IsFileSystemCreated() || trace.size() <= 3)
        return false;
    FrameLocation first;
    if (!FindFrameLocation(trace, 0, first))
        return false;
    file = first.file;
    line = first.line;

    core::string workingDirectory = GetCurrentDirectory();
    if (workingDirectory.empty() || file.find(workingDirectory) == 0 || file.empty() || file.find(':') == core::string::npos)
        return false;

    // A drive-letter path outside the project: the first frame in a project-relative file wins.
    size_t from = first.colon + 1;
    FrameLocation candidate;
    while (FindFrameLocation(trace, from, candidate))
    {
        from = candidate.colon + 1;
        if (!candidate.file.empty() && candidate.file.find(':') != core::string::npos)
            continue;
        file = candidate.file;
        line = candidate.line;
        return true;
    }
    return true;
}

void ExtractScriptingExceptionText(ScriptingExceptionPtr exception, ScriptingExceptionText& out)
{
    out = ScriptingExceptionText();
    ScriptingStringPtr messageSlot = nullptr;
    ScriptingStringPtr traceSlot = nullptr;
    ScriptingExceptionPtr thrown = nullptr;
    if (GetMonoManagerPtr() != nullptr)
    {
        ScriptingMethodPtr extract = GetCoreScriptingClasses().Method(kCoreExtractStringFromExceptionInternal);
        if (extract != nullptr)
        {
            ScriptingInvocation invocation(extract);
            invocation.logExceptions = false;
            invocation.Arguments().AddObject(reinterpret_cast<ScriptingObjectPtr>(exception));
            invocation.Arguments().AddOutReference(&messageSlot);
            invocation.Arguments().AddOutReference(&traceSlot);
            invocation.InvokeChecked(&thrown);
        }
    }
    if (thrown != nullptr)
    {
        const char* className = GetScriptingClassName(g_ScriptingRuntime.mono_object_get_class(reinterpret_cast<ScriptingObjectPtr>(thrown)));
        core::string text = core::string("Couldn't extract exception string from exception (another exception of class '") + className +
            "' was thrown while processing the stack trace)";
        LogMessage(text.c_str(), 0, __FILE__, __LINE__, kLogError);
        return;
    }

    bool hasMessage = false;
    bool hasTrace = false;
    core::string message = TakeRuntimeText(messageSlot != nullptr ? g_ScriptingRuntime.mono_string_to_utf8(messageSlot) : nullptr, hasMessage);
    core::string raw = TakeRuntimeText(traceSlot != nullptr ? g_ScriptingRuntime.mono_string_to_utf8(traceSlot) : nullptr, hasTrace);
    core::string stackTrace;
    core::string file;
    int32_t line = -1;
    if (hasTrace && !raw.empty())
    {
        core::string processed;
        PostprocessStacktrace(raw.c_str(), processed);
        stackTrace += processed;
        (void)ExtractFileAndLineFromStackTrace(stackTrace, line, file);
    }
    out.message = message;
    out.stackTrace = stackTrace;
    out.rawStackTrace = raw;
    out.errorNumber = 0;
    out.file = file;
    out.line = line;
}

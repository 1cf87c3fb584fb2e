/*
 * Turns the argument array into start-up flags and answers later queries about options.
 * ParseCommandLine stores the caller's pointer without copying the strings, then sets the flags
 * through the same lookup that other code uses. Each query scans the array again: FindOption
 * locates the option and IsOptionValue decides how far its values reach. Before parsing, the count
 * is zero, so queries find nothing. The stored argument list is separate state that parsing never
 * touches.
 */
#include "Runtime/Core/CommandLine/CommandLine.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Logging/LogOutput.h"
#include "Runtime/Core/Strings/StringCompare.h"
#include <atomic>
#include <cstdlib>

static int s_Argc = 0;
static const char* const* s_Argv = nullptr;
// The main loop overwrites batch mode every frame while other threads may read it.
static std::atomic<bool> s_BatchMode{false};
static bool s_TestRun = false;
static bool s_Automated = false;

// Built on the first call, so other static initialisers can use it whatever order they run in.
static dynamic_array<core::string>& StoredArgumentList()
{
    static dynamic_array<core::string> list(kMemString);
    return list;
}

// "-" alone and "-12" are values; an empty argument and "-x" are not.
static bool IsOptionValue(const char* argument)
{
    // The null test lets callers pass array elements unchecked; a null element ends a value list
    // just as an empty one does.
    if (argument == nullptr || argument[0] == 0)
        return false;
    if (argument[0] != '-')
        return true;
    char next = argument[1];
    return next == 0 || (next >= '0' && next <= '9');
}

static core::string MakeProbe(const core::string& name)
{
    // The dash is added here, so callers pass the bare name: "batchmode" is looked up as
    // "-batchmode".
    core::string probe(name.get_memory_label());
    probe.reserve(name.size() + 1);
    probe.push_back('-');
    probe.append(name);
    return probe;
}

// Index of the first argument that is the option, or -1.
static int FindOption(const core::string& name)
{
    core::string probe = MakeProbe(name);
    for (int i = 0; i < s_Argc; ++i)
        if (s_Argv[i] && StrICmp(s_Argv[i], probe.c_str()) == 0)
            return i;
    return -1;
}

void ParseCommandLine(int argc, const char* const* argv)
{
    // A null array gives a count of zero whatever argc says, so the loops below never index it; a
    // negative argc is also treated as zero.
    s_Argc = argv ? (argc < 0 ? 0 : argc) : 0;
    s_Argv = argv;
    // The lookups read s_Argc and s_Argv, so both must be set before any flag is decided.
    s_BatchMode = HasCommandLineOption("batchmode");
    s_TestRun = HasCommandLineOption("runTests");
    if (!s_TestRun)
        s_TestRun = HasCommandLineOption("runEditorTests");
    s_Automated = HasCommandLineOption("automated");

    // A missing or unknown level matches no branch and leaves the stack trace settings as they
    // were.
    if (HasCommandLineOption("stackTraceLogType"))
    {
        // Compared case-sensitively: "full" is not a level.
        core::string level = GetCommandLineOptionValue("stackTraceLogType");
        if (level == "None")
            SetAllStackTraceLogTypes(kStackTraceNone);
        else if (level == "ScriptOnly")
            SetAllStackTraceLogTypes(kStackTraceScriptOnly);
        else if (level == "Full")
            SetAllStackTraceLogTypes(kStackTraceFull);
    }
}

bool HasCommandLineOption(const core::string& name)
{
    return FindOption(name) >= 0;
}

dynamic_array<core::string> GetCommandLineOptionValues(const core::string& name)
{
    dynamic_array<core::string> values(kMemString);
    int option = FindOption(name);
    if (option < 0)
        return values;
    // The whole argument count is an upper bound for the values, so the loop never has to grow the
    // array.
    values.reserve(size_t(s_Argc));
    for (int i = option + 1; i < s_Argc && IsOptionValue(s_Argv[i]); ++i)
        values.push_back(core::string(s_Argv[i], kMemString));
    return values;
}

core::string GetCommandLineOptionValue(const core::string& name)
{
    int option = FindOption(name);
    // An absent option and one without a value both give an empty string; HasCommandLineOption
    // tells them apart.
    if (option >= 0 && option + 1 < s_Argc && IsOptionValue(s_Argv[option + 1]))
        return core::string(s_Argv[option + 1], kMemString);
    return core::string(kMemString);
}

dynamic_array<core::string> GetCommandLineArguments()
{
    dynamic_array<core::string> arguments(kMemString);
    if (s_Argc > 1)
        arguments.reserve(size_t(s_Argc - 1));
    // A null argument becomes an empty string rather than being skipped, so entry i - 1 of the
    // result always matches argument i.
    for (int i = 1; i < s_Argc; ++i)
        arguments.push_back(core::string(s_Argv[i] ? s_Argv[i] : "", kMemString));
    return arguments;
}

int GetCommandLineArgc() { return s_Argc; }
const char* const* GetCommandLineArgv() { return s_Argv; }

const char* GetCommandLineValueAt(int index, int argc, const char* const* argv)
{
    if (argv == nullptr || index < 0 || index >= argc)
        return nullptr;
    return IsOptionValue(argv[index]) ? argv[index] : nullptr;
}

bool IsBatchMode() { return s_BatchMode.load(std::memory_order_relaxed); }
// Relaxed order is enough because the flag publishes no other data; a reader needs only an untorn
// value.
void SetBatchMode(bool batchMode) { s_BatchMode.store(batchMode, std::memory_order_relaxed); }
bool IsTestRun() { return s_TestRun; }
bool IsAutomated() { return s_Automated; }
bool IsHumanControllingUs() { return !(IsBatchMode() || s_Automated || s_TestRun); }

static bool IsSecretOptionName(const char* name, size_t length)
{
    static const char* const kSecretWords[] = {"password", "token", "key", "secret"};
    // Copied because the name may be followed by "=value" rather than a terminator, and the search
    // must not run into the value.
    core::string nameText(name, length, kMemTempAlloc);
    // A match anywhere in the name counts, so "-keyboard" has its values hidden too.
    for (const char* word : kSecretWords)
        if (StrIStr(nameText.c_str(), word) != nullptr)
            return true;
    return false;
}

void PrintCommandLine()
{
    bool hideValues = false;
    for (int i = 0; i < s_Argc; ++i)
    {
        const char* argument = s_Argv[i] ? s_Argv[i] : "";
        // Hiding lasts until an argument is no longer a value: "-token a b -x" prints "-token",
        // "(hidden)" twice, then "-x".
        if (hideValues && IsOptionValue(argument))
        {
            PrintConsole("%s\n", "(hidden)");
            continue;
        }
        hideValues = false;
        if (argument[0] == '-' && !IsOptionValue(argument))
        {
            const char* name = argument + 1;
            // Extra dashes are skipped, so "--password" is tested as "password".
            while (*name == '-')
                ++name;
            const char* equals = strchr(name, '=');
            // Only the part before "=" is tested: "-file=token.txt" is printed in full.
            size_t nameLength = equals ? size_t(equals - name) : strlen(name);
            if (IsSecretOptionName(name, nameLength))
            {
                if (equals)
                {
                    // "-password=..." carries its value inline.
                    PrintConsole("%.*s=(hidden)\n", int(equals - argument), argument);
                    continue;
                }
                hideValues = true;
            }
        }
        PrintConsole("%s\n", argument);
    }
}

void SetStoredArgumentList(const dynamic_array<core::string>& arguments)
{
    StoredArgumentList() = arguments;
}

dynamic_array<core::string> GetStoredArgumentList()
{
    return StoredArgumentList();
}

void ReportBatchModeFailure(const core::string& message)
{
    if (message.empty())
        return;
    ErrorString(message.c_str());
    if (!IsBatchMode())
        return;
    // Standard output is restored before the notice is printed, and exit does not return, so code
    // after a call runs only outside batch mode or for an empty message.
    RestoreStandardOutput();
    PrintConsole("\nAborting batchmode due to failure:\n%s\n\n", message.c_str());
    exit(1);
}

/*
 * Checks how the runtime version is chosen, and how the runtime library is opened, bound to its
 * function table and unloaded. The version and the table are process-wide state, so the work runs
 * in child processes and leaves the test process as it was. Results come back as an exit code and
 * as printed output, which the parent searches for the expected messages.
 */
#include <gtest/gtest.h>
#include <string>
#include "Runtime/Core/Modules/DynamicLibrary.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/ScriptingRuntimeFunctions.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"
#include "Platform/Linux/RuntimeEnvironment.h"

namespace
{
// ReadBootValue is handed over as a plain function and cannot capture the current case, so the
// value reaches it through this variable.
const char* s_BootValue = nullptr;
const char* ReadBootValue(const char* key)
{
    return std::string(key) == "scripting-runtime-version" ? s_BootValue : nullptr;
}

// Counts occurrences that do not overlap: "aa" is found twice in "aaaa". The part must not be
// empty, or the search would stay at one position and the loop would not end.
size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// The size test comes first because the subtraction would wrap around for a text shorter than the
// suffix.
bool EndsWith(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// One boot option value, where null means the option is absent, with the version set beforehand
// and the one expected afterwards. Version 0 is legacy and 1 is latest. The valid cases start from
// the opposite version, so the option has to change it; invalid ones must leave it alone.
struct BootCase
{
    const char* value;
    int startVersion;
    int expectedVersion;
    bool reportsInvalid;
};

TEST(ScriptingRuntimeLoading, BootOptionSelectsTheVersionIgnoringCase)
{
    const BootCase cases[] = {
        { nullptr, 0, 0, false },
        { "LATEST", 0, 1, false },
        { "Latest", 0, 1, false },
        { "LeGaCy", 1, 0, false },
        { "legacy", 1, 0, false },
        { "latest ", 0, 0, true },
        { "mono", 0, 0, true },
    };
    for (const BootCase& c : cases)
    {
        ChildResult result = RunInChild([&] {
            s_BootValue = c.value;
            SetScriptingBootConfigReader(ReadBootValue);
            SetScriptingRuntimeVersion(c.startVersion);
            ScriptingRuntimeVersionFromBootConfig();
            // The version chooses where start-up looks for the runtime.
            core::string library;
            core::string folder;
            GetScriptingRuntimePaths(static_cast<ScriptingRuntimeVersion>(GetScriptingRuntimeVersion()), library, folder);
            const char* expected = GetScriptingRuntimeVersion() == kScriptingRuntimeVersionLatest
                ? "MonoBleedingEdge/x86_64/libmonobdwgc-2.0.so" : "Mono/x86_64/libmono.so";
            // 100 is neither version number, so a wrong library path cannot pass for a version in
            // the exit code.
            if (!EndsWith(library.c_str(), expected))
                return 100;
            return GetScriptingRuntimeVersion();
        });
        SCOPED_TRACE(c.value != nullptr ? c.value : "(none)");
        EXPECT_EQ(c.expectedVersion, result.exitCode);
        std::string invalid = std::string("Invalid argument '") + (c.value ? c.value : "") + "' specified for boot config option 'scripting-runtime-version'";
        // Compares presence with expectation, so a message printed for a valid value fails as well
        // as one missing for an invalid value.
        EXPECT_EQ(c.reportsInvalid, result.output.find(invalid) != std::string::npos) << result.output;
    }
}

TEST(ScriptingRuntimeLoading, MissingLibraryIsReportedOnceWithoutLookups)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    std::string path = MonoTestDataPath("Empty/MonoBleedingEdge/x86_64/libmonobdwgc-2.0.so");
    // Success is turned into exit code 1, so the 0 expected below means that resolving failed.
    ChildResult result = RunInChild([&] { return ResolveScriptingRuntimeSymbols(core::string(path.c_str())) ? 1 : 0; });
    EXPECT_EQ(0, result.exitCode);
    EXPECT_EQ(1u, CountOf(result.output, "Unable to load mono library from " + path + "\n")) << result.output;
    // No "not found" line means that no function was looked up after the library failed to open.
    EXPECT_EQ(0u, CountOf(result.output, "not found"));
}

TEST(ScriptingRuntimeLoading, MissingExportsAreAllListedAndTheLibraryIsClosed)
{
    const char* path = getenv("TOVAN_INCOMPLETE_RUNTIME");
    if (path == nullptr)
        GTEST_FAIL() << "TOVAN_INCOMPLETE_RUNTIME is not set: run through ctest, or set it to the built IncompleteScriptingRuntime library";
    ChildResult result = RunInChild([&] {
        LogCapture log;
        bool resolved = ResolveScriptingRuntimeSymbols(core::string(path));
        CHILD_CHECK(!resolved);
        CHILD_CHECK(log.Count("Could not load symbol") == 3);
        // A failed lookup must not leave the library registered as loaded.
        CHILD_CHECK(GetLoadedDynamicLibrary(path) == nullptr);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
    // The loaded-library layer's error lines come between them: only the order is checked.
    const char* expected[] = {
        "mono: function mono_add_internal_call not found\n",
        "mono: function mono_jit_init not found\n",
        "mono: function mono_tovan_g_free not found\n",
        "mono: function lookup failed\n",
    };
    // Each search starts where the previous line was found. The lines differ, so finding them all
    // this way proves their order.
    size_t at = 0;
    for (const char* line : expected)
    {
        at = result.output.find(line, at);
        ASSERT_NE(std::string::npos, at) << line << result.output;
    }
    // Three missing functions and the closing summary make four; a fifth line would mean that
    // another lookup failed.
    EXPECT_EQ(4u, CountOf(result.output, "mono: function "));
}

TEST(ScriptingRuntimeLoading, EveryFunctionResolvesOverTheShimAndUnloadClearsThem)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    std::string path = MonoTestDataPath("MonoBleedingEdge/x86_64/libmonobdwgc-2.0.so");
    ChildResult result = RunInChild([&] {
        // The table's size is fixed here on purpose as a number, so adding or removing a runtime
        // function means changing it too.
        CHILD_CHECK(GetScriptingRuntimeFunctionCount() == 222);
        CHILD_CHECK(ResolveScriptingRuntimeSymbols(core::string(path.c_str())));
        // Resolving again answers the library already open.
        CHILD_CHECK(ResolveScriptingRuntimeSymbols(core::string(path.c_str())));
        // Reads the table as an array of pointers, which requires g_ScriptingRuntime to begin with
        // its function pointers, one after another with nothing in between.
        void* const* entries = reinterpret_cast<void* const*>(&g_ScriptingRuntime);
        for (size_t i = 0; i < GetScriptingRuntimeFunctionCount(); ++i)
            CHILD_CHECK(entries[i] != nullptr);
        // Unloading must also null the entries, or they would keep pointing into a library that is
        // gone.
        UnloadScriptingRuntime();
        for (size_t i = 0; i < GetScriptingRuntimeFunctionCount(); ++i)
            CHILD_CHECK(entries[i] == nullptr);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
    EXPECT_EQ(std::string::npos, result.output.find("not found")) << result.output;
}
}

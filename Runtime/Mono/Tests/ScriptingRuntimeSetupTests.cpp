/*
 * Takes the scripting runtime through its whole life, from start-up through script calls and
 * logging to cleanup, and checks the pieces that set it up: environment settings, assembly
 * folders, plugin names and native library checks. Tests that start the runtime or change the
 * environment do so in a child process, because both affect the whole process. The others call
 * plain functions directly. The native import test builds its own folder of files per case and
 * lets a script's answer show which library was loaded.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Modules/LibraryFileCheck.h"
#include "Runtime/Mono/RuntimeNativeLibraryCheck.h"
#include "Runtime/Mono/ScriptImportLibraryCheck.h"
#include "Runtime/Mono/ScriptingRuntimeFunctions.h"
#include "Runtime/Mono/ScriptingManagedFrames.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/ScriptingRuntimeServices.h"
#include "Runtime/Mono/ScriptingRuntimeSetup.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"

namespace
{
// The native end of the script's CallTwice: 21 goes in from managed code and 42 must come back.
int32_t Twice(int32_t value)
{
    return value * 2;
}

// Holds the frame name function that setup last handed over. It is filled during start-up and must
// be null again after cleanup.
ScriptingFrameNameFunction s_InstalledFrameName = nullptr;
void RecordFrameFunctions(ScriptingFrameNameFunction name, ScriptingFrameInfoFunction)
{
    s_InstalledFrameName = name;
}

// Passing a null new action makes sigaction report the current one without changing it. The flag
// is tested first because a handler installed with SA_SIGINFO is kept in sa_sigaction, and
// sa_handler then has no meaning.
bool IsDefaultAction(int signalNumber)
{
    struct sigaction current;
    sigaction(signalNumber, nullptr, &current);
    return (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_DFL;
}

TEST(ScriptingRuntimeSetup, RootDomainRunsScriptsThatCallBackIntoTheEngine)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        LogCapture log;
        // The installer has to be in place before the runtime starts, since start-up is what calls
        // it.
        SetManagedFrameFunctionsInstaller(RecordFrameFunctions);
        CHILD_CHECK(StartTestScriptingRuntime(kScriptingRuntimeVersionLatest));
        CHILD_CHECK(IsScriptingRuntimeInitialized());
        CHILD_CHECK(s_InstalledFrameName != nullptr);
        core::string frameName;
        // Twice is native code, so its address belongs to no managed frame and the lookup must
        // answer false.
        CHILD_CHECK(!s_InstalledFrameName(reinterpret_cast<void*>(&Twice), frameName));
        // The name must be registered before the script first calls the method, because the
        // runtime looks for the native function then.
        RegisterInternalCall("TovanEngine.Test::Twice", reinterpret_cast<const void*>(Twice));

        ScriptingImagePtr image = LoadTestAssembly("MonoTestScripts.dll");
        CHILD_CHECK(image != nullptr);
        ScriptingClassPtr test = FindTestClass(image, "TovanEngine", "Test");
        CHILD_CHECK(test != nullptr);

        int32_t value = 21;
        // Value arguments are passed by address, so the array holds a pointer to the int and not
        // the int itself. The answer comes back boxed.
        void* arguments[] = { &value };
        // Starting from true makes the check fail if the call leaves the flag untouched.
        bool threw = true;
        ScriptingObjectPtr answer = InvokeStaticMethod(test, "CallTwice", arguments, &threw);
        CHILD_CHECK(!threw && UnboxScriptingInt(answer) == 42);

        InvokeStaticMethod(test, "LogHi", nullptr, &threw);
        CHILD_CHECK(!threw);
        CHILD_CHECK(log.Count("hi") == 1);
        // A script's log line carries its type's mode and the script-message bit.
        bool logged = false;
        for (const LogCapture::Entry& entry : log.Entries())
            logged |= entry.message == "hi" && entry.mode == (kLogScriptingLog | 0x4000) && entry.instanceId == 0;
        CHILD_CHECK(logged);

        ScriptingObjectPtr path = InvokeStaticMethod(test, "StreamingAssets", nullptr, &threw);
        CHILD_CHECK(!threw);
        CHILD_CHECK(ScriptingStringToUtf8(reinterpret_cast<ScriptingStringPtr>(path)) == MonoTestDataPath("StreamingAssets").c_str());

        ScriptingObjectPtr domainName = InvokeStaticMethod(FindTestClass(image, "TovanEngine", "TestDomain"), "FriendlyName", nullptr, &threw);
        CHILD_CHECK(!threw);
        CHILD_CHECK(ScriptingStringToUtf8(reinterpret_cast<ScriptingStringPtr>(domainName)) == "Tovan Root Domain");

        // Assembly folders are recognised by device and inode, whatever the spelling.
        std::string managed = MonoTestDataPath("Managed");
        // The backslash is deliberate: a path written with the other separator must still lead to
        // the same folder.
        CHILD_CHECK(IsPlatformAssembly((managed + "\\Game.dll").c_str()) == 1);
        std::string link = MonoTestDataPath("ManagedLink");
        // A link left by a run that stopped early would make symlink fail, so it is removed first.
        unlink(link.c_str());
        CHILD_CHECK(symlink(managed.c_str(), link.c_str()) == 0);
        CHILD_CHECK(IsPlatformAssembly((link + "/Game.dll").c_str()) == 1);
        unlink(link.c_str());
        // A folder that does not exist has no device and inode to compare, so the answer is 0.
        CHILD_CHECK(IsPlatformAssembly("/nonexistent/Game.dll") == 0);

        // Cleanup has to undo what start-up installed: the frame functions are withdrawn and the
        // five fault signals return to their default action, so no handler stays behind to run
        // without a runtime.
        CleanupScriptingRuntime();
        CHILD_CHECK(!IsScriptingRuntimeInitialized());
        CHILD_CHECK(s_InstalledFrameName == nullptr);
        for (int signalNumber : { SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT })
            CHILD_CHECK(IsDefaultAction(signalNumber));
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
    EXPECT_NE(std::string::npos, result.output.find("Mono path[0] = '" + MonoTestDataPath("Managed") + "'\n")) << result.output;
    EXPECT_NE(std::string::npos, result.output.find("Mono config path = '" + MonoTestDataPath("MonoBleedingEdge") + "/etc'\n"));
}

TEST(ScriptingRuntimeSetup, AssemblyFoldersAreSeparatedByNulAndEndWithTwo)
{
    dynamic_array<core::string> folders;
    folders.push_back(core::string("/a"));
    folders.push_back(core::string("/b"));
    core::string paths;
    BuildNullSeparatedAssemblyPaths(folders, paths);
    // Seven bytes: "/a" and "/b" with a NUL after each make six, and one more NUL ends the list.
    // Both strings are built with a length because construction from a bare pointer would stop at
    // the first NUL.
    EXPECT_EQ(std::string("/a\0/b\0\0", 7), std::string(paths.c_str(), paths.size()));
}

// The settings go into the environment before the runtime starts; a value the environment
// already names is the user's and stays.
TEST(ScriptingRuntimeSetup, EnvironmentSettingsKeepTheUsersOwn)
{
    ChildResult child = RunInChild([] {
        unsetenv("MONO_THREADS_SUSPEND");
        // 7 lies above the cap of 4 checked below, so its survival shows that the cap is not
        // applied to a value the user has set.
        setenv("GC_MARKERS", "7", 1);
        PrepareScriptingRuntimeEnvironment();
        // The second call finds the values left by the first and must keep them, so preparing
        // again changes nothing.
        PrepareScriptingRuntimeEnvironment();
        const char* markers = getenv("GC_MARKERS");
        printf("suspend [%s] markers [%s]\n", getenv("MONO_THREADS_SUSPEND"), markers != nullptr ? markers : "");
        // With the user's value gone, the setting is computed afresh and must lie between 1 and 4.
        unsetenv("GC_MARKERS");
        PrepareScriptingRuntimeEnvironment();
        const int capped = atoi(getenv("GC_MARKERS"));
        printf("capped %s\n", capped >= 1 && capped <= 4 ? "yes" : "no");
        return 0;
    });
    ASSERT_EQ(child.exitCode, 0) << child.output;
    EXPECT_NE(child.output.find("suspend [preemptive] markers [7]\n"), std::string::npos) << child.output;
    EXPECT_NE(child.output.find("capped yes\n"), std::string::npos) << child.output;
}

TEST(ScriptingRuntimeSetup, NativePluginNamesLoseTheirFolderOnlyUnderTheLatestRuntime)
{
    // This test runs in the test process itself, so the version is put back at the end. The EXPECT
    // checks do not return early, so that line is reached even after a failure.
    int32_t saved = GetScriptingRuntimeVersion();
    SetScriptingRuntimeVersion(kScriptingRuntimeVersionLatest);
    EXPECT_STREQ("foo.so", FindNativePluginForRuntime("lib/foo.so"));
    SetScriptingRuntimeVersion(kScriptingRuntimeVersionLegacy);
    EXPECT_STREQ("lib/foo.so", FindNativePluginForRuntime("lib/foo.so"));
    SetScriptingRuntimeVersion(saved);
}

TEST(ScriptingRuntimeSetup, FallbackLeavesAbsolutePathsToTheRuntime)
{
    char* error = nullptr;
    // Null says that the fallback has opened nothing.
    EXPECT_EQ(nullptr, RuntimeLibraryFallbackOpen("/usr/lib/libc.so", 0, &error, nullptr));
}
}

TEST(RuntimeNativeLibraryCheck, FindsTheMappingForThisSystemAndExpandsTheLibraryFolder)
{
    struct Case
    {
        // A fragment of the runtime's configuration. An entry without an os attribute applies
        // everywhere, and "!windows" applies to systems other than Windows.
        const char* config;
        // Empty means no mapping: the dll name has to match whole, so System.Native.Other does not
        // count, and a target without its closing quote is dropped.
        const char* expected;
    } cases[] = {
        {"<dllmap dll=\"System.Native\" target=\"$mono_libdir/libmono-native.so\" os=\"!windows\" />", "/data/lib/libmono-native.so"},
        {"<dllmap dll=\"System.Native\" target=\"/usr/lib/libmono-native.so\"/>", "/usr/lib/libmono-native.so"},
        // Another system's entry first, then this one's.
        {"<dllmap dll=\"System.Native\" target=\"osx.dylib\" os=\"osx\"/><dllmap dll=\"System.Native\" target=\"here.so\" os=\"linux\"/>", "here.so"},
        {"<dllmap dll=\"System.Native.Other\" target=\"other.so\"/>", ""},
        {"<dllmap dll=\"System.Native\" target=\"cut", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(FindRuntimeLibraryMapping(core::string(c.config), "System.Native", core::string("/data/lib")).c_str(), c.expected) << c.config;
}

namespace
{
// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string,
// which is why the caller checks the sizes.
std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
}

// A script's native import found beside its assembly is opened by the runtime itself: a damaged
// library there is refused before the runtime maps it (the call throws DllNotFoundException and
// the process lives), while a sound one is still the runtime's to load, and it is that very file
// the runtime maps, even when a damaged copy has taken its name by the first call.
TEST(ScriptImportLibraryCheck, DamagedLibraryBesideTheAssemblyIsRefusedBeforeTheRuntimeMapsIt)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    const std::string library = ReadWholeFile(MonoTestDataPath("MonoBleedingEdge/x86_64/libmonobdwgc-2.0.so"));
    const std::string assembly = ReadWholeFile(MonoTestDataPath("NativeImports/NativeImports.dll"));
    // Above this size, the quarter used as the damaged library still has at least 4096 bytes.
    ASSERT_GT(library.size(), 16384u);
    ASSERT_FALSE(assembly.empty());
    struct Case
    {
        const char* what;
        std::string bytes;
        // What the script's call answers: -1 not loaded, -2 loaded without the function.
        int answer;
        // Tells a refusal by the check apart from a library that loads but lacks the function.
        bool refused;
        // Renamed over the library once the assembly has loaded (and its imports were checked).
        std::string replacement;
    } cases[] = {
        {"the first quarter of a library", library.substr(0, library.size() / 4), -1, true, ""},
        {"a whole library without the function", library, -2, false, ""},
        {"a whole library replaced by its first quarter after the check", library, -2, false, library.substr(0, library.size() / 4)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TemporaryFolder folder;
        folder.WriteFile("NativeImports.dll", assembly);
        folder.WriteFile("libtovanscriptimport.so", c.bytes);
        // Asks the file check directly first, so a case whose bytes are not judged as intended
        // stops here and not inside the runtime.
        ASSERT_EQ(FindLibraryFileDefect(folder.Join("libtovanscriptimport.so").c_str()) != nullptr, c.refused);
        ChildResult result = RunInChild([&] {
            LogCapture log;
            CHILD_CHECK(StartTestScriptingRuntime(kScriptingRuntimeVersionLatest));
            // Opening the assembly is the moment its imports are checked, so the library must
            // already be in the folder, and the replacement must wait until after this call.
            MonoAssembly* loaded = g_ScriptingRuntime.mono_domain_assembly_open(GetRootScriptingDomain(), folder.Join("NativeImports.dll").c_str());
            CHILD_CHECK(loaded != nullptr);
            if (!c.replacement.empty())
            {
                folder.WriteFile("replacement.so", c.replacement);
                // The rename gives the name to a new file and leaves the checked one untouched.
                // Writing over the library in place would have changed the very file that was
                // checked.
                CHILD_CHECK(rename(folder.Join("replacement.so").c_str(), folder.Join("libtovanscriptimport.so").c_str()) == 0);
            }
            ScriptingClassPtr imports = FindTestClass(g_ScriptingRuntime.mono_assembly_get_image(loaded), "TovanEngine", "NativeImports");
            CHILD_CHECK(imports != nullptr);
            bool threw = true;
            ScriptingObjectPtr answer = InvokeStaticMethod(imports, "CallAnswer", nullptr, &threw);
            // Nothing escapes even when the library is refused: the script turns the failure into
            // its answer, -1.
            CHILD_CHECK(!threw);
            printf("answer %d\n", UnboxScriptingInt(answer));
            // The text stops before the importer's name, so the check depends on the library's
            // path alone.
            const std::string refusal = "The native library '" + folder.Join("libtovanscriptimport.so") + "' that '";
            CHILD_CHECK(log.Contains(refusal.c_str()) == c.refused);
            return 0;
        });
        EXPECT_EQ(0, result.exitCode) << result.output;
        // In the replaced case -2 shows that the sound file was loaded; the quarter now under its
        // name would have given -1.
        EXPECT_NE(std::string::npos, result.output.find("answer " + std::to_string(c.answer) + "\n")) << result.output;
    }
}

// The files looked at for one import: each spelling the runtime tries, in the assembly's folder
// or beside an absolute name.
TEST(ScriptImportLibraryCheck, CandidatesFollowTheRuntimesSpellings)
{
    struct Case
    {
        const char* import;
        // In the order they are tried. A name that already starts with "lib" gets no second
        // prefix, and "foo.dll" is tried with its ending and then without, four spellings each. An
        // absolute name keeps its own folder.
        std::vector<std::string> candidates;
    } cases[] = {
        {"foo", {"/game/Managed/foo", "/game/Managed/foo.so", "/game/Managed/libfoo.so", "/game/Managed/libfoo"}},
        {"libfoo", {"/game/Managed/libfoo", "/game/Managed/libfoo.so"}},
        {"foo.dll", {"/game/Managed/foo.dll", "/game/Managed/foo.dll.so", "/game/Managed/libfoo.dll.so", "/game/Managed/libfoo.dll",
                     "/game/Managed/foo", "/game/Managed/foo.so", "/game/Managed/libfoo.so", "/game/Managed/libfoo"}},
        {"/opt/lib/bar", {"/opt/lib/bar", "/opt/lib/bar.so", "/opt/lib/libbar.so", "/opt/lib/libbar"}},
        {"", {}},
    };
    // Shared by the cases, so the function must clear it: the last case expects an empty list
    // right after one that filled it.
    dynamic_array<core::string> found(kMemTempAlloc);
    for (const Case& c : cases)
    {
        ListScriptImportCandidates(core::string(c.import), core::string("/game/Managed"), found);
        std::vector<std::string> got;
        for (const core::string& path : found)
            got.push_back(path.c_str());
        EXPECT_EQ(got, c.candidates) << c.import;
    }
}

// The real player executable, run as a subprocess on data folders written for each test.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "Platform/Linux/ProcessServices.h"
#include "Player/PlayerExit.h"
#include "Player/Tests/PlayerDataFolderBuilder.h"
#include "Runtime/Core/Logging/LogOutput.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/TemporaryFolder.h"

namespace
{
std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

#define SKIP_WITHOUT_PLAYER_RUNTIME() \
    do { if (ScriptingRuntimeTestData().empty()) GTEST_SKIP() << "The scripting runtime is not installed (tools/install-deps.sh)"; } while (0)

// A game folder T holding the player copied as T/MyGame, and a per-user configuration folder of
// its own so that prefs, locks and "Player.log" stay inside the test.
class PlayerRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_PLAYER_RUNTIME();
        mkdir(m_Root.Join("T").c_str(), 0755);
        mkdir(m_Root.Join("config").c_str(), 0755);
        mkdir(m_Root.Join("elsewhere").c_str(), 0755);
        ChildResult copy = RunProgram("/bin/cp", {TOVAN_TEST_PLAYER, Game()});
        ASSERT_EQ(copy.exitCode, 0) << copy.output;
    }
    std::string Game() const { return m_Root.Join("T/MyGame"); }
    std::string Log() const { return m_Root.Join("player.log"); }
    [[nodiscard]] bool WriteData(const std::string& name, const PlayerDataFolderOptions& options = PlayerDataFolderOptions())
    {
        std::string error;
        bool written = WritePlayerDataFolder(m_Root.Join("T/" + name), options, error);
        EXPECT_TRUE(written) << error;
        return written;
    }
    std::vector<std::string> Environment() const
    {
        return {"XDG_CONFIG_HOME=" + m_Root.Join("config"), "HOME=" + m_Root.Join("elsewhere")};
    }
    std::vector<std::string> BatchArguments(std::vector<std::string> extra = {}) const
    {
        std::vector<std::string> arguments = {"-batchmode", "-nographics", "-logfile", Log(), "-test-quit-after-frames", "3"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return arguments;
    }
    // The scripts quit by themselves; the frame limit only ends a run whose script never does.
    std::vector<std::string> ScriptQuitArguments() const
    {
        return {"-batchmode", "-nographics", "-logfile", Log(), "-test-quit-after-frames", "100"};
    }
    // Runs a program from the folder `workingFolder` (through env, which changes to it first).
    ChildResult RunFrom(const std::string& workingFolder, const std::string& program, const std::vector<std::string>& arguments,
                        std::vector<std::string> environment = {})
    {
        std::vector<std::string> all = {"-C", workingFolder};
        for (const std::string& e : environment)
            all.push_back(e);
        all.push_back(program);
        all.insert(all.end(), arguments.begin(), arguments.end());
        return RunProgram("/usr/bin/env", all, Environment());
    }
    void ExpectRanAndQuit(const ChildResult& result, const char* how)
    {
        EXPECT_EQ(result.exitCode, 0) << how << "\n" << result.output;
        std::string log = ReadWholeFile(Log());
        EXPECT_NE(log.find("Found path: " + Game() + "\n"), std::string::npos) << how << "\n" << log << result.output;
        EXPECT_NE(log.find("Initialize engine version: "), std::string::npos) << how << "\n" << log;
        // "-nographics" forces the null device, which introduces itself.
        for (const char* line : {"Forcing GfxDevice: Null", "NullGfxDevice:", "    Version:  NULL 1.0 [1.0]", "    Renderer: Null Device"})
            EXPECT_NE(log.find(line), std::string::npos) << how << ": " << line << "\n" << log;
        // The builder's first scene, loaded by the scene manager: two roots.
        EXPECT_NE(log.find("Test player: active scene 'Assets/Main.scene' loaded 1 with 2 roots\n"), std::string::npos) << how << "\n" << log;
        ChildResult logs = RunProgram("/usr/bin/find", {m_Root.Join("config"), "-name", "Player.log"});
        EXPECT_EQ(logs.output, "") << how << ": the log file option suppresses the default log";
    }
    // A runtime library cut short (an interrupted copy, a full disk) is refused before it is
    // mapped: the loader would map pages the file does not have, and touching them kills the
    // process before anything is logged.
    void ExpectCutShortRuntimeLibraryRefused(const std::vector<std::string>& arguments)
    {
        PlayerDataFolderOptions options;
        options.runtimeLibrary = false;
        ASSERT_TRUE(WriteData("MyGame_Data", options));
        std::string library = m_Root.Join("T/MyGame_Data/MonoBleedingEdge/x86_64/libmonobdwgc-2.0.so");
        std::string whole = ReadWholeFile(ScriptingRuntimeTestData() + "/MonoBleedingEdge/x86_64/libmonobdwgc-2.0.so");
        // The first page keeps the headers; the runtime's export tables lie beyond it, in bytes
        // the first loadable segment still claims.
        ASSERT_GT(whole.size(), 8192u);
        std::ofstream(library, std::ios::binary) << whole.substr(0, 4096);

        ChildResult result = RunFrom(m_Root.Join("elsewhere"), Game(), arguments);
        EXPECT_EQ(result.exitCode, 1) << "signal " << result.signal << "\n" << result.output;
        std::string log = ReadWholeFile(Log());
        EXPECT_NE(log.find("Unable to load mono library from " + library + "\n"), std::string::npos) << log << result.output;
        EXPECT_NE(log.find("Failed to load mono\n"), std::string::npos) << log;
    }
    // An accepted quit shuts the scripting side down (the runtime's lists, the attribute manager,
    // the crash handler) and the process ends with status 0, without the runtime's complaint
    // about threads it waited for.
    void ExpectQuitShutsScriptingDown(std::vector<std::string> arguments)
    {
        ASSERT_TRUE(WriteData("MyGame_Data"));
        arguments.push_back("-test-report-scripting-shutdown");
        ChildResult result = RunFrom(m_Root.Join("elsewhere"), Game(), arguments);
        EXPECT_EQ(result.exitCode, 0) << result.output;
        EXPECT_NE(result.output.find("Test player: after the quit the scripting runtime is down, the attribute manager freed, the crash "
                                     "handler reset\n"),
            std::string::npos)
            << result.output;
        const std::string log = ReadWholeFile(Log());
        EXPECT_NE(log.find("Test player: active scene"), std::string::npos) << log;
        for (const std::string& text : {result.output, log})
            EXPECT_EQ(text.find("Waiting on threads"), std::string::npos) << text;
    }
    TemporaryFolder m_Root;
};
} // namespace

TEST_F(PlayerRun, FindsItselfAndItsDataWhereverItIsStartedFrom)
{
    ASSERT_TRUE(WriteData("MyGame_Data"));
    ExpectRanAndQuit(RunFrom(m_Root.Join("elsewhere"), Game(), BatchArguments()), "absolute path");

    // Through PATH: the program name alone.
    ExpectRanAndQuit(RunFrom(m_Root.Join("elsewhere"), "MyGame", BatchArguments(), {"PATH=" + m_Root.Join("T") + ":/usr/bin:/bin"}), "PATH");

    // Through a relative link in another folder, started from a third one.
    mkdir(m_Root.Join("links").c_str(), 0755);
    ASSERT_EQ(symlink("../T/MyGame", m_Root.Join("links/play").c_str()), 0);
    ExpectRanAndQuit(RunFrom(m_Root.Join("elsewhere"), "../links/play", BatchArguments()), "relative link");
}

TEST_F(PlayerRun, AnAcceptedQuitShutsTheScriptingSideDown)
{
    ExpectQuitShutsScriptingDown(BatchArguments());
}

TEST_F(PlayerRun, TheOtherDataFolderNamesAreFound)
{
    for (const char* name : {"DataSource", "Data"})
    {
        TemporaryFolder root;
        ASSERT_TRUE(WriteData(name));
        ExpectRanAndQuit(RunFrom(m_Root.Join("elsewhere"), Game(), BatchArguments()), name);
        ChildResult removed = RunProgram("/bin/rm", {"-rf", m_Root.Join(std::string("T/") + name)});
        ASSERT_EQ(removed.exitCode, 0);
    }
}

TEST_F(PlayerRun, AFolderWithoutTheGlobalManagersIsNoDataFolder)
{
    PlayerDataFolderOptions options;
    options.globalManagers = false;
    ASSERT_TRUE(WriteData("MyGame_Data", options));
    ChildResult result = RunFrom(m_Root.Join("elsewhere"), Game(), BatchArguments());
    EXPECT_EQ(result.exitCode, 1) << result.output;
    EXPECT_NE(ReadWholeFile(Log()).find("There is no data folder\n"), std::string::npos) << ReadWholeFile(Log()) << result.output;
}

TEST_F(PlayerRun, WithoutALogFileOptionTheLogGoesToThePrefsFolder)
{
    ASSERT_TRUE(WriteData("MyGame_Data"));
    ChildResult result = RunFrom(m_Root.Join("elsewhere"), Game(), {"-batchmode", "-nographics", "-test-quit-after-frames", "2"});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    size_t at = result.output.find("Logging to ");
    ASSERT_NE(at, std::string::npos) << result.output;
    std::string path = result.output.substr(at + 11, result.output.find('\n', at) - at - 11);
    EXPECT_EQ(path.rfind(m_Root.Join("config/tovan3d/"), 0), 0u) << path;
    EXPECT_EQ(path.substr(path.size() - 11), "/Player.log") << path;
    EXPECT_NE(ReadWholeFile(path).find("Initialize engine version: "), std::string::npos) << ReadWholeFile(path);

    // "-nolog" keeps the log on the standard output.
    ASSERT_EQ(unlink(path.c_str()), 0);
    ChildResult quiet = RunFrom(m_Root.Join("elsewhere"), Game(), {"-batchmode", "-nographics", "-nolog", "-test-quit-after-frames", "2"});
    EXPECT_EQ(quiet.exitCode, 0) << quiet.output;
    EXPECT_EQ(quiet.output.find("Logging to "), std::string::npos) << quiet.output;
    EXPECT_NE(quiet.output.find("Initialize engine version: "), std::string::npos) << quiet.output;
    EXPECT_EQ(RunProgram("/usr/bin/find", {m_Root.Join("config"), "-name", "Player.log"}).output, "");
}

TEST_F(PlayerRun, ASecondInstanceEndsQuietly)
{
    // The single-instance lock on the prefs folder the player uses before its settings are read.
    std::string prefs = m_Root.Join("config/tovan3d/unknown/unknown");
    ASSERT_EQ(RunProgram("/bin/mkdir", {"-p", prefs}).exitCode, 0);
    SingleInstanceLock held{core::string(prefs.c_str())};
    ASSERT_FALSE(held.IsAlreadyRunning()) << "this test holds the lock now";

    ASSERT_TRUE(WriteData("MyGame_Data"));
    ChildResult byOption = RunFrom(m_Root.Join("elsewhere"), Game(), BatchArguments({"-single-instance"}));
    EXPECT_EQ(byOption.exitCode, 0) << byOption.output;
    EXPECT_NE(ReadWholeFile(Log()).find("Player is already running"), std::string::npos) << ReadWholeFile(Log());
    EXPECT_EQ(ReadWholeFile(Log()).find("Initialize engine version: "), std::string::npos);

    std::string bootConfig = ReadWholeFile(m_Root.Join("T/MyGame_Data/boot.config"));
    std::ofstream(m_Root.Join("T/MyGame_Data/boot.config")) << bootConfig << "single-instance=\n";
    ChildResult byBootConfig = RunFrom(m_Root.Join("elsewhere"), Game(), BatchArguments());
    EXPECT_EQ(byBootConfig.exitCode, 0) << byBootConfig.output;
    EXPECT_NE(ReadWholeFile(Log()).find("Player is already running"), std::string::npos) << ReadWholeFile(Log());
}

TEST_F(PlayerRun, ACleanedLogFileThatCannotBeOpenedExitsAtOnce)
{
    ASSERT_TRUE(WriteData("MyGame_Data"));
    std::ofstream(m_Root.Join("plainfile")) << "x";
    // Below a plain file no folder can be made, not even by root.
    ChildResult result = RunFrom(m_Root.Join("elsewhere"), Game(), BatchArguments({"-cleanedLogFile", m_Root.Join("plainfile/x/y.log")}));
    EXPECT_EQ(result.exitCode, 127) << result.output;
}

// A valued option without its value is refused by name, not read as 0 and passed over.
TEST_F(PlayerRun, AValuedOptionWithoutItsValueEndsTheStart)
{
    ASSERT_TRUE(WriteData("MyGame_Data"));
    const struct
    {
        std::vector<std::string> extra;
        const char* message;
    } cases[] = {
        {{"-screen-width"}, "Missing value for option '-screen-width'."},
        {{"-screen-height", "-screen-quality", "good"}, "Missing value for option '-screen-height'."},
        {{"-monitor"}, "Missing value for option '-monitor'."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        ChildResult result = RunFrom(m_Root.Join("elsewhere"), Game(), BatchArguments(c.extra));
        EXPECT_EQ(result.exitCode, 1) << result.output;
        const std::string log = ReadWholeFile(Log());
        EXPECT_NE(log.find(c.message), std::string::npos) << log;
        EXPECT_EQ(log.find("Test player: active scene"), std::string::npos) << log;
    }
}

// Without a window nobody can close an empty world: a batch run whose first scene is missing or
// damaged ends after its error with status 1.
TEST_F(PlayerRun, ABatchRunWhoseFirstSceneCannotLoadEndsWithItsError)
{
    const struct
    {
        const char* damage;
        const char* message;
    } cases[] = {
        {"deleted", "Failed to load 'level0' because the file does not exist."},
        {"truncated", "Unknown error occurred while loading 'level0'."},
    };
    ASSERT_TRUE(WriteData("MyGame_Data"));
    const std::string level = m_Root.Join("T/MyGame_Data/level0");
    const std::string whole = ReadWholeFile(level);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.damage);
        if (std::string(c.damage) == "deleted")
            ASSERT_EQ(unlink(level.c_str()), 0);
        else
            std::ofstream(level, std::ios::binary) << whole.substr(0, 20);
        // Without the failed load ending it, the run would go on for all these frames and exit 0.
        ChildResult result = RunFrom(m_Root.Join("elsewhere"), Game(),
            {"-batchmode", "-nographics", "-logfile", Log(), "-test-quit-after-frames", "300"});
        EXPECT_EQ(result.exitCode, 1) << result.output;
        EXPECT_NE(ReadWholeFile(Log()).find(c.message), std::string::npos) << ReadWholeFile(Log());
    }
}

TEST_F(PlayerRun, ARuntimeFolderWithoutItsLibraryEndsTheStart)
{
    PlayerDataFolderOptions options;
    options.runtimeLibrary = false;
    ASSERT_TRUE(WriteData("MyGame_Data", options));
    ChildResult result = RunFrom(m_Root.Join("elsewhere"), Game(), BatchArguments());
    EXPECT_EQ(result.exitCode, 1) << result.output;
    EXPECT_NE(ReadWholeFile(Log()).find("Failed to load mono\n"), std::string::npos) << ReadWholeFile(Log());
}

TEST_F(PlayerRun, ARuntimeLibraryCutShortIsRefusedWithItsPath)
{
    ExpectCutShortRuntimeLibraryRefused(BatchArguments());
}

// A script that makes the scripting runtime abort ends the player abnormally (by SIGABRT, never
// with the status of a normal quit), and the log says so, with the runtime's report of the reason
// (which also still goes to the standard error) and the runtime call in the trace.
TEST_F(PlayerRun, AnAbortInsideTheScriptingRuntimeIsLoggedAndEndsAbnormally)
{
    PlayerDataFolderOptions options;
    options.firstSceneScripts = {"RuntimeAbort"};
    ASSERT_TRUE(WriteData("MyGame_Data", options));
    // The log named on the command line, and the default one opened after the runtime started.
    struct Case
    {
        std::vector<std::string> arguments;
        std::string log;
    } cases[] = {
        {BatchArguments(), Log()},
        {{"-batchmode", "-nographics", "-test-quit-after-frames", "3"}, m_Root.Join("config/tovan3d/unknown/unknown/Player.log")},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.log);
        ChildResult result = RunFrom(m_Root.Join("elsewhere"), Game(), c.arguments);
        EXPECT_EQ(result.signal, SIGABRT) << "exit status " << result.exitCode << "\n" << result.output;
        std::string log = ReadWholeFile(c.log);
        EXPECT_NE(log.find("Aborting: received SIGABRT"), std::string::npos) << log << result.output;
        EXPECT_NE(log.find("System.Environment:FailFast"), std::string::npos) << log;
        const std::string report = "CLR: Managed code called FailFast, saying \"The test script ends the runtime\"\n";
        const size_t abortLine = log.find("Aborting: received SIGABRT");
        EXPECT_NE(log.find("Last output of the scripting runtime:\n" + report), std::string::npos) << log;
        EXPECT_EQ(log.find(report), log.find(report, abortLine)) << "the report reaches the log only with the abort\n" << log;
        EXPECT_NE(result.output.find(report), std::string::npos) << result.output;
        EXPECT_EQ(log.find("Test player: active scene"), std::string::npos) << log;
    }
}

// A game's own script formats and parses numbers, asks for a file and the time: the class
// library reaches its native parts through the runtime's library mapping.
TEST_F(PlayerRun, ScriptsFormatParseAndReadFilesThroughTheClassLibrary)
{
    PlayerDataFolderOptions options;
    options.firstSceneScripts = {"ClassLibraryUser"};
    ASSERT_TRUE(WriteData("MyGame_Data", options));
    ChildResult result = RunFrom(m_Root.Join("elsewhere"), Game(), ScriptQuitArguments());
    EXPECT_EQ(result.exitCode, 0) << result.output;
    std::string log = ReadWholeFile(Log());
    for (const char* line : {"float: 1.5\n", "interpolated: 2.25\n", "parsed: 7\n", "boot.config exists: True\n", "now: "})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    EXPECT_EQ(log.find("class library failed"), std::string::npos) << log;
}

// A runtime configuration that maps one of the class library's native libraries to a missing file
// is reported at start-up, not left to the first script that formats a number or compresses.
TEST_F(PlayerRun, AMissingClassLibraryNativeLibraryIsReportedAtStartUp)
{
    ASSERT_TRUE(WriteData("MyGame_Data"));
    std::string etc = m_Root.Join("T/MyGame_Data/MonoBleedingEdge/etc");
    ASSERT_EQ(unlink(etc.c_str()), 0);
    ASSERT_EQ(RunProgram("/bin/cp", {"-r", ScriptingRuntimeTestData() + "/MonoBleedingEdge/etc", etc}).exitCode, 0);
    // Each of the class library's native libraries, and one the class library does not open.
    std::ofstream(etc + "/mono/config") << "<configuration>\n"
        "<dllmap dll=\"System.Native\" target=\"" << m_Root.Join("gone/libmono-native.so") << "\" os=\"!windows\" />\n"
        "<dllmap dll=\"MonoPosixHelper\" target=\"" << m_Root.Join("gone/libMonoPosixHelper.so") << "\" os=\"!windows\" />\n"
        "<dllmap dll=\"System.Net.Security.Native\" target=\"" << m_Root.Join("gone/libmono-native.so") << "\" os=\"!windows\" />\n"
        "<dllmap dll=\"libmono-btls-shared\" target=\"" << m_Root.Join("gone/libmono-btls-shared.so") << "\" os=\"!windows\" />\n"
        "<dllmap dll=\"sqlite3\" target=\"" << m_Root.Join("gone/libsqlite3.so.0") << "\" os=\"!windows\" />\n"
        "</configuration>\n";
    ChildResult result = RunFrom(m_Root.Join("elsewhere"), Game(), BatchArguments());
    EXPECT_EQ(result.exitCode, 0) << result.output;
    std::string log = ReadWholeFile(Log());
    for (const char* missing : {"gone/libmono-native.so is missing: number formatting", "gone/libMonoPosixHelper.so is missing: compression",
                                "gone/libmono-native.so is missing: network authentication", "gone/libmono-btls-shared.so is missing: TLS"})
        EXPECT_NE(log.find("The scripting runtime's native library " + m_Root.Join(missing)), std::string::npos) << missing << "\n" << log;
    EXPECT_EQ(log.find("libsqlite3"), std::string::npos) << log;
}

// Every enabled behaviour of the first scene gets Start once, with or without an Update, before
// its first Update; a game that quits from Start ends there with status 0.
TEST_F(PlayerRun, FirstSceneBehavioursGetStartOnceBeforeTheirFirstUpdate)
{
    struct Case
    {
        const char* script;
        std::vector<std::string> order;
    } cases[] = {
        {"QuitInStart", {"QuitInStart.Awake", "QuitInStart.Start"}},
        {"StartBeforeUpdate", {"StartBeforeUpdate.Awake", "StartBeforeUpdate.Start", "StartBeforeUpdate.Update"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.script);
        ASSERT_EQ(RunProgram("/bin/rm", {"-rf", m_Root.Join("T/MyGame_Data")}).exitCode, 0);
        PlayerDataFolderOptions options;
        options.firstSceneScripts = {c.script};
        ASSERT_TRUE(WriteData("MyGame_Data", options));
        ChildResult result = RunFrom(m_Root.Join("elsewhere"), Game(), ScriptQuitArguments());
        EXPECT_EQ(result.exitCode, 0) << result.output;
        std::string log = ReadWholeFile(Log());
        // The batch-mode log may hold a message more than once, so the order is that of first
        // appearances, and "once" is as often as Awake.
        std::vector<std::string> seen;
        size_t awakes = 0, starts = 0;
        std::istringstream lines(log);
        for (std::string line; std::getline(lines, line);)
        {
            if (line.rfind(std::string(c.script) + ".", 0) != 0)
                continue;
            awakes += line == c.order[0];
            starts += line == c.order[1];
            if (std::find(seen.begin(), seen.end(), line) == seen.end())
                seen.push_back(line);
        }
        EXPECT_EQ(seen, c.order) << log;
        EXPECT_EQ(starts, awakes) << log;
    }
}

// The colour gamut call is registered in the player: a script reads sRGB after the scene loads.
TEST_F(PlayerRun, ScriptsReadTheColorGamutAfterTheFirstSceneLoads)
{
    PlayerDataFolderOptions options;
    options.firstSceneScripts = {"LogColorGamut"};
    ASSERT_TRUE(WriteData("MyGame_Data", options));
    ChildResult result = RunFrom(m_Root.Join("elsewhere"), Game(), ScriptQuitArguments());
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(ReadWholeFile(Log()).find("LogColorGamut: 0\n"), std::string::npos) << ReadWholeFile(Log());
}

// "-print-frame-schedule" prints every filled slot of the frame, in call order, with the library
// that filled it and the function, and ends the started player without playing. The stored
// schedule is the test player's: the engine's stages, the modules' and the test player's own.
TEST_F(PlayerRun, PrintFrameScheduleListsEveryFilledSlotWithItsOwner)
{
    ASSERT_TRUE(WriteData("MyGame_Data"));
    std::vector<std::string> arguments = {"-batchmode", "-nographics", "-logfile", Log(), "-print-frame-schedule"};
    ChildResult result = RunFrom(m_Root.Join("elsewhere"), Game(), arguments);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    const std::string expected = ReadWholeFile(TOVAN_EXPECTED_FRAME_SCHEDULE);
    ASSERT_FALSE(expected.empty()) << TOVAN_EXPECTED_FRAME_SCHEDULE;
    EXPECT_EQ(result.output, expected);
    const std::string log = ReadWholeFile(Log());
    EXPECT_EQ(log.find("is empty after start-up"), std::string::npos) << log;
    // No scene is played: the first scene's scripts never wake.
    EXPECT_EQ(log.find("Test player: active scene"), std::string::npos) << log;
}

// Every unit's message identifiers join one table at start-up: no two units define one message
// differently.
TEST_F(PlayerRun, TheMessageIdentifiersOfEveryUnitRegisterWithoutConflicts)
{
    PlayerDataFolderOptions options;
    options.firstSceneScripts = {"QuitInStart"};
    ASSERT_TRUE(WriteData("MyGame_Data", options));
    ChildResult result = RunFrom(m_Root.Join("elsewhere"), Game(), ScriptQuitArguments());
    EXPECT_EQ(result.exitCode, 0) << result.output;
    const std::string log = ReadWholeFile(Log());
    EXPECT_NE(log.find("QuitInStart.Start"), std::string::npos) << log;
    EXPECT_EQ(log.find("There are conflicting definitions of the message: "), std::string::npos) << log;
}

TEST(PlayerExit, TheMessageOfAnImmediateExitReachesTheLogFile)
{
    TemporaryFolder folder;
    std::string path = folder.Join("exit.log");
    ChildResult result = RunInChild([&path] {
        OpenLogFile(path.c_str());
        PrintConsole("before the exit\n");
        ExitPlayerImmediately(1, "Forced renderer %d is not supported, exiting", 21);
        return 0;
    });
    EXPECT_EQ(result.exitCode, 1) << result.output;
    std::string log = ReadWholeFile(path);
    EXPECT_NE(log.find("before the exit\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Forced renderer 21 is not supported, exiting"), std::string::npos) << log;
}

// The window runs have their own test command, under tools/run-with-display.sh; run by hand
// without a display they fail and say so rather than pass unseen.
#define REQUIRE_DISPLAY() \
    do { \
        if (std::getenv("DISPLAY") == nullptr) \
            GTEST_FAIL() << "DISPLAY is not set: run the window tests under tools/run-with-display.sh (ctest -L window)"; \
    } while (0)

// With a display: the window opens at the desktop's size (native full screen by default), the
// first scene loads behind the splash, and the frames run once it has finished.
class PlayerWindowRun : public PlayerRun
{
};

TEST_F(PlayerWindowRun, OpensTheWindowAndLoadsTheFirstSceneBehindTheSplash)
{
    REQUIRE_DISPLAY();
    ASSERT_TRUE(WriteData("MyGame_Data"));
    ChildResult result = RunFrom(m_Root.Join("elsewhere"), Game(), {"-logfile", Log(), "-test-quit-after-frames", "3"});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    std::string log = ReadWholeFile(Log());
    EXPECT_NE(log.find("Desktop is "), std::string::npos) << log;
    EXPECT_NE(log.find("Test player: active scene 'Assets/Main.scene' loaded 1 with 2 roots\n"), std::string::npos) << log;
}

#ifdef TOVAN_SCREEN_SELECTOR_TEST_PLUGIN
// The launcher dialog runs before the window opens when the game's settings ask for it (as the
// builder writes them); the resolution it saves is the window's. A game that does not ask, or asks
// only on request, opens at its default size with the dialog never loaded.
TEST_F(PlayerWindowRun, TheWindowOpensAtTheResolutionTheLauncherDialogSaved)
{
    REQUIRE_DISPLAY();
    struct Case
    {
        int32_t mode;
        std::vector<std::string> arguments;
        bool dialog;
    } cases[] = {
        {1, {}, true},
        {2, {"-show-screen-selector"}, true},
        {2, {}, false},
        {0, {"-show-screen-selector"}, false},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        const std::string what = "mode " + std::to_string(c.mode) + (c.arguments.empty() ? "" : " with " + c.arguments[0]);
        ASSERT_EQ(RunProgram("/bin/rm", {"-rf", m_Root.Join("T/MyGame_Data")}).exitCode, 0);
        PlayerDataFolderOptions options;
        options.customize = [&c](databuilder::DataFolderDescription& description) { description.displayResolutionDialog = c.mode; };
        ASSERT_TRUE(WriteData("MyGame_Data", options));
        const std::string plugins = m_Root.Join("T/MyGame_Data/Plugins/x86_64");
        ASSERT_EQ(RunProgram("/bin/mkdir", {"-p", plugins}).exitCode, 0);
        ASSERT_EQ(RunProgram("/bin/cp", {TOVAN_SCREEN_SELECTOR_TEST_PLUGIN, plugins + "/ScreenSelector.so"}).exitCode, 0);
        std::ofstream(m_Root.Join("T/MyGame_Data/selector-script.txt")) << "save-resolution 800 600 1\n";
        // Fresh prefs for each case: a resolution saved by an earlier case would be the window's.
        const std::string config = m_Root.Join("config-" + std::to_string(index++));
        mkdir(config.c_str(), 0755);
        std::vector<std::string> arguments = {"-logfile", Log(), "-test-quit-after-frames", "3"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        ChildResult result = RunFrom(m_Root.Join("elsewhere"), Game(), arguments, {"XDG_CONFIG_HOME=" + config});
        EXPECT_EQ(result.exitCode, 0) << what << "\n" << result.output;
        std::string dialog = ReadWholeFile(m_Root.Join("T/MyGame_Data/selector-log.txt"));
        std::string log = ReadWholeFile(Log());
        if (c.dialog)
        {
            EXPECT_NE(dialog.find("title ["), std::string::npos) << what << "\n" << dialog;
            EXPECT_NE(log.find("Test player: screen 800 x 600\n"), std::string::npos) << what << "\n" << log;
            // The window itself, as the X server has it.
            EXPECT_NE(log.find("Test player: X11 window 800 x 600\n"), std::string::npos) << what << "\n" << log;
        }
        else
        {
            EXPECT_EQ(dialog, "") << what;
            EXPECT_NE(log.find("Test player: screen "), std::string::npos) << what << "\n" << log;
            EXPECT_EQ(log.find("Test player: screen 800 x 600\n"), std::string::npos) << what << "\n" << log;
            EXPECT_NE(log.find("Test player: X11 window "), std::string::npos) << what << "\n" << log;
            EXPECT_EQ(log.find("Test player: X11 window 800 x 600\n"), std::string::npos) << what << "\n" << log;
        }
    }
}
#endif

TEST_F(PlayerWindowRun, AnAcceptedQuitShutsTheScriptingSideDown)
{
    REQUIRE_DISPLAY();
    ExpectQuitShutsScriptingDown({"-logfile", Log(), "-test-quit-after-frames", "3"});
}

TEST_F(PlayerWindowRun, ARuntimeLibraryCutShortIsRefusedWithItsPath)
{
    REQUIRE_DISPLAY();
    ExpectCutShortRuntimeLibraryRefused({"-logfile", Log()});
}

// Renderer failures end the process at once; their messages still reach the log file.
TEST_F(PlayerWindowRun, ARendererThatCannotBeHadEndsTheProcessWithItsMessageLogged)
{
    REQUIRE_DISPLAY();
    struct Case
    {
        std::vector<int> graphicsAPIs;
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        // Vulkan is not there to be had: the loader finds no driver.
        {{21}, {}, "No supported renderers found, exiting"},
        {{4}, {"-force-vulkan"}, "Forced renderer 21 is not supported, exiting"},
    };
    for (const Case& c : cases)
    {
        ASSERT_EQ(RunProgram("/bin/rm", {"-rf", m_Root.Join("T/MyGame_Data")}).exitCode, 0);
        PlayerDataFolderOptions options;
        options.graphicsAPIs = c.graphicsAPIs;
        ASSERT_TRUE(WriteData("MyGame_Data", options));
        std::vector<std::string> arguments = {"-logfile", Log()};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        ChildResult result = RunFrom(m_Root.Join("elsewhere"), Game(), arguments, {"VK_ICD_FILENAMES=/nonexistent/vulkan_icd.json"});
        EXPECT_EQ(result.exitCode, 1) << c.message << "\n" << result.output;
        std::string log = ReadWholeFile(Log());
        EXPECT_NE(log.find(c.message), std::string::npos) << log;
        EXPECT_EQ(log.find("Initialize engine version: "), std::string::npos) << log;
    }
}

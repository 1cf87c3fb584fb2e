/*
 * Checks where log text goes: the log file, standard output, the cleaned log and the player log,
 * and how a log file is opened in the desktop's viewer. The open log file and its path are
 * process-wide, so tests that change them here switch back to standard output and clear the path.
 * Tests that need environment variables or a command line run in a child process, which reports
 * through its exit code and output. Two further tests cover line splitting and logging from
 * several threads while the file is swapped.
 */
#include "Runtime/Core/CommandLine/CommandLine.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Logging/LogHooks.h"
#include "Runtime/Core/Logging/LogOutput.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include <gtest/gtest.h>
#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

TEST(LogStream, DashSwitchesToStandardOutputAndKeepsTheFile)
{
    TemporaryFolder folder;
    std::string path = folder.Join("a.log");
    OpenLogFile(path.c_str());
    // The stream is kept so that it can be written to after the switch to standard output.
    FILE* file = GetLogFile();
    EXPECT_NE(file, stdout);
    EXPECT_STREQ(GetLogFilePath().c_str(), path.c_str());
    PrintConsole("to file\n");

    OpenLogFile("-");
    EXPECT_EQ(GetLogFile(), stdout);
    EXPECT_STREQ(GetLogFilePath().c_str(), path.c_str());
    EXPECT_TRUE(HasLogFilePath());
    // The file is still open: writing to it directly still works.
    EXPECT_GE(fprintf(file, "direct\n"), 0);
    // The direct write is buffered by the stream and would not yet be in the file when it is read
    // back.
    fflush(file);
    EXPECT_EQ(folder.ReadFile("a.log"), "to file\ndirect\n");

    ClearLogFilePath();
    EXPECT_FALSE(HasLogFilePath());
    EXPECT_TRUE(GetLogFilePath().empty());
}

static int OpenDescriptorCount()
{
    int count = 0;
    for (int fd = 0; fd < 1024; ++fd)
        if (fcntl(fd, F_GETFD) != -1)
            ++count;
    return count;
}

TEST(LogStream, ReopeningAfterDashClosesTheEarlierFile)
{
    TemporaryFolder folder;
    OpenLogFile(folder.Join("first.log").c_str());
    // Measured with one log file open. Dash leaves that file open, so an equal count after the
    // second open shows that the first was closed then.
    int withOneFile = OpenDescriptorCount();
    OpenLogFile("-");
    OpenLogFile(folder.Join("second.log").c_str());
    EXPECT_EQ(OpenDescriptorCount(), withOneFile);
    OpenLogFile("-");
    ClearLogFilePath();
}

TEST(LogStream, UnopenableFileFallsBackToStandardOutput)
{
    OpenLogFile("/nonexistent-folder/for/sure/x.log");
    // A failed open leaves a usable stream, so later log output still has somewhere to go.
    EXPECT_EQ(GetLogFile(), stdout);
    OpenLogFile("-");
    ClearLogFilePath();
}

static std::vector<std::string> s_Printed;
static bool CapturePrinted(int32_t, const char* format, va_list args)
{
    // Twice the longest piece expected below, so that a cut at 1024 comes from PrintConsoleLines
    // and not from this buffer.
    char buffer[2048];
    vsnprintf(buffer, sizeof(buffer), format, args);
    s_Printed.emplace_back(buffer);
    return false;
}

TEST(LogStream, PrintConsoleLinesCutsAndSkipsBlankLines)
{
    // A line over the limit continues in the next piece: abcdefg at 4 gives abcd and efg. Blank
    // lines and carriage returns are dropped, and a limit of 0 prints one empty line and stops.
    struct Case { const char* text; int limit; std::vector<std::string> lines; } cases[] = {
        {"abcdefg\n\n\nxy", 4, {"abcd\n", "efg\n", "xy\n"}},
        {"\r\n\r\nfirst\r\nsecond\n", -1, {"first\n", "second\n"}},
        {"", 4, {}},
        {"abc", 0, {"\n"}},
    };
    for (const Case& c : cases)
    {
        s_Printed.clear();
        // The hook is set just around the call, so that other printing does not end up in the
        // list.
        SetLogOutputHook(&CapturePrinted);
        PrintConsoleLines(c.text, c.limit);
        SetLogOutputHook(nullptr);
        EXPECT_EQ(s_Printed, c.lines) << c.text;
    }
    s_Printed.clear();
    SetLogOutputHook(&CapturePrinted);
    // Even with no limit given, a long line is split: 2000 characters come out in two pieces, the
    // first 1024 long.
    PrintConsoleLines(std::string(2000, 'z').c_str(), -1);
    SetLogOutputHook(nullptr);
    ASSERT_EQ(s_Printed.size(), 2u);
    EXPECT_EQ(s_Printed[0].size(), 1024u);
}

// Writers on other threads while the main thread keeps swapping the log file: every line lands
// whole in one of the files and nothing writes to a closed stream.
TEST(LogStream, SwappingTheFileWhileOtherThreadsLog)
{
    TemporaryFolder folder;
    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    for (int t = 0; t < 2; ++t)
        writers.emplace_back([&stop, t] {
            int i = 0;
            while (!stop.load())
                LogMessage(t == 0 ? "writer zero line" : "writer one line", 0, "", ++i, kLogLog);
        });
    for (int i = 0; i < 200; ++i)
    {
        // Four names are used in turn, so files are reopened while the writers are running.
        std::string path = folder.Join("swap" + std::to_string(i % 4) + ".log");
        OpenLogFile(path.c_str());
    }
    // The writers must have ended before the files are read, or a line could still be on its way.
    stop = true;
    for (std::thread& w : writers)
        w.join();
    OpenLogFile("-");
    ClearLogFilePath();
    for (int i = 0; i < 4; ++i)
    {
        std::string text = folder.ReadFile("swap" + std::to_string(i) + ".log");
        size_t start = 0;
        while (start < text.size())
        {
            size_t end = text.find('\n', start);
            // ASSERT, not EXPECT: with no newline found, end + 1 would wrap to 0 and the loop
            // would start over without end.
            ASSERT_NE(end, std::string::npos);
            std::string line = text.substr(start, end - start);
            EXPECT_TRUE(line == "writer zero line" || line == "writer one line") << line;
            start = end + 1;
        }
    }
}

TEST(LogStream, EnvironmentValues)
{
    // The child keeps these environment changes out of the other tests.
    ChildResult r = RunInChild([] {
        setenv("TOVAN_LOG_FILE", "/tmp/x.log", 1);
        unsetenv("TOVAN_CLEANED_LOG_FILE");
        bool ok = GetLogFileFromEnvironment() == "/tmp/x.log" && GetCleanedLogFileFromEnvironment().empty();
        return ok ? 0 : 1;
    });
    EXPECT_EQ(r.exitCode, 0) << r.output;
}

TEST(CleanedLog, OpensTheNamedFileAndCreatesItsFolders)
{
    TemporaryFolder folder;
    // The mixed separators are deliberate: backslashes in the requested path are treated as
    // slashes, and the missing folders deep and er are created.
    std::string requested = folder.Path() + "\\deep\\er/clean.log";
    ChildResult r = RunInChild([&] {
        const char* argv[] = {"player", "-cleanedLogFile", requested.c_str(), nullptr};
        ParseCommandLine(3, argv);
        if (!OpenCleanedLogFile())
            return 2;
        LogMessage("Foo", 0, "", 12, kLogError);
        LogMessage("Bar", 3, "", 12, kLogError);
        LogMessage("Baz", 0, "", 12, kLogAssert);
        return 0;
    });
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // A nonzero second argument is appended as an error number and an assert gets a prefix. A
    // blank line follows each entry, and the file ends with one more newline.
    EXPECT_EQ(folder.ReadFile("deep/er/clean.log"), "Foo\n\nBar (Error: 3)\n\nAssertion failed: Baz\n\n\n");
}

TEST(CleanedLog, EmptyOrUnopenableValueFails)
{
    ChildResult empty = RunInChild([] {
        // The option is the last argument and has no value, so the message below ends with an
        // empty name.
        const char* argv[] = {"player", "-cleanedLogFile", nullptr};
        ParseCommandLine(2, argv);
        return OpenCleanedLogFile() ? 0 : 127;
    });
    EXPECT_EQ(empty.exitCode, 127);
    EXPECT_EQ(empty.output, "Unable to open log \n");

    ChildResult blocked = RunInChild([] {
        // Folders cannot be created under /proc, even by root, so this open fails whoever runs the
        // test.
        const char* argv[] = {"player", "-cleanedLogFile", "/proc/no/such/clean.log", nullptr};
        ParseCommandLine(3, argv);
        return OpenCleanedLogFile() ? 0 : 127;
    });
    EXPECT_EQ(blocked.exitCode, 127);
    EXPECT_EQ(blocked.output, "Unable to open log /proc/no/such/clean.log\n");
}

// The log folder is supplied by a plain function, which cannot capture the test's folder, so the
// path goes through this static.
static core::string s_UserFolder;
static core::string TestUserFolder() { return s_UserFolder; }

TEST(PlayerLog, OpensInTheUserFolderUnlessDisabled)
{
    TemporaryFolder folder;
    ChildResult r = RunInChild([&] {
        const char* argv[] = {"player", nullptr};
        ParseCommandLine(1, argv);
        s_UserFolder = folder.Path().c_str();
        SetPlayerLogFolderFunction(&TestUserFolder);
        OpenPlayerLog();
        LogMessage("into player log", 0, "", 1, kLogLog);
        return 0;
    });
    // The exact match also shows that the message itself went to the file and not to the output.
    EXPECT_EQ(r.output, "Logging to " + folder.Join("Player.log") + "\n");
    EXPECT_EQ(folder.ReadFile("Player.log"), "into player log\n");

    ChildResult disabled = RunInChild([&] {
        const char* argv[] = {"player", "-nolog", nullptr};
        ParseCommandLine(2, argv);
        // The folder is set here too, so that the empty path comes from -nolog and not from a
        // missing folder.
        s_UserFolder = folder.Path().c_str();
        SetPlayerLogFolderFunction(&TestUserFolder);
        OpenPlayerLog();
        return GetLogFilePath().empty() ? 0 : 1;
    });
    EXPECT_EQ(disabled.exitCode, 0);
    EXPECT_EQ(disabled.output, "");
}

// A stand-in "xdg-open" on the PATH records the arguments it was started with. A shell would
// have run the command hidden in the file name.
TEST(OpenConsoleFile, StartsTheOpenerWithAnArgumentList)
{
    TemporaryFolder folder;
    // The script writes its argument count and then each argument, all ended by a bar, to a file
    // named args one folder above itself.
    folder.WriteFile("bin/xdg-open", "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > \"${0%/*}/../args\"\n");
    std::string opener = folder.Join("bin/xdg-open");
    chmod(opener.c_str(), 0755);
    std::string logPath = folder.Join("odd; touch pwned $(touch pwned2).log");

    ChildResult r = RunInChild([&] {
        setenv("PATH", folder.Join("bin").c_str(), 1);
        // Relative file names would then land in the folder where the last two checks look.
        if (chdir(folder.Path().c_str()) != 0)
            return 3;
        OpenLogFile(logPath.c_str());
        OpenConsoleFile();
        return 0;
    });
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // The opener runs detached; wait for its record.
    std::string recorded;
    for (int i = 0; i < 500 && recorded.empty(); ++i)
    {
        struct stat info;
        // The shell creates the file before printf fills it, so an empty file is not yet the
        // record. The wait ends after 500 tries of 10 ms, about 5 seconds.
        if (stat(folder.Join("args").c_str(), &info) == 0 && info.st_size > 0)
            recorded = folder.ReadFile("args");
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A count of 1 means that the spaces and the semicolon in the name did not split it into
    // several arguments.
    EXPECT_EQ(recorded, "1|" + logPath + "|");
    struct stat info;
    EXPECT_NE(stat(folder.Join("pwned").c_str(), &info), 0);
    EXPECT_NE(stat(folder.Join("pwned2").c_str(), &info), 0);
}

TEST(OpenConsoleFile, MissingOpenerIsLogged)
{
    ChildResult r = RunInChild([] {
        // No xdg-open can be found on this path, so the start fails. The log is captured inside
        // the child, and the exit code carries the verdict out.
        setenv("PATH", "/nonexistent", 1);
        LogCapture log;
        bool started = OpenWithXdgOpen("/tmp/some.log");
        return !started && log.Contains("Error: execv(xdg-open): No such file or directory") ? 0 : 1;
    });
    EXPECT_EQ(r.exitCode, 0) << r.output;
}

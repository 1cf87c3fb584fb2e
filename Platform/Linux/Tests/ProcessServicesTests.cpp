/*
 * Tests the single-instance lock and the launching of outside programs with real processes and
 * real files. Apart from the check of the default command name, the tests do their work inside
 * RunInChild, so that changed environment variables and launched programs stay out of the test
 * process. The callback returns 0 for success or the number of the step that failed, and the
 * parent compares this with the exit code. Fake programs on a private PATH write down the
 * arguments they got, and the parent reads that record back after the child has ended.
 */
#include "Platform/Linux/ProcessServices.h"
#include <cerrno>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include "Platform/Linux/Tests/PlatformTestSupport.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
core::string Text(const std::string& text) { return core::string(text.c_str()); }

// True once the process has no child left at all, running or zombie (waiting a few seconds at
// most). WNOWAIT: the test never reaps a child itself, so only the code under test can.
bool AllChildrenReaped()
{
    // 500 rounds of 10 ms give about five seconds. While a child runs or stays a zombie, waitid
    // succeeds, so only ECHILD ends the loop early with true.
    for (int i = 0; i < 500; ++i)
    {
        siginfo_t info = {};
        if (waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) < 0 && errno == ECHILD)
            return true;
        usleep(10000);
    }
    return false;
}
} // namespace

TEST(SingleInstanceLock, OnlyOneProcessHoldsTheLockAndChildrenDoNotInheritIt)
{
    TemporaryFolder folder;
    // The opener records its arguments and then sleeps far beyond the first player's life.
    InstallFakeProgram(folder, "bin/xdg-open");
    std::string record = folder.Join("args");
    ChildResult first = RunInChild([&] {
        setenv("PATH", folder.Join("bin").c_str(), 1);
        setenv("RECORD", record.c_str(), 1);
        setenv("SLEEP", "5", 1);
        SingleInstanceLock lock(Text(folder.Path()));
        if (lock.IsAlreadyRunning())
            return 1;
        ChildResult second = RunInChild([&] {
            SingleInstanceLock other(Text(folder.Path()));
            return other.IsAlreadyRunning() ? 0 : 1;
        });
        if (second.exitCode != 0)
            return 2;
        OpenURL(Text("https://example.org/a b?c=1&d"));
        // Waiting for the record proves that the opener has started before this process exits,
        // which the check by the third child relies on.
        return WaitForFile(record) ? 0 : 3;
    });
    ASSERT_EQ(first.exitCode, 0) << first.output;
    // The program name and its single argument each end in a bar. The space, question mark and
    // ampersand arrive in one piece, so the URL is neither split nor read by a shell.
    EXPECT_EQ(ReadFileText(record), "xdg-open|https://example.org/a b?c=1&d|");
    // The first player is gone while its opener still sleeps: the lock is free.
    ChildResult third = RunInChild([&] {
        // If the sleeping opener had inherited the lock, this would still see a running instance.
        SingleInstanceLock lock(Text(folder.Path()));
        return lock.IsAlreadyRunning() ? 1 : 0;
    });
    EXPECT_EQ(third.exitCode, 0) << third.output;
    struct stat info;
    ASSERT_EQ(stat(folder.Join("Lock").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(SingleInstanceLock, APlantedLinkIsNotFollowed)
{
    TemporaryFolder folder;
    folder.WriteFile("victim", "precious");
    ASSERT_EQ(symlink(folder.Join("victim").c_str(), folder.Join("Lock").c_str()), 0);
    ChildResult result = RunInChild([&] {
        // The link makes the open fail, and a failed open counts as not running: the player goes
        // on without the lock instead of being turned away.
        SingleInstanceLock lock(Text(folder.Path()));
        return lock.IsAlreadyRunning() ? 1 : 0;
    });
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.output.find("Error opening " + folder.Join("Lock") + ": "), std::string::npos) << result.output;
    EXPECT_EQ(ReadFileText(folder.Join("victim")), "precious");
}

TEST(SingleInstanceLock, MissingOrEmptyFoldersRunUnlocked)
{
    ChildResult result = RunInChild([] {
        SingleInstanceLock missing(Text("/nonexistent/folder"));
        SingleInstanceLock empty(Text(""));
        return !missing.IsAlreadyRunning() && !empty.IsAlreadyRunning() && empty.GetPath().empty() ? 0 : 1;
    });
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.output.find("Error opening /nonexistent/folder/Lock: No such file or directory\n"), std::string::npos) << result.output;
    struct stat info;
    // An empty folder must not turn into a relative path, which would leave a Lock file in the
    // working directory.
    EXPECT_NE(stat("Lock", &info), 0);
}

TEST(LaunchApplication, PassesArgumentsAsTheyAreOrQuoted)
{
    TemporaryFolder folder;
    WriteProgram(folder, "bin/record", "for a in \"$@\"; do printf '%s|' \"$a\"; done > \"$RECORD\"\n");
    ChildResult result = RunInChild([&] {
        setenv("PATH", folder.Join("bin").c_str(), 1);
        setenv("RECORD", folder.Join("plain").c_str(), 1);
        dynamic_array<core::string> arguments;
        arguments.push_back(Text("two words"));
        // A shell would run this text as a command; as a plain argument it reaches the program
        // letter by letter.
        arguments.push_back(Text("$(touch pwned);"));
        if (!LaunchApplication(Text("record"), arguments, kPassArgumentsUnchanged, kWaitForExit))
            return 1;
        setenv("RECORD", folder.Join("quoted").c_str(), 1);
        if (!LaunchApplication(Text("record"), arguments, kWrapArgumentsInQuotes, kWaitForExit))
            return 2;
        setenv("RECORD", folder.Join("opened").c_str(), 1);
        if (!OpenWithProgram(Text("-rf"), Text("record")) || !WaitForFile(folder.Join("opened")))
            return 3;
        return 0;
    });
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(ReadFileText(folder.Join("plain")), "two words|$(touch pwned);|");
    EXPECT_EQ(ReadFileText(folder.Join("quoted")), "\"two words\"|\"$(touch pwned);\"|");
    // The leading ./ keeps a file named -rf from reading as an option of the program that opens
    // it.
    EXPECT_EQ(ReadFileText(folder.Join("opened")), "./-rf|");
    struct stat info;
    EXPECT_NE(stat(folder.Join("pwned").c_str(), &info), 0);
}

TEST(LaunchApplication, AMissingProgramIsLoggedInTheParentAndLeavesNoZombie)
{
    ChildResult result = RunInChild([] {
        setenv("PATH", "/nonexistent", 1);
        LogCapture log;
        bool launched = LaunchApplication(Text("no-such-program"), dynamic_array<core::string>(), kPassArgumentsUnchanged, kDontWaitForExit);
        OpenURL(Text("https://example.org"));
        bool opened = OpenWithDefaultProgram(Text("/tmp/file"));
        if (launched || opened)
            return 1;
        // The two xdg-open lines come from OpenURL and OpenWithDefaultProgram, one each. The
        // failed launch also has to be known before LaunchApplication returns, since it gives
        // false even without waiting for the exit.
        if (log.Count("Error: execv(no-such-program): No such file or directory") != 1 || log.Count("Error: execv(xdg-open): No such file or directory") != 2)
            return 2;
        return AllChildrenReaped() ? 0 : 3;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(LaunchApplication, DetachedChildrenAreReaped)
{
    TemporaryFolder folder;
    InstallFakeProgram(folder, "bin/xdg-open");
    ChildResult result = RunInChild([&] {
        setenv("PATH", folder.Join("bin").c_str(), 1);
        for (int i = 0; i < 3; ++i)
            OpenURL(Text("https://example.org"));
        // Each ends at once; the reapers take them.
        return AllChildrenReaped() ? 0 : 1;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(OpenURL, RefusesWhatWouldReadAsAnOption)
{
    ChildResult result = RunInChild([] {
        setenv("PATH", "/nonexistent", 1);
        LogCapture log;
        OpenURL(Text("--help"));
        // With PATH leading nowhere, an attempted launch would log an execv error; its absence
        // shows that the refusal came before any launch.
        return log.Contains("Refusing to open the URL '--help'") && !log.Contains("execv") ? 0 : 1;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(ProcessServices, DefaultOpenCommand)
{
    EXPECT_STREQ(GetDefaultOpenCommand().c_str(), "xdg-open");
}

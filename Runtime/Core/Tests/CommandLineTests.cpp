/*
 * Checks command line parsing and the settings derived from it: run modes, option values, stack
 * trace levels, failure reports, printing and memory options. Most cases go through WithArguments,
 * which parses a given argument list in a child process and then runs the test body there. The
 * parent sees only the exit status and the output, so it judges a case by those two.
 */
#include "Runtime/Core/CommandLine/CommandLine.h"
#include "Runtime/Core/CommandLine/MemoryOptionsFromCommandLine.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Testing/ChildProcess.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

// The command line is process-wide: each case parses its own arguments in a child process.
// The child's own gtest failures are printed there and turn into a non-zero exit status.
static ChildResult WithArguments(std::vector<const char*> arguments, const std::function<void()>& body)
{
    return RunInChild([&]() {
        // Static storage keeps the pointer array alive until the child ends, beyond the return of
        // this lambda.
        static std::vector<const char*> argv;
        argv = arguments;
        // The array ends with a null pointer, as the argv of main does. The count passed below
        // leaves it out.
        argv.push_back(nullptr);
        ParseCommandLine(int(arguments.size()), argv.data());
        body();
        return ::testing::Test::HasFailure() ? 1 : 0;
    });
}

// The result is evaluated once, and the child's output is attached to a failure so that its own
// messages can be read in the parent. The do/while form makes the macro a single statement.
#define EXPECT_CHILD_PASSES(result) \
    do { ChildResult r_ = (result); EXPECT_EQ(r_.exitCode, 0) << r_.output; } while (0)

// Copies the values into standard strings so that they can be compared with literal lists.
static std::vector<std::string> Values(const char* option)
{
    std::vector<std::string> out;
    for (const core::string& v : GetCommandLineOptionValues(option))
        out.emplace_back(v.c_str());
    return out;
}

TEST(CommandLine, BatchModeIgnoresCaseAndStopsHumanControl)
{
    EXPECT_CHILD_PASSES(WithArguments({"player", "-BATCHMODE"}, [] {
        EXPECT_TRUE(IsBatchMode());
        EXPECT_FALSE(IsHumanControllingUs());
    }));
    // The program path is examined too.
    EXPECT_CHILD_PASSES(WithArguments({"-batchmode"}, [] { EXPECT_TRUE(IsBatchMode()); }));
    EXPECT_CHILD_PASSES(WithArguments({"player"}, [] {
        EXPECT_FALSE(IsBatchMode());
        EXPECT_FALSE(IsTestRun());
        EXPECT_FALSE(IsAutomated());
        EXPECT_TRUE(IsHumanControllingUs());
        EXPECT_TRUE(GetCommandLineArguments().empty());
        EXPECT_TRUE(GetCommandLineOptionValue("absent").empty());
    }));
    EXPECT_CHILD_PASSES(WithArguments({"player", "-runEditorTests"}, [] {
        EXPECT_TRUE(IsTestRun());
        EXPECT_FALSE(IsHumanControllingUs());
    }));
    EXPECT_CHILD_PASSES(WithArguments({"player", "-automated"}, [] {
        EXPECT_TRUE(IsAutomated());
        EXPECT_FALSE(IsHumanControllingUs());
        // Batch mode can also be switched on after parsing, without the option being present.
        SetBatchMode(true);
        EXPECT_TRUE(IsBatchMode());
    }));
}

TEST(CommandLine, OptionValueGrammar)
{
    // An option's values run up to the next option or an empty argument. "-1" and a lone "-" count
    // as values, while "--x" starts a new option, so "-dash" has none. The empty argument after
    // "-empty" ends its list before "z" is reached.
    EXPECT_CHILD_PASSES(WithArguments({"player", "-monitor", "-1", "-", "x", "-next", "y", "-empty", "", "z",
                                       "-twice", "a", "-twice", "b", "-dash", "--x"}, [] {
        EXPECT_EQ(Values("monitor"), (std::vector<std::string>{"-1", "-", "x"}));
        EXPECT_EQ(Values("NEXT"), (std::vector<std::string>{"y"}));
        EXPECT_TRUE(Values("empty").empty());
        // Only the first occurrence of a repeated option supplies values; "b" is not added.
        EXPECT_EQ(Values("twice"), (std::vector<std::string>{"a"}));
        EXPECT_TRUE(Values("dash").empty());
        EXPECT_TRUE(Values("absent").empty());
        EXPECT_STREQ(GetCommandLineOptionValue("monitor").c_str(), "-1");
        EXPECT_TRUE(HasCommandLineOption("Monitor"));
        // The whole name has to match, so a prefix of an existing option is not found.
        EXPECT_FALSE(HasCommandLineOption("monito"));
        // The list leaves out the program path but keeps the empty argument: 16 arguments give 15
        // entries.
        EXPECT_EQ(GetCommandLineArguments().size(), 15u);
        EXPECT_EQ(GetCommandLineArgc(), 16);
    }));
}

TEST(CommandLine, ValueAtIsBoundChecked)
{
    const char* argv[] = {"player", "-x", "-3", "", "v"};
    // Indices -1 and 5 lie just outside the five entries, and a null argv is accepted; these calls
    // give null instead of reading.
    EXPECT_EQ(GetCommandLineValueAt(-1, 5, argv), nullptr);
    EXPECT_EQ(GetCommandLineValueAt(5, 5, argv), nullptr);
    EXPECT_EQ(GetCommandLineValueAt(0, 5, nullptr), nullptr);
    // An argument that looks like an option is not a value, but the negative number at index 2 is.
    // The empty string at index 3 gives null as well.
    EXPECT_EQ(GetCommandLineValueAt(1, 5, argv), nullptr);
    EXPECT_STREQ(GetCommandLineValueAt(2, 5, argv), "-3");
    EXPECT_EQ(GetCommandLineValueAt(3, 5, argv), nullptr);
    EXPECT_STREQ(GetCommandLineValueAt(4, 5, argv), "v");
}

TEST(CommandLine, StackTraceLevelIsCaseSensitive)
{
    EXPECT_CHILD_PASSES(WithArguments({"player", "-stackTraceLogType", "full"}, [] {
        // "full" is not recognised, so the defaults remain: no trace for plain logs and script
        // frames only for errors. The last case, with no value at all, also keeps them.
        EXPECT_EQ(GetStackTraceLogType(kLogTypeLog), kStackTraceNone);
        EXPECT_EQ(GetStackTraceLogType(kLogTypeError), kStackTraceScriptOnly);
    }));
    // The option name ignores case although its value does not. A recognised level applies to each
    // log type.
    EXPECT_CHILD_PASSES(WithArguments({"player", "-STACKTRACELOGTYPE", "Full"}, [] {
        for (int t = 0; t < kStackTraceLogTypeCount; ++t)
            EXPECT_EQ(GetStackTraceLogType(LogType(t)), kStackTraceFull);
    }));
    EXPECT_CHILD_PASSES(WithArguments({"player", "-stackTraceLogType", "None"}, [] {
        EXPECT_EQ(GetStackTraceLogType(kLogTypeError), kStackTraceNone);
    }));
    EXPECT_CHILD_PASSES(WithArguments({"player", "-stackTraceLogType"}, [] {
        EXPECT_EQ(GetStackTraceLogType(kLogTypeError), kStackTraceScriptOnly);
    }));
}

TEST(CommandLine, BatchModeFailureAbortsOnlyInBatchMode)
{
    ChildResult batch = WithArguments({"player", "-batchmode"}, [] { ReportBatchModeFailure("x"); });
    // A failed expectation in the child would also exit with 1, so the printed text is checked
    // too.
    EXPECT_EQ(batch.exitCode, 1);
    EXPECT_NE(batch.output.find("\nAborting batchmode due to failure:\nx\n\n"), std::string::npos) << batch.output;

    ChildResult interactive = WithArguments({"player"}, [] { ReportBatchModeFailure("x"); });
    EXPECT_EQ(interactive.exitCode, 0);
    EXPECT_NE(interactive.output.find("x\n"), std::string::npos);
    EXPECT_EQ(interactive.output.find("Aborting"), std::string::npos);

    // An empty message prints nothing and does not abort, even in batch mode.
    ChildResult empty = WithArguments({"player", "-batchmode"}, [] { ReportBatchModeFailure(""); });
    EXPECT_EQ(empty.exitCode, 0);
    EXPECT_EQ(empty.output, "");
}

TEST(CommandLine, PrintHidesValuesOfSecretOptions)
{
    // Hiding covers each value up to the next option, so both "hunter2" and "more" are replaced.
    // In the "name=value" form the name and the equals sign stay visible. "-next" ends the hiding
    // that "-licenseKey" started, and "shown" is printed.
    ChildResult r = WithArguments({"player", "-user", "bob", "-Password", "hunter2", "more", "-apiToken=abc",
                                   "-licenseKey", "k1", "-next", "shown"}, [] { PrintCommandLine(); });
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, "player\n-user\nbob\n-Password\n(hidden)\n(hidden)\n-apiToken=(hidden)\n-licenseKey\n(hidden)\n-next\nshown\n");
}

TEST(CommandLine, StoredArgumentListIsCopiedInAndOut)
{
    EXPECT_CHILD_PASSES(WithArguments({"player"}, [] {
        EXPECT_TRUE(GetStoredArgumentList().empty());
        dynamic_array<core::string> list;
        list.push_back(core::string("a"));
        SetStoredArgumentList(list);
        // Changing the caller's list after storing it must not reach the stored copy, which still
        // has one entry.
        list.push_back(core::string("b"));
        dynamic_array<core::string> stored = GetStoredArgumentList();
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_STREQ(stored[0].c_str(), "a");
    }));
}

TEST(CommandLine, DebugAllocatorOptionBecomesTheMemoryManagersOptions)
{
    struct Case { std::vector<const char*> arguments; bool debugAllocator; int32_t protection; };
    // The protection level is 2 unless a valid value follows the option. 0 and 1 are taken as
    // given, while 7 is out of range and falls back to 2 with the debug allocator still enabled.
    const Case cases[] = {
        {{"player"}, false, 2},
        {{"player", "-debugallocator"}, true, 2},
        {{"player", "-debugallocator", "0"}, true, 0},
        {{"player", "-DebugAllocator", "1"}, true, 1},
        {{"player", "-debugallocator", "7"}, true, 2},
    };
    for (const Case& c : cases)
    {
        ChildResult result = WithArguments(c.arguments, [&] {
            MemoryOptions options = MemoryOptionsFromCommandLine();
            EXPECT_EQ(options.debugAllocator, c.debugAllocator);
            EXPECT_EQ(options.debugAllocatorProtection, c.protection);
        });
        // The status is checked here without the macro so that the failure message can include the
        // argument count of the case.
        EXPECT_EQ(result.exitCode, 0) << c.arguments.size() << ": " << result.output;
    }
}

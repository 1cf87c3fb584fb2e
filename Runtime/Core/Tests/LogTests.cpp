/*
 * Sends messages through LogMessage and the logging macros and compares the exact text that
 * reaches a log file, along with what observers, handlers and hooks receive on the way. The mode
 * bits select the log type, and that type's stack trace setting helps decide whether a trace and a
 * file-and-line suffix follow the message. Callbacks and settings outlive a single test, so
 * whatever a test installs must be removed by the test itself or by the fixture's TearDown. The
 * log file grows during a test, so expected texts hold everything written so far.
 */
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Logging/LogHooks.h"
#include "Runtime/Core/Logging/LogOutput.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Threads/FailureReport.h"
#include "Runtime/Threads/ThreadId.h"
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

// Sends the log to a fresh file for one test and restores the process-wide settings after it.
class LogFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Path = m_Folder.Join("test.log");
        OpenLogFile(m_Path.c_str());
    }
    void TearDown() override
    {
        // TearDown runs before the fixture's members are destroyed, so the log is pointed
        // elsewhere while m_Folder still exists.
        OpenLogFile("-");
        ClearLogFilePath();
        // EntryFormats relies on these values: errors, asserts, warnings and exceptions get a
        // suffix, while a plain log, set to kStackTraceNone, is written as the bare message.
        // Output, entry and cleaned-log hooks are not reset here, so tests that install them
        // remove them themselves.
        SetStackTraceLogType(kLogTypeError, kStackTraceScriptOnly);
        SetStackTraceLogType(kLogTypeAssert, kStackTraceScriptOnly);
        SetStackTraceLogType(kLogTypeWarning, kStackTraceScriptOnly);
        SetStackTraceLogType(kLogTypeLog, kStackTraceNone);
        SetStackTraceLogType(kLogTypeException, kStackTraceScriptOnly);
        SetScriptStackTraceCallback(nullptr);
        SetNativeStackTraceFunction(nullptr);
    }
    // Reads the whole file while the log still has it open, so a message must have reached the
    // file by the time LogMessage returns.
    std::string Written() const { return m_Folder.ReadFile("test.log"); }

    TemporaryFolder m_Folder;
    std::string m_Path;
};

TEST(LogType, FromModeFirstMatchWins)
{
    // A mode may carry bits of several types, and the order of the checks settles it. 0x20001
    // holds the error bit 0x1 but is an exception, 0x204 holds the plain log bit 0x4 but is a
    // warning, and a mode of 0 falls through to a plain log.
    struct Case { int32_t mode; LogType type; } cases[] = {
        {0x1, kLogTypeError}, {0x11, kLogTypeError}, {0x804, kLogTypeError}, {0x8011, kLogTypeError},
        {0x2, kLogTypeAssert}, {0x200000, kLogTypeAssert},
        {0x200, kLogTypeWarning}, {0x1000, kLogTypeWarning}, {0x80, kLogTypeWarning}, {0x204, kLogTypeWarning},
        {0x4, kLogTypeLog}, {0x400, kLogTypeLog}, {0, kLogTypeLog},
        {0x20100, kLogTypeException}, {0x20001, kLogTypeException}, {0x40001, kLogTypeError},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LogTypeFromMode(c.mode), c.type) << std::hex << c.mode;
}

TEST_F(LogFileTest, EntryFormats)
{
    // The suffix sits on its own line after a line holding a single space. The two spaces after
    // "Filename:" surround the empty file name, and a nonzero error number is put in front of
    // "Filename:".
    struct Case { int32_t mode; int32_t errorNumber; const char* expected; } cases[] = {
        {0x1, 0, "Foo\n \n(Filename:  Line: 12)\n\n"},
        {0x4, 0, "Foo\n"},
        {0x1, 7, "Foo\n \n(Error: 7 Filename:  Line: 12)\n\n"},
        {0x204, 0, "Foo\n \n(Filename:  Line: 12)\n\n"},   // 0x200 forces the suffix of a plain log
        {0x40001, 0, "Foo\n \n(Filename:  Line: 12)\n\n"}, // no stack trace, suffix still written
    };
    // Grows along with the file, so a wrong entry is reported at the case that wrote it and again
    // at the cases after it.
    std::string expected;
    for (const Case& c : cases)
    {
        LogMessage("Foo", c.errorNumber, "", 12, c.mode);
        expected += c.expected;
        EXPECT_EQ(Written(), expected) << std::hex << c.mode;
    }
}

TEST_F(LogFileTest, FileNameAppearsInTheSuffix)
{
    LogMessage("Bar", 0, "Thing.cpp", 3, kLogError);
    EXPECT_EQ(Written(), "Bar\n \n(Filename: Thing.cpp Line: 3)\n\n");
}

// Each macro, and a report of the layers below the log, names the file and line where it is used.
TEST_F(LogFileTest, MacrosNameTheFileAndLineWhereTheyAreUsed)
{
    // The five calls below must stay on consecutive lines and in the order of texts[], because
    // call i is expected at line + i. Inserting even a blank or comment line between them breaks
    // the test.
    int line = __LINE__ + 1;
    ErrorString("plain");
    ErrorStringFormat("formatted %d", 1);
    WarningStringFormat("warned");
    AssertMsg(false, "asserted");
    LOW_LEVEL_ERROR("from below");
    std::string written = Written();
    const char* texts[] = {"plain", "formatted 1", "warned", "asserted", "from below"};
    for (int i = 0; i < 5; ++i)
    {
        // The compiler's spelling of the path depends on the build folder; its tail does not.
        std::string head = std::string(texts[i]) + "\n \n(Filename: ";
        std::string tail = "Runtime/Core/Tests/LogTests.cpp Line: " + std::to_string(line + i) + ")";
        size_t at = written.find(head);
        ASSERT_NE(at, std::string::npos) << head << "\nin:\n" << written;
        // Cuts from the message up to and including the first closing parenthesis, so neither the
        // message texts nor the build path may contain one.
        std::string suffix = written.substr(at, written.find(')', at) + 1 - at);
        // Stops the test here when the suffix is too short, because the unsigned subtraction in
        // the next check would wrap.
        ASSERT_GE(suffix.size(), tail.size()) << written;
        EXPECT_EQ(suffix.substr(suffix.size() - tail.size()), tail) << written;
    }
}

TEST_F(LogFileTest, PlainLogWithSuffixSettingWritesTheSuffix)
{
    // The setting of the type controls the suffix in both directions: a plain log gains one here,
    // and an error loses its own below.
    SetStackTraceLogType(kLogTypeLog, kStackTraceScriptOnly);
    LogMessage("Foo", 0, "", 1, kLogLog);
    SetStackTraceLogType(kLogTypeError, kStackTraceNone);
    LogMessage("Err", 0, "", 2, kLogError);
    EXPECT_EQ(Written(), "Foo\n \n(Filename:  Line: 1)\n\nErr\n");
}

// Logs again from inside the observer call. Were the observer also called for "nested", it would
// log "third", which the expected text lacks.
static void LogFromObserver(const LogRecord& record, int32_t, bool)
{
    if (strcmp(record.message, "outer") == 0)
        LogMessage("nested", 0, "", 1, kLogLog);
    else if (strcmp(record.message, "nested") == 0)
        LogMessage("third", 0, "", 1, kLogLog);
}

TEST_F(LogFileTest, ObserverLogsOneLevelDeepOnly)
{
    GetGlobalCallbacks().logMessageObservers.Register(&LogFromObserver);
    LogMessage("outer", 0, "", 1, kLogLog);
    GetGlobalCallbacks().logMessageObservers.Unregister(&LogFromObserver);
    // "nested" comes first because observers run before the outer message is written to the file.
    EXPECT_EQ(Written(), "nested\nouter\n");
    LogMessage("after", 0, "", 1, kLogLog); // the depth is back to zero
    EXPECT_EQ(Written(), "nested\nouter\nafter\n");
}

static std::vector<std::pair<int32_t, std::string>> s_Cleaned;
static void CaptureCleaned(int32_t type, const char* format, va_list args)
{
    // vsnprintf cuts text beyond 255 characters, so messages compared through this handler must
    // stay shorter than that.
    char buffer[256];
    vsnprintf(buffer, sizeof(buffer), format, args);
    s_Cleaned.emplace_back(type, buffer);
}

static std::vector<std::string> s_EntryTexts;
static void CaptureEntry(const char* text, int32_t, const char*, int32_t, int32_t, int32_t, int32_t, int64_t)
{
    // Keeps its own copy of the characters, so the list does not depend on how long the caller's
    // text lives.
    s_EntryTexts.emplace_back(text);
}

TEST_F(LogFileTest, CleanedLogAndEntryHookGetTheShortForms)
{
    // These lists are static and survive the test, so a repeated run in the same process would
    // otherwise find old entries.
    s_Cleaned.clear();
    s_EntryTexts.clear();
    AddCleanedLogHandler(&CaptureCleaned);
    SetLogEntryCallback(&CaptureEntry);
    LogMessage("boom", 0, "", 5, kLogAssert);
    LogMessage("bad", 9, "", 5, kLogError);
    LogMessage("note", 0, "", 5, kLogLog);
    ClearLogEntryCallback(&CaptureEntry);
    RemoveCleanedLogHandler(&CaptureCleaned);
    // Logged after both hooks are removed. The checks for exactly three entries would fail if
    // either hook still received it.
    LogMessage("unseen", 0, "", 5, kLogLog);

    // A fatal check, since the indexing below needs three elements.
    ASSERT_EQ(s_Cleaned.size(), 3u);
    // The two receivers get different forms. Both see the "Assertion failed: " prefix, but the
    // cleaned log ends with one more newline and also carries the error number, as in "bad (Error:
    // 9)", which the entry hook's text leaves out.
    EXPECT_EQ(s_Cleaned[0], (std::pair<int32_t, std::string>{kLogTypeAssert, "Assertion failed: boom\n\n\n"}));
    EXPECT_EQ(s_Cleaned[1], (std::pair<int32_t, std::string>{kLogTypeError, "bad (Error: 9)\n\n"}));
    EXPECT_EQ(s_Cleaned[2], (std::pair<int32_t, std::string>{kLogTypeLog, "note\n\n"}));
    EXPECT_EQ(s_EntryTexts, (std::vector<std::string>{"Assertion failed: boom\n", "bad\n", "note\n"}));
    // The full log carries no prefix.
    EXPECT_EQ(Written().rfind("boom\n \n(Filename:  Line: 5)\n\n", 0), 0u);
}

// Does nothing when called; it serves as a function address different from CaptureEntry.
static void OtherEntryHook(const char*, int32_t, const char*, int32_t, int32_t, int32_t, int32_t, int64_t) {}

TEST_F(LogFileTest, EntryHookIsClearedOnlyByItsOwner)
{
    s_EntryTexts.clear();
    SetLogEntryCallback(&CaptureEntry);
    // Clearing with a function that is not the installed one must change nothing, which "still"
    // shows by arriving in s_EntryTexts.
    ClearLogEntryCallback(&OtherEntryHook);
    LogMessage("still", 0, "", 1, kLogLog);
    ClearLogEntryCallback(&CaptureEntry);
    LogMessage("gone", 0, "", 1, kLogLog);
    EXPECT_EQ(s_EntryTexts, (std::vector<std::string>{"still\n"}));
}

static std::vector<int32_t> s_OutputTypes;
static bool RecordOutputType(int32_t type, const char*, va_list)
{
    // Recorded before the decision, so the suppressed assert still appears in s_OutputTypes.
    s_OutputTypes.push_back(type);
    return type != kLogOutputAssert; // asserts are suppressed, to show that the hook decides
}

TEST_F(LogFileTest, OutputTypeFollowsTheModeAndTheHookMaySuppress)
{
    s_OutputTypes.clear();
    SetLogOutputHook(&RecordOutputType);
    // The output type is derived separately from the log type: LogTypeFromMode calls 0x1000 a
    // warning, yet the hook sees kLogOutputError, and it calls 0x804 an error, yet the hook sees
    // kLogOutputLog.
    LogMessage("w", 0, "", 1, 0x1000); // a warning written with output type 0
    LogMessage("e", 0, "", 1, 0x804);  // an error written with output type 3
    LogMessage("a", 0, "", 1, kLogAssert);
    LogMessage("s", 0, "", 1, kLogScriptingWarning);
    PrintConsole("c\n");
    // Removed before the checks, because TearDown does not reset this hook.
    SetLogOutputHook(nullptr);
    EXPECT_EQ(s_OutputTypes, (std::vector<int32_t>{kLogOutputError, kLogOutputLog, kLogOutputAssert, kLogOutputWarning, kLogOutputConsole}));
    EXPECT_EQ(Written().find("a\n"), std::string::npos);
    EXPECT_NE(Written().find("c\n"), std::string::npos);
}

// Fills in every output. The file and line given here replace those passed to LogMessage, and the
// longer of the two traces is the one expected in the log file.
static void FakeScriptStackTrace(const char*, core::string& stripped, core::string& full, int32_t, core::string& file, int32_t& line, int32_t, int32_t)
{
    stripped = "script frame";
    full = "script frame\nnative frame";
    file = "Script.cs";
    line = 77;
}

static void FakeNativeStackTrace(core::string& out, int) { out = "native0\nnative1"; }

TEST_F(LogFileTest, StackTracesFollowTheSetting)
{
    SetScriptStackTraceCallback(&FakeScriptStackTrace);
    LogMessage("s", 0, "", 1, kLogError);
    LogMessage("n", 0, "", 1, kLogError | kLogDontExtractStacktrace);
    SetScriptStackTraceCallback(nullptr);
    SetNativeStackTraceFunction(&FakeNativeStackTrace);
    SetStackTraceLogType(kLogTypeError, kStackTraceFull);
    LogMessage("f", 0, "", 2, kLogError);
    EXPECT_EQ(Written(),
              "s\nscript frame\nnative frame \n(Filename: Script.cs Line: 77)\n\n"
              "n\n \n(Filename:  Line: 1)\n\n"
              "f\nnative0\nnative1 \n(Filename:  Line: 2)\n\n");
}

TEST(LogRecordOutput, RecordsWithoutStackTracesUseOneNewline)
{
    TemporaryFolder folder;
    std::string path = folder.Join("direct.log");
    OpenLogFile(path.c_str());
    // A message without a line break gets the suffix on the same line and one newline at the end.
    // A line break inside the message, as in twoLines, moves the suffix to its own line and ends
    // with two newlines.
    LogRecord plain{"one line", nullptr, nullptr, 0, "", 4, kLogError, 0, 0, 0, false};
    LogRecord::Output(plain);
    LogRecord twoLines{"two\nlines", nullptr, nullptr, 0, "", 5, kLogError, 0, 0, 0, false};
    LogRecord::Output(twoLines);
    // The log leaves the file before the local folder goes out of scope, the same order as in the
    // fixture.
    OpenLogFile("-");
    ClearLogFilePath();
    EXPECT_EQ(folder.ReadFile("direct.log"), "one line (Filename:  Line: 4)\ntwo\nlines \n(Filename:  Line: 5)\n\n");
}

TEST(LogObservers, ReceiveTypeAndMainThreadFlag)
{
    LogCapture log;
    LogMessage("warned", 0, "", 1, kLogScriptingWarning, 42);
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].type, kLogTypeWarning);
    EXPECT_EQ(log.Entries()[0].instanceId, 42);
    EXPECT_TRUE(IsMainThread());
    // Starts as true, so the final check passes only if the thread really stored false. join()
    // orders that write before the read.
    bool otherThreadIsMain = true;
    std::thread([&] { otherThreadIsMain = IsMainThread(); }).join();
    EXPECT_FALSE(otherThreadIsMain);
}

TEST(LogMessageOnce, LogsEachDistinctTripleOnce)
{
    LogCapture log;
    CreateLogMessageOnceSet();
    LogMessageOnce("once", kLogLog, 1);
    LogMessageOnce("once", kLogLog, 1);
    LogMessageOnce("once", kLogLog, 2);          // another object
    LogMessageOnce("once", kLogScriptingWarning, 1); // another mode
    LogMessageOnce("once!", kLogLog, 1);
    // Of five calls, the exact repeat is dropped. The other four count, "once!" among them,
    // because Count also accepts longer texts that contain "once".
    EXPECT_EQ(log.Count("once"), 4u);
    ClearLogMessageOnceSet();
    LogMessageOnce("once", kLogLog, 1);
    EXPECT_EQ(log.Count("once"), 5u);

    // Without a set nothing is remembered, so both calls get through and the count goes from 5 to
    // 7.
    DestroyLogMessageOnceSet();
    LogMessageOnce("once", kLogLog, 1);
    LogMessageOnce("once", kLogLog, 1);
    EXPECT_EQ(log.Count("once"), 7u);
    // The new set starts empty, so the triple is logged once more and its repeat is dropped.
    CreateLogMessageOnceSet();
    LogMessageOnce("once", kLogLog, 1);
    LogMessageOnce("once", kLogLog, 1);
    EXPECT_EQ(log.Count("once"), 8u);
    DestroyLogMessageOnceSet();
}

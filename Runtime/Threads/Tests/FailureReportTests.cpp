/*
 * Checks the reporting path from the macros through formatting to an installed receiver, which
 * stores its arguments in s_Received for the test to compare. Each test puts the previous receiver
 * back before it checks anything.
 */
#include "Runtime/Threads/FailureReport.h"
#include <gtest/gtest.h>
#include <string>

namespace
{
struct Received
{
    FailureReportKind kind;
    // Owned strings, because the message points into a stack buffer that is gone once the report
    // returns.
    std::string message;
    std::string file;
    int32_t line;
};
Received s_Received;

void Receive(FailureReportKind kind, const char* message, const char* file, int32_t line)
{
    s_Received = Received{kind, message, file, line};
}
}

TEST(FailureReport, TheInstalledFunctionGetsTheKindTextAndTheCallersFileAndLine)
{
    FailureReportFunction previous = SetFailureReportFunction(&Receive);
    // The macro call must stay on the line directly below this one, or the expected number is
    // wrong.
    int expectedLine = __LINE__ + 1;
    LOW_LEVEL_ERROR("Failed to %s a %s", "open", "thing");
    SetFailureReportFunction(previous);
    EXPECT_EQ(s_Received.kind, FailureReportKind::kError);
    EXPECT_EQ(s_Received.message, "Failed to open a thing");
    EXPECT_NE(s_Received.file.find("FailureReportTests.cpp"), std::string::npos);
    EXPECT_EQ(s_Received.line, expectedLine);
}

TEST(FailureReport, LongTextIsCutNotOverrun)
{
    FailureReportFunction previous = SetFailureReportFunction(&Receive);
    std::string longText(5000, 'x');
    LOW_LEVEL_WARNING("%s", longText.c_str());
    SetFailureReportFunction(previous);
    EXPECT_EQ(s_Received.kind, FailureReportKind::kWarning);
    // The 1024-byte buffer keeps one byte for the terminator, so 1023 of the 5000 characters
    // arrive.
    EXPECT_EQ(s_Received.message, std::string(1023, 'x'));
}

// The wrapper's GL error reports, on the call-recording fake: what is logged for each pending
// error, the report limit, and the context check.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Testing/GLES/GLTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Keeps the source file and line of every log entry, which LogCapture does not.
class LogSiteCapture
{
public:
    // A site owns copies of its strings, so it can be compared after the log record it came from
    // is gone.
    struct Site
    {
        std::string message;
        std::string file;
        int32_t line;
        int32_t mode;
    };
    // Registration lasts as long as the object, so only messages logged inside its scope reach
    // sites. The destructor must pass the same function and pointer pair; otherwise the global
    // observer list would keep a pointer to a dead stack object.
    LogSiteCapture() { GetGlobalCallbacks().logMessageObservers.Register(&LogSiteCapture::Observe, this); }
    ~LogSiteCapture() { GetGlobalCallbacks().logMessageObservers.Unregister(&LogSiteCapture::Observe, this); }
    std::vector<Site> sites;

private:
    // The observer interface hands the object back as a const pointer, so the cast restores write
    // access to an object that was never const. A record without a file is stored with an empty
    // name, because a std::string cannot be built from null.
    static void Observe(const void* self, const LogRecord& record, int32_t, bool)
    {
        const_cast<LogSiteCapture*>(static_cast<const LogSiteCapture*>(self))->sites.push_back(
            Site{record.message, record.file != nullptr ? record.file : "", record.line, record.mode});
    }
};

class GLErrorCheckTest : public GLWrapperTest
{
protected:
    void SetUp() override
    {
        GLWrapperTest::SetUp();
        DescribeDesktop45();
        int32_t level = 12;
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs on a wrapper
        // that did not initialize.
        ASSERT_EQ(InitAt(level), kGLInitSucceeded);
    }
};
} // namespace

TEST_F(GLErrorCheckTest, NoPendingErrorLogsNothing)
{
    LogSiteCapture log;
    EXPECT_TRUE(wrapper.CheckErrors("PREFIX", "file", 1));
    EXPECT_TRUE(log.sites.empty());
}

TEST_F(GLErrorCheckTest, EachPendingErrorIsOneAssertionAtTheCallSite)
{
    struct Case
    {
        // With a null prefix the message starts at the error name, without the ": " separator.
        const char* prefix;
        uint32_t code;
        const char* expected;
    };
    const Case cases[] = {
        {"OPENGL NATIVE PLUG-IN ERROR", 0x0502, "OPENGL NATIVE PLUG-IN ERROR: GL_INVALID_OPERATION: Operation illegal in current state"},
        {nullptr, 0x0501, "GL_INVALID_VALUE: Numeric argument out of range"},
        {"P", 0x0507, "P: Unknown error"},  // GL_CONTEXT_LOST is not in the table
        {"P", 0x0506, "P: GL_INVALID_FRAMEBUFFER_OPERATION: Framebuffer is not complete or incompatible with command"},
    };
    // Each pass queues one error and opens a fresh capture. An error left in the queue by one pass
    // would appear as a second site in the next, so the count of one also shows that CheckErrors
    // drains what it reports.
    for (const Case& c : cases)
    {
        LogSiteCapture log;
        fake.PushError(c.code);
        EXPECT_FALSE(wrapper.CheckErrors(c.prefix, "Runtime/GfxDevice/opengles/GfxDeviceGLES", 42));
        // This has to stop the test on failure, since the lines below index the first site.
        ASSERT_EQ(log.sites.size(), 1u) << c.expected;
        EXPECT_EQ(log.sites[0].message, c.expected);
        EXPECT_EQ(log.sites[0].file, "Runtime/GfxDevice/opengles/GfxDeviceGLES");
        EXPECT_EQ(log.sites[0].line, 42);
        EXPECT_EQ(log.sites[0].mode, int32_t(kLogAssert));
    }
}

TEST_F(GLErrorCheckTest, TwelvePendingErrorsGiveElevenLinesAndTheLimitMessage)
{
    LogSiteCapture log;
    ConsoleCapture console;
    // Twelve is the smallest count that reaches the limit. Eleven errors are reported and the
    // twelfth gives the limit message instead of a report, although that message speaks of 10.
    for (int i = 0; i < 12; ++i)
        fake.PushError(0x0500);
    EXPECT_FALSE(wrapper.CheckErrors("P", "f", 1));
    size_t reports = 0;
    // Only exact report lines are counted, so the limit message cannot raise the number if it also
    // arrives as a log entry.
    for (const LogSiteCapture::Site& site : log.sites)
        reports += site.message == "P: GL_INVALID_ENUM: enum argument out of range" ? 1 : 0;
    EXPECT_EQ(reports, 11u);
    EXPECT_NE(console.Text().find("GLES: error count exceeds 10, stop reporting errors\n"), std::string::npos);
}

TEST_F(GLErrorCheckTest, ElevenPendingErrorsStayUnderTheLimit)
{
    ConsoleCapture console;
    // One error fewer than in the test above: all eleven are still below the cut, so the two tests
    // pin the boundary from both sides.
    for (int i = 0; i < 11; ++i)
        fake.PushError(0x0500);
    EXPECT_FALSE(wrapper.CheckErrors("P", "f", 1));
    EXPECT_EQ(console.Text().find("error count exceeds"), std::string::npos);
}

TEST_F(GLErrorCheckTest, CurrentContextCheckLogsOnlyWithoutContext)
{
    LogSiteCapture log;
    wrapper.CheckCurrentContext("GL", "f", 7);
    EXPECT_TRUE(log.sites.empty());
    // The call site is stored even when the check passes and logs nothing, so code that reads
    // callSite later sees the latest checked line.
    EXPECT_EQ(wrapper.callSite->line, 7);
    // From here the fake reports no current context, the one condition that makes the check log.
    fake.SetContext(nullptr);
    wrapper.CheckCurrentContext("GL", "f", 8);
    ASSERT_EQ(log.sites.size(), 1u);
    EXPECT_EQ(log.sites[0].message, "GL: no current context");
    EXPECT_EQ(log.sites[0].mode, int32_t(kLogAssert));
}

/*
 * Runs a real CloudServiceHandler against the local test server and checks what its listener hears
 * and what ends up on disk. A test queues downloads, pumps until the listener has the expected
 * number of reports, then reads the file back through the handler. Leftover or escaped files are
 * looked up on disk directly, past the handler. One test holds a listener inside its call to check
 * that replacing it waits for the call to end.
 */
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <thread>
#include <sys/stat.h>
#include "Modules/CloudWebServices/Tests/CloudTestSupport.h"

namespace
{
class CloudDownloadTest : public CloudFixture
{
protected:
    void SetUp() override
    {
        // The base comes first: the handler needs the folders, clocks and web requests it sets up.
        CloudFixture::SetUp();
        handler = MakeHandler();
        handler->SetListener(&listener);
    }
    void TearDown() override
    {
        // The handler goes before the base stops the web requests and the server that it works
        // with.
        handler->Release();
        CloudFixture::TearDown();
    }
    // Queues one download and returns whether the handler accepted it; the outcome arrives later
    // at the listener, so callers follow up with Reported.
    bool Download(const std::string& name, const std::string& url, const std::vector<std::pair<std::string, std::string>>& headers = {},
                  const std::string& body = "")
    {
        dynamic_array<CloudRequestHeader> list(kMemCloudService);
        for (const auto& header : headers)
            list.push_back(CloudRequestHeader{core::string(header.first.c_str()), core::string(header.second.c_str())});
        return handler->DownloadFile(core::string(name.c_str()), core::string(url.c_str()), list, core::string(body.c_str()));
    }
    // Waits for the total since the fixture was built, not for new reports, which is why tests
    // that loop pass the earlier count plus one.
    bool Reported(size_t count)
    {
        return PumpUntil(handler, [&] { return listener.Downloads().size() == count; });
    }
    std::string Read(const std::string& name)
    {
        core::string text;
        return handler->ReadFile(core::string(name.c_str()), text) ? std::string(text.c_str(), text.size()) : std::string("<none>");
    }
    // Looks at the disk itself, so it also sees a "config.tmp" left behind. The "proj" in the path
    // is the name MakeHandler passes to Init.
    bool Exists(const std::string& name) const
    {
        struct stat entry;
        return stat((PersistentFolder() + "/Tovan/proj/Analytics/" + name).c_str(), &entry) == 0;
    }

    CloudServiceHandler* handler = nullptr;
    RecordingListener listener;
};

TEST_F(CloudDownloadTest, EntityTagsAreFoundInAnySpellingAndCompareWithTheSentOne)
{
    struct Case
    {
        const char* spelling;
        const char* sentTag;
        bool changed;
        uint32_t code;
        const char* content;
    };
    // First row traced: the request carries If-None-Match "abc", the server's tag is "abc" too, so
    // the listener gets 304 with changed false and the file keeps "previous". With "old", or with
    // no tag sent, the answer is 200 and "fresh" replaces it.
    const Case cases[] = {
        {"ETag", "abc", false, 304, "previous"}, {"etag", "abc", false, 304, "previous"}, {"ETAG", "abc", false, 304, "previous"},
        {"ETag", "old", true, 200, "fresh"},     {"ETAG", nullptr, true, 200, "fresh"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.spelling) + " " + (c.sentTag ? c.sentTag : "-"));
        // Written anew for each case, since a case that downloads "fresh" replaces the file the
        // next one starts from.
        ASSERT_TRUE(handler->WriteFile(core::string("config"), core::string("previous")));
        std::vector<std::pair<std::string, std::string>> headers;
        if (c.sentTag != nullptr)
            headers.emplace_back("If-None-Match", c.sentTag);
        const size_t before = listener.Downloads().size();
        ASSERT_TRUE(Download("config", Url(std::string("/etag/tags?tag=abc&body=fresh&spell=") + c.spelling), headers));
        ASSERT_TRUE(Reported(before + 1));
        // A copy, not a reference: Downloads returns a temporary vector that is gone at the end of
        // this statement.
        const RecordingListener::Download reported = listener.Downloads().back();
        EXPECT_EQ(reported.fileName, "config");
        EXPECT_EQ(reported.entityTag, "abc");
        EXPECT_EQ(reported.changed, c.changed);
        EXPECT_EQ(reported.code, c.code);
        EXPECT_EQ(Read("config"), c.content);
        EXPECT_FALSE(Exists("config.tmp"));
    }
}

TEST_F(CloudDownloadTest, ABodyGoesAsPostNoneAsGetAndDownloadsRunInSeries)
{
    ASSERT_TRUE(Download("first", Url("/etag/series?body=1"), {}, "payload"));
    ASSERT_TRUE(Download("sub/second", Url("/etag/series?body=2")));
    // Both are still counted here, as nothing has been pumped since they were queued.
    EXPECT_EQ(handler->GetDownloadCount(), 2u);
    ASSERT_TRUE(Reported(2));
    EXPECT_EQ(listener.Downloads()[0].fileName, "first");
    EXPECT_EQ(listener.Downloads()[1].fileName, "sub/second");
    // An answer without an entity tag is reported with an empty one, and as changed.
    EXPECT_EQ(listener.Downloads()[0].entityTag, "");
    EXPECT_TRUE(listener.Downloads()[0].changed);
    const std::vector<CollectedRequest> requests = Collected("series");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].body, "payload");
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(Read("first"), "1");
    EXPECT_EQ(Read("sub/second"), "2");
}

// Only a complete 2xx answer replaces the file the caller already has.
TEST_F(CloudDownloadTest, FailedDownloadsKeepThePreviousFile)
{
    struct Case
    {
        const char* what;
        std::string url;
    };
    // Each row fails at a different point: by status code, in mid-transfer, by size and by
    // redirect target. The size row asks for 1048577 bytes, one more than 1 MiB.
    const Case cases[] = {
        {"an error answer with a body", "/etag/fail?code=500&body=broken"},
        {"a transfer that breaks off", "/drop?n=100"},
        {"a body over the size cap", "/bytes?n=1048577"},
        {"a redirect to a local file", "/file-redirect"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(handler->WriteFile(core::string("config"), core::string("previous")));
        const size_t before = listener.Downloads().size();
        ASSERT_TRUE(Download("config", Url(c.url)));
        ASSERT_TRUE(Reported(before + 1));
        EXPECT_EQ(Read("config"), "previous");
        EXPECT_FALSE(Exists("config.tmp"));
    }
}

TEST_F(CloudDownloadTest, ADownloadThatCannotStartIsReportedAndTheNextRuns)
{
    // The handler accepts this URL into its queue, so the failure comes as a report and not as a
    // false return.
    ASSERT_TRUE(Download("blocked", "ftp://127.0.0.1/config"));
    ASSERT_TRUE(Download("after", Url("/etag/after?body=ok")));
    ASSERT_TRUE(Reported(2));
    EXPECT_EQ(listener.Downloads()[0].fileName, "blocked");
    EXPECT_EQ(listener.Downloads()[0].code, 0u);
    // Nothing was fetched, yet changed is true; a listener has to look at the code, 0 here, before
    // it takes the file as new.
    EXPECT_TRUE(listener.Downloads()[0].changed);
    EXPECT_EQ(listener.Downloads()[1].code, 200u);
    EXPECT_EQ(Read("after"), "ok");
}

TEST_F(CloudDownloadTest, FileNamesStayInsideTheServiceFolder)
{
    // The first and third names both resolve to "escape" one level above the service folder, the
    // path checked at the end. The others are an absolute path, the parent folder itself and an
    // empty name.
    const char* names[] = {"../escape", "/etc/escape", "a/../../escape", "..", ""};
    for (const char* name : names)
    {
        SCOPED_TRACE(name);
        core::string text;
        EXPECT_FALSE(handler->WriteFile(core::string(name), core::string("x")));
        EXPECT_FALSE(handler->ReadFile(core::string(name), text));
        EXPECT_FALSE(Download(name, Url("/etag/escape?body=x")));
    }
    // A refused name must not leave an entry in the queue either.
    EXPECT_EQ(handler->GetDownloadCount(), 0u);
    struct stat entry;
    EXPECT_NE(stat((PersistentFolder() + "/Tovan/proj/escape").c_str(), &entry), 0);
}

namespace
{
// Holds its file-read call until told to finish.
class HeldReadListener final : public CloudServiceListener
{
public:
    void OnDownloadComplete(const core::string&, const core::string&, bool, uint32_t) override {}
    void OnFileRead(const core::string&, const core::string&, bool) override
    {
        // Set before the wait, so the test knows the call is under way when it starts to replace
        // the listener.
        entered.store(true);
        while (!mayFinish.load())
            std::this_thread::yield();
        finished.store(true);
    }
    std::atomic<bool> entered{false}, mayFinish{false}, finished{false};
};
}

TEST_F(CloudDownloadTest, AReplacedListenerIsNoLongerCalledOnceTheSetterReturns)
{
    ASSERT_TRUE(handler->WriteFile(core::string("config"), core::string("{}")));
    HeldReadListener held;
    handler->SetListener(&held);
    ASSERT_TRUE(handler->ReadFileAsync(core::string("config")));
    // Without this wait the setter could run before the worker's call had begun, and would have
    // nothing to wait for.
    while (!held.entered.load())
        std::this_thread::yield();
    // The setter runs beside the worker's call into the held listener and returns only after it.
    std::atomic<bool> replaced{false};
    // A plain bool is enough: the setter thread writes it, and the test reads it only after join.
    bool finishedWhenReplaced = false;
    std::thread setter([&] {
        handler->SetListener(&listener);
        finishedWhenReplaced = held.finished.load();
        replaced.store(true);
    });
    // A setter that did not wait would be back within this time; one that waits never is.
    for (int i = 0; i < 200 && !replaced.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // EXPECT and not ASSERT: an early return here would destroy a thread that is still joinable,
    // which ends the process.
    EXPECT_FALSE(replaced.load());
    // Must come before join. The setter waits for the held call and the held call waits for this
    // flag, so the other order would hang.
    held.mayFinish.store(true);
    setter.join();
    EXPECT_TRUE(finishedWhenReplaced);
}

TEST_F(CloudDownloadTest, ReadAndWriteFilesOfTheServiceFolder)
{
    core::string text("left over");
    EXPECT_TRUE(handler->WriteFile(core::string("empty"), core::string()));
    EXPECT_TRUE(Exists("empty"));
    EXPECT_FALSE(handler->ReadFile(core::string("empty"), text));
    // A failed read leaves the caller's string as it was.
    EXPECT_EQ(std::string(text.c_str()), "left over");
    EXPECT_TRUE(handler->WriteFile(core::string("ten"), core::string("0123456789")));
    EXPECT_TRUE(handler->ReadFile(core::string("ten"), text));
    EXPECT_EQ(std::string(text.c_str(), text.size()), "0123456789");
    EXPECT_FALSE(handler->ReadFile(core::string("missing"), text));
}
}

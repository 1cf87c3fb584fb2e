#include <gtest/gtest.h>
#include "Modules/CloudWebServices/QueuedEvent.h"
#include "Modules/CloudWebServices/SessionFolderName.h"
#include "Modules/CloudWebServices/Tests/CloudTestSupport.h"
#include "Runtime/Files/FileHelpers.h"
#include "Runtime/Core/Encoding/Hash128Text.h"
#include "Runtime/Core/Hash/SpookyHash.h"

namespace
{
DispatchConfig UploadConfig(const std::string& url, uint32_t perRequest)
{
    DispatchConfig config;
    config.typeOneUrl = url.c_str();
    config.otherTypesUrl = url.c_str();
    config.maximumEventsPerRequest = perRequest;
    return config;
}

std::string SpookyText(const std::string& body)
{
    uint64_t words[2] = {0, 0};
    SpookyHash::Hash128(body.data(), body.size(), &words[0], &words[1]);
    Hash128 hash;
    memcpy(hash.bytes, words, sizeof(hash.bytes));
    return Hash128ToString(hash).c_str();
}

class SessionDispatcherTest : public CloudFixture
{
protected:
    CloudServiceHandler* StartHandler(const DispatchConfig& config, int32_t eventsPerRecord)
    {
        CloudServiceHandler* handler = MakeHandler();
        handler->SetDispatchConfig(config, dynamic_array<CloudRequestHeader>(kMemCloudService));
        EXPECT_TRUE(handler->StartSessionQueue(core::string("{\"h\":1}"), eventsPerRecord, 1000));
        return handler;
    }
    void Queue(CloudServiceHandler* handler, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            QueuedEvent* event = MakeEvent("{\"n\":" + std::to_string(i) + "}");
            EXPECT_TRUE(handler->QueueEvent(event));
            event->Release();
        }
    }
    bool SentAll(CloudServiceHandler* handler)
    {
        return PumpUntil(handler, [&] { return SessionFolders().empty() && handler->GetDispatcher().IsIdle(); });
    }
    // Frames for a while without the clocks moving.
    void PumpFrames(CloudServiceHandler* handler)
    {
        for (int i = 0; i < 50; ++i)
        {
            Pump(handler);
            WaitBriefly();
        }
    }
    // Moves the start-up clock on and waits for the retry's post.
    bool RetryFires(CloudServiceHandler* handler, const std::string& name, size_t posts)
    {
        startupClock.Advance(handler->GetDispatcher().GetPendingDelay());
        return PumpUntil(handler, [&] { return Collected(name).size() == posts; });
    }
};

TEST_F(SessionDispatcherTest, UploadsASessionInBatchesAndRemovesItsFolder)
{
    CloudServiceHandler* handler = StartHandler(UploadConfig(Url("/collect/up"), 2), 5);
    Queue(handler, 5);
    ASSERT_TRUE(PumpUntil(handler, [&] { return Collected("up").size() == 3; }));
    ASSERT_TRUE(SentAll(handler));
    const std::vector<CollectedRequest> posts = Collected("up");
    ASSERT_EQ(posts.size(), 3u);
    const char* bodies[] = {R"({"header":{"h":1},"events":[{"n":0},{"n":1}]})", R"({"header":{"h":1},"events":[{"n":2},{"n":3}]})",
                            R"({"header":{"h":1},"events":[{"n":4}]})"};
    for (size_t i = 0; i < posts.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(posts[i].method, "POST");
        EXPECT_EQ(posts[i].body, bodies[i]);
        EXPECT_EQ(posts[i].Header("accept"), "*/*");
        EXPECT_EQ(posts[i].Header("content-type"), "application/json");
        EXPECT_EQ(posts[i].Header("event_count"), i < 2 ? "2" : "1");
        EXPECT_EQ(posts[i].Header("data_retry_count"), "1");
        EXPECT_EQ(posts[i].Header("continuous_request"), std::to_string(i + 1));
        EXPECT_EQ(posts[i].Header("expired_session_dropped"), "0");
        EXPECT_EQ(posts[i].Header("data_block_id"), SpookyText(posts[i].body));
        EXPECT_EQ(posts[i].Header("data_block_id").size(), 32u);
    }
    handler->Release();
}

TEST_F(SessionDispatcherTest, RetriesOnTheTableWithTheSameBlock)
{
    DispatchConfig config = UploadConfig(Url("/collect/retry"), 10);
    config.retryDelays = dynamic_array<uint32_t>({5u, 10u, 30u});
    Script("retry", "500,500,200");
    CloudServiceHandler* handler = StartHandler(config, 1);
    Queue(handler, 1);
    ASSERT_TRUE(PumpUntil(handler, [&] { return handler->GetDispatcher().GetPendingDelay() == 10; }));
    startupClock.Advance(9);
    PumpFrames(handler);
    EXPECT_EQ(Collected("retry").size(), 1u);
    startupClock.Advance(1);
    ASSERT_TRUE(PumpUntil(handler, [&] { return Collected("retry").size() == 2 && handler->GetDispatcher().GetPendingDelay() == 30; }));
    startupClock.Advance(29);
    PumpFrames(handler);
    EXPECT_EQ(Collected("retry").size(), 2u);
    startupClock.Advance(1);
    ASSERT_TRUE(SentAll(handler));
    const std::vector<CollectedRequest> posts = Collected("retry");
    ASSERT_EQ(posts.size(), 3u);
    for (size_t i = 0; i < posts.size(); ++i)
    {
        EXPECT_EQ(posts[i].Header("data_retry_count"), std::to_string(i + 1));
        EXPECT_EQ(posts[i].Header("data_block_id"), posts[0].Header("data_block_id"));
        EXPECT_EQ(posts[i].body, posts[0].body);
    }
    handler->Release();
}

// A 4xx counts as delivered, except 408 and 429, which ask the client to come back later.
TEST_F(SessionDispatcherTest, ClientErrorsAreDeliveredExceptTimeoutAndRateLimit)
{
    struct Case
    {
        const char* name;
        const char* codes;
        size_t posts;
    };
    const Case cases[] = {{"c404", "404", 1}, {"c400", "400", 1}, {"c408", "408,200", 2}, {"c429", "429,200", 2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DispatchConfig config = UploadConfig(Url(std::string("/collect/") + c.name), 10);
        config.retryDelays = dynamic_array<uint32_t>({5u, 10u, 30u});
        Script(c.name, c.codes);
        CloudServiceHandler* handler = StartHandler(config, 1);
        Queue(handler, 1);
        ASSERT_TRUE(PumpUntil(handler, [&] { return Collected(c.name).size() == 1; }));
        if (c.posts > 1)
        {
            ASSERT_TRUE(PumpUntil(handler, [&] { return handler->GetDispatcher().GetPendingDelay() == 10; }));
            ASSERT_TRUE(RetryFires(handler, c.name, c.posts));
        }
        ASSERT_TRUE(SentAll(handler));
        EXPECT_EQ(Collected(c.name).size(), c.posts);
        EXPECT_EQ(handler->GetDispatcher().GetPendingDelay(), 0);
        handler->Release();
    }
}

TEST_F(SessionDispatcherTest, APostThatCannotStartWaitsForItsRetry)
{
    DispatchConfig config = UploadConfig("ftp://127.0.0.1/x", 10);
    config.retryDelays = dynamic_array<uint32_t>({5u, 10u, 30u});
    CloudServiceHandler* handler = StartHandler(config, 1);
    Queue(handler, 1);
    ASSERT_TRUE(PumpUntil(handler, [&] { return handler->GetDispatcher().GetPendingDelay() == 10; }));
    startupClock.Advance(10);
    ASSERT_TRUE(PumpUntil(handler, [&] { return handler->GetDispatcher().GetPendingDelay() == 30; }));
    EXPECT_EQ(SessionFolders().size(), 1u);
    EXPECT_FALSE(handler->GetDispatcher().IsIdle());
    handler->Release();
}

// A type-3 session carries its own address; it goes out only to a host the configuration names.
TEST_F(SessionDispatcherTest, TypeThreeSessionsPostOnlyToConfiguredHosts)
{
    struct Case
    {
        std::string typeText;
        size_t posts;
        uint32_t dropped;
    };
    const Case cases[] = {{"3|http://127.0.0.2:9/x", 0, 1}, {"3|" + Url("/collect/t3"), 1, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.typeText);
        SessionRecord stored;
        stored.rootPath = ArchiveFolder().c_str();
        ASSERT_TRUE(CreateDirectoryRecursive(stored.rootPath));
        stored.headerText = "{}";
        stored.typeText = c.typeText.c_str();
        stored.headerChanged = true;
        QueuedEvent* event = MakeEvent("{\"user\":1}");
        stored.AddEvent(event);
        event->Release();
        ASSERT_TRUE(stored.Save());
        CloudServiceHandler* handler = StartHandler(UploadConfig(Url("/collect/t1"), 10), 10);
        ASSERT_TRUE(SentAll(handler));
        EXPECT_EQ(handler->GetDispatcher().GetForeignSessionsDropped(), c.dropped);
        EXPECT_EQ(Collected("t3").size(), c.posts);
        if (c.posts == 1)
        {
            EXPECT_EQ(Collected("t3")[0].body, "{\"user\":1}");
        }
        EXPECT_TRUE(Collected("t1").empty());
        handler->Release();
    }
}

// Whether the events still wait for the worker or already sit in the open record, shutting down
// stores them and the next run sends them.
TEST_F(SessionDispatcherTest, EventsQueuedAtShutdownAreUploadedByTheNextRun)
{
    for (bool added : {false, true})
    {
        SCOPED_TRACE(added ? "added to the open record" : "still queued");
        const std::string name = added ? "added" : "queued";
        CloudServiceHandler* first = MakeHandler();
        ASSERT_TRUE(first->StartSessionQueue(core::string("{\"h\":1}"), 100, 1000));
        Queue(first, 3);
        if (added)
        {
            ASSERT_TRUE(PumpUntil(first, [&] { return first->GetQueue().GetEventsInFlight() == 0; }));
        }
        first->Release();
        ASSERT_EQ(SessionFolders().size(), 1u);

        CloudServiceHandler* second = StartHandler(UploadConfig(Url("/collect/" + name), 10), 100);
        ASSERT_TRUE(SentAll(second));
        const std::vector<CollectedRequest> posts = Collected(name);
        ASSERT_EQ(posts.size(), 1u);
        EXPECT_EQ(posts[0].body, R"({"header":{"h":1},"events":[{"n":0},{"n":1},{"n":2}]})");
        second->Release();
    }
}

TEST_F(SessionDispatcherTest, LongRunsOfRequestsPauseBeforeTheNext)
{
    DispatchConfig config = UploadConfig(Url("/collect/paced"), 1);
    config.maximumContinuousRequests = 2;
    config.pauseSeconds = 60;
    CloudServiceHandler* handler = StartHandler(config, 3);
    Queue(handler, 3);
    ASSERT_TRUE(PumpUntil(handler, [&] { return Collected("paced").size() == 2 && handler->GetDispatcher().GetPendingDelay() == 60; }));
    startupClock.Advance(59);
    PumpFrames(handler);
    EXPECT_EQ(Collected("paced").size(), 2u);
    startupClock.Advance(1);
    ASSERT_TRUE(PumpUntil(handler, [&] { return Collected("paced").size() == 3; }));
    ASSERT_TRUE(SentAll(handler));
    const std::vector<CollectedRequest> posts = Collected("paced");
    EXPECT_EQ(posts[2].Header("continuous_request"), "1");
    EXPECT_EQ(posts[2].Header("data_retry_count"), "1");
    EXPECT_EQ(posts[2].body, R"({"header":{"h":1},"events":[{"n":2}]})");
    handler->Release();
}

TEST_F(SessionDispatcherTest, ResetRetryShortensAPendingWaitAndPauseHoldsIt)
{
    DispatchConfig config = UploadConfig(Url("/collect/reset"), 10);
    config.retryDelays = dynamic_array<uint32_t>({5u, 10u, 30u});
    Script("reset", "500,500,200");
    CloudServiceHandler* handler = StartHandler(config, 1);
    Queue(handler, 1);
    ASSERT_TRUE(PumpUntil(handler, [&] { return handler->GetDispatcher().GetPendingDelay() == 10; }));
    handler->ResetRetryDelay();
    EXPECT_EQ(handler->GetDispatcher().GetPendingDelay(), 5);
    ASSERT_TRUE(RetryFires(handler, "reset", 2));
    // The table starts over: the next failure waits its second entry again.
    ASSERT_TRUE(PumpUntil(handler, [&] { return handler->GetDispatcher().GetPendingDelay() == 10; }));
    ASSERT_TRUE(handler->GetDispatcher().Pause());
    startupClock.Advance(10);
    PumpFrames(handler);
    EXPECT_EQ(Collected("reset").size(), 2u);
    ASSERT_TRUE(handler->SetDispatchConfig(handler->GetDispatchConfig(), dynamic_array<CloudRequestHeader>(kMemCloudService)));
    ASSERT_TRUE(PumpUntil(handler, [&] { return Collected("reset").size() == 3; }));
    ASSERT_TRUE(SentAll(handler));
    handler->Release();
}

// An answer that arrives while the dispatcher is stopped: starting again puts the unsent events
// back into their folder and sends them, instead of leaving the session in flight for good.
TEST_F(SessionDispatcherTest, AnAnswerWhileStoppedReleasesTheSessionOnStart)
{
    CloudServiceHandler* handler = StartHandler(UploadConfig(Url("/collect/strand?ms=300"), 1), 2);
    Queue(handler, 2);
    ASSERT_TRUE(PumpUntil(handler, [&] { return !handler->GetDispatcher().IsIdle(); }));
    ASSERT_TRUE(handler->StopDispatcher());
    ASSERT_TRUE(PumpUntil(handler, [&] { return Collected("strand").size() == 1 && handler->GetUploadRequest().IsDone(); }));
    PumpFrames(handler);
    EXPECT_EQ(Collected("strand").size(), 1u);
    ASSERT_TRUE(handler->SetDispatchConfig(handler->GetDispatchConfig(), dynamic_array<CloudRequestHeader>(kMemCloudService)));
    ASSERT_TRUE(PumpUntil(handler, [&] { return Collected("strand").size() == 2; }));
    ASSERT_TRUE(SentAll(handler));
    const std::vector<CollectedRequest> posts = Collected("strand");
    EXPECT_EQ(posts[0].body, R"({"header":{"h":1},"events":[{"n":0}]})");
    EXPECT_EQ(posts[1].body, R"({"header":{"h":1},"events":[{"n":1}]})");
    handler->Release();
}

TEST_F(SessionDispatcherTest, OtherSessionTypesPostTheLinesLayoutToTheOtherAddress)
{
    DispatchConfig config = UploadConfig(Url("/collect/one"), 10);
    config.otherTypesUrl = Url("/collect/other").c_str();
    config.sessionType = 2;
    CloudServiceHandler* handler = StartHandler(config, 2);
    Queue(handler, 2);
    ASSERT_TRUE(PumpUntil(handler, [&] { return Collected("other").size() == 1; }));
    ASSERT_TRUE(SentAll(handler));
    EXPECT_TRUE(Collected("one").empty());
    EXPECT_EQ(Collected("other")[0].body.rfind("{\"common\":{\"h\":1}}\n{\"n\":0}\n{\"n\":1}", 0), 0u) << Collected("other")[0].body;
    handler->Release();
}
}

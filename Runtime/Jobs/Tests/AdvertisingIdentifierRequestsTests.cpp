/*
 * Tests how identifier requests are queued, answered and refreshed, with fake hooks in place of
 * the real delegate calls and clock. The first fixture works on one thread: a test queues
 * requesters, plays the platform source through Deliver and looks at the calls logged in s_Ad. The
 * second runs with a job system and checks which thread a delegate is called on. The hooks are
 * global, so both fixtures install fakes in SetUp and put default hooks back in TearDown.
 */
#include "Runtime/Jobs/AdvertisingIdentifierRequests.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Testing/Jobs/JobSystemFixture.h"
#include "Runtime/Jobs/Thread.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
// Fake bridge: a delegate is a name; its handle is its index in the table of taken handles.
struct FakeAdvertisingWorld
{
    double now = 0.0;
    std::vector<std::string> calls;
    std::vector<int32_t> released;
    int32_t nextHandle = 1;
};
FakeAdvertisingWorld s_Ad;

class RecordingListener : public AdvertisingIdentifierListener
{
public:
    void OnAdvertisingIdentifier(AdvertisingIdentifierRequests& requests, bool tracking, const core::string&) override
    {
        s_Ad.calls.push_back(std::string("listener ") + requests.GetIdentifier().c_str() + (tracking ? " on" : " off"));
    }
};

class AdvertisingIdentifierTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fresh world restarts the clock at 0 and the handles at 1, which the expected values in
        // the tests rely on.
        s_Ad = FakeAdvertisingWorld();
        AdvertisingIdentifierHooks& hooks = GetAdvertisingIdentifierHooks();
        hooks.acquireStrongHandle = [](void*) { return s_Ad.nextHandle++; };
        hooks.releaseHandle = [](int32_t handle) { s_Ad.released.push_back(handle); };
        hooks.invokeDelegate = [](void* delegate, const char* id, bool tracking, const char* error) {
            // The error is appended without a space, so a delivery with the error "no id" is
            // logged as "first ad-3 onno id".
            s_Ad.calls.push_back(std::string(static_cast<const char*>(delegate)) + " " + id + (tracking ? " on" : " off") + error);
        };
        hooks.timeSinceStartup = [] { return s_Ad.now; };
    }
    void TearDown() override { GetAdvertisingIdentifierHooks() = AdvertisingIdentifierHooks(); }

    // What a platform source does when its identifier arrives.
    void Deliver(const char* identifier)
    {
        requests.SetIdentifier(identifier, true);
        requests.OnResultReady();
    }

    AdvertisingIdentifierRequests requests;
    char first[6] = "first";
    char second[7] = "second";
    char third[6] = "third";
};
}

TEST_F(AdvertisingIdentifierTest, WithoutAPlatformSourceRequestsAreQueuedAndNeverAnswered)
{
    EXPECT_FALSE(requests.RequestAsync(first));
    // The status reads Answered although nobody has been called and the result is still stale.
    EXPECT_EQ(requests.GetStatus(), kAdvertisingIdentifierAnswered);
    RecordingListener listener;
    EXPECT_FALSE(requests.AddListener(&listener));
    EXPECT_TRUE(s_Ad.calls.empty());
    EXPECT_TRUE(requests.IsStale());
}

TEST_F(AdvertisingIdentifierTest, AResultIsDeliveredToEveryoneQueuedAndStaysFreshFor120Seconds)
{
    RecordingListener listener;
    EXPECT_FALSE(requests.RequestAsync(first));
    EXPECT_FALSE(requests.AddListener(&listener));
    Deliver("ad-1");
    EXPECT_EQ(s_Ad.calls, std::vector<std::string>({ "first ad-1 on", "listener ad-1 on" }));
    EXPECT_EQ(s_Ad.released, std::vector<int32_t>({ 1 }));

    s_Ad.calls.clear();
    s_Ad.now = 119.0;
    // RequestAsync returns true when it answers from the stored result. That result arrived at 0,
    // so it is still fresh at 119; at 121 it is too old, and the third requester has to wait for
    // ad-2.
    EXPECT_TRUE(requests.RequestAsync(second));
    EXPECT_EQ(s_Ad.calls, std::vector<std::string>({ "second ad-1 on" }));

    s_Ad.calls.clear();
    s_Ad.now = 121.0;
    EXPECT_FALSE(requests.RequestAsync(third));
    EXPECT_TRUE(s_Ad.calls.empty());
    EXPECT_TRUE(requests.IsStale());
    Deliver("ad-2");
    EXPECT_EQ(s_Ad.calls, std::vector<std::string>({ "third ad-2 on" }));
}

TEST_F(AdvertisingIdentifierTest, AnEmptyIdentifierCallsNobodyAndKeepsRequestersQueued)
{
    RecordingListener listener;
    requests.RequestAsync(first);
    requests.AddListener(&listener);
    // The error outlives the empty result: Deliver sets no error of its own, so the delegate later
    // gets ad-3 together with "no id".
    requests.SetError("no id");
    requests.OnResultReady();
    EXPECT_TRUE(s_Ad.calls.empty());
    EXPECT_TRUE(s_Ad.released.empty());
    Deliver("ad-3");
    EXPECT_EQ(s_Ad.calls, std::vector<std::string>({ "first ad-3 onno id", "listener ad-3 on" }));
}

TEST_F(AdvertisingIdentifierTest, StartingARequestMarksItInProgressAndARefusalIdles)
{
    requests.StartRequest(true);
    EXPECT_TRUE(requests.IsInProgress());
    EXPECT_EQ(requests.GetStatus(), kAdvertisingIdentifierInProgress);
    // A result without an identifier still ends the request.
    requests.OnResultReady();
    EXPECT_FALSE(requests.IsInProgress());
    EXPECT_EQ(requests.GetStatus(), kAdvertisingIdentifierAnswered);
    requests.StartRequest(false);
    EXPECT_EQ(requests.GetStatus(), kAdvertisingIdentifierIdle);
}

namespace
{
// The hook lambdas capture nothing, so what they record lives in static members.
class AdvertisingIdentifierJobsTest : public JobSystemFixture
{
protected:
    void SetUp() override
    {
        JobSystemFixture::SetUp();
        // A repeated run must not see the delivery of the one before.
        s_AdOnMainThread = false;
        s_AdDelivered.clear();
        AdvertisingIdentifierHooks& hooks = GetAdvertisingIdentifierHooks();
        // Any handle value will do, since releases are ignored here.
        hooks.acquireStrongHandle = [](void*) { return 5; };
        hooks.releaseHandle = [](int32_t) {};
        // Delegates must run on the main thread: note any that does not.
        hooks.invokeDelegate = [](void*, const char* id, bool, const char*) {
            s_AdOnMainThread = IsMainThread();
            s_AdDelivered = id;
        };
    }
    void TearDown() override
    {
        GetAdvertisingIdentifierHooks() = AdvertisingIdentifierHooks();
        JobSystemFixture::TearDown();
    }
    static bool s_AdOnMainThread;
    static std::string s_AdDelivered;
};
bool AdvertisingIdentifierJobsTest::s_AdOnMainThread = false;
std::string AdvertisingIdentifierJobsTest::s_AdDelivered;
}

TEST_F(AdvertisingIdentifierJobsTest, TheCompletionRunsInTheBackgroundAndDelegatesOnTheMainThread)
{
    AdvertisingIdentifierRequests requests;
    char requester[2] = "r";
    EXPECT_FALSE(requests.RequestAsync(requester));
    // The identifier is set first because the completion may run as soon as the request starts.
    // The test never calls OnResultReady itself; StartRequest(true) has to lead to the delivery.
    requests.SetIdentifier("ad-bg", false);
    requests.StartRequest(true);
    // Delivery waits for the main thread's pass over its queued jobs.
    for (int i = 0; i < 5000 && s_AdDelivered.empty(); ++i)
    {
        Thread::Sleep(0.001);
        GetBackgroundJobQueue()->ExecuteMainThreadJobs();
    }
    EXPECT_EQ(s_AdDelivered, "ad-bg");
    EXPECT_FALSE(requests.IsInProgress());
    EXPECT_TRUE(s_AdOnMainThread);
}

// The analytics session against the loopback server over the cloud services' own handler, run as
// a game would run it twice on one persistent folder: the configuration request and its answer,
// then the batch of events the session sends when the game goes to the background.
#include <gtest/gtest.h>
#include <algorithm>
#include <unistd.h>
#include <string>
#include <vector>
#include "Modules/CloudWebServices/Tests/CloudTestSupport.h"
#include "Modules/TovanAnalytics/Session/ConnectSessionBase.h"
#include "Modules/TovanAnalytics/Session/SessionCloudChannel.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
class HandlerSession final : public ConnectSessionBase
{
public:
    explicit HandlerSession(CloudServiceHandler* handler) : ConnectSessionBase(values), m_Handler(handler) { m_EventVersion = 1; }
    ~HandlerSession() override { Stop(); }
    AnalyticsValues values;

protected:
    SessionCloudChannel* GetDispatcher() override { return CreateHandlerChannel(m_Handler); }
    void SendAppRunning() override { BuildAppRunning(1, 0, 0, 0); }
    bool HasPersistentFolder() const override { return true; }

private:
    CloudServiceHandler* m_Handler;
};

std::string Encoded(const std::string& text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text)
    {
        if (isalnum(c) || c == '-' || c == '_' || c == '.')
            out += char(c);
        else
            out += std::string("%") + kHex[c >> 4] + kHex[c & 15];
    }
    return out;
}

class AnalyticsLoopback : public CloudFixture
{
protected:
    // One run: the session started, resumed, configured from the server, sent to the background
    // and stopped; answers the event types the server received meanwhile, as received.
    std::vector<std::string> RunOnce(size_t& eventBodiesBefore, const std::vector<std::string>& awaited)
    {
        CloudServiceHandler* handler = TOVAN_NEW(CloudServiceHandler, kMemCloudService)();
        handler->SetServiceType(kCloudServiceAnalytics);
        {
            HandlerSession session(handler);
            // Versioned events travel in sessions of the second kind, to the second address.
            const std::string connect = R"({"connect":{"events_end_point":")" + Url("/collect/events") + R"(","events_new_end_point":")" +
                Url("/collect/events") + R"(","session":{"grouping":{"max_num_in_group":10}}}})";
            EXPECT_TRUE(session.SetConfigAddressOverride(core::string(Url("/etag/config?tag=t1&body=" + Encoded(connect)).c_str())));
            session.Start(core::string("proj"), core::string("guid"), 0);
            session.SetSessionChanged(true);
            session.Resume();
            EXPECT_TRUE(PumpUntil(handler, [&] { return session.IsInState(kConnectSessionRunning); })) << "the configuration cycle did not end";
            // Going to the background flushes the session's record, which the dispatcher uploads.
            EXPECT_TRUE(session.Pause());
            // Events that ask for their record to be sent travel in records of their own, and
            // stored records go out in the dispatcher's order: wait for every awaited type.
            EXPECT_TRUE(PumpUntil(handler, [&] {
                const std::vector<std::string> types = NewTypes(eventBodiesBefore);
                return std::all_of(awaited.begin(), awaited.end(),
                                   [&](const std::string& type) { return std::find(types.begin(), types.end(), type) != types.end(); });
            })) << "not every awaited event arrived";
            // Sent records are removed once their answer is in; a record still on disk at the stop
            // would be sent again by the next run (delivery is at least once).
            EXPECT_TRUE(PumpUntil(handler, [&] { return SessionFolders().empty() && handler->GetDispatcher().IsIdle(); }));
            EXPECT_TRUE(session.Stop());
        }
        handler->Release();
        const std::vector<std::string> types = NewTypes(eventBodiesBefore);
        eventBodiesBefore = Collected("events").size();
        return types;
    }

    // The event types of the bodies received after the first `from` ones, in order; "" when none.
    std::vector<std::string> NewTypes(size_t from) const
    {
        std::vector<std::string> types;
        const std::vector<CollectedRequest> bodies = Collected("events");
        for (size_t i = from; i < bodies.size(); ++i)
        {
            const std::string& body = bodies[i].body;
            for (size_t at = body.find("\"type\":\""); at != std::string::npos; at = body.find("\"type\":\"", at + 1))
                types.push_back(body.substr(at + 8, body.find('"', at + 8) - at - 8));
        }
        if (types.empty())
            types.push_back("");
        return types;
    }
};
} // namespace

TEST_F(AnalyticsLoopback, RunsSendInstallOnceAndDeviceInfoOnlyWhenItChanged)
{
    size_t seen = 0;
    std::vector<std::string> first = RunOnce(seen, {"appStart.v1", "appInstall.v1", "deviceInfo.v1", "appRunning.v1"});
    const std::vector<CollectedRequest> config = Collected("config");
    ASSERT_EQ(config.size(), 1u);
    EXPECT_EQ(config[0].method, "POST");
    EXPECT_EQ(config[0].Header("accept"), "*/*");
    EXPECT_EQ(config[0].Header("content-type"), "application/json");
    const std::string& body = config[0].body;
    EXPECT_EQ(body.rfind("{\"common\":{", 0), 0u) << body;
    for (const char* member : {"\"platform\":\"LinuxPlayer\"", "\"platformid\":13", "\"sdk_ver\":\"t2017.2.0b11\"", "\"appid\":\"proj\""})
        EXPECT_NE(body.find(member), std::string::npos) << member << " in " << body;
    // The start, the first install, the device and the heartbeat of the pause, each once. The
    // run's own stop goes out as the session stops: it may land before the run's window closes
    // or, aborted with the handler, be sent from disk by the next run.
    const bool firstStopArrived = std::find(first.begin(), first.end(), "appStop.v1") != first.end();
    // A stop whose answer was not in when the handler went is still stored, and the next run sends it.
    const bool firstStopStored = !SessionFolders().empty();
    first.erase(std::remove(first.begin(), first.end(), std::string("appStop.v1")), first.end());
    std::sort(first.begin(), first.end());
    EXPECT_EQ(first, (std::vector<std::string>{"appInstall.v1", "appRunning.v1", "appStart.v1", "deviceInfo.v1"}));

    // The same game again: the stored values say it is installed and the device is unchanged.
    // The earlier run's stop arrives too, unless it was already delivered and answered; neither
    // install nor device information is sent again.
    std::vector<std::string> awaited = {"appStart.v1", "appRunning.v1"};
    if (firstStopStored || !firstStopArrived)
        awaited.push_back("appStop.v1");
    std::vector<std::string> second = RunOnce(seen, awaited);
    if (!firstStopStored && firstStopArrived && std::find(second.begin(), second.end(), "appStop.v1") == second.end())
        second.push_back("appStop.v1");
    // Delivery is at least once: on a loaded machine the earlier run's stop may still have been on
    // its way when that run ended, so it lands in this run's window and is sent again from disk.
    std::sort(second.begin(), second.end());
    second.erase(std::unique(second.begin(), second.end()), second.end());
    EXPECT_EQ(second, (std::vector<std::string>{"appRunning.v1", "appStart.v1", "appStop.v1"}));
    EXPECT_EQ(Collected("config").size(), 2u);
}

TEST_F(AnalyticsLoopback, AHugeValuesFileIsRefusedBeforeItIsRead)
{
    CloudServiceHandler* handler = MakeHandler();
    SessionCloudChannel* channel = CreateHandlerChannel(handler);
    ASSERT_TRUE(channel->WriteFile(core::string("values"), core::string("{\"app_installed\":true}")));
    core::string text;
    EXPECT_TRUE(channel->ReadFile(core::string("values"), ConnectSessionBase::kMaxStoredFileBytes, text));
    EXPECT_EQ(std::string(text.c_str()), "{\"app_installed\":true}");
    // 50 MB, sparse: the size alone refuses it.
    ASSERT_EQ(truncate((std::string(handler->GetServiceFolder().c_str()) + "/values").c_str(), 50 * 1024 * 1024), 0);
    LogCapture log;
    text.clear();
    EXPECT_FALSE(channel->ReadFile(core::string("values"), ConnectSessionBase::kMaxStoredFileBytes, text));
    EXPECT_TRUE(text.empty());
    EXPECT_TRUE(log.Contains("is larger than 1048576 bytes"));
    channel->Release();
    handler->Release();
}

#include "Modules/VIVERE/TimerWheel.h"
#include "Modules/VIVERE/TransportConfig.h"
#include "Runtime/Testing/LogCapture.h"
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace
{
uint32_t ReadFakeClock(void* user)
{
    return *static_cast<uint32_t*>(user);
}

// Records what fired, in order, as "<kind><connection id>@<time>".
class RecordingHandlers : public TimerWheelHandlers
{
public:
    bool HostExists(int32_t hostId) override { return removedHosts.count(hostId) == 0; }
    void ConnectAttempt(TimerWheel&, TimerConnectionLinks& c) override { Record("connect", c.connectionId); }
    void PingOrTimeout(TimerWheel& wheel, TimerConnectionLinks& c, uint32_t now) override
    {
        Record("ping", c.connectionId);
        times.push_back(now);
        if (reinsertPing != 0)
            wheel.AddPing(c, reinsertPing);
    }
    void Resend(TimerWheel&, ResendEvent& e, uint32_t) override { Record("resend", e.channelIndex); }
    void Flush(TimerWheel&, TimerConnectionLinks& c, bool ackOnly) override { Record(ackOnly ? "ack" : "send", c.connectionId); }

    std::vector<std::string> fired;
    std::vector<uint32_t> times;
    std::set<int32_t> removedHosts;
    uint32_t reinsertPing = 0;

private:
    void Record(const char* kind, uint32_t id) { fired.push_back(std::string(kind) + std::to_string(id)); }
};

class TimerWheelTest : public ::testing::Test
{
protected:
    explicit TimerWheelTest(uint32_t start = 1000) : now(start)
    {
        config.MinTimerTimeout = 1;
        config.MaxTimerTimeout = 100;
    }
    TimerConnectionLinks& Connection(uint16_t id, int32_t host = 0)
    {
        TimerConnectionLinks& links = connections[id];
        links.connectionId = id;
        links.hostId = host;
        return links;
    }
    // Moves the fake clock ms by ms, ticking at each.
    void Run(TimerWheel& wheel, uint32_t milliseconds)
    {
        for (uint32_t i = 0; i < milliseconds; ++i)
        {
            ++now;
            wheel.Tick(handlers);
        }
    }

    uint32_t now;
    GlobalConfig config;
    TimerConnectionLinks connections[8];
    RecordingHandlers handlers;
};

TEST_F(TimerWheelTest, SameSlotEntriesFireInInsertionOrderAndListsInTheirOrder)
{
    TimerWheel wheel(config, &ReadFakeClock, &now);
    EXPECT_EQ(wheel.GetSlotCount(), 101u);
    EXPECT_TRUE(wheel.AddPing(Connection(1), 10));
    EXPECT_TRUE(wheel.AddPing(Connection(2), 10));
    EXPECT_TRUE(wheel.AddAck(Connection(3), 10));
    EXPECT_TRUE(wheel.AddSend(Connection(3), 10));
    EXPECT_EQ(connections[3].scheduledSendTime, 1010u);
    EXPECT_TRUE(wheel.AddConnection(Connection(4), 10));
    ResendEvent resend;
    resend.channelIndex = 6;
    EXPECT_TRUE(wheel.AddResendEvent(resend, 10));
    Run(wheel, 10);
    EXPECT_TRUE(handlers.fired.empty());
    Run(wheel, 1);
    EXPECT_EQ(handlers.fired, (std::vector<std::string>{"connect4", "ping1", "ping2", "resend6", "send3", "ack3"}));
    for (uint16_t id = 1; id <= 4; ++id)
        EXPECT_FALSE(connections[id].pingConnectNode.IsLinked());
    EXPECT_FALSE(resend.node.IsLinked());
}

TEST_F(TimerWheelTest, LinkedEntriesAndTooLongTimeoutsAreRefusedWithTheirMessages)
{
    TimerWheel wheel(config, &ReadFakeClock, &now);
    TimerConnectionLinks& c = Connection(5);
    ASSERT_TRUE(wheel.AddPing(c, 0));  // shorter than one slot: one slot
    {
        LogCapture log;
        EXPECT_FALSE(wheel.AddPing(c, 10));
        EXPECT_TRUE(log.Contains("AddPing: Connection {5} has already in the list"));
        EXPECT_FALSE(wheel.AddConnection(c, 10));
        EXPECT_TRUE(log.Contains("AddConnection: Connection {5} has already in the list"));
    }
    struct Case { const char* message; bool (*add)(TimerWheel&, TimerConnectionLinks&, ResendEvent&, uint32_t); };
    const Case cases[] = {
        {"Requested timeout for ping is to big: {101}", [](TimerWheel& w, TimerConnectionLinks& l, ResendEvent&, uint32_t t) { return w.AddPing(l, t); }},
        {"Requested timeout for connecting request is to big: {101}", [](TimerWheel& w, TimerConnectionLinks& l, ResendEvent&, uint32_t t) { return w.AddConnection(l, t); }},
        {"Requested timeout for RTO timer is too big: {101}", [](TimerWheel& w, TimerConnectionLinks&, ResendEvent& e, uint32_t t) { return w.AddResendEvent(e, t); }},
        {"Requested timeout for ping is to big: {101}", [](TimerWheel& w, TimerConnectionLinks& l, ResendEvent&, uint32_t t) { return w.AddAck(l, t); }},
        {nullptr, [](TimerWheel& w, TimerConnectionLinks& l, ResendEvent&, uint32_t t) { return w.AddSend(l, t); }},
    };
    for (const Case& entry : cases)
    {
        TimerConnectionLinks links;
        ResendEvent event;
        LogCapture log;
        EXPECT_FALSE(entry.add(wheel, links, event, 101));
        if (entry.message != nullptr)
            EXPECT_TRUE(log.Contains(entry.message)) << entry.message << log.All();
        else
            EXPECT_TRUE(log.Entries().empty());
        wheel.Clear();
    }
    EXPECT_FALSE(c.pingConnectNode.IsLinked());  // Clear detached it
}

TEST_F(TimerWheelTest, RemovedHostsEntriesAreUnlinkedAndIgnored)
{
    TimerWheel wheel(config, &ReadFakeClock, &now);
    wheel.AddPing(Connection(1, 7), 5);
    wheel.AddPing(Connection(2, 0), 5);
    handlers.removedHosts.insert(7);
    Run(wheel, 10);
    EXPECT_EQ(handlers.fired, (std::vector<std::string>{"ping2"}));
    EXPECT_FALSE(connections[1].pingConnectNode.IsLinked());
}

// A handler that re-inserts a whole turn ahead lands in the slot being fired: it waits for the
// next turn instead of being lost or fired twice.
TEST_F(TimerWheelTest, AReinsertionIntoTheFiringSlotWaitsAWholeTurn)
{
    TimerWheel wheel(config, &ReadFakeClock, &now);
    handlers.reinsertPing = 1000;  // beyond the wheel: the farthest slot, the one firing now
    LogCapture log;
    wheel.AddPing(Connection(1), 3);
    Run(wheel, 4);
    ASSERT_EQ(handlers.times.size(), 1u);
    Run(wheel, 100);
    EXPECT_EQ(handlers.times.size(), 1u);
    Run(wheel, 1);
    ASSERT_EQ(handlers.times.size(), 2u);
    EXPECT_EQ(handlers.times[1] - handlers.times[0], 101u);
}

class TimerWheelWrapTest : public TimerWheelTest
{
protected:
    TimerWheelWrapTest() : TimerWheelTest(0xFFFFFFF0u) {}
};

TEST_F(TimerWheelWrapTest, FiringStaysInOrderAcrossTheClockWrap)
{
    TimerWheel wheel(config, &ReadFakeClock, &now);
    const uint16_t timeouts[] = {40, 5, 90, 16, 17, 60};
    for (uint16_t i = 0; i < 6; ++i)
        wheel.AddPing(Connection(i), timeouts[i]);
    Run(wheel, 200);
    EXPECT_EQ(handlers.fired, (std::vector<std::string>{"ping1", "ping3", "ping4", "ping0", "ping5", "ping2"}));
    // Each fired on the first tick after its slot came due: timeout + 1 ms after insertion.
    ASSERT_EQ(handlers.times.size(), 6u);
    const uint32_t expectedTimes[] = {5, 16, 17, 40, 60, 90};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(handlers.times[i], 0xFFFFFFF0u + expectedTimes[i] + 1) << i;
}

TEST_F(TimerWheelTest, AWheelThatFellBehindCatchesUpInOneTick)
{
    TimerWheel wheel(config, &ReadFakeClock, &now);
    wheel.AddPing(Connection(1), 20);
    wheel.AddPing(Connection(2), 50);
    now += 80;
    wheel.Tick(handlers);
    EXPECT_EQ(handlers.fired, (std::vector<std::string>{"ping1", "ping2"}));
    EXPECT_EQ(wheel.GetNextDue(), now);
}

class RecordingWebSocketHandlers : public WebSocketTimerHandlers
{
public:
    void CloseSilent(WebSocketTimerRecord&) override { ++closed; }
    void SendKeepAlive(WebSocketTimerRecord&) override { ++keepAlives; }
    int closed = 0;
    int keepAlives = 0;
};

TEST(WebSocketTimerWheel, SilentPeersCloseBeforeKeepAlives)
{
    // The records outlive the wheel: a wheel never owns what it links.
    WebSocketTimerRecord silent;
    WebSocketTimerRecord quiet;
    uint32_t now = 100;
    WebSocketTimerWheel wheel(500, 2000, &ReadFakeClock, &now);
    RecordingWebSocketHandlers handlers;
    silent.lastReceiveTime = 0;
    silent.lastSendTime = 0;
    quiet.lastReceiveTime = 2100;
    quiet.lastSendTime = 0;
    wheel.Add(silent, 2000);
    wheel.Add(quiet, 2000);
    for (now = 101; now <= 2400; ++now)
        wheel.Tick(handlers);
    EXPECT_EQ(handlers.closed, 1);
    EXPECT_EQ(handlers.keepAlives, 1);
    LogCapture log;
    EXPECT_FALSE(wheel.Add(silent, 5000));
    EXPECT_TRUE(log.Contains("Requested timeout for ping is to big: {5000}"));
    EXPECT_TRUE(wheel.Rearm(silent));
}
// As the host does: a keep-alive is a write, which re-arms the record.
class ReArmingWebSocketHandlers : public WebSocketTimerHandlers
{
public:
    ReArmingWebSocketHandlers(WebSocketTimerWheel& wheel, const uint32_t& now) : m_Wheel(wheel), m_Now(now) {}
    void CloseSilent(WebSocketTimerRecord&) override { closedAt.push_back(m_Now); }
    void SendKeepAlive(WebSocketTimerRecord& record) override
    {
        record.lastSendTime = m_Now;
        m_Wheel.Rearm(record);
        ++keepAlives;
    }
    std::vector<uint32_t> closedAt;
    int keepAlives = 0;

private:
    WebSocketTimerWheel& m_Wheel;
    const uint32_t& m_Now;
};

// A record that fires while it needs neither a close nor a keep-alive (it heard and wrote lately)
// stays watched: once its peer falls silent and the host writes nothing more, it still gets its
// keep-alives and is closed.
TEST(WebSocketTimerWheel, ARecordThatNeedsNothingWhenItFiresStaysWatched)
{
    WebSocketTimerRecord busy;
    uint32_t now = 100;
    WebSocketTimerWheel wheel(500, 2000, &ReadFakeClock, &now);
    ReArmingWebSocketHandlers handlers(wheel, now);
    busy.lastReceiveTime = busy.lastSendTime = 100;
    wheel.Rearm(busy);
    for (now = 101; now <= 6000; ++now)
    {
        // Traffic both ways until t = 400; then the peer is silent and the host sends nothing.
        if (now <= 400)
            busy.lastReceiveTime = busy.lastSendTime = now;
        wheel.Tick(handlers);
        if (!handlers.closedAt.empty())
            break;
    }
    EXPECT_GE(handlers.keepAlives, 1);
    ASSERT_EQ(handlers.closedAt.size(), 1u);
    // Silent from 400: closed once DisconnectTimeout has passed, within the wheel's resolution.
    EXPECT_GT(handlers.closedAt[0], 2400u);
    EXPECT_LE(handlers.closedAt[0], 2400u + 2 * 250u);
    busy.node.Unlink();
}
} // namespace

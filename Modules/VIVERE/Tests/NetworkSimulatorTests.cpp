// The simulator's decisions on one connection, driven without sockets.
#include "Modules/VIVERE/NetworkSimulator.h"
#include "Modules/VIVERE/TransportClock.h"
#include "Modules/VIVERE/TransportHost.h"
#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>

namespace
{
// Ties settings to a connection by pointer. The pointer is cleared in the destructor, so the
// connection is destroyed without still referring to state, which belongs to this struct.
struct SimulatedConnection
{
    explicit SimulatedConnection(SimulatorState settings) : state(settings) { connection.simulator.store(&state); }
    ~SimulatedConnection() { connection.simulator.store(nullptr); }
    SimulatorState state;
    TransportConnection connection;
};

SimulatorState Settings(int32_t minDelay, int32_t meanDelay, float loss)
{
    // The pair of delays is filled in twice, so the same settings serve the outgoing and the
    // incoming tests.
    return SimulatorState{minDelay, meanDelay, minDelay, meanDelay, loss, 0, 0};
}

// The first bytes of every datagram that comes due within the bound, in the order they come.
std::vector<uint8_t> DrainDue(NetworkSimulator& simulator, uint32_t wheel, uint32_t boundMs)
{
    std::vector<uint8_t> order;
    const uint32_t end = GetTimeMs() + boundMs;
    // IsNewer32 compares the times as a difference, so the loop also ends when the millisecond
    // clock wraps.
    while (IsNewer32(end, GetTimeMs()))
    {
        // Several slots may be due after one sleep, so they are emptied until none is left.
        while (TimerListNode* list = simulator.TakeDueSlot(wheel))
        {
            // Walking backwards from the list head gives the oldest datagram first. The bytes are
            // read before ReleaseSlot gives the nodes back.
            for (TimerListNode* node = list->prev; node != list; node = node->prev)
                order.push_back(reinterpret_cast<HeldDatagram*>(node)->Bytes()[0]);
            simulator.ReleaseSlot(list);
        }
        usleep(1000);
    }
    return order;
}
}

TEST(NetworkSimulator, LossPercentDropsAllOrNone)
{
    NetworkSimulator simulator(1500, 8, 1, 1000);
    const uint8_t datagram[20] = {};
    SimulatedConnection all(Settings(0, 0, 100.0f));
    SimulatedConnection none(Settings(0, 0, 0.0f));
    for (int i = 0; i < 200; ++i)
    {
        // True means the simulator has taken the datagram, lost or held, and the caller must not
        // send it; false leaves the sending to the caller.
        EXPECT_TRUE(simulator.SimulateOutgoing(all.connection, datagram, sizeof(datagram))) << "lost";
        EXPECT_FALSE(simulator.SimulateOutgoing(none.connection, datagram, sizeof(datagram))) << "no delay: passed on at once";
    }
    TransportConnection plain;
    EXPECT_FALSE(simulator.SimulateOutgoing(plain, datagram, sizeof(datagram))) << "a connection without settings is not simulated";
}

TEST(NetworkSimulator, DelaysKeepTheSendingOrderAndAreCutToTheLargest)
{
    NetworkSimulator simulator(1500, 8, 1, 60);
    // A minimum equal to the mean: every delay is that minimum.
    SimulatedConnection fixed(Settings(30, 30, 0.0f));
    // The datagram is the loop counter's own byte, so 0 to 4 can come back only if the simulator
    // copied it.
    for (uint8_t i = 0; i < 5; ++i)
        EXPECT_TRUE(simulator.SimulateOutgoing(fixed.connection, &i, 1));
    EXPECT_EQ(DrainDue(simulator, NetworkSimulator::kOutgoing, 200), (std::vector<uint8_t>{0, 1, 2, 3, 4}));
    // Long random delays: none overtakes an earlier one, and none is held beyond the largest.
    SimulatedConnection spread(Settings(5, 500, 0.0f));
    for (uint8_t i = 0; i < 20; ++i)
    {
        EXPECT_TRUE(simulator.SimulateIncoming(spread.connection, &i, 1, NetworkSimulator::kIncoming));
        usleep(1000);
    }
    const std::vector<uint8_t> order = DrainDue(simulator, NetworkSimulator::kIncoming, 500);
    ASSERT_EQ(order.size(), 20u) << "all due within the largest delay of 60 ms and the 20 ms of sending";
    for (uint8_t i = 0; i < 20; ++i)
        EXPECT_EQ(order[i], i);
    // Below the wheel's resolution a delay is none.
    NetworkSimulator coarse(1500, 8, 10, 100);
    SimulatedConnection small(Settings(5, 5, 0.0f));
    uint8_t byte = 0;
    // 5 ms is less than the 10 ms step of this wheel.
    EXPECT_FALSE(coarse.SimulateOutgoing(small.connection, &byte, 1));
    std::vector<uint8_t> big(1501);
    // These settings would hold a datagram for 30 ms, but 1501 bytes exceed the 1500 given to the
    // constructor.
    EXPECT_FALSE(coarse.SimulateOutgoing(fixed.connection, big.data(), uint32_t(big.size()))) << "longer than the largest packet";
}

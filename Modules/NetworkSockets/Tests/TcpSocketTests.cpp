// TCP connections, listening and multicast sockets on the loopback.
#include "Modules/NetworkSockets/TcpSockets.h"
#include "Modules/NetworkSockets/SocketErrors.h"
#include "Runtime/Core/Logging/LogHooks.h"
#include "Runtime/Testing/LogCapture.h"
#include <arpa/inet.h>
#include <vector>
#include <gtest/gtest.h>
#include <cerrno>
#include <unistd.h>

namespace tcpsockettests
{
// A loopback port that nothing listens on (it was listened on and closed again).
uint16_t ClosedPort()
{
    ListeningSocket listener;
    EXPECT_TRUE(listener.StartListening("127.0.0.1", 0, false));
    // The port is read before the listener's destructor runs, so the number outlives the socket
    // that held it.
    return uint16_t(listener.GetPort());
}

TEST(TcpSockets, AConnectionToAClosedPortIsRefusedAndLoggedUnlessQuiet)
{
    const uint16_t port = ClosedPort();
    {
        LogCapture log;
        EXPECT_EQ(TcpConnect("127.0.0.1", port, 1000, false, true), -1);
        // A failed connect logs twice, first the socket error with its number and then the summary
        // line; the order is part of the check.
        ASSERT_EQ(log.Entries().size(), 2u) << log.All();
        EXPECT_EQ(log.Entries()[0].message, "Socket: connect failed, error: Connection refused(111)");
        EXPECT_EQ(log.Entries()[1].message, "connect failed");
    }
    // Setting the fourth argument silences both entries, and so does a time-out of 0 with both
    // flags false.
    LogCapture quiet;
    EXPECT_EQ(TcpConnect("127.0.0.1", port, 1000, true, true), -1);
    EXPECT_EQ(TcpConnect("127.0.0.1", port, 0, false, false), -1);
    EXPECT_TRUE(quiet.Entries().empty()) << quiet.All();
}

TEST(TcpSockets, AListenerListensOnceAndAcceptsWithoutLoggingWhileNothingWaits)
{
    ListeningSocket listener;
    ASSERT_TRUE(listener.StartListening("127.0.0.1", 0, false));
    const int port = listener.GetPort();
    ASSERT_GT(port, 0);
    {
        LogCapture log;
        // The refused second call, made through the overload without an address, must leave the
        // first listener open on its port.
        EXPECT_FALSE(listener.StartListening(uint16_t(port), false));
        EXPECT_TRUE(log.Contains("already listening"));
        EXPECT_TRUE(listener.IsListening());
        EXPECT_EQ(listener.GetPort(), port);
    }
    LogCapture log;
    // With no client waiting, Accept returns -1 at once instead of blocking, and this ordinary
    // case must not fill the log.
    EXPECT_EQ(listener.Accept(), -1);
    EXPECT_TRUE(log.Entries().empty()) << log.All();

    // A time-out of -1 hands the descriptor back while it may still be connecting.
    const int client = TcpConnect("127.0.0.1", uint16_t(port), -1, false, true);
    ASSERT_GE(client, 0);
    int accepted = -1;
    // The handshake may still be under way, so Accept is retried up to 1000 times with a pause of
    // 1 ms after each miss.
    for (int i = 0; i < 1000 && accepted < 0; ++i)
    {
        accepted = listener.Accept();
        if (accepted < 0)
            usleep(1000);
    }
    EXPECT_GE(accepted, 0);
    CloseSocketDescriptor(accepted);
    CloseSocketDescriptor(client);
}

TEST(TcpSockets, TheSameTargetHasOneLogIdentifier)
{
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(80);
    a.sin_addr.s_addr = htonl(0x7F000001u);
    // A copy at another memory address gives the same identifier, so it depends on the contents;
    // changing only the port from 80 to 81 must change it.
    sockaddr_in b = a;
    EXPECT_EQ(SocketAddressIdentifier(&a), SocketAddressIdentifier(&b));
    b.sin_port = htons(81);
    EXPECT_NE(SocketAddressIdentifier(&a), SocketAddressIdentifier(&b));
    EXPECT_EQ(SocketAddressIdentifier(nullptr), 0);
}

// The removal hook is a plain function without a context argument, so what it records has to live
// at namespace scope.
std::vector<uint32_t> s_Withdrawn;
void RecordWithdrawal(uint32_t identifier)
{
    s_Withdrawn.push_back(identifier);
}

// Rebuilds the identifier that TcpConnect should withdraw for a loopback target, cast to the
// unsigned type the hook receives.
uint32_t LoopbackIdentifier(uint16_t port)
{
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(0x7F000001u);
    return uint32_t(SocketAddressIdentifier(&address));
}

// Every descriptor TcpConnect hands out withdraws the target's earlier entries once, whether it
// waited for the connection or not; a refused or invalid target withdraws nothing.
TEST(TcpSockets, AReturnedDescriptorWithdrawsTheTargetsLogEntriesOnce)
{
    ListeningSocket listener;
    ASSERT_TRUE(listener.StartListening("127.0.0.1", 0, false));
    const uint16_t open = uint16_t(listener.GetPort());
    // The first listener still holds its port here, so ClosedPort is given a different one.
    const uint16_t closed = ClosedPort();
    struct Case
    {
        const char* address;
        uint16_t port;
        int timeout;
        bool returnsDescriptor;
    };
    // The listener never calls Accept: the system completes the handshakes and queues the
    // connections, which is enough for both open cases.
    const Case cases[] = {
        {"127.0.0.1", open, 1000, true},
        {"127.0.0.1", open, -1, true},
        {"127.0.0.1", closed, 1000, false},
        {"not an address", open, 1000, false},
    };
    SetLogEntryRemovalHook(RecordWithdrawal);
    for (const Case& c : cases)
    {
        // Cleared for each case, so comparing with a one-element vector proves exactly one
        // withdrawal and not merely that one happened.
        s_Withdrawn.clear();
        LogCapture log;
        const int descriptor = TcpConnect(c.address, c.port, c.timeout, true, false);
        EXPECT_EQ(descriptor >= 0, c.returnsDescriptor) << c.address << ":" << c.port << " timeout " << c.timeout;
        if (c.returnsDescriptor)
            EXPECT_EQ(s_Withdrawn, std::vector<uint32_t>{LoopbackIdentifier(c.port)}) << "timeout " << c.timeout;
        else
            EXPECT_TRUE(s_Withdrawn.empty()) << c.address << ":" << c.port;
        // Decided by the descriptor and not by the expectation, so one returned against the
        // expectation is closed too.
        if (descriptor >= 0)
            CloseSocketDescriptor(descriptor);
    }
    // The hook is global state; left in place, it would go on recording for the tests that run
    // afterwards.
    SetLogEntryRemovalHook(nullptr);
    // Without a hook the call does nothing.
    s_Withdrawn.clear();
    RemoveLogEntriesWithIdentifier(7);
    EXPECT_TRUE(s_Withdrawn.empty());
}

TEST(TcpSockets, JoiningAGroupTwiceBindsOnce)
{
    MulticastGroupSocket group;
    ASSERT_TRUE(group.SetGroup("239.255.42.99", 0, false));
    LogCapture log;
    // The first Join also binds the socket. Only the missing-route message leads to a skip; any
    // other reason for failing is a real failure.
    if (!group.Join())
    {
        // A machine without a multicast route cannot join on any interface.
        if (log.Contains("unable to join multicast group"))
            GTEST_SKIP() << log.All();
        FAIL() << log.All();
    }
    EXPECT_TRUE(group.IsBound());
    (void)group.Join();  // the membership itself may be refused as already held
    // A second bind on the same socket would fail and log this text, so its absence shows that
    // Join skipped the bind.
    EXPECT_FALSE(log.Contains("bind failed")) << log.All();
    EXPECT_TRUE(group.SetTTL(1));
    EXPECT_TRUE(group.SetLoop(true));
    EXPECT_TRUE(group.SetBroadcast(false));
    // Leaving must work whether or not the second join was refused, as the first membership is
    // still held.
    EXPECT_TRUE(group.Leave());
}
} // namespace tcpsockettests

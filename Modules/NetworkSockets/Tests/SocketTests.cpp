/*
 * Exercises the datagram socket helpers against the real network stack: binding, sending, waiting,
 * error logging, address parsing and the collection of broadcast addresses. Binds ask for port 0,
 * so the system picks a free port, and a test that has to send there reads the number back with
 * GetSocketLocalPort. LogCapture and ConsoleText objects are scoped or cleared so that a check
 * sees the output of the calls just before it. The broadcast rules are tried on a made-up
 * interface table first and then on the machine's own interfaces.
 */
#include "Modules/NetworkSockets/BroadcastAddresses.h"
#include "Modules/NetworkSockets/Socket.h"
#include "Modules/NetworkSockets/SocketAddress.h"
#include "Modules/NetworkSockets/SocketErrors.h"
#include "Modules/NetworkSockets/Tests/ConsoleText.h"
#include "Runtime/Testing/LogCapture.h"
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <net/if.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <thread>

// Every socket here is bound to the loopback address and sends only to itself.
namespace
{
sockaddr_in LoopbackAddress(uint16_t port)
{
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// The word stays in network byte order, so it compares directly with what
// CollectBroadcastAddresses stores. Text that does not parse fails the calling test without
// stopping it.
uint32_t Ipv4Word(const char* text)
{
    in_addr address = {};
    EXPECT_EQ(inet_pton(AF_INET, text, &address), 1) << text;
    return address.s_addr;
}

TEST(NetworkSockets, DualStackBindOnLoopbackGivesAnIPv4SocketWithASystemPort)
{
    int family = 0;
    int descriptor = BindDualStackSocket("127.0.0.1", 0, &family);
    ASSERT_NE(descriptor, -1);
    // The literal is an IPv4 one, so the helper has to report AF_INET through its out parameter
    // even though it can serve both families.
    EXPECT_EQ(family, AF_INET);
    EXPECT_GT(GetSocketLocalPort(descriptor), 0);
    CloseSocketDescriptor(descriptor);
}

TEST(NetworkSockets, DatagramToItselfOverLoopbackArrivesWithItsSource)
{
    int family = 0;
    DatagramSocket socket(BindDualStackSocket("127.0.0.1", 0, &family));
    ASSERT_TRUE(socket.HasDescriptor());
    EXPECT_TRUE(socket.OwnsDescriptor());
    const int port = GetSocketLocalPort(socket.GetDescriptor());
    // A time-out of 0 only polls: nothing has been sent yet, so the answer is an immediate false.
    EXPECT_FALSE(socket.WaitSocketReadable(0));

    const sockaddr_in to = LoopbackAddress(uint16_t(port));
    const char payload[] = "ping";
    // Four bytes are sent, leaving out the terminating zero that sizeof(payload) would count as a
    // fifth.
    ASSERT_EQ(socket.DatagramSendTo(payload, 4, reinterpret_cast<const sockaddr*>(&to), sizeof(to)), 4);
    ASSERT_TRUE(socket.WaitSocketReadable(10000));
    char buffer[16] = {};
    sockaddr_storage from = {};
    // Goes in as the room in the address buffer and is used afterwards as the length of the source
    // address.
    int fromLength = sizeof(from);
    ASSERT_EQ(socket.DatagramReceiveFrom(buffer, sizeof(buffer), reinterpret_cast<sockaddr*>(&from), &fromLength), 4);
    EXPECT_EQ(std::string(buffer, 4), "ping");
    EXPECT_EQ(FormatNumericAddress(reinterpret_cast<const sockaddr*>(&from), fromLength).c_str(),
              "127.0.0.1:" + std::to_string(port));
    // Nothing is waiting now: a receive would block and says so.
    EXPECT_EQ(socket.DatagramReceiveFrom(buffer, sizeof(buffer), reinterpret_cast<sockaddr*>(&from), &fromLength), -1);
    EXPECT_TRUE(SocketWouldBlock(GetLastSocketError()));
}

// Signals that interrupt a wait do not end it: the wait goes on for the time left and sees the
// datagram that arrives after them.
TEST(NetworkSockets, AWaitInterruptedBySignalsGoesOn)
{
    // The handler does nothing but has to exist, because the default action of SIGUSR1 would end
    // the process.
    struct sigaction action = {};
    action.sa_handler = [](int) {};
    struct sigaction previous = {};
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);  // no SA_RESTART: poll answers EINTR
    int family = 0;
    DatagramSocket socket(BindDualStackSocket("127.0.0.1", 0, &family));
    ASSERT_TRUE(socket.HasDescriptor());
    const sockaddr_in to = LoopbackAddress(uint16_t(GetSocketLocalPort(socket.GetDescriptor())));
    // The signals must hit the thread that sits in the wait; one delivered to another thread would
    // not interrupt its poll.
    const pthread_t waiter = pthread_self();
    std::thread sender([&] {
        // Twenty signals with 2 ms between them keep interrupting for at least 40 ms before the
        // datagram goes out, so a wait that gave up on the first EINTR would return false.
        for (int i = 0; i < 20; ++i)
        {
            pthread_kill(waiter, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        DatagramSocket out(DescriptorOwnership::kOwned);
        out.DatagramSendTo("x", 1, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    });
    // An EXPECT, since an ASSERT that failed would leave the function with the thread still
    // joinable, and destroying it then terminates the program.
    EXPECT_TRUE(socket.WaitSocketReadable(60000));
    // Joining comes before the old handler is restored: after a failed wait the sender may still
    // be raising signals.
    sender.join();
    sigaction(SIGUSR1, &previous, nullptr);
}

TEST(NetworkSockets, CheckSocketErrorToleratesOneErrorAndLogsTheOthers)
{
    // One call of CheckSocketError: failed is the expected return value, and a null logged means
    // that no entry may appear.
    struct Case { int result; int error; const char* message; bool failed; const char* logged; };
    // EAGAIN is the error passed as tolerated, so the first case is no failure. A null message
    // still reports the failure but logs nothing, and with a result of 5 the error number is
    // ignored.
    const Case cases[] = {
        {-1, EAGAIN, "m", false, nullptr},
        {-1, ECONNREFUSED, "m", true, "Socket: m, error: Connection refused(111)"},
        {-1, ECONNREFUSED, nullptr, true, nullptr},
        {5, ECONNREFUSED, "m", false, nullptr},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        EXPECT_EQ(CheckSocketError(c.result, c.error, c.message, EAGAIN), c.failed) << c.result << " " << c.error;
        if (c.logged == nullptr)
            EXPECT_TRUE(log.Entries().empty()) << log.All();
        else
        {
            ASSERT_EQ(log.Entries().size(), 1u);
            EXPECT_EQ(log.Entries()[0].message, c.logged);
            EXPECT_EQ(log.Entries()[0].mode, kLogError);
        }
    }
}

TEST(NetworkSockets, NumericAddressesParseMapAndPrint)
{
    sockaddr_storage address = {};
    int length = ParseNumericAddress("10.0.0.1", 7777, reinterpret_cast<sockaddr*>(&address), sizeof(address), AF_INET6);
    // Asking for AF_INET6 turns the IPv4 text into a mapped address, so the length is that of
    // sockaddr_in6 and the printed form starts with ::ffff:.
    ASSERT_EQ(length, int(sizeof(sockaddr_in6)));
    EXPECT_EQ(FormatNumericAddress(reinterpret_cast<const sockaddr*>(&address), length), "::ffff:10.0.0.1:7777");

    length = ParseNumericAddress("192.168.1.5", 80, reinterpret_cast<sockaddr*>(&address), sizeof(address), AF_INET);
    ASSERT_EQ(length, int(sizeof(sockaddr_in)));
    EXPECT_EQ(FormatNumericAddress(reinterpret_cast<const sockaddr*>(&address), length), "192.168.1.5:80");
    char host[64];
    int port = 0;
    GetNumericHostAndPort(reinterpret_cast<const sockaddr*>(&address), length, host, sizeof(host), &port);
    EXPECT_STREQ(host, "192.168.1.5");
    EXPECT_EQ(port, 80);

    ConsoleText console;
    // A family other than the two used above is refused with a message that names both the address
    // and the port.
    EXPECT_EQ(ParseNumericAddress("10.0.0.1", 7777, reinterpret_cast<sockaddr*>(&address), sizeof(address), 17), -1);
    EXPECT_EQ(console.Get(), "invalid address {10.0.0.1} or port {7777}\n");
    console.Clear();
    EXPECT_EQ(ParseNumericAddress("not a host", 1, reinterpret_cast<sockaddr*>(&address), sizeof(address), AF_INET), -1);
    // rfind with position 0 tests for a prefix; the rest of the line is the resolver's own text,
    // which differs between systems.
    EXPECT_EQ(console.Get().rfind("getaddrinfo: ", 0), 0u) << console.Get();
    EXPECT_EQ(ParseNumericAddress(nullptr, 1, reinterpret_cast<sockaddr*>(&address), sizeof(address), AF_INET), -1);
    console.Clear();
    // A length of 0 makes the name lookup fail: the formatter falls back to a fixed placeholder
    // and the host-and-port reader sets the port to -1.
    EXPECT_EQ(FormatNumericAddress(reinterpret_cast<const sockaddr*>(&address), 0), "xxxx:xx");
    GetNumericHostAndPort(reinterpret_cast<const sockaddr*>(&address), 0, host, sizeof(host), &port);
    EXPECT_EQ(port, -1);
    EXPECT_EQ(console.Get().rfind("getnameinfo: ", 0), 0u) << console.Get();
    // A buffer too small for the address is refused rather than overrun.
    sockaddr_in small = {};
    EXPECT_EQ(ParseNumericAddress("::1", 1, reinterpret_cast<sockaddr*>(&small), sizeof(small), AF_INET6), -1);
}

TEST(NetworkSockets, BindIPv4RefusesABadAddressAndBindsLoopback)
{
    DatagramSocket refused;
    {
        LogCapture log;
        // 300 does not fit in an octet. The refusal must also leave the socket object without a
        // descriptor, which is checked below.
        EXPECT_FALSE(BindDatagramSocketIPv4(refused, "300.1.2.3", 0));
        EXPECT_TRUE(log.Contains("Wrong ip address {300.1.2.3}"));
    }
    EXPECT_FALSE(refused.HasDescriptor());
    EXPECT_FALSE(refused.OwnsDescriptor());

    DatagramSocket bound;
    ASSERT_TRUE(BindDatagramSocketIPv4(bound, "127.0.0.1", 0));
    EXPECT_GT(GetSocketLocalPort(bound.GetDescriptor()), 0);
    LogCapture log;
    // With no descriptor at all the bind fails on the missing socket, and the null address does
    // not change that message.
    DatagramSocket none(-1);
    EXPECT_FALSE(BindDatagramSocketIPv4(none, nullptr, 0));
    EXPECT_TRUE(log.Contains("Socket doesn't exist"));
}

TEST(NetworkSockets, BroadcastAddressesOfOneSubnetAreOne)
{
    const NetworkInterfaceAddress entries[] = {
        {AF_INET, IFF_UP | IFF_LOOPBACK, 0},                                 // lo
        {AF_INET, IFF_UP | IFF_BROADCAST, Ipv4Word("10.1.2.255")},           // 10.1.2.3/24
        {AF_INET, IFF_UP | IFF_BROADCAST, Ipv4Word("10.1.2.255")},           // 10.1.2.4/24
        {AF_INET, IFF_BROADCAST, Ipv4Word("10.9.9.255")},                    // down
        {AF_INET6, IFF_UP | IFF_BROADCAST, 0},
    };
    uint32_t out[4] = {};
    ASSERT_EQ(CollectBroadcastAddresses(entries, 5, out, 4), 1);
    EXPECT_EQ(out[0], Ipv4Word("10.1.2.255"));

    // Ascending by the stored words as signed integers; capacity bounds what is written.
    const NetworkInterfaceAddress two[] = {
        {AF_INET, IFF_UP | IFF_BROADCAST, Ipv4Word("10.1.2.255")},
        {AF_INET, IFF_UP | IFF_BROADCAST, Ipv4Word("192.168.1.255")},
    };
    ASSERT_EQ(CollectBroadcastAddresses(two, 2, out, 4), 2);
    EXPECT_LT(int32_t(out[0]), int32_t(out[1]));
    // The return value counts what was written, here 1 of the 2 addresses found.
    EXPECT_EQ(CollectBroadcastAddresses(two, 2, out, 1), 1);
}

TEST(NetworkSockets, TheMachinesBroadcastAddressesNameNoLoopback)
{
    uint32_t out[32] = {};
    const int count = ListBroadcastAddresses(out, 32);
    ASSERT_GE(count, 0);
    // A machine without a broadcast interface gives 0 and passes. The shift leaves the first
    // octet, which is 127 for loopback addresses.
    for (int i = 0; i < count; ++i)
        EXPECT_NE(ntohl(out[i]) >> 24, 127u) << i;
}
} // namespace

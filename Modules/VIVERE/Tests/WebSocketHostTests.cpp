/*
 * Runs a web-socket host inside TransportManager against libwebsockets peers on the loopback
 * address and checks what the game sees on one side and the peer on the other. Many tests start
 * from a Connected, which opens the host, connects one client and takes the connect event; its ok
 * must be asserted before the rest is used. ReceiveGameEvent then drives both ends from the test's
 * thread, polling the manager between turns of the client's context. On the wire a message is one
 * channel byte followed by the payload, so its length is one more than the length the game gives
 * or gets.
 */
#include <chrono>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>
#include "Modules/VIVERE/Tests/TransportTestSupport.h"
#include "Modules/VIVERE/Tests/WebSocketTestClient.h"
#include "Modules/VIVERE/TransportConfig.h"
#include "Modules/VIVERE/TransportManager.h"
#include "Modules/VIVERE/TransportTypes.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include <gtest/gtest.h>

namespace
{
// Waits are bounds, not speed goals: ten times what a quiet machine needs.
const double kWait = 10.0;

// One event copied out of the manager. For data, bytes is the payload alone: the leading channel
// byte has already been moved to channel.
struct GameEvent
{
    TransportEventKind kind;
    uint16_t connection;
    uint8_t channel;
    std::vector<uint8_t> bytes;
};

// Declares a single reliable channel, yet the tests expect web-socket messages on channels such as
// 5 and 7 to arrive: there the number is simply the first byte of the message.
HostTopology MakeTopology(uint16_t connections = 4)
{
    ConnectionConfig config;
    (void)AddChannel(config, kQosReliable);
    return HostTopology(config, connections);
}

// The game's side: polls the manager for web-socket events while the client is serviced.
bool ReceiveGameEvent(TransportManager& manager, WebSocketTestClient& client, GameEvent& event, double seconds = kWait)
{
    // Far above the longest message sent here, 12801 bytes, so a short buffer cannot be why a test
    // sees no data.
    std::vector<uint8_t> buffer(300000);
    // The condition has a side effect: when it returns true it has already taken an event from the
    // manager. ServiceUntil stops at the first true, so a call hands over at most one event and
    // later ones stay queued. After a timeout event.kind is kNothing.
    return client.ServiceUntil(
        [&] {
            int32_t host = -1, received = 0;
            uint8_t error = 0;
            event.kind = manager.Receive(&host, &event.connection, &event.channel, buffer.data(), int32_t(buffer.size()), &received, &error);
            if (event.kind == TransportEventKind::kNothing)
                return false;
            // A wrong host id is recorded as a failure but does not end the wait, since EXPECT
            // carries on.
            EXPECT_EQ(host, kWebSocketHostId);
            event.bytes.assign(buffer.begin(), buffer.begin() + received);
            return true;
        },
        seconds);
}

// Builds a message as it travels: head gives the raw leading bytes, normally the channel, and tail
// the text. {5} with "abc" becomes four bytes, 5 and then the letters; an empty head without a
// tail is a message of zero bytes.
std::vector<uint8_t> WsMessage(std::initializer_list<uint8_t> head, const std::string& tail = "")
{
    std::vector<uint8_t> bytes(head);
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

struct Connected
{
    // A constructor cannot use gtest's ASSERT macros, so a failed step returns early and leaves ok
    // false for the test to assert on.
    explicit Connected(const GlobalConfig* config = nullptr, const HostTopology& topology = MakeTopology(), const char* caFile = nullptr)
        : manager(config), client(caFile)
    {
        port = FindFreeTcpPort();
        hostId = manager.AddWebSocketHost(topology, "127.0.0.1", port);
        // The order matters: the host must be listening before the client connects, and the
        // connect event is awaited only once the handshake has been started. The || chain skips
        // the later steps after a failure.
        if (hostId != kWebSocketHostId || !client.Connect(port) || !ReceiveGameEvent(manager, client, connect))
            return;
        // The connect event is consumed here, so the next event a test receives comes from its own
        // actions.
        ok = connect.kind == TransportEventKind::kConnect;
    }
    // Declared before client and therefore destroyed after it: the peer goes away while the host
    // still exists.
    TransportManager manager;
    WebSocketTestClient client;
    int port = 0;
    int32_t hostId = -1;
    GameEvent connect{};
    bool ok = false;
};

TEST(WebSocketHost, MessagesReachTheGameByChannelAndKeepAlivesAndEmptyOnesDoNot)
{
    Connected peer;
    ASSERT_TRUE(peer.ok);
    EXPECT_EQ(peer.hostId, 65534);
    EXPECT_EQ(peer.connect.connection, 1);

    struct Case
    {
        std::vector<uint8_t> message;
        bool delivered;
        uint8_t channel;
        std::string payload;
    };
    // A lone channel byte is a real message with an empty payload, whereas a lone 0xFF is a
    // keep-alive and a message of zero bytes has no channel at all; neither of those two may
    // surface as an event.
    const Case cases[] = {
        {WsMessage({5}, "abc"), true, 5, "abc"},
        {WsMessage({7}), true, 7, ""},
        {WsMessage({0xFF}), false, 0, ""},
        {WsMessage({}), false, 0, ""},
    };
    for (const Case& c : cases)
    {
        peer.client.Send(c.message);
        GameEvent event{};
        // That nothing arrives can only be shown by waiting, so the undelivered cases wait a short
        // 0.3 s instead of the full bound, which they would otherwise always use up.
        const bool got = ReceiveGameEvent(peer.manager, peer.client, event, c.delivered ? kWait : 0.3);
        ASSERT_EQ(got, c.delivered) << "message of " << c.message.size() << " bytes";
        if (!got)
            continue;
        EXPECT_EQ(event.kind, TransportEventKind::kData);
        EXPECT_EQ(event.channel, c.channel);
        EXPECT_EQ(std::string(event.bytes.begin(), event.bytes.end()), c.payload);
    }
}

TEST(WebSocketHost, ASecondHostIsRefusedAndRemovalFreesThePlace)
{
    TransportManager manager;
    const int port = FindFreeTcpPort();
    ASSERT_EQ(manager.AddWebSocketHost(MakeTopology(), "127.0.0.1", port), kWebSocketHostId);
    {
        // Scoped to the refused call, so the expected text cannot come from an earlier or later
        // step.
        LogCapture log;
        EXPECT_EQ(manager.AddWebSocketHost(MakeTopology(), "127.0.0.1", FindFreeTcpPort()), -1);
        EXPECT_TRUE(log.Contains("web socket server has been already existed"));
    }
    EXPECT_TRUE(manager.RemoveHost(kWebSocketHostId));
    // Removing a host that is already gone also answers true; the second call pins that down.
    EXPECT_TRUE(manager.RemoveHost(kWebSocketHostId));
    // Succeeds only if the removal released the single web-socket place, and the new host gets the
    // same fixed id as the first.
    EXPECT_EQ(manager.AddWebSocketHost(MakeTopology(), "127.0.0.1", FindFreeTcpPort()), kWebSocketHostId);
}

TEST(WebSocketHost, AMessageInFragmentsArrivesWhole)
{
    Connected peer;
    ASSERT_TRUE(peer.ok);
    std::vector<uint8_t> message(10000);
    // The pattern repeats every 256 bytes, while four fragments of 10000 bytes are 2500 bytes
    // each, not a multiple of 256. A lost or swapped fragment would therefore shift the bytes and
    // fail the comparison.
    for (size_t i = 0; i < message.size(); ++i)
        message[i] = uint8_t(i * 7);
    // Overwrites the pattern's first byte with the channel; the remaining 9999 bytes are the
    // payload.
    message[0] = 2;
    peer.client.Send(message, 4);
    GameEvent event{};
    ASSERT_TRUE(ReceiveGameEvent(peer.manager, peer.client, event));
    EXPECT_EQ(event.channel, 2);
    EXPECT_EQ(event.bytes, std::vector<uint8_t>(message.begin() + 1, message.end()));
    GameEvent none{};
    // A fragment must not show up as an event of its own after the whole message.
    EXPECT_FALSE(ReceiveGameEvent(peer.manager, peer.client, none, 0.2));
}

TEST(WebSocketHost, AnIncomingMessageAboveTheLimitClosesWith1009)
{
    GlobalConfig config;
    config.MaxPacketSize = 100;  // a limit of 12800 bytes
    Connected peer(&config);
    ASSERT_TRUE(peer.ok);
    // One byte above the limit, cut into three frames of 4267 bytes. No frame is too long by
    // itself, so the host has to apply the limit to the sum of the fragments.
    peer.client.Send(std::vector<uint8_t>(12801, 1), 3);
    GameEvent event{};
    // The first event after the connect must be the disconnect: no part of the message reaches the
    // game as data.
    ASSERT_TRUE(ReceiveGameEvent(peer.manager, peer.client, event));
    EXPECT_EQ(event.kind, TransportEventKind::kDisconnect);
    // The close status is stored before closed is set, so waiting for closed is enough to read it.
    EXPECT_TRUE(peer.client.ServiceUntil([&] { return peer.client.closed; }, kWait));
    EXPECT_EQ(peer.client.closeStatus, 1009);
}

TEST(WebSocketHost, AnOversizedSendIsRefusedWithError7)
{
    GlobalConfig config;
    config.MaxPacketSize = 100;
    Connected peer(&config);
    ASSERT_TRUE(peer.ok);
    // 12800 bytes of payload plus the channel byte make 12801, one above the limit; the later send
    // of 12799 makes exactly 12800 and passes.
    std::vector<uint8_t> data(12800, 3);
    uint8_t error = 0;
    LogCapture log;
    EXPECT_FALSE(peer.manager.Send(kWebSocketHostId, peer.connect.connection, 1, data.data(), int32_t(data.size()), &error));
    EXPECT_EQ(error, kTooLong);
    EXPECT_TRUE(log.Contains("Message too long"));
    EXPECT_TRUE(peer.manager.Send(kWebSocketHostId, peer.connect.connection, 1, data.data(), 12799, &error));
    EXPECT_TRUE(peer.client.ServiceUntil([&] { return !peer.client.received.empty(); }, kWait));
    // The refused message was sent first, so it would be in front here had any of it gone out.
    ASSERT_EQ(peer.client.received.size(), 1u);
    EXPECT_EQ(peer.client.received[0].size(), 12800u);
    EXPECT_EQ(peer.client.received[0][0], 1);
}

TEST(WebSocketHost, AShortReceiveBufferKeepsTheMessageAndNamesItsLength)
{
    Connected peer;
    ASSERT_TRUE(peer.ok);
    peer.client.Send(WsMessage({4}, "hello"));
    std::vector<uint8_t> buffer(16);
    int32_t host = -1, received = 0;
    uint16_t connection = 0;
    uint8_t channel = 0, error = 0;
    // Only 4 bytes of room are offered for the 5 of "hello". The wait ends at the first result
    // other than kNothing, so error and received still hold that call's answer.
    ASSERT_TRUE(peer.client.ServiceUntil(
        [&] {
            return peer.manager.Receive(&host, &connection, &channel, buffer.data(), 4, &received, &error) != TransportEventKind::kNothing;
        },
        kWait));
    EXPECT_EQ(error, kTooLong);
    // The length the game needs, without the channel byte, so it can retry with a buffer of just
    // that size.
    EXPECT_EQ(received, 5);
    // The retry has exactly enough room and must return the same message, which shows that the
    // failed call did not consume it.
    EXPECT_EQ(peer.manager.ReceiveFromHost(kWebSocketHostId, &connection, &channel, buffer.data(), 5, &received, &error),
              TransportEventKind::kData);
    EXPECT_EQ(error, kTransportOk);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + received), "hello");
    EXPECT_EQ(channel, 4);
}

TEST(WebSocketHost, ASilentPeerIsClosedWith1000AndTheGameDisconnected)
{
    ConnectionConfig config;
    // The ping timeout is well below the disconnect timeout, which leaves time for keep-alives
    // before the close. The client answers none of them with a message, so to the host it stays
    // silent.
    config.PingTimeout = 50;
    config.DisconnectTimeout = 300;
    Connected peer(nullptr, HostTopology(config, 4));
    ASSERT_TRUE(peer.ok);
    GameEvent event{};
    ASSERT_TRUE(ReceiveGameEvent(peer.manager, peer.client, event));
    EXPECT_EQ(event.kind, TransportEventKind::kDisconnect);
    EXPECT_EQ(event.connection, peer.connect.connection);
    EXPECT_TRUE(peer.client.ServiceUntil([&] { return peer.client.closed; }, kWait));
    EXPECT_EQ(peer.client.closeStatus, 1000);
    // Before it went silent the host kept the connection alive with one-byte keep-alives.
    ASSERT_FALSE(peer.client.received.empty());
    EXPECT_EQ(peer.client.received[0], WsMessage({0xFF}));
}

TEST(WebSocketHost, EveryConnectionOfTheTopologyFitsAndTheGameDisconnectFreesOne)
{
    Connected peer(nullptr, MakeTopology(2));
    ASSERT_TRUE(peer.ok);
    WebSocketTestClient second;
    ASSERT_TRUE(second.Connect(peer.port));
    GameEvent event{};
    // The manager is still the one in peer, but the context to service is now that of the second
    // client, whose handshake has to advance.
    ASSERT_TRUE(ReceiveGameEvent(peer.manager, second, event));
    EXPECT_EQ(event.kind, TransportEventKind::kConnect);
    EXPECT_EQ(event.connection, 2);
    WebSocketTestClient third;
    // Connect only starts the handshake, so it succeeds for the surplus client as well. The
    // refusal shows up later as a close with status 1011, and it comes without the game polling
    // the manager.
    ASSERT_TRUE(third.Connect(peer.port));
    EXPECT_TRUE(third.ServiceUntil([&] { return third.closed; }, kWait));
    EXPECT_EQ(third.closeStatus, 1011);

    uint8_t error = 0;
    EXPECT_TRUE(peer.manager.Disconnect(kWebSocketHostId, 2, &error));
    // A disconnect asked for by the game itself is also reported back to it as an event.
    ASSERT_TRUE(ReceiveGameEvent(peer.manager, second, event));
    EXPECT_EQ(event.kind, TransportEventKind::kDisconnect);
    EXPECT_TRUE(second.ServiceUntil([&] { return second.closed; }, kWait));
    // The id no longer names a connection, so a second disconnect is an error rather than a silent
    // success.
    EXPECT_FALSE(peer.manager.Disconnect(kWebSocketHostId, 2, &error));
    EXPECT_EQ(error, kBadRequest);
}

TEST(WebSocketHost, TheHostConnectsAsAClientToAnotherHost)
{
    TransportManager server;
    const int port = FindFreeTcpPort();
    ASSERT_EQ(server.AddWebSocketHost(MakeTopology(), "127.0.0.1", port), kWebSocketHostId);
    TransportManager client;
    // With no address and port 0 this host serves as the starting point for an outgoing
    // connection.
    ASSERT_EQ(client.AddWebSocketHost(MakeTopology(), nullptr, 0), kWebSocketHostId);
    uint8_t error = 0;
    const uint16_t connection = client.Connect(kWebSocketHostId, "127.0.0.1", port, 0, &error);
    ASSERT_NE(connection, 0);
    std::vector<uint8_t> buffer(64);
    int32_t host = -1, received = 0;
    uint16_t id = 0;
    uint8_t channel = 0;
    // Polls one manager until its first event and answers whether that was the expected kind; an
    // unexpected event fails at once instead of being skipped. The event's details stay in the
    // captured variables until the next call overwrites them.
    auto wait = [&](TransportManager& manager, TransportEventKind kind) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(kWait);
        while (std::chrono::steady_clock::now() < end)
        {
            const TransportEventKind got = manager.Receive(&host, &id, &channel, buffer.data(), int32_t(buffer.size()), &received, &error);
            if (got != TransportEventKind::kNothing)
                return got == kind;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    };
    ASSERT_TRUE(wait(client, TransportEventKind::kConnect));
    ASSERT_TRUE(wait(server, TransportEventKind::kConnect));
    // Each side numbers the connection itself, so the server's id is taken from its connect event,
    // before the next wait overwrites id.
    const uint16_t serverSide = id;
    ASSERT_TRUE(client.Send(kWebSocketHostId, connection, 3, "abc", 3, &error));
    ASSERT_TRUE(wait(server, TransportEventKind::kData));
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + received), "abc");
    EXPECT_EQ(channel, 3);
    ASSERT_TRUE(server.Send(kWebSocketHostId, serverSide, 1, "back", 4, &error));
    ASSERT_TRUE(wait(client, TransportEventKind::kData));
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + received), "back");
}

// Servicing an idle web-socket host never blocks the reactor, so the UDP hosts beside it keep
// their pace: every round trip ends well within its 2 s bound (waited for ten times as long).
TEST(WebSocketHost, AnIdleHostLeavesUdpRoundTripsOnTime)
{
    TransportManager manager;
    ASSERT_EQ(manager.AddWebSocketHost(MakeTopology(), "127.0.0.1", FindFreeTcpPort()), kWebSocketHostId);
    const int32_t a = manager.AddHost(MakeTopology(2), "127.0.0.1", 0);
    const int32_t b = manager.AddHost(MakeTopology(2), "127.0.0.1", 0);
    uint8_t error = 0;
    const uint16_t fromB = manager.Connect(b, "127.0.0.1", transport_test::HostPort(manager, a), 0, &error);
    ASSERT_NE(fromB, 0);
    uint16_t fromA = 0;
    // Connecting yields one event on each UDP host; the one on a carries the id that a must use to
    // answer.
    for (const transport_test::Event& event : transport_test::ReceiveEvents(manager, 2))
        if (event.kind == TransportEventKind::kConnect && event.hostId == a)
            fromA = event.connectionId;
    ASSERT_NE(fromA, 0);
    // Reads one host's own queue, so traffic for the other host is left alone. A byte other than
    // the expected one is taken and dropped, and the wait goes on.
    auto arrives = [&](int32_t host, uint8_t expected) {
        return transport_test::WaitFor([&] {
            uint8_t byte = 0, channel = 0, receiveError = 0;
            uint16_t connection = 0;
            int32_t received = 0;
            return manager.ReceiveFromHost(host, &connection, &channel, &byte, 1, &received, &receiveError) == TransportEventKind::kData &&
                   byte == expected;
        });
    };
    for (int i = 0; i < 100; ++i)
    {
        // Going out the bytes run from 0 to 99 and coming back from 255 down to 156, so neither an
        // echo nor a byte from an earlier trip can pass for the expected one.
        const uint8_t there = uint8_t(i), back = uint8_t(255 - i);
        ASSERT_TRUE(manager.Send(b, fromB, 0, &there, 1, &error));
        ASSERT_TRUE(arrives(a, there)) << "trip " << i;
        ASSERT_TRUE(manager.Send(a, fromA, 0, &back, 1, &error));
        ASSERT_TRUE(arrives(b, back)) << "trip " << i;
    }
}

// The client checks the server's name as well as its chain, so the certificate names the
// loopback address as its IP.
bool MakeCertificate(const std::string& folder)
{
    // The certificate is self-signed, so it can also serve as the client's CA file; -nodes leaves
    // the key unencrypted, so that no passphrase is needed to load it.
    const ChildResult result = RunProgram("/usr/bin/openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
                                                                "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", folder + "/key.pem", "-out", folder + "/cert.pem"});
    return result.exitCode == 0;
}

// The paths live in fixed arrays inside the configuration; snprintf cuts a longer path to fit and
// still ends it with a null.
void SetTlsFiles(ConnectionConfig& config, const std::string& cert, const std::string& key)
{
    snprintf(config.SSLCertFilePath, sizeof(config.SSLCertFilePath), "%s", cert.c_str());
    snprintf(config.SSLPrivateKeyFilePath, sizeof(config.SSLPrivateKeyFilePath), "%s", key.c_str());
}

TEST(WebSocketHost, TlsRoundTripWithTheTestsOwnCertificate)
{
    TemporaryFolder folder;
    ASSERT_TRUE(MakeCertificate(folder.Path()));
    ConnectionConfig config;
    (void)AddChannel(config, kQosReliable);
    SetTlsFiles(config, folder.Path() + "/cert.pem", folder.Path() + "/key.pem");
    const std::string ca = folder.Path() + "/cert.pem";
    Connected peer(nullptr, HostTopology(config, 4), ca.c_str());
    ASSERT_TRUE(peer.ok);
    peer.client.Send(WsMessage({0}, "abc"));
    GameEvent event{};
    ASSERT_TRUE(ReceiveGameEvent(peer.manager, peer.client, event));
    ASSERT_EQ(std::string(event.bytes.begin(), event.bytes.end()), "abc");
    uint8_t error = 0;
    // Echoes the payload to the connection it came from; the host puts the channel byte back in
    // front, so the client sees the very message it sent.
    ASSERT_TRUE(peer.manager.Send(kWebSocketHostId, event.connection, 0, event.bytes.data(), int32_t(event.bytes.size()), &error));
    ASSERT_TRUE(peer.client.ServiceUntil([&] { return !peer.client.received.empty(); }, kWait));
    EXPECT_EQ(peer.client.received[0], WsMessage({0}, "abc"));
}

// The certificate is readable in each case and only the key varies. The host must then refuse to
// start instead of listening without TLS.
TEST(WebSocketHost, AnUnreadableOrMissingTlsFileFailsTheHostWithoutPlainText)
{
    TemporaryFolder folder;
    ASSERT_TRUE(MakeCertificate(folder.Path()));
    const std::string cert = folder.Path() + "/cert.pem";
    struct Case
    {
        std::string cert;
        std::string key;
    };
    const Case cases[] = {
        {cert, folder.Path() + "/missing.pem"},
        {cert, ""},
    };
    std::string keyText;
    {
        // The first line read is the PEM header, which is the same for other keys; the second
        // replaces it with text that occurs only in this key.
        std::ifstream key(folder.Path() + "/key.pem");
        std::getline(key, keyText);
        std::getline(key, keyText);  // the first line of the key's body
    }
    for (const Case& c : cases)
    {
        ConnectionConfig config;
        SetTlsFiles(config, c.cert, c.key);
        TransportManager manager;
        LogCapture log;
        EXPECT_EQ(manager.AddWebSocketHost(HostTopology(config, 4), "127.0.0.1", FindFreeTcpPort()), -1) << c.key;
        EXPECT_EQ(log.Count("Cannot initialize web socket server"), 1u);
        // Counts errors of any text, so a repeated or additional message fails the test too.
        EXPECT_EQ(log.CountOfType(kLogTypeError), 2u);
        EXPECT_FALSE(log.Contains(keyText.c_str()));
    }
}
}

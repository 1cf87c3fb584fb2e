// libFuzzer target: web-socket frames from a peer through the transport's web-socket host. Each
// input opens a TCP connection to the host's server, makes the protocol's handshake and sends the
// frames the input describes, masked as a client must (or, with bit 0 of the first byte, the rest
// of the input as raw bytes), then closes; the game side takes every event until the disconnect.
// A described frame is a head byte (FIN, reserved bits, opcode as sent), a length byte (255: a
// 16-bit length follows) and its payload. Whatever the frames, the host stays inside its buffers,
// a message reaches the game only on a channel with its payload, and the connection ends.
#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include "Modules/VIVERE/TransportConfig.h"
#include "Modules/VIVERE/TransportManager.h"
#include "Modules/VIVERE/TransportTypes.h"
#include "Runtime/Testing/Fuzz/FuzzSupport.h"

using fuzzsupport::FuzzInput;

namespace
{
const uint8_t kMask[4] = {0x37, 0xfa, 0x21, 0x3d};

struct Host
{
    TransportManager* manager = nullptr;
    int port = 0;
};

int FreePort()
{
    const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    FUZZ_CHECK(bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0);
    socklen_t length = sizeof(address);
    FUZZ_CHECK(getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0);
    close(probe);
    return ntohs(address.sin_port);
}

Host& TheHost()
{
    static Host* s_Host = nullptr;
    if (s_Host == nullptr)
    {
        s_Host = new Host();
        s_Host->manager = new TransportManager();
        ConnectionConfig config;
        (void)AddChannel(config, kQosReliable);
        (void)AddChannel(config, kQosReliable);
        for (int attempt = 0; attempt < 10 && s_Host->port == 0; ++attempt)
        {
            const int port = FreePort();
            if (s_Host->manager->AddWebSocketHost(HostTopology(config, 4), "127.0.0.1", port) == kWebSocketHostId)
                s_Host->port = port;
        }
        FUZZ_CHECK(s_Host->port != 0);
    }
    return *s_Host;
}

bool SendAll(int socket, const std::string& bytes)
{
    for (size_t sent = 0; sent < bytes.size();)
    {
        const ssize_t put = send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (put <= 0)
            return false;
        sent += size_t(put);
    }
    return true;
}

// The handshake's answer, up to its blank line; false when the host refused or went quiet.
bool ReadHandshakeAnswer(int socket)
{
    std::string answer;
    char buffer[1024];
    pollfd wait = {socket, POLLIN, 0};
    while (answer.find("\r\n\r\n") == std::string::npos && answer.size() < 8192 && poll(&wait, 1, 2000) > 0)
    {
        const ssize_t got = recv(socket, buffer, sizeof(buffer), 0);
        if (got <= 0)
            return false;
        answer.append(buffer, size_t(got));
    }
    return answer.compare(0, 12, "HTTP/1.1 101") == 0;
}

std::string Frames(FuzzInput& input)
{
    std::string frames;
    while (input.Size() > 0)
    {
        const uint8_t head = input.Byte();
        size_t length = input.Byte();
        if (length == 255)
            length = size_t(input.Byte()) << 8 | input.Byte();
        const std::string payload = input.Bytes(length);
        frames += char(head);
        if (payload.size() < 126)
            frames += char(0x80 | payload.size());
        else
        {
            frames += char(0x80 | 126);
            frames += char(payload.size() >> 8);
            frames += char(payload.size() & 0xFF);
        }
        frames.append(reinterpret_cast<const char*>(kMask), 4);
        for (size_t i = 0; i < payload.size(); ++i)
            frames += char(uint8_t(payload[i]) ^ kMask[i % 4]);
    }
    return frames;
}

// Every event the game would take, until the connection's disconnect (or about two seconds).
void DrainUntilDisconnect(TransportManager& manager)
{
    static uint8_t buffer[1 << 20];
    for (int poll = 0; poll < 4000; ++poll)
    {
        int32_t host = -1, received = 0;
        uint16_t connection = 0;
        uint8_t channel = 0, error = 0;
        const TransportEventKind kind = manager.Receive(&host, &connection, &channel, buffer, int32_t(sizeof(buffer)), &received, &error);
        if (kind == TransportEventKind::kNothing)
        {
            std::this_thread::sleep_for(std::chrono::microseconds(500));
            continue;
        }
        FUZZ_CHECK(host == kWebSocketHostId);
        if (kind == TransportEventKind::kData)
            FUZZ_CHECK(received >= 0 && size_t(received) <= sizeof(buffer));
        if (kind == TransportEventKind::kDisconnect)
            return;
    }
    FUZZ_CHECK(!"the host never ended the connection");
}

std::string Frame(uint8_t head, const std::string& payload)
{
    std::string bytes = {char(head), char(payload.size() < 255 ? payload.size() : 255)};
    if (payload.size() >= 255)
    {
        bytes += char(payload.size() >> 8);
        bytes += char(payload.size() & 0xFF);
    }
    return bytes + payload;
}

void WriteSeeds(const char* folder)
{
    // First byte 0: described frames follow.
    fuzzsupport::WriteSeed(folder, "message", "\x00" + Frame(0x82, std::string("\x01") + "hello"));
    fuzzsupport::WriteSeed(folder, "fragments", "\x00" + Frame(0x02, "\x00" "ab") + Frame(0x00, "cd") + Frame(0x80, "ef"));
    fuzzsupport::WriteSeed(folder, "ping-keepalive-close", "\x00" + Frame(0x89, "p") + Frame(0x82, "\xFF") + Frame(0x88, "\x03\xE8"));
    fuzzsupport::WriteSeed(folder, "long", "\x00" + Frame(0x82, "\x01" + std::string(700, 'x')));
    fuzzsupport::WriteSeed(folder, "raw-unmasked", std::string("\x01\x82\x03\x01xy", 6));
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::WriteSeedsIfAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Host& host = TheHost();
    FuzzInput input(data, size);
    const uint8_t mode = input.Byte();
    const std::string bytes = (mode & 1) != 0 ? input.Rest() : Frames(input);

    const int peer = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    FUZZ_CHECK(peer >= 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(host.port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    FUZZ_CHECK(connect(peer, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0);
    const std::string handshake = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                  "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"
                                  "Sec-WebSocket-Protocol: vodivozud\r\n\r\n";
    const bool opened = SendAll(peer, handshake) && ReadHandshakeAnswer(peer);
    if (opened)
        (void)SendAll(peer, bytes);
    // The frames arrive before the close: the host sees them, then the end of the stream.
    shutdown(peer, SHUT_WR);
    if (opened)
    {
        char sink[4096];
        pollfd wait = {peer, POLLIN, 0};
        while (poll(&wait, 1, 2000) > 0 && recv(peer, sink, sizeof(sink), 0) > 0)
        {
        }
    }
    close(peer);
    if (opened)
        DrainUntilDisconnect(*host.manager);
    return 0;
}

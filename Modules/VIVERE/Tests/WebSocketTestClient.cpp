/*
 * Drives one libwebsockets client connection through callbacks. Connect starts the handshake with
 * this object as the connection's user data, and ClientCallback passes what the library reports to
 * OnCallback. Send only queues frames, because writing belongs in the writable callback; progress
 * of any kind needs ServiceUntil or Service to run the context. Results are left in the public
 * fields, which the caller's condition reads between turns.
 */
#include "Modules/VIVERE/Tests/WebSocketTestClient.h"

#include <chrono>
#include <cstring>
#include <libwebsockets.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace
{
// The library also calls this for events not tied to a connection, where user is null; those are
// answered with 0, since a nonzero result can make the library close or give up.
int ClientCallback(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t len)
{
    WebSocketTestClient* client = static_cast<WebSocketTestClient*>(user);
    return client != nullptr ? client->OnCallback(wsi, int(reason), in, len) : 0;
}

// The per-session size is 0, so user stays the pointer given at connect time. The entry with a
// null name ends the list.
const lws_protocols kProtocols[] = {
    {"vodivozud", &ClientCallback, 0, 0, 0, nullptr, 0},
    {nullptr, nullptr, 0, 0, 0, nullptr, 0},
};
}

WebSocketTestClient::WebSocketTestClient(const char* caFile) : m_Tls(caFile != nullptr)
{
    lws_set_log_level(LLL_ERR, nullptr);
    lws_context_creation_info info = {};
    info.port = CONTEXT_PORT_NO_LISTEN;
    info.protocols = kProtocols;
    info.gid = -1;
    info.uid = -1;
    if (m_Tls)
    {
        // The library sets up its TLS support only when asked through this option, for a pure
        // client as well.
        info.options = LWS_SERVER_OPTION_DO_SSL_GLOBAL_INIT;
        info.client_ssl_ca_filepath = caFile;
    }
    m_Context = lws_create_context(&info);
}

// Destroying the context closes a connection that is still open, and the callbacks for it reach
// this object while its members are still alive.
WebSocketTestClient::~WebSocketTestClient()
{
    if (m_Context != nullptr)
        lws_context_destroy(m_Context);
}

// True means only that the attempt has begun. Its outcome arrives during servicing as established
// or closed.
bool WebSocketTestClient::Connect(int port)
{
    if (m_Context == nullptr)
        return false;
    lws_client_connect_info info = {};
    info.context = m_Context;
    info.address = "127.0.0.1";
    info.port = port;
    info.path = "/";
    info.host = "127.0.0.1";
    info.origin = "127.0.0.1";
    info.protocol = "vodivozud";
    info.userdata = this;
    info.ssl_connection = m_Tls ? LCCSCF_USE_SSL : 0;
    // The library stores the handle here itself, so Send can already use it while the handshake is
    // running.
    info.pwsi = &m_Connection;
    return lws_client_connect_via_info(&info) != nullptr;
}

void WebSocketTestClient::Send(const std::vector<uint8_t>& message, int fragments)
{
    // Rounds up so that the last frame is the short one: 10 bytes in 4 fragments give pieces of 3,
    // 3, 3 and 1. Small messages may need fewer frames than asked for, as 5 bytes in 4 fragments
    // become 2, 2 and 1.
    const size_t piece = fragments > 1 ? (message.size() + fragments - 1) / fragments : message.size();
    size_t offset = 0;
    // The body runs at least once, so an empty message still queues one frame that is both first
    // and final.
    do
    {
        const size_t length = std::min(piece, message.size() - offset);
        m_Frames.push_back(Frame{std::vector<uint8_t>(message.begin() + offset, message.begin() + offset + length), offset == 0,
                                 offset + length == message.size()});
        offset += length;
    } while (offset < message.size());
    if (m_Connection != nullptr)
        lws_callback_on_writable(m_Connection);
}

bool WebSocketTestClient::ServiceUntil(const std::function<bool()>& condition, double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The condition is tested before the clock, so it is evaluated at least once, and once more
    // after the last turn of servicing.
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        // The negative timeout keeps the library from waiting for network activity, so a condition
        // that polls something else is evaluated again after about a millisecond.
        lws_service(m_Context, -1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void WebSocketTestClient::Service(double seconds)
{
    (void)ServiceUntil([] { return false; }, seconds);
}

int WebSocketTestClient::OnCallback(lws* wsi, int reason, void* in, size_t len)
{
    switch (reason)
    {
        case LWS_CALLBACK_CLIENT_ESTABLISHED:
            established = true;
            // Frames queued before the handshake finished have had no chance to be written; this
            // asks for their turn.
            if (!m_Frames.empty())
                lws_callback_on_writable(wsi);
            return 0;
        case LWS_CALLBACK_CLIENT_RECEIVE:
        {
            const uint8_t* bytes = static_cast<const uint8_t*>(in);
            // A message may come in several pieces, so they are gathered until the final one and
            // stored as one entry.
            m_Assembly.insert(m_Assembly.end(), bytes, bytes + len);
            if (lws_is_final_fragment(wsi))
            {
                received.push_back(m_Assembly);
                m_Assembly.clear();
            }
            return 0;
        }
        case LWS_CALLBACK_WS_PEER_INITIATED_CLOSE:
            if (len >= 2)
            {
                const uint8_t* bytes = static_cast<const uint8_t*>(in);
                // A close frame starts with its status, high byte first: 0x03 0xF1 is 3 * 256 +
                // 241 = 1009. Without a status the field stays 0.
                closeStatus = (bytes[0] << 8) | bytes[1];
            }
            return 0;
        case LWS_CALLBACK_CLIENT_WRITEABLE:
        {
            if (m_Frames.empty())
                return 0;
            Frame frame = std::move(m_Frames.front());
            m_Frames.pop_front();
            // The library writes the frame header in front of the payload, so LWS_PRE bytes must
            // be free there.
            std::vector<uint8_t> buffer(LWS_PRE + frame.bytes.size());
            if (!frame.bytes.empty())
                memcpy(buffer.data() + LWS_PRE, frame.bytes.data(), frame.bytes.size());
            // Only the first frame names the type, the later ones are continuations, and all but
            // the last carry NO_FIN. Three frames go out as binary without FIN, continuation
            // without FIN, continuation.
            int flags = frame.first ? LWS_WRITE_BINARY : LWS_WRITE_CONTINUATION;
            if (!frame.final)
                flags |= LWS_WRITE_NO_FIN;
            lws_write(wsi, buffer.data() + LWS_PRE, frame.bytes.size(), lws_write_protocol(flags));
            // One frame is written per callback, so the next one needs a new request or it would
            // stay queued.
            if (!m_Frames.empty())
                lws_callback_on_writable(wsi);
            return 0;
        }
        // A failed handshake counts as closed too, so waits on that flag end. The handle is
        // dropped because the library frees it after this.
        case LWS_CALLBACK_CLIENT_CONNECTION_ERROR:
        case LWS_CALLBACK_CLIENT_CLOSED:
            closed = true;
            m_Connection = nullptr;
            return 0;
        default:
            return 0;
    }
}

// Binding to port 0 lets the system pick a free port, which is read back before the socket is
// closed to release it. Returns 0 when either step fails.
int FindFreeTcpPort()
{
    const int descriptor = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    int port = 0;
    if (bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(descriptor);
    return port;
}

#pragma once
// A web-socket peer for the tests, written directly on libwebsockets: it connects to the
// transport's web-socket host with the protocol "vodivozud", writes messages (whole or in
// fragments), collects what arrives and the close status the host sends. Every call services its
// own context on the calling thread.
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

struct lws;
struct lws_context;

class WebSocketTestClient
{
public:
    // A CA file makes the connection TLS, trusting that certificate.
    explicit WebSocketTestClient(const char* caFile = nullptr);
    ~WebSocketTestClient();

    bool Connect(int port);
    // One message cut into `fragments` frames of about equal size.
    void Send(const std::vector<uint8_t>& message, int fragments = 1);
    // Services the context until the condition holds or the time runs out.
    bool ServiceUntil(const std::function<bool()>& condition, double seconds);
    void Service(double seconds);

    bool established = false;
    bool closed = false;
    int closeStatus = 0;
    std::vector<std::vector<uint8_t>> received;

    int OnCallback(lws* wsi, int reason, void* in, size_t len);

private:
    struct Frame
    {
        std::vector<uint8_t> bytes;
        bool first;
        bool final;
    };
    lws_context* m_Context = nullptr;
    lws* m_Connection = nullptr;
    bool m_Tls = false;
    std::deque<Frame> m_Frames;
    std::vector<uint8_t> m_Assembly;
};

// A TCP port on 127.0.0.1 that was free a moment ago.
int FindFreeTcpPort();

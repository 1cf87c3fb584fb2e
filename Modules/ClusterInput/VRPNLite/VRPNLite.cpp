/*
 * Receives device reports over TCP, one connection per remote, without blocking the caller.
 * Calling a remote's mainloop moves its connection through idle, resolving, connecting and
 * connected, then sends the waiting subscription and reads what has arrived. Received bytes are
 * cut into length-prefixed frames, and each payload passes through the sink to the remote's
 * OnPayload, which checks it and calls the registered handler on the same thread. Failures lead
 * back to idle and a timed retry, except for a badly formed name, which stays invalid for good.
 * Only a host name's lookup runs on another thread, sharing a reference-counted record with the
 * connection.
 */
#include "Modules/ClusterInput/VRPNLite/VRPNLite.h"
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>
#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
// What the receive buffer may hold at once: one whole frame and the start of the next.
const size_t kMaxBufferedBytes = 2 * (vrpnlite::kMaxFrameBytes + 4);
// Payload sizes include the leading type byte but not the frame's length prefix: 5 bytes before
// the analog channels, 9 for a button and 1 + 4 + 56 = 61 for a tracker.
const uint32_t kAnalogHeaderBytes = 1 + 4;
const uint32_t kButtonBytes = 1 + 4 + 4;
const uint32_t kTrackerBytes = 1 + 4 + 7 * 8;

// The monotonic clock keeps the retry time unaffected when the system's date is changed. For
// example, 12 s and 345678901 ns give 12345.
uint64_t NowMilliseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000u + uint64_t(now.tv_nsec) / 1000000u;
}

// Assembles the value from single bytes, low byte first, so neither alignment nor the machine's
// byte order matters: 2C 01 00 00 gives 44 + 256 = 300.
uint32_t ReadU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

int32_t ReadI32(const uint8_t* p) { return int32_t(ReadU32(p)); }

// The value may start at an unaligned offset in a frame, so it is copied out instead of being read
// through a double pointer.
double ReadF64(const uint8_t* p)
{
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the wire's floats are little-endian");
    double value;
    memcpy(&value, p, sizeof(value));
    return value;
}

void AppendBytes(dynamic_array<uint8_t>& out, const void* bytes, size_t size)
{
    // The old size is kept because it is where the new bytes start. The data pointer is fetched
    // after the resize, which may have moved the storage.
    const size_t start = out.size();
    out.resize_uninitialized(start + size);
    memcpy(out.data() + start, bytes, size);
}

void AppendU32(dynamic_array<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

vrpnlite::HostLookup s_HostLookup = &getaddrinfo;

// Both address families are accepted. The port is already written as digits, so AI_NUMERICSERV
// avoids a search for a service name.
addrinfo LookupHints(int extraFlags)
{
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV | extraFlags;
    return hints;
}

// Accepts one to five decimal digits with a value from 1 to 65535, and writes the port just on
// success. The length limit caps the sum at 99999, so it cannot overflow before the range check.
bool ParsePort(const char* text, size_t length, uint16_t& port)
{
    if (length == 0 || length > 5)
        return false;
    uint32_t value = 0;
    for (size_t i = 0; i < length; ++i)
    {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + uint32_t(text[i] - '0');
    }
    if (value == 0 || value > 65535)
        return false;
    port = uint16_t(value);
    return true;
}
}

namespace vrpnlite
{
// Affects lookups that start afterwards; a running one has its own copy of the function. Null
// restores the system's lookup.
void SetHostLookup(HostLookup lookup)
{
    s_HostLookup = lookup != nullptr ? lookup : &getaddrinfo;
}

// Hands each complete frame's payload to the sink and returns how many bytes were consumed, or -1
// for a length that cannot be valid. With a 9-byte payload and two bytes of the next frame in the
// buffer, 4 + 9 = 13 is returned and the two bytes stay for later.
int64_t SplitFrames(const uint8_t* data, size_t size, bool (*sink)(void* user, const uint8_t* payload, uint32_t size), void* user)
{
    size_t used = 0;
    while (size - used >= 4)
    {
        const uint32_t length = ReadU32(data + used);
        // Refusing zero here guarantees each payload at least one byte, which the remotes rely on
        // when they read payload[0] without checking the size.
        if (length == 0 || length > kMaxFrameBytes)
            return -1;
        if (size - used - 4 < length)
            break;
        const bool goOn = sink(user, data + used + 4, length);
        // The frame is counted before the sink's answer is looked at, so the frame that stops the
        // loop is still reported as consumed.
        used += 4 + length;
        if (!goOn)
            break;
    }
    return int64_t(used);
}

bool ParseRemoteName(const char* name, core::string& device, core::string& host, uint16_t& port)
{
    const char* at = strchr(name, '@');
    if (at == nullptr || at == name || at[1] == '\0' || size_t(at - name) > kMaxDeviceNameBytes)
        return false;
    device.assign(name, size_t(at - name));
    const char* hostStart = at + 1;
    const char* colon = strrchr(hostStart, ':');
    port = kDefaultPort;
    if (colon != nullptr && !ParsePort(colon + 1, strlen(colon + 1), port))
        return false;
    const size_t hostLength = colon != nullptr ? size_t(colon - hostStart) : strlen(hostStart);
    if (hostLength == 0)
        return false;
    host.assign(hostStart, hostLength);
    return true;
}
}

// ---- Connection ------------------------------------------------------------------------------

// A host name's lookup, run on a thread of its own because resolving a name may wait on the
// network for seconds. The connection and the thread each hold a reference; the last one to let
// go frees the record and what it found, so a connection dropped mid-lookup never waits for it.
struct vrpn_Connection::PendingLookup
{
    core::string host{kMemClusterInput};
    char service[8] = {};
    HostLookupFunction lookup = nullptr;
    addrinfo* found = nullptr;
    int status = EAI_SYSTEM;
    // Starts at two because both holders exist as soon as the thread does.
    std::atomic<int> references{2};
    std::atomic<bool> done{false};

    // fetch_sub returns the count before the subtraction: the first holder to let go sees 2 and
    // leaves, the second sees 1 and frees. The acquire-release order makes the other holder's
    // writes visible before the record is destroyed.
    static void Release(PendingLookup* pending)
    {
        if (pending->references.fetch_sub(1, std::memory_order_acq_rel) != 1)
            return;
        if (pending->found != nullptr)
            freeaddrinfo(pending->found);
        TOVAN_DELETE(pending, kMemClusterInput);
    }

    static void* Run(void* user)
    {
        PendingLookup* pending = static_cast<PendingLookup*>(user);
        const addrinfo hints = LookupHints(0);
        pending->status = pending->lookup(pending->host.c_str(), pending->service, &hints, &pending->found);
        // Publishes status and found: the release pairs with the acquire in FinishResolving. It
        // must come before Release, after which this thread may no longer touch the record.
        pending->done.store(true, std::memory_order_release);
        Release(pending);
        return nullptr;
    }
};

// An invalid connection is kept as an object that does nothing, since Service and Drop both return
// at once in that state.
vrpn_Connection::vrpn_Connection(const core::string& host, uint16_t port, uint8_t deviceKind, const core::string& device, bool valid)
    : m_Host(host, kMemClusterInput), m_Device(device, kMemClusterInput), m_Port(port), m_DeviceKind(deviceKind),
      m_State(valid ? kIdle : kInvalid), m_In(kMemClusterInput), m_Out(kMemClusterInput)
{
}

vrpn_Connection::~vrpn_Connection()
{
    AbandonLookup();
    if (m_Socket >= 0)
        close(m_Socket);
}

// Returns to idle from whatever stage was reached and sets the next attempt one retry time ahead.
// Clearing the input discards a half-received frame, so the next connection's bytes start on a
// frame boundary.
void vrpn_Connection::Drop()
{
    if (m_State == kInvalid)
        return;
    AbandonLookup();
    if (m_Socket >= 0)
        close(m_Socket);
    m_Socket = -1;
    m_State = kIdle;
    m_In.clear();
    m_Out.clear();
    m_NextAttempt = NowMilliseconds() + vrpnlite::kRetryMilliseconds;
}

void vrpn_Connection::StartConnecting()
{
    // Set before anything can fail, so that each failing path below waits for the retry time
    // instead of trying again at the next call.
    m_NextAttempt = NowMilliseconds() + vrpnlite::kRetryMilliseconds;
    char service[8];
    snprintf(service, sizeof(service), "%u", unsigned(m_Port));
    // An address written as numbers is read at once; a name is resolved off this thread.
    const addrinfo numericHints = LookupHints(AI_NUMERICHOST);
    addrinfo* found = nullptr;
    // With AI_NUMERICHOST a name fails at once without asking the network, and that failure is
    // what selects the threaded lookup below.
    if (getaddrinfo(m_Host.c_str(), service, &numericHints, &found) == 0 && found != nullptr)
    {
        ConnectTo(found);
        freeaddrinfo(found);
        return;
    }
    PendingLookup* pending = TOVAN_NEW(PendingLookup, kMemClusterInput)();
    // The thread gets copies of the host, port text and function, because this connection may be
    // destroyed while the lookup is still running.
    pending->host = m_Host;
    memcpy(pending->service, service, sizeof(service));
    pending->lookup = s_HostLookup;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // Nobody joins the thread, so it is started detached and its resources are released when it
    // ends.
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const int started = pthread_create(&thread, &attributes, &PendingLookup::Run, pending);
    pthread_attr_destroy(&attributes);
    if (started != 0)
    {
        // No thread holds the second reference; the next attempt follows after the retry time.
        TOVAN_DELETE(pending, kMemClusterInput);
        return;
    }
    m_Lookup = pending;
    m_State = kResolving;
}

// Tests the flag without waiting, so while the lookup runs the connection stays in resolving and
// the caller moves on.
void vrpn_Connection::FinishResolving()
{
    if (!m_Lookup->done.load(std::memory_order_acquire))
        return;
    PendingLookup* pending = m_Lookup;
    m_Lookup = nullptr;
    // Idle is the fallback if the lookup failed or no socket could connect; ConnectTo replaces it
    // with connecting. The record is released after that call, because the addresses being read
    // belong to it.
    m_State = kIdle;
    if (pending->status == 0 && pending->found != nullptr)
        ConnectTo(pending->found);
    PendingLookup::Release(pending);
}

// Gives up the connection's reference without waiting. A thread still running finishes on its own
// reference and then frees the record.
void vrpn_Connection::AbandonLookup()
{
    if (m_Lookup == nullptr)
        return;
    PendingLookup::Release(m_Lookup);
    m_Lookup = nullptr;
}

// Tries the first address of the list. On failure the state is left as it was and the socket is
// closed, so the retry time set earlier decides when to try again.
void vrpn_Connection::ConnectTo(const addrinfo* found)
{
    m_Socket = socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_Socket >= 0)
    {
        const int noDelay = 1;
        setsockopt(m_Socket, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof(noDelay));
        // A non-blocking connect normally reports EINPROGRESS, which counts as started;
        // FinishConnecting learns the outcome.
        if (connect(m_Socket, found->ai_addr, found->ai_addrlen) == 0 || errno == EINPROGRESS)
            m_State = kConnecting;
        else
        {
            close(m_Socket);
            m_Socket = -1;
        }
    }
    if (m_State != kConnecting)
        return;
    // The subscription waits in the send buffer until the connection is up.
    m_Out.clear();
    // The prefix counts the payload alone: for Joystick it is 1 + 1 + 2 + 8 = 12, and the whole
    // frame is 16 bytes. The name's length follows as two bytes, low byte first.
    AppendU32(m_Out, uint32_t(1 + 1 + 2 + m_Device.size()));
    m_Out.push_back(vrpnlite::kSubscribeMessage);
    m_Out.push_back(m_DeviceKind);
    m_Out.push_back(uint8_t(m_Device.size() & 0xFF));
    m_Out.push_back(uint8_t(m_Device.size() >> 8));
    AppendBytes(m_Out, m_Device.data(), m_Device.size());
}

void vrpn_Connection::FinishConnecting()
{
    // A timeout of 0 makes this a mere question. Not ready and a failed poll both leave the state
    // unchanged until the next call.
    pollfd entry = {m_Socket, POLLOUT, 0};
    if (poll(&entry, 1, 0) <= 0)
        return;
    int error = 0;
    socklen_t length = sizeof(error);
    // A socket also becomes writable when its connect has failed, so the pending error must be
    // read before the connection counts as up.
    if (getsockopt(m_Socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
    {
        Drop();
        return;
    }
    m_State = kConnected;
}

// Returns true when the connection may go on, even with bytes left over. A full socket buffer
// keeps the unsent rest in m_Out for the next call; other errors return false and lead to a drop.
bool vrpn_Connection::Flush()
{
    while (!m_Out.empty())
    {
        const ssize_t sent = send(m_Socket, m_Out.data(), m_Out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        m_Out.erase(m_Out.begin(), m_Out.begin() + sent);
    }
    return true;
}

// Reads until nothing more is waiting. False means that the caller must drop the connection: the
// peer closed it, a real error occurred or the data broke the frame rules.
bool vrpn_Connection::Receive(PayloadSink sink, void* user)
{
    uint8_t chunk[4096];
    for (;;)
    {
        const ssize_t got = recv(m_Socket, chunk, sizeof(chunk), MSG_DONTWAIT);
        if (got == 0)
            return false;
        if (got < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        AppendBytes(m_In, chunk, size_t(got));
        // Complete frames leave the buffer as they arrive, so it never holds more than one
        // frame's worth plus one chunk.
        Delivery delivery = {this, sink, user};
        const int64_t used = vrpnlite::SplitFrames(m_In.data(), m_In.size(), &Deliver, &delivery);
        if (used < 0)
            return false;
        // Dropping has already emptied m_In, so erasing the consumed bytes afterwards would run
        // past its end.
        if (m_State != kConnected)  // a report dropped the connection
            return true;
        m_In.erase(m_In.begin(), m_In.begin() + used);
        if (m_In.size() > kMaxBufferedBytes)
            return false;
    }
}

// Passes one payload on and then reads the state again, because the remote may have dropped the
// connection over it. False stops SplitFrames from delivering further frames out of a buffer that
// was just cleared.
bool vrpn_Connection::Deliver(void* user, const uint8_t* payload, uint32_t size)
{
    const Delivery& delivery = *static_cast<const Delivery*>(user);
    delivery.sink(delivery.user, payload, size);
    return delivery.connection->m_State == kConnected;
}

// The stages are tested one after another without else, so a single call can pass through several
// of them: a numeric address on a fast network may go from idle to connected here.
void vrpn_Connection::Service(PayloadSink sink, void* user)
{
    if (m_State == kInvalid)
        return;
    if (m_State == kIdle && NowMilliseconds() >= m_NextAttempt)
        StartConnecting();
    if (m_State == kResolving)
        FinishResolving();
    if (m_State == kConnecting)
        FinishConnecting();
    if (m_State != kConnected)
        return;
    // Sending comes first so that the subscription leaves before reports are expected; if it
    // fails, nothing is read and the connection is dropped.
    if (!Flush() || !Receive(sink, user))
        Drop();
}

// ---- Remotes ---------------------------------------------------------------------------------

vrpn_BaseRemote::vrpn_BaseRemote(const char* name, uint8_t deviceKind)
{
    core::string device(kMemClusterInput), host(kMemClusterInput);
    uint16_t port = 0;
    const bool valid = vrpnlite::ParseRemoteName(name, device, host, port);
    if (!valid)
        ErrorStringFormat("VRPNLite: '%s' is no device address of the form device@host[:port]; the device stays unconnected", name);
    m_Connection = TOVAN_NEW(vrpn_Connection, kMemClusterInput)(host, port, deviceKind, device, valid);
}

vrpn_BaseRemote::~vrpn_BaseRemote()
{
    TOVAN_DELETE(m_Connection, kMemClusterInput);
}

// The connection takes a plain function pointer, so the remote travels as user data and is turned
// back into an object here.
void vrpn_BaseRemote::Sink(void* user, const uint8_t* payload, uint32_t size)
{
    static_cast<vrpn_BaseRemote*>(user)->OnPayload(payload, size);
}

void vrpn_BaseRemote::mainloop()
{
    m_Connection->Service(&Sink, this);
}

vrpn_Analog_Remote::vrpn_Analog_Remote(const char* name, vrpn_Connection*) : vrpn_BaseRemote(name, vrpnlite::kAnalogDevice) {}

int vrpn_Analog_Remote::register_change_handler(void* userData, ChangeHandler handler)
{
    m_UserData = userData;
    m_Handler = handler;
    return 0;
}

// Messages of other types are ignored without complaint, while an analog message of the wrong size
// is a protocol error.
void vrpn_Analog_Remote::OnPayload(const uint8_t* payload, uint32_t size)
{
    if (payload[0] != vrpnlite::kAnalogMessage)
        return;
    if (size < kAnalogHeaderBytes)
        return ProtocolError();
    const int32_t count = ReadI32(payload + 1);
    // The count is bounded before it is multiplied, so the product cannot wrap. The size must
    // match exactly: two channels need 5 + 2 * 8 = 21 bytes.
    if (count < 0 || count > vrpnlite::kMaxAnalogChannels || size != kAnalogHeaderBytes + uint32_t(count) * 8)
        return ProtocolError();
    double channels[vrpnlite::kMaxAnalogChannels];
    for (int32_t i = 0; i < count; ++i)
        channels[i] = ReadF64(payload + kAnalogHeaderBytes + 8 * i);
    // The report points at the local array, so a handler must copy what it wants to keep before it
    // returns.
    if (m_Handler != nullptr)
        m_Handler(m_UserData, vrpnlite::AnalogReport{count, channels});
}

vrpn_Button_Remote::vrpn_Button_Remote(const char* name, vrpn_Connection*) : vrpn_BaseRemote(name, vrpnlite::kButtonDevice) {}

// One handler is held at a time, and registering again replaces both it and its user data.
int vrpn_Button_Remote::register_change_handler(void* userData, ChangeHandler handler)
{
    m_UserData = userData;
    m_Handler = handler;
    return 0;
}

void vrpn_Button_Remote::OnPayload(const uint8_t* payload, uint32_t size)
{
    if (payload[0] != vrpnlite::kButtonMessage)
        return;
    if (size != kButtonBytes)
        return ProtocolError();
    // The button number sits in bytes 1 to 4 and its state in bytes 5 to 8; neither is
    // range-checked here, so that is left to the handler.
    if (m_Handler != nullptr)
        m_Handler(m_UserData, vrpnlite::ButtonReport{ReadI32(payload + 1), ReadI32(payload + 5)});
}

vrpn_Tracker_Remote::vrpn_Tracker_Remote(const char* name, vrpn_Connection*) : vrpn_BaseRemote(name, vrpnlite::kTrackerDevice) {}

// A sensor of -1 lets all reports through; another value limits the handler to that sensor's
// reports.
int vrpn_Tracker_Remote::register_change_handler(void* userData, ChangeHandler handler, int32_t sensor)
{
    m_UserData = userData;
    m_Handler = handler;
    m_Sensor = sensor;
    return 0;
}

void vrpn_Tracker_Remote::OnPayload(const uint8_t* payload, uint32_t size)
{
    if (payload[0] != vrpnlite::kTrackerMessage)
        return;
    if (size != kTrackerBytes)
        return ProtocolError();
    vrpnlite::TrackerReport report;
    report.sensor = ReadI32(payload + 1);
    for (int i = 0; i < 3; ++i)
        report.position[i] = ReadF64(payload + 5 + 8 * i);
    // The position takes 3 * 8 bytes from offset 5, so the rotation starts at 29 and ends at 29 +
    // 32 = 61, the exact size checked above.
    for (int i = 0; i < 4; ++i)
        report.orientation[i] = ReadF64(payload + 29 + 8 * i);
    if (m_Handler != nullptr && (m_Sensor == -1 || m_Sensor == report.sensor))
        m_Handler(m_UserData, report);
}

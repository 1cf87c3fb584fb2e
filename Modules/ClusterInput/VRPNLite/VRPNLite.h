#pragma once
// VRPNLite: the project's own small device client layer behind cluster inputs. A remote names
// one device on one server as "device@host[:port]" and keeps a TCP connection to that server
// without ever blocking (a host name is resolved on a thread of its own): its mainloop advances
// the connection, reads whatever arrived and calls the registered change handlers for every
// complete report. A server that cannot be reached (or
// goes away) is tried again once a second; until then the remote reports nothing and its
// connection answers not connected. Nothing here claims to speak any other device protocol.
//
// Wire format (both directions): frames of a 32-bit little-endian payload length followed by
// the payload, whose first byte is the message kind:
//   1 subscribe  (client to server): device kind byte (1 analog, 2 button, 3 tracker), 16-bit
//                little-endian name length, the device name's bytes
//   2 analog     int32 channel count, that many float64 channel values
//   3 button     int32 button number, int32 state
//   4 tracker    int32 sensor number, float64 position x y z, float64 orientation x y z w
// Integers and floats little-endian. A frame longer than kMaxFrameBytes, or a report whose
// length disagrees with its content, closes the connection (and the remote tries again later).
//
// Threads: one remote is used by one thread (the main thread); handlers run inside mainloop.
#include <cstddef>
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

struct addrinfo;

namespace vrpnlite
{
const uint32_t kMaxFrameBytes = 4096;
const int32_t kMaxAnalogChannels = 128;
const uint16_t kDefaultPort = 7700;
// The longest device name a subscription carries.
const size_t kMaxDeviceNameBytes = 1024;
// Milliseconds between attempts to reach a server that refused or dropped the connection.
const uint32_t kRetryMilliseconds = 1000;

enum MessageKind : uint8_t
{
    kSubscribeMessage = 1,
    kAnalogMessage = 2,
    kButtonMessage = 3,
    kTrackerMessage = 4,
};

enum DeviceKind : uint8_t
{
    kAnalogDevice = 1,
    kButtonDevice = 2,
    kTrackerDevice = 3,
};

struct AnalogReport
{
    int32_t channelCount;
    const double* channels;
};

struct ButtonReport
{
    int32_t button;
    int32_t state;
};

struct TrackerReport
{
    int32_t sensor;
    double position[3];
    double orientation[4];  // x, y, z, w
};

typedef void (*PayloadSink)(void* user, const uint8_t* payload, uint32_t size);
// Hands the payload of every complete frame at the start of `data` to the sink, in order, and
// answers the bytes those frames took (the rest is an incomplete frame); -1 at a frame whose
// length is 0 or above kMaxFrameBytes. A sink that answers false stops the split there.
int64_t SplitFrames(const uint8_t* data, size_t size, bool (*sink)(void* user, const uint8_t* payload, uint32_t size), void* user);

// How a host name becomes addresses: getaddrinfo unless a test installs another (null restores
// it). It runs on a thread of its own, never on the thread that calls mainloop, and may block.
typedef int (*HostLookup)(const char* host, const char* service, const addrinfo* hints, addrinfo** found);
void SetHostLookup(HostLookup lookup);

// "device@host[:port]" split into its parts; false for a name without "@", an empty device or
// host, or a port that is not a number from 1 to 65535.
bool ParseRemoteName(const char* name, core::string& device, core::string& host, uint16_t& port);
}

// The connection of one remote to its server.
class vrpn_Connection
{
public:
    vrpn_Connection(const core::string& host, uint16_t port, uint8_t deviceKind, const core::string& device, bool valid);
    ~vrpn_Connection();
    vrpn_Connection(const vrpn_Connection&) = delete;
    vrpn_Connection& operator=(const vrpn_Connection&) = delete;

    bool connected() const { return m_State == kConnected; }

    // Advances connecting, sends what is pending and hands every complete frame's payload to
    // the sink. Never blocks.
    typedef vrpnlite::PayloadSink PayloadSink;
    void Service(PayloadSink sink, void* user);
    // Drops the connection after a protocol error; the next attempt follows after the retry time.
    void Drop();

private:
    enum State
    {
        kIdle,
        kResolving,
        kConnecting,
        kConnected,
        kInvalid,
    };
    struct PendingLookup;
    typedef vrpnlite::HostLookup HostLookupFunction;
    void StartConnecting();
    void FinishResolving();
    void AbandonLookup();
    void ConnectTo(const addrinfo* found);
    void FinishConnecting();
    bool Flush();
    bool Receive(PayloadSink sink, void* user);
    struct Delivery
    {
        vrpn_Connection* connection;
        PayloadSink sink;
        void* user;
    };
    static bool Deliver(void* user, const uint8_t* payload, uint32_t size);

    core::string m_Host;
    core::string m_Device;
    uint16_t m_Port;
    uint8_t m_DeviceKind;
    State m_State;
    int m_Socket = -1;
    uint64_t m_NextAttempt = 0;
    PendingLookup* m_Lookup = nullptr;
    dynamic_array<uint8_t> m_In;
    dynamic_array<uint8_t> m_Out;
};

// What every remote shares: its name, its connection and the main loop.
class vrpn_BaseRemote
{
public:
    virtual ~vrpn_BaseRemote();
    void mainloop();
    vrpn_Connection* connectionPtr() { return m_Connection; }
    // One frame's payload as if it had arrived (the fuzz target's way in); the first byte is the
    // message kind and `size` is at least 1.
    void DeliverPayload(const uint8_t* payload, uint32_t size) { OnPayload(payload, size); }

protected:
    vrpn_BaseRemote(const char* name, uint8_t deviceKind);
    virtual void OnPayload(const uint8_t* payload, uint32_t size) = 0;
    void ProtocolError() { m_Connection->Drop(); }

private:
    static void Sink(void* user, const uint8_t* payload, uint32_t size);
    vrpn_Connection* m_Connection;
};

class vrpn_Analog_Remote final : public vrpn_BaseRemote
{
public:
    typedef void (*ChangeHandler)(void* userData, const vrpnlite::AnalogReport& report);
    // The connection argument is unused: every remote opens its own connection from its name.
    vrpn_Analog_Remote(const char* name, vrpn_Connection* connection = nullptr);
    int register_change_handler(void* userData, ChangeHandler handler);

private:
    void OnPayload(const uint8_t* payload, uint32_t size) override;
    void* m_UserData = nullptr;
    ChangeHandler m_Handler = nullptr;
};

class vrpn_Button_Remote final : public vrpn_BaseRemote
{
public:
    typedef void (*ChangeHandler)(void* userData, const vrpnlite::ButtonReport& report);
    vrpn_Button_Remote(const char* name, vrpn_Connection* connection = nullptr);
    int register_change_handler(void* userData, ChangeHandler handler);

private:
    void OnPayload(const uint8_t* payload, uint32_t size) override;
    void* m_UserData = nullptr;
    ChangeHandler m_Handler = nullptr;
};

class vrpn_Tracker_Remote final : public vrpn_BaseRemote
{
public:
    typedef void (*ChangeHandler)(void* userData, const vrpnlite::TrackerReport& report);
    vrpn_Tracker_Remote(const char* name, vrpn_Connection* connection = nullptr);
    // sensor -1 takes the reports of every sensor; another number only that sensor's.
    int register_change_handler(void* userData, ChangeHandler handler, int32_t sensor = -1);

private:
    void OnPayload(const uint8_t* payload, uint32_t size) override;
    void* m_UserData = nullptr;
    ChangeHandler m_Handler = nullptr;
    int32_t m_Sensor = -1;
};

#pragma once
// The networking kit's peer: connections to other peers over UDP with reliable ordered delivery,
// built on ENet. The peer is serviced from the thread that calls Receive (the main thread here):
// every call to Receive first lets the transport send and receive, then hands out one packet.
//
// A connection is usable only after the kit's own handshake: the connecting side sends its
// identity and the password, the listening side checks them and the free incoming slots. Either
// side then sees one packet with a kit id: 14 (our request was accepted), 17 (a new incoming
// connection), 15 (our attempt failed), 16 (already connected), 18 (no free incoming
// connections), 22 (banned), 23 (wrong password), and later 19 (closed by the other side) or 20
// (lost). An unconnected ping is answered by a pong, 28. Nothing is encrypted.
//
// Remote procedure calls travel as message 11: the name, the parameter bits and, when given, a
// time prefix in front. A handler registered for the name receives the bits, their count, the
// sender and the sender's time.
#include <cstdint>
#include "Modules/Networking/RakLite/BitStream.h"
#include "Modules/Networking/RakLite/SystemAddress.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

struct _ENetEvent;
struct _ENetHost;
struct _ENetPeer;

namespace raklite
{
enum PacketPriority
{
    kSystemPriority,
    kHighPriority,
    kMediumPriority,
    kLowPriority,
};

enum PacketReliability
{
    kUnreliable,
    kUnreliableSequenced,
    kReliable,
    kReliableOrdered,
    kReliableSequenced,
};

struct Packet
{
    SystemAddress systemAddress;
    uint64_t guid = 0;
    dynamic_array<uint8_t> bytes{dynamic_array<uint8_t>(kMemNetwork)};
    // Made by this kit (a connection notice or a plug-in's), not received from the network.
    bool fromKit = false;

    const uint8_t* data() const { return bytes.data(); }
    uint32_t length() const { return uint32_t(bytes.size()); }
};

struct RPCParameters
{
    const uint8_t* input;
    uint32_t numberOfBitsOfData;
    SystemAddress sender;
    uint64_t remoteTimestamp;  // milliseconds; 0 without a time prefix
    void* userData;
    const char* name;  // the registered name the call was made to
};
typedef void (*RPCFunction)(const RPCParameters& parameters);

// Milliseconds of the kit's clock, shared by every peer of this machine.
uint64_t GetTime();

class RakPeer
{
public:
    // Longest RPC name the kit sends or accepts.
    static constexpr uint32_t kMaxRPCNameLength = 255;

    RakPeer();
    ~RakPeer();
    RakPeer(const RakPeer&) = delete;
    RakPeer& operator=(const RakPeer&) = delete;

    // Listens on the port (0: any free port) for up to maxConnections peers. False when already
    // running or when the port cannot be bound.
    [[nodiscard]] bool Startup(uint16_t maxConnections, uint16_t localPort);
    bool IsActive() const { return m_Host != nullptr; }
    // Starts a connection attempt: `attempts` tries `millisecondsBetween` apart before 15 arrives.
    // False when the peer is not running, the host cannot be resolved or no slot is free.
    [[nodiscard]] bool Connect(const char* host, uint16_t port, const uint8_t* password, uint32_t passwordLength,
                               uint32_t attempts = 12, uint32_t millisecondsBetween = 500);
    // Tells every connected peer (waiting at most blockMilliseconds for the notices to leave), then
    // stops. Queued packets are dropped.
    void Shutdown(uint32_t blockMilliseconds);
    void CloseConnection(const SystemAddress& target, bool sendNotification);

    // Sends to the target, or with broadcast to every connected peer except the target (the
    // unassigned address for all). False when nobody was sent to.
    bool Send(const uint8_t* data, uint32_t length, PacketPriority priority, PacketReliability reliability, uint8_t channel,
              const SystemAddress& target, bool broadcast);
    bool Send(const BitStream& stream, PacketPriority priority, PacketReliability reliability, uint8_t channel,
              const SystemAddress& target, bool broadcast)
    {
        return Send(stream.Data(), stream.BytesUsed(), priority, reliability, channel, target, broadcast);
    }
    // While a hold is taken, sends are queued and leave together when the last hold is given
    // back (or when the peer is serviced before that): a pass of many small messages then goes
    // out in as few datagrams as fit them, instead of one datagram each. Without a hold every
    // send leaves at once.
    void HoldSends() { ++m_SendHolds; }
    void ReleaseSends();
    // One packet, or null. The caller gives it back with DeallocatePacket.
    Packet* Receive();
    void DeallocatePacket(Packet* packet);

    // An unconnected ping; the answer arrives as a pong (28) from that address.
    bool Ping(const char* host, uint16_t port);

    void SetMaximumIncomingConnections(uint16_t count) { m_MaximumIncomingConnections = count; }
    uint16_t GetMaximumIncomingConnections() const { return m_MaximumIncomingConnections; }
    uint16_t GetMaximumNumberOfPeers() const { return m_MaximumPeers; }
    uint16_t NumberOfConnections() const;
    bool IsConnected(const SystemAddress& address) const;
    // The kit keeps at most 255 bytes.
    void SetIncomingPassword(const char* password, uint32_t length);
    const core::string& GetIncomingPassword() const { return m_IncomingPassword; }
    int32_t GetLastPing(const SystemAddress& address) const;
    // Round-trip time, packets and bytes of a connected peer as lines of text; false when the
    // address has no connection.
    bool GetStatisticsText(const SystemAddress& address, core::string& text) const;
    // A network simulator's settings. The kit has no simulator: they have no effect.
    void ApplyNetworkSimulator(uint32_t maximumBitsPerSecond, uint16_t minimumExtraPing, uint16_t extraPingVariance);
    uint32_t GetSimulatedBitsPerSecond() const { return m_SimulatedBitsPerSecond; }
    uint16_t GetSimulatedExtraPing() const { return m_SimulatedExtraPing; }
    uint16_t GetSimulatedPingVariance() const { return m_SimulatedPingVariance; }
    // The local address and port of the running peer (127.0.0.1 when bound to any address).
    SystemAddress GetInternalID() const;
    uint64_t GetGuid() const { return m_Guid; }
    // The identity of a connected peer, as decimal text; "0" for an unknown address.
    core::string GetGuidText(const SystemAddress& address) const;

    void RegisterAsRemoteProcedureCall(const char* name, RPCFunction function, void* userData);
    void UnregisterAsRemoteProcedureCall(const char* name);
    // Sends message 11. `prefix`, when given, goes first (the relay proxy's framing); with
    // includeTimestamp the call carries the time (timestamp, or now when 0).
    bool RPC(const char* name, const BitStream& parameters, PacketPriority priority, PacketReliability reliability, uint8_t channel,
             const SystemAddress& target, bool broadcast, bool includeTimestamp, uint64_t timestamp, const BitStream* prefix = nullptr);
    // Hands out a message as if it had arrived from the address (a plug-in's own notices).
    void QueueLocalPacket(const SystemAddress& address, uint64_t guid, const uint8_t* data, uint32_t length)
    {
        QueueBytes(address, guid, data, length);
        m_Incoming.back()->fromKit = true;
    }
    // Runs the handler of an arriving message 11 (from its first byte, time prefix included).
    // False with the reason in error for a malformed call or an unregistered name.
    bool HandleRPCPacket(const uint8_t* data, uint32_t length, const SystemAddress& sender, core::string& error);

    // Messages sent (one per peer reached) and handed out by Receive, by their message id (the id
    // after a time prefix): what tests and benchmarks count a pass's traffic by.
    uint32_t MessagesSent(uint8_t id) const { return m_SentById[id]; }
    uint32_t MessagesReceived(uint8_t id) const { return m_ReceivedById[id]; }

private:
    struct Connection;
    struct Procedure
    {
        core::string name;
        RPCFunction function;
        void* userData;
    };

    void Service();
    void HandleEvent(void* event);
    void HandleHandshake(Connection& connection, const uint8_t* data, uint32_t length);
    void Queue(const SystemAddress& address, uint64_t guid, uint8_t id);
    void QueueBytes(const SystemAddress& address, uint64_t guid, const uint8_t* data, uint32_t length);
    void SendControl(_ENetPeer* peer, const BitStream& stream);
    Connection* FindConnection(const SystemAddress& address) const;
    static int Intercept(_ENetHost* host, _ENetEvent* event);

    _ENetHost* m_Host = nullptr;
    dynamic_array<Connection*> m_Connections{dynamic_array<Connection*>(kMemNetwork)};
    dynamic_array<Packet*> m_Incoming{dynamic_array<Packet*>(kMemNetwork)};
    size_t m_IncomingHead = 0;
    dynamic_array<Procedure> m_Procedures{dynamic_array<Procedure>(kMemNetwork)};
    core::string m_IncomingPassword{kMemNetwork};
    uint64_t m_Guid = 0;
    uint16_t m_MaximumPeers = 0;
    uint16_t m_MaximumIncomingConnections = 0;
    uint32_t m_SimulatedBitsPerSecond = 0;
    uint16_t m_SimulatedExtraPing = 0;
    uint16_t m_SimulatedPingVariance = 0;
    uint32_t m_SendHolds = 0;
    uint32_t m_SentById[256] = {};
    uint32_t m_ReceivedById[256] = {};
};
} // namespace raklite

#pragma once
// The network endpoints of a cluster node, each on a private transport of its own that scripts
// never see: the master's publisher, which waits for its slaves, starts them, sends them every
// frame state and collects their acknowledgements, and a slave's subscriber, which connects to
// the master, waits for the start, receives each frame state and acknowledges it.
//
// Channels: 0 the start message (master to slaves), 1 acknowledgements (slaves to master), 2 the
// frame state (master to slaves). Every transport failure is logged as "<what failed> VIVERE
// Error code: <code>" and otherwise ignored: the waits that follow run into their time-outs.
// Main thread only; the only waiting is polling with 1 ms sleeps.
#include <cstdint>
#include "Modules/ClusterRenderer/ClusterAddress.h"
#include "Runtime/Core/Containers/DynamicArray.h"

class TransportManager;

const uint8_t kClusterStartMessage = 0x53;
const uint8_t kClusterAckMessage = 0x01;
const uint8_t kClusterStartChannel = 0;
const uint8_t kClusterAckChannel = 1;
const uint8_t kClusterFrameChannel = 2;
// Where a slave's receive buffer starts, and the most it ever grows to (the transport's receive
// size is 16 bits wide, and no message it accepts is longer).
const int32_t kClusterInitialReceiveSize = 64;
const int32_t kClusterMaxReceiveSize = 65535;

struct ClusterTransportSettings
{
    uint16_t packetSize = 3500;
    uint16_t fragmentSize = 3000;
};

class ClusterSocket
{
public:
    virtual ~ClusterSocket();
    ClusterSocket(const ClusterSocket&) = delete;
    ClusterSocket& operator=(const ClusterSocket&) = delete;

    TransportManager& Transport() { return *m_Transport; }

protected:
    explicit ClusterSocket(const ClusterTransportSettings& settings);
    // Parses the local address and adds the host; -1 (nothing added) when the address does not
    // parse or the transport refuses the host.
    int32_t OpenHost(const char* localAddress, uint16_t connectionCount, const ClusterTransportSettings& settings);

    TransportManager* m_Transport;
};

class ClusterPublisher : public ClusterSocket
{
public:
    // Opens the host for `slaveCount` connections; "Master : Failed to open socket." when it fails.
    ClusterPublisher(const char* localAddress, int32_t slaveCount, const ClusterTransportSettings& settings);

    // Collects connections until `expected` are there or a disconnect event arrives; no time limit.
    void WaitForSubscribers(int32_t expected);
    void SendStart();
    // One frame state to every slave still listed, in the order they connected.
    void Publish(const dynamic_array<uint8_t>& bytes);
    // Until every listed slave has acknowledged once, or `timeoutMs` passed: then the slaves that
    // did not answer are dropped for good. A slave counts once however often it acknowledges.
    void WaitForAcks(int32_t timeoutMs);

    int32_t HostId() const { return m_HostId; }
    const dynamic_array<int32_t>& Connections() const { return m_Connections; }

private:
    int32_t m_HostId;
    dynamic_array<int32_t> m_Connections;
};

class ClusterSubscriber : public ClusterSocket
{
public:
    // Opens a one-connection host on the local address ("Slave : Failed to open socket." when it
    // fails) and keeps the master's address text (over 127 characters: refused, none kept).
    ClusterSubscriber(const char* masterAddress, const char* localAddress, const ClusterTransportSettings& settings);

    // Connects to the master when its address parses.
    void Subscribe();
    // Until the start message arrives; no time limit.
    bool WaitForStart();
    // Until a frame state arrives (true) or `timeoutMs` passed (false). The array keeps the
    // receive buffer's length, not the message's.
    bool ReceiveSyncData(dynamic_array<uint8_t>& bytes, int32_t timeoutMs);
    void SendAck();
    // Disconnects from the master; nothing when Subscribe never connected.
    void Unsubscribe();

    int32_t HostId() const { return m_HostId; }
    int32_t ReceiveBufferSize() const { return m_ReceiveBufferSize; }
    int32_t MasterConnection() const { return m_MasterConnection; }

private:
    char m_MasterAddress[kClusterAddressTextLength + 1];
    int32_t m_ReceiveBufferSize = kClusterInitialReceiveSize;
    // 0 names no connection: connection ids count from 1.
    int32_t m_MasterConnection = 0;
    int32_t m_HostId;
};

#pragma once
// The two roles of a cluster node. Once per frame, at the very start of the frame, the master
// captures the frame state, sends it to every slave and waits for their acknowledgements; each
// slave waits for it, acknowledges it and only then loads it in place of its own time and input.
// The first frame is the start handshake: the master waits, without a time limit, until every
// expected slave has connected and then starts them all at once. A slave that does not hear from
// its master within its time-out is disconnected for good and runs on its own from then on.
// Main thread only.
#include <cstdint>
#include "Modules/ClusterRenderer/ClusterFrameSerializer.h"

class ClusterSocket;
class ClusterPublisher;
class ClusterSubscriber;

class ClusterNode
{
public:
    virtual ~ClusterNode();
    ClusterNode(const ClusterNode&) = delete;
    ClusterNode& operator=(const ClusterNode&) = delete;

    virtual void SynchronizeFrame() = 0;
    virtual bool IsDisconnected() const = 0;

    bool IsMaster() const { return m_IsMaster; }
    int32_t GetNodeIndex() const { return m_NodeIndex; }
    void SetNodeIndex(int32_t index) { m_NodeIndex = index; }

protected:
    // Takes ownership of both.
    ClusterNode(bool isMaster, int32_t nodeIndex, ClusterSocket* socket, ClusterFrameSerializer* serializer);

    bool m_IsMaster;
    int32_t m_NodeIndex;
    ClusterSocket* m_Socket;
    ClusterFrameSerializer* m_Serializer;
};

class ClusterMasterNode : public ClusterNode
{
public:
    ClusterMasterNode(ClusterPublisher* publisher, ClusterFrameSerializer* serializer, int32_t slaveCount, int32_t ackTimeoutMs);

    void SynchronizeFrame() override;
    bool IsDisconnected() const override { return false; }
    ClusterPublisher& Publisher();

private:
    bool m_Started = false;
    int32_t m_SlaveCount;
    int32_t m_AckTimeoutMs;
};

class ClusterSlaveNode : public ClusterNode
{
public:
    ClusterSlaveNode(ClusterSubscriber* subscriber, ClusterFrameSerializer* serializer, int32_t nodeIndex, int32_t receiveTimeoutMs);
    // Disconnects from the master first.
    ~ClusterSlaveNode() override;

    void SynchronizeFrame() override;
    bool IsDisconnected() const override { return m_Disconnected; }
    ClusterSubscriber& Subscriber();

private:
    int32_t m_ReceiveTimeoutMs;
    bool m_Disconnected = false;
    bool m_Started = false;
};

/*
 * Runs the per-frame exchange between one master and its slaves. The base class owns the socket
 * and the serializer, while each role casts the shared socket pointer back to its own type. The
 * master writes, publishes and then waits; a slave receives, acknowledges and then loads. Both do
 * their handshake inside SynchronizeFrame, guarded by m_Started.
 */
#include "Modules/ClusterRenderer/ClusterNode.h"
#include "Modules/ClusterRenderer/ClusterSocket.h"
#include "Runtime/Memory/MemoryMacros.h"

ClusterNode::ClusterNode(bool isMaster, int32_t nodeIndex, ClusterSocket* socket, ClusterFrameSerializer* serializer)
    : m_IsMaster(isMaster), m_NodeIndex(nodeIndex), m_Socket(socket), m_Serializer(serializer)
{
}

ClusterNode::~ClusterNode()
{
    delete m_Socket;
    delete m_Serializer;
}

ClusterMasterNode::ClusterMasterNode(ClusterPublisher* publisher, ClusterFrameSerializer* serializer, int32_t slaveCount, int32_t ackTimeoutMs)
    : ClusterNode(true, -1, publisher, serializer), m_SlaveCount(slaveCount), m_AckTimeoutMs(ackTimeoutMs)
{
}

ClusterPublisher& ClusterMasterNode::Publisher()
{
    // The cast holds because the constructor accepts nothing but a ClusterPublisher for this
    // pointer.
    return *static_cast<ClusterPublisher*>(m_Socket);
}

void ClusterMasterNode::SynchronizeFrame()
{
    ClusterPublisher& publisher = Publisher();
    if (!m_Started)
    {
        publisher.WaitForSubscribers(m_SlaveCount);
        publisher.SendStart();
        m_Started = true;
    }
    dynamic_array<uint8_t> frameState(kMemTempAlloc);
    m_Serializer->WriteFrameState(frameState);
    publisher.Publish(frameState);
    publisher.WaitForAcks(m_AckTimeoutMs);
}

ClusterSlaveNode::ClusterSlaveNode(ClusterSubscriber* subscriber, ClusterFrameSerializer* serializer, int32_t nodeIndex, int32_t receiveTimeoutMs)
    : ClusterNode(false, nodeIndex, subscriber, serializer), m_ReceiveTimeoutMs(receiveTimeoutMs)
{
}

ClusterSlaveNode::~ClusterSlaveNode()
{
    // The socket is still alive here, since the base destructor that deletes it runs after this
    // one.
    Subscriber().Unsubscribe();
}

ClusterSubscriber& ClusterSlaveNode::Subscriber()
{
    return *static_cast<ClusterSubscriber*>(m_Socket);
}

void ClusterSlaveNode::SynchronizeFrame()
{
    // Nothing resets this flag, so after one failed receive later frames return at once instead of
    // waiting out the time-out again.
    if (m_Disconnected)
        return;
    ClusterSubscriber& subscriber = Subscriber();
    if (!m_Started)
    {
        subscriber.Subscribe();
        if (subscriber.WaitForStart())
            m_Started = true;
    }
    dynamic_array<uint8_t> frameState(kMemTempAlloc);
    if (subscriber.ReceiveSyncData(frameState, m_ReceiveTimeoutMs))
    {
        // The master may go on as soon as it hears from every slave; loading comes after.
        subscriber.SendAck();
        (void)m_Serializer->ReadFrameState(frameState);
    }
    else
        m_Disconnected = true;
}

using System;
using System.Runtime.CompilerServices;

namespace TovanEngine.Networking
{
    // The scripts' transport: hosts on UDP ports exchange messages over connections whose channels
    // each have a delivery kind. Every call but Init, Shutdown, IsStarted and the scene ids needs
    // a started transport; refusals come back through the error argument.
    public static class NetworkTransport
    {
        public static void Init()
        {
            InitWithNoParameters();
        }

        public static void Init(GlobalConfig config)
        {
            using (GlobalConfigInternal record = new GlobalConfigInternal(config))
                InitWithParameters(record);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void InitWithNoParameters();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void InitWithParameters(GlobalConfigInternal config);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Shutdown();
        public static extern bool IsStarted { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string GetAssetId(GameObject go);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void AddSceneId(int id);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetNextSceneId();

        // Hosts
        public static int AddHost(HostTopology topology, int port = 0, string ip = null)
        {
            using (HostTopologyInternal record = new HostTopologyInternal(topology))
                return ip != null ? AddHostWrapper(record, ip, port, 0, 0) : AddHostWrapperWithoutIp(record, port, 0, 0);
        }

        // The one web-socket host: its id is 65534 (or -1 when refused). Port 0 opens no server,
        // only the client side.
        public static int AddWebsocketHost(HostTopology topology, int port, string ip = null)
        {
            using (HostTopologyInternal record = new HostTopologyInternal(topology))
                return ip != null ? AddWsHostWrapper(record, ip, port) : AddWsHostWrapperWithoutIp(record, port);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern int AddWsHostWrapper(HostTopologyInternal topology, string ip, int port);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int AddWsHostWrapperWithoutIp(HostTopologyInternal topology, int port);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int AddHostWrapper(HostTopologyInternal topology, string ip, int port, int minTimeout, int maxTimeout);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int AddHostWrapperWithoutIp(HostTopologyInternal topology, int port, int minTimeout, int maxTimeout);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool RemoveHost(int hostId);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern ushort GetMaxPacketSize();

        // Connections
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int Connect(int hostId, string address, int port, int exeptionConnectionId, out byte error);

        // The peer as the bytes of a socket address (IPv4 or IPv6) and their length.
        public static int ConnectEndPoint(int hostId, byte[] socketAddress, int length, int exceptionConnectionId, out byte error)
        {
            return Internal_ConnectEndPoint(hostId, socketAddress, length, exceptionConnectionId, out error);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int Internal_ConnectEndPoint(int hostId, byte[] socketAddress, int length, int exceptionConnectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int ConnectWithSimulator(int hostId, string address, int port, int exeptionConnectionId, out byte error,
            ConnectionSimulatorConfig conf);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool Disconnect(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool SendQueuedMessages(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool NotifyConnectionSendable(int hostId, int connectionId, out byte error);

        // Sending: the first `size` bytes of the buffer as one message.
        public static bool Send(int hostId, int connectionId, int channelId, byte[] buffer, int size, out byte error)
        {
            if (buffer == null)
                throw new NullReferenceException("send buffer is not initialized");
            return SendWrapper(hostId, connectionId, channelId, buffer, size, out error);
        }

        public static bool QueueMessageForSending(int hostId, int connectionId, int channelId, byte[] buffer, int size, out byte error)
        {
            if (buffer == null)
                throw new NullReferenceException("send buffer is not initialized");
            return QueueMessageForSendingWrapper(hostId, connectionId, channelId, buffer, size, out error);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool SendWrapper(int hostId, int connectionId, int channelId, byte[] buffer, int size, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool QueueMessageForSendingWrapper(int hostId, int connectionId, int channelId, byte[] buffer, int size, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool StartSendMulticast(int hostId, int channelId, byte[] buffer, int size, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool SendMulticast(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool FinishSendMulticast(int hostId, out byte error);

        // Receiving: the oldest event of any host, or of one host.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern NetworkEventType Receive(out int hostId, out int connectionId, out int channelId, byte[] buffer, int bufferSize,
            out int receivedSize, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern NetworkEventType ReceiveFromHost(int hostId, out int connectionId, out int channelId, byte[] buffer, int bufferSize,
            out int receivedSize, out byte error);

        // A host's registration with a relay server at the address and port; ReceiveRelayEventFromHost
        // answers ConnectEvent once registered and DisconnectEvent when the registration ended.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void ConnectAsNetworkHost(int hostId, string address, int port, ulong network, ulong source, ushort node,
            out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void DisconnectNetworkHost(int hostId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern NetworkEventType ReceiveRelayEventFromHost(int hostId, out byte error);

        // A connection through the relay server at the address and port to the peer registered
        // there as relaySlotId; bytesPerSec and bucketSizeFactor both other than 0 set its bandwidth.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int ConnectToNetworkPeer(int hostId, string address, int port, int exceptionConnectionId, int relaySlotId,
            ulong network, ulong source, ushort node, int bytesPerSec, float bucketSizeFactor, out byte error);

        // LAN discovery: one host announces itself every timeout ms on the broadcast port; hosts
        // bound to that port with the same key, version and subversion get a BroadcastEvent.
        public static bool StartBroadcastDiscovery(int hostId, int broadcastPort, int key, int version, int subversion, byte[] buffer, int size,
            int timeout, out byte error)
        {
            if (buffer == null)
                return StartBroadcastDiscoveryWithoutData(hostId, broadcastPort, key, version, subversion, timeout, out error);
            return StartBroadcastDiscoveryWithData(hostId, broadcastPort, key, version, subversion, buffer, size, timeout, out error);
        }

        public static void GetBroadcastConnectionInfo(int hostId, out string address, out int port, out byte error)
        {
            address = GetBroadcastConnectionInfo(hostId, out port, out error);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool StartBroadcastDiscoveryWithoutData(int hostId, int broadcastPort, int key, int version, int subversion, int timeout,
            out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool StartBroadcastDiscoveryWithData(int hostId, int broadcastPort, int key, int version, int subversion, byte[] buffer,
            int size, int timeout, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void StopBroadcastDiscovery();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool IsBroadcastDiscoveryRunning();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetBroadcastCredentials(int hostId, int key, int version, int subversion, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string GetBroadcastConnectionInfo(int hostId, out int port, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void GetBroadcastConnectionMessage(int hostId, byte[] buffer, int bufferSize, out int receivedSize, out byte error);

        // Statistics and queries
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetCurrentIncomingMessageAmount();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetCurrentOutgoingMessageAmount();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetPacketSentRate();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetPacketReceivedRate();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetRemotePacketReceivedRate();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetNetIOTimeuS();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetIncomingMessageQueueSize(int hostId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetOutgoingMessageQueueSize(int hostId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetCurrentRTT(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetCurrentRtt(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetIncomingPacketLossCount(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetNetworkLostPacketNum(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetIncomingPacketCount(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetOutgoingPacketNetworkLossPercent(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetOutgoingPacketOverflowLossPercent(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetMaxAllowedBandwidth(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetAckBufferCount(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetIncomingPacketDropCountForAllHosts();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetIncomingPacketCountForAllHosts();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetOutgoingPacketCount();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetOutgoingMessageCount();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetOutgoingUserBytesCount();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetOutgoingSystemBytesCount();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetOutgoingFullBytesCount();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetOutgoingPacketCountForHost(int hostId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetOutgoingMessageCountForHost(int hostId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetOutgoingUserBytesCountForHost(int hostId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetOutgoingSystemBytesCountForHost(int hostId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetOutgoingFullBytesCountForHost(int hostId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetOutgoingPacketCountForConnection(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetOutgoingMessageCountForConnection(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetOutgoingUserBytesCountForConnection(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetOutgoingSystemBytesCountForConnection(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetOutgoingFullBytesCountForConnection(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string GetConnectionInfo(int hostId, int connectionId, out int port, out ulong network, out ushort dstNode, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetNetworkTimestamp();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetRemoteDelayTimeMS(int hostId, int connectionId, int remoteTime, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetPacketStat(int direction, int packetStatId, int numMsgs, int numBytes);
    }
}

using System;
using System.Runtime.CompilerServices;

namespace TovanEngine.Networking
{
    // The native records behind the builders. Each wrapper owns its record from construction to
    // Dispose; they are short-lived, made and disposed around the call that needs them, and have
    // no finalizer because the records belong to the main thread.
    public sealed class ConnectionConfigInternal : IDisposable
    {
        internal IntPtr m_Ptr;

        public ConnectionConfigInternal(ConnectionConfig config)
        {
            if (config == null)
                throw new NullReferenceException("config is not defined");
            InitWrapper();
            foreach (QosType channel in config.Channels)
                AddChannel((byte)channel);
            InitPacketSize(config.PacketSize);
            InitFragmentSize(config.FragmentSize);
            InitResendTimeout(config.ResendTimeout);
            InitDisconnectTimeout(config.DisconnectTimeout);
            InitConnectTimeout(config.ConnectTimeout);
            InitMinUpdateTimeout(config.MinUpdateTimeout);
            InitPingTimeout(config.PingTimeout);
            InitReducedPingTimeout(config.ReducedPingTimeout);
            InitAllCostTimeout(config.AllCostTimeout);
            InitNetworkDropThreshold(config.NetworkDropThreshold);
            InitOverflowDropThreshold(config.OverflowDropThreshold);
            InitMaxConnectionAttempt(config.MaxConnectionAttempt);
            InitAckDelay(config.AckDelay);
            InitSendDelay(config.SendDelay);
            InitMaxCombinedReliableMessageSize(config.MaxCombinedReliableMessageSize);
            InitMaxCombinedReliableMessageCount(config.MaxCombinedReliableMessageCount);
            InitMaxSentMessageQueueSize(config.MaxSentMessageQueueSize);
            InitAcksType(config.AcksType);
            InitUsePlatformSpecificProtocols(config.UsePlatformSpecificProtocols);
            InitInitialBandwidth(config.InitialBandwidth);
            InitBandwidthPeakFactor(config.BandwidthPeakFactor);
            InitWebSocketReceiveBufferMaxSize(config.WebSocketReceiveBufferMaxSize);
            InitUdpSocketReceiveBufferMaxSize(config.UdpSocketReceiveBufferMaxSize);
            if (config.SSLCertFilePath != null && InitSSLCertFilePath(config.SSLCertFilePath) != 0)
                throw new ArgumentOutOfRangeException("SSLCertFilePath cannot be > than 1024");
            if (config.SSLPrivateKeyFilePath != null && InitSSLPrivateKeyFilePath(config.SSLPrivateKeyFilePath) != 0)
                throw new ArgumentOutOfRangeException("SSLPrivateKeyFilePath cannot be > than 1024");
            if (config.SSLCAFilePath != null && InitSSLCAFilePath(config.SSLCAFilePath) != 0)
                throw new ArgumentOutOfRangeException("SSLCAFilePath cannot be > than 1024");
        }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void InitWrapper();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern byte AddChannel(byte value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern byte GetChannel(byte id);
        public extern byte ChannelSize { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitPacketSize(ushort value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitFragmentSize(ushort value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitResendTimeout(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitDisconnectTimeout(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitConnectTimeout(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitMinUpdateTimeout(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitPingTimeout(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitReducedPingTimeout(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitAllCostTimeout(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitNetworkDropThreshold(byte value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitOverflowDropThreshold(byte value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitMaxConnectionAttempt(byte value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitAckDelay(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitSendDelay(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitMaxCombinedReliableMessageSize(ushort value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitMaxCombinedReliableMessageCount(ushort value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitMaxSentMessageQueueSize(ushort value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitAcksType(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitUsePlatformSpecificProtocols(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitInitialBandwidth(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitBandwidthPeakFactor(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitWebSocketReceiveBufferMaxSize(ushort value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitUdpSocketReceiveBufferMaxSize(uint value);
        // The three paths answer 1024 and store nothing for a path of 1024 bytes or more.
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int InitSSLCertFilePath(string value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int InitSSLPrivateKeyFilePath(string value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int InitSSLCAFilePath(string value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Dispose();
    }

    public sealed class HostTopologyInternal : IDisposable
    {
        internal IntPtr m_Ptr;

        public HostTopologyInternal(HostTopology topology)
        {
            if (topology == null)
                throw new NullReferenceException("topology is not defined");
            using (ConnectionConfigInternal config = new ConnectionConfigInternal(topology.DefaultConfig))
                InitWrapper(config, topology.MaxDefaultConnections);
            foreach (ConnectionConfig special in topology.SpecialConnectionConfigs)
            {
                using (ConnectionConfigInternal config = new ConnectionConfigInternal(special))
                    AddSpecialConnectionConfig(config);
            }
            InitReceivedPoolSize(topology.ReceivedMessagePoolSize);
            InitSentMessagePoolSize(topology.SentMessagePoolSize);
            InitMessagePoolSizeGrowthFactor(topology.MessagePoolSizeGrowthFactor);
        }

        public ushort AddSpecialConnectionConfig(ConnectionConfigInternal config)
        {
            return AddSpecialConnectionConfigWrapper(config);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void InitWrapper(ConnectionConfigInternal config, int maxDefaultConnections);
        [MethodImpl(MethodImplOptions.InternalCall)] extern ushort AddSpecialConnectionConfigWrapper(ConnectionConfigInternal config);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitReceivedPoolSize(ushort value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitSentMessagePoolSize(ushort value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitMessagePoolSizeGrowthFactor(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Dispose();
    }

    public sealed class GlobalConfigInternal : IDisposable
    {
        internal IntPtr m_Ptr;

        public GlobalConfigInternal(GlobalConfig config)
        {
            if (config == null)
                throw new NullReferenceException("config is not defined");
            InitWrapper();
            InitThreadAwakeTimeout(config.ThreadAwakeTimeout);
            InitReactorModel((byte)config.ReactorModel);
            InitReactorMaximumReceivedMessages(config.ReactorMaximumReceivedMessages);
            InitReactorMaximumSentMessages(config.ReactorMaximumSentMessages);
            InitMaxPacketSize(config.MaxPacketSize);
            InitMaxHosts(config.MaxHosts);
            InitThreadPoolSize(config.ThreadPoolSize);
            InitMinTimerTimeout(config.MinTimerTimeout);
            InitMaxTimerTimeout(config.MaxTimerTimeout);
            InitMinNetSimulatorTimeout(config.MinNetSimulatorTimeout);
            InitMaxNetSimulatorTimeout(config.MaxNetSimulatorTimeout);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void InitWrapper();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitThreadAwakeTimeout(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitReactorModel(byte value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitReactorMaximumReceivedMessages(ushort value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitReactorMaximumSentMessages(ushort value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitMaxPacketSize(ushort value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitMaxHosts(ushort value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitThreadPoolSize(byte value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitMinTimerTimeout(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitMaxTimerTimeout(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitMinNetSimulatorTimeout(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitMaxNetSimulatorTimeout(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Dispose();
    }

    // Delays and loss of the network simulator; the player refuses simulated connections, so the
    // record only travels to that refusal. Dispose it when done.
    public sealed class ConnectionSimulatorConfig : IDisposable
    {
        internal IntPtr m_Ptr;

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern ConnectionSimulatorConfig(int outMinDelay, int outAvgDelay, int inMinDelay, int inAvgDelay, float packetLossPercentage);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Dispose();
    }
}

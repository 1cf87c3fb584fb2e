using System;
using System.Collections.Generic;

namespace TovanEngine.Networking
{
    // Settings of one kind of connection with its channels. A plain builder: the transport takes a
    // copy when a host is made from a topology that uses it.
    public class ConnectionConfig
    {
        readonly List<QosType> m_Channels = new List<QosType>();

        public ushort PacketSize { get; set; } = 1500;
        public ushort FragmentSize { get; set; } = 500;
        public uint ResendTimeout { get; set; } = 1200;
        public uint DisconnectTimeout { get; set; } = 2000;
        public uint ConnectTimeout { get; set; } = 2000;
        public uint MinUpdateTimeout { get; set; } = 10;
        public uint PingTimeout { get; set; } = 500;
        public uint ReducedPingTimeout { get; set; } = 100;
        public uint AllCostTimeout { get; set; } = 20;
        public byte NetworkDropThreshold { get; set; } = 5;
        public byte OverflowDropThreshold { get; set; } = 5;
        public byte MaxConnectionAttempt { get; set; } = 10;
        public uint AckDelay { get; set; } = 33;
        public uint SendDelay { get; set; } = 10;
        public ushort MaxCombinedReliableMessageSize { get; set; } = 100;
        public ushort MaxCombinedReliableMessageCount { get; set; } = 10;
        public ushort MaxSentMessageQueueSize { get; set; } = 1024;
        public int AcksType { get; set; }
        public bool UsePlatformSpecificProtocols { get; set; }
        public uint InitialBandwidth { get; set; } = 150000;
        public float BandwidthPeakFactor { get; set; } = 2.0f;
        public ushort WebSocketReceiveBufferMaxSize { get; set; }
        public uint UdpSocketReceiveBufferMaxSize { get; set; }
        public string SSLCertFilePath { get; set; }
        public string SSLPrivateKeyFilePath { get; set; }
        public string SSLCAFilePath { get; set; }

        public int ChannelCount { get { return m_Channels.Count; } }

        // The new channel's id.
        public byte AddChannel(QosType value)
        {
            m_Channels.Add(value);
            return (byte)(m_Channels.Count - 1);
        }

        public QosType GetChannel(byte id)
        {
            return m_Channels[id];
        }

        internal IEnumerable<QosType> Channels { get { return m_Channels; } }
    }

    // How many connections a host accepts, and the configuration of each connection slot: the
    // special configurations serve slots 1, 2, ..., every other slot the default one.
    public class HostTopology
    {
        readonly List<ConnectionConfig> m_SpecialConfigs = new List<ConnectionConfig>();

        public HostTopology(ConnectionConfig defaultConfig, int maxDefaultConnections)
        {
            if (defaultConfig == null)
                throw new NullReferenceException("config is not defined");
            if (maxDefaultConnections <= 0 || maxDefaultConnections >= 0xFFFF)
                throw new ArgumentOutOfRangeException("maxDefaultConnections", "number of connections should be > 0 and < 65535");
            DefaultConfig = defaultConfig;
            MaxDefaultConnections = maxDefaultConnections;
        }

        public ConnectionConfig DefaultConfig { get; private set; }
        public int MaxDefaultConnections { get; private set; }
        public ushort ReceivedMessagePoolSize { get; set; } = 1024;
        public ushort SentMessagePoolSize { get; set; } = 1024;
        public float MessagePoolSizeGrowthFactor { get; set; } = 0.75f;
        public int SpecialConnectionConfigsCount { get { return m_SpecialConfigs.Count; } }

        public int AddSpecialConnectionConfig(ConnectionConfig config)
        {
            m_SpecialConfigs.Add(config);
            return m_SpecialConfigs.Count;
        }

        internal IEnumerable<ConnectionConfig> SpecialConnectionConfigs { get { return m_SpecialConfigs; } }
    }

    // Settings of the whole transport, read once by Init.
    public class GlobalConfig
    {
        public uint ThreadAwakeTimeout { get; set; } = 10;
        public ReactorModel ReactorModel { get; set; } = ReactorModel.EventReactor;
        public ushort ReactorMaximumReceivedMessages { get; set; } = 1024;
        public ushort ReactorMaximumSentMessages { get; set; } = 1024;
        public ushort MaxPacketSize { get; set; } = 2000;
        public ushort MaxHosts { get; set; } = 16;
        public byte ThreadPoolSize { get; set; } = 1;
        public uint MinTimerTimeout { get; set; } = 1;
        public uint MaxTimerTimeout { get; set; } = 12000;
        public uint MinNetSimulatorTimeout { get; set; } = 1;
        public uint MaxNetSimulatorTimeout { get; set; } = 12000;
    }
}

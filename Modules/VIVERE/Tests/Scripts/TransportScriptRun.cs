// The transport from a game's own script in the running player: the refusals of the calls before
// Init, the scene ids and the configuration wrappers' range checks; then two hosts on the
// loopback, a connection between them, a send whose size its array cannot back, "ping" sent and
// received byte for byte, the refused simulated connect and the per-frame static update of the
// game's networking assembly. The game quits without calling Shutdown. Each check logs one line,
// compared with TransportScriptRun.expected.
using System;
using System.Text;
using TovanEngine;
using TovanEngine.Networking;

public class TransportScriptRun : MonoBehaviour
{
    int serverHost = -1;
    int clientHost = -1;
    int clientConnection;
    int serverPort;
    int initFrame;
    bool sent;
    bool received;
    bool serverConnected;
    float receivedAt;
    bool quitting;
    readonly byte[] buffer = new byte[1500];

    static string Raised(Action call)
    {
        try
        {
            call();
            return "nothing raised";
        }
        catch (Exception e)
        {
            return "raised " + e.GetType().Name + " \"" + e.Message + "\"";
        }
    }

    void Start()
    {
        Debug.Log("before Init: " + Raised(() => NetworkTransport.GetNetworkTimestamp()));
        Debug.Log("before Init: started " + NetworkTransport.IsStarted + ", io time " + NetworkTransport.GetNetIOTimeuS());
        int first = NetworkTransport.GetNextSceneId();
        int second = NetworkTransport.GetNextSceneId();
        int third = NetworkTransport.GetNextSceneId();
        NetworkTransport.AddSceneId(10);
        Debug.Log("scene ids " + first + " " + second + " " + third + ", after 10: " + NetworkTransport.GetNextSceneId());

        ConnectionConfig config = new ConnectionConfig();
        config.AddChannel(QosType.Reliable);
        config.AddChannel(QosType.Unreliable);
        config.AddChannel(QosType.StateUpdate);
        ConnectionConfigInternal record = new ConnectionConfigInternal(config);
        Debug.Log("channels " + record.ChannelSize + ", channel 2 kind " + record.GetChannel(2));
        Debug.Log("channel 3: " + Raised(() => record.GetChannel(3)));
        Debug.Log("packet size 37: " + Raised(() => record.InitPacketSize(37)));
        Debug.Log("long path answers " + record.InitSSLCertFilePath(new string('a', 1024)) + ", shorter " + record.InitSSLCertFilePath(new string('a', 1023)));
        record.Dispose();
        Debug.Log("after Dispose: " + Raised(() => record.GetChannel(0)));

        // The game's networking assembly is loaded before the transport starts, as a game that
        // uses it would have it.
        Debug.Log("static updates before Init " + NetworkIdentity.StaticUpdates);
        NetworkTransport.Init();
        initFrame = Time.frameCount;

        HostTopology topology = new HostTopology(config, 4);
        System.Random random = new System.Random();
        for (int attempt = 0; attempt < 20 && serverHost < 0; ++attempt)
        {
            serverPort = random.Next(20000, 60000);
            serverHost = NetworkTransport.AddHost(topology, serverPort, "127.0.0.1");
        }
        clientHost = NetworkTransport.AddHost(topology, 0);
        byte error;
        clientConnection = NetworkTransport.Connect(clientHost, "127.0.0.1", serverPort, 0, out error);
        Debug.Log("hosts " + (serverHost >= 0) + " " + (clientHost >= 0) + ", connect error " + (NetworkError)error);

        int webSocketHost = NetworkTransport.AddWebsocketHost(topology, 0);
        Debug.Log("web-socket host " + webSocketHost + ", a second one " + NetworkTransport.AddWebsocketHost(topology, 0));

        byte[] small = new byte[10];
        bool accepted = NetworkTransport.Send(clientHost, clientConnection, 0, small, 100, out error);
        Debug.Log("a size of 100 on 10 bytes: accepted " + accepted + ", error " + error);
        int host, connection, channel, size;
        NetworkEventType refused = NetworkTransport.Receive(out host, out connection, out channel, small, 100, out size, out error);
        Debug.Log("receive into 10 bytes as 100: " + refused + ", error " + error);

        ConnectionSimulatorConfig simulator = new ConnectionSimulatorConfig(10, 20, 10, 20, 0);
        Debug.Log("simulated connect answers " + NetworkTransport.ConnectWithSimulator(clientHost, "127.0.0.1", serverPort, 0, out error, simulator));
        simulator.Dispose();
    }

    void Update()
    {
        if (quitting)
            return;
        byte error;
        int host, connection, channel, size;
        for (;;)
        {
            NetworkEventType kind = NetworkTransport.Receive(out host, out connection, out channel, buffer, buffer.Length, out size, out error);
            if (kind == NetworkEventType.Nothing)
                break;
            string side = host == serverHost ? "server" : "client";
            if (kind == NetworkEventType.ConnectEvent)
            {
                // The two sides' connect events come in either order: the server's is reported
                // at the end, the client's starts the ping.
                if (host == serverHost)
                {
                    serverConnected = true;
                    continue;
                }
                Debug.Log(side + " connected");
                if (!sent)
                {
                    byte[] ping = Encoding.ASCII.GetBytes("ping");
                    sent = NetworkTransport.Send(clientHost, clientConnection, 0, ping, ping.Length, out error);
                    Debug.Log("sent ping: " + sent + ", error " + error);
                }
            }
            else if (kind == NetworkEventType.DataEvent)
            {
                Debug.Log(side + " received " + Encoding.ASCII.GetString(buffer, 0, size) + " on channel " + channel);
                received = true;
                receivedAt = Time.realtimeSinceStartup;
            }
            else
            {
                Debug.Log(side + " event " + kind);
            }
        }
        // Half a second more shows that nothing else arrives, the refused send included.
        if (received && Time.realtimeSinceStartup - receivedAt > 0.5f)
        {
            Debug.Log("the server saw the connection: " + serverConnected);
            Debug.Log("static updates over the frames since Init: " + (NetworkIdentity.StaticUpdates == Time.frameCount - initFrame));
            Debug.Log("quitting without Shutdown");
            quitting = true;
            Application.Quit();
        }
        else if (Time.realtimeSinceStartup > 60.0f)
        {
            Debug.Log("no ping within 60 s");
            quitting = true;
            Application.Quit();
        }
    }
}

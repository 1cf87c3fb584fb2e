// Two hosts of a game's script meet through the test relay server (tools/nettest/relay_server.py,
// its port in TOVAN_RELAY_PORT): one registers itself at the relay, the other connects to it
// through the relay knowing only the network id, "ping" and "pong" cross, the registered side
// sees the relay server as its peer with the network id, and both the connection and the
// registration end. The relay forwards only datagrams that carry the relay prefix. Each step logs
// one line, compared with RelayRun.expected.
using System;
using System.Text;
using TovanEngine;
using TovanEngine.Networking;

public class RelayRun : MonoBehaviour
{
    const ulong Network = 0x5445535452454C41;
    int relayPort;
    int registered = -1;
    int connecting = -1;
    int connection;
    bool hostConnected, peerConnected, pinged, closing, done;
    int disconnects;
    readonly byte[] buffer = new byte[256];

    void Start()
    {
        relayPort = int.Parse(Environment.GetEnvironmentVariable("TOVAN_RELAY_PORT"));
        NetworkTransport.Init();
        ConnectionConfig config = new ConnectionConfig();
        config.AddChannel(QosType.Reliable);
        HostTopology topology = new HostTopology(config, 4);
        registered = NetworkTransport.AddHost(topology, 0, "127.0.0.1");
        connecting = NetworkTransport.AddHost(topology, 0, "127.0.0.1");
        byte error;
        NetworkTransport.ConnectAsNetworkHost(registered, "127.0.0.1", relayPort, Network, 1, 1, out error);
        Debug.Log("registering at the relay: error " + (NetworkError)error);
    }

    void Send(int host, int to, string text)
    {
        byte error;
        byte[] bytes = Encoding.ASCII.GetBytes(text);
        NetworkTransport.Send(host, to, 0, bytes, bytes.Length, out error);
    }

    void Update()
    {
        if (done)
            return;
        byte error;
        if (registered >= 0 && connection == 0 && NetworkTransport.ReceiveRelayEventFromHost(registered, out error) == NetworkEventType.ConnectEvent)
        {
            Debug.Log("registered at the relay");
            // The peer's relay id is left to the relay server: it names the host of the network.
            connection = NetworkTransport.ConnectToNetworkPeer(connecting, "127.0.0.1", relayPort, 0, 0, Network, 2, 2, 0, 0.0f, out error);
            Debug.Log("connecting through the relay: " + (connection != 0) + ", error " + (NetworkError)error);
        }
        int host, from, channel, size;
        for (;;)
        {
            NetworkEventType kind = NetworkTransport.Receive(out host, out from, out channel, buffer, buffer.Length, out size, out error);
            if (kind == NetworkEventType.Nothing)
                break;
            if (kind == NetworkEventType.ConnectEvent)
            {
                if (host == registered)
                    hostConnected = true;
                else
                    peerConnected = true;
                if (hostConnected && peerConnected && !pinged)
                {
                    Debug.Log("both sides connected through the relay");
                    pinged = true;
                    Send(connecting, connection, "ping");
                }
            }
            else if (kind == NetworkEventType.DataEvent)
            {
                string text = Encoding.ASCII.GetString(buffer, 0, size);
                Debug.Log((host == registered ? "registered host" : "connecting host") + " received " + text);
                if (host == registered)
                {
                    int port;
                    ulong network;
                    ushort node;
                    NetworkTransport.GetConnectionInfo(registered, from, out port, out network, out node, out error);
                    Debug.Log("its peer is the relay server: " + (port == relayPort) + ", network " + (network == Network) + ", peer relay id set " + (node != 0));
                    Send(registered, from, "pong");
                }
                else
                {
                    closing = true;
                    NetworkTransport.Disconnect(connecting, connection, out error);
                }
            }
            else if (kind == NetworkEventType.DisconnectEvent && closing && ++disconnects == 2)
            {
                Debug.Log("both sides disconnected");
                NetworkTransport.DisconnectNetworkHost(registered, out error);
            }
            else if (kind == NetworkEventType.DisconnectEvent && !closing)
            {
                Debug.Log("unexpected disconnect, error " + (NetworkError)error);
                Finish();
                return;
            }
        }
        if (disconnects == 2 && NetworkTransport.ReceiveRelayEventFromHost(registered, out error) == NetworkEventType.DisconnectEvent)
        {
            Debug.Log("the registration ended");
            Finish();
        }
        else if (Time.realtimeSinceStartup > 60.0f)
        {
            Debug.Log("the relay run did not finish within 60 s");
            Finish();
        }
    }

    void Finish()
    {
        done = true;
        NetworkTransport.Shutdown();
        Application.Quit();
    }
}

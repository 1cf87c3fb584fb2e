// LAN discovery between two players on this machine (their announcements go to the loopback
// address only). The announcer starts announcing "hello" on the agreed port after two refused
// starts; the listener, bound to that port, first hears it with the wrong credentials, then with
// the right ones, reads the sender and the payload and connects back, which ends both runs.
// Each check logs one line, compared with DiscoveryAnnouncer.expected and DiscoveryListener.expected.
using System;
using System.Text;
using TovanEngine;
using TovanEngine.Networking;

static class Discovery
{
    public const int Key = 1, Version = 2, Subversion = 3;

    public static int Port() { return int.Parse(Environment.GetEnvironmentVariable("TOVAN_NET_TEST_PORT")); }

    public static HostTopology Topology()
    {
        ConnectionConfig config = new ConnectionConfig();
        config.AddChannel(QosType.Reliable);
        return new HostTopology(config, 4);
    }
}

public class DiscoveryAnnouncer : MonoBehaviour
{
    int host;
    float startedAt;
    bool done;

    void Start()
    {
        NetworkTransport.Init();
        host = NetworkTransport.AddHost(Discovery.Topology(), 0, "127.0.0.1");
        byte error;
        byte[] hello = Encoding.ASCII.GetBytes("hello");
        bool started = NetworkTransport.StartBroadcastDiscovery(host, 65535, Discovery.Key, Discovery.Version, Discovery.Subversion, hello,
            hello.Length, 100, out error);
        Debug.Log("port 65535: started " + started + ", error " + error);
        started = NetworkTransport.StartBroadcastDiscovery(host, Discovery.Port(), Discovery.Key, Discovery.Version, Discovery.Subversion,
            new byte[1952], 1952, 100, out error);
        Debug.Log("a 1952-byte payload: started " + started + ", error " + error);
        started = NetworkTransport.StartBroadcastDiscovery(host, Discovery.Port(), Discovery.Key, Discovery.Version, Discovery.Subversion, hello,
            hello.Length, 100, out error);
        Debug.Log("announcing: " + started + ", running " + NetworkTransport.IsBroadcastDiscoveryRunning());
        // The launcher starts the listener once this line is in the log.
        Debug.Log("OnServerInitialized");
        startedAt = Time.realtimeSinceStartup;
    }

    void Update()
    {
        if (done)
            return;
        int connection, channel, size;
        byte error;
        byte[] buffer = new byte[64];
        NetworkEventType kind = NetworkTransport.ReceiveFromHost(host, out connection, out channel, buffer, buffer.Length, out size, out error);
        if (kind == NetworkEventType.ConnectEvent)
        {
            Debug.Log("the listener connected");
            NetworkTransport.StopBroadcastDiscovery();
            done = true;
            Application.Quit();
        }
        else if (Time.realtimeSinceStartup - startedAt > 100.0f)
        {
            Debug.Log("nobody connected");
            done = true;
            Application.Quit();
        }
    }
}

public class DiscoveryListener : MonoBehaviour
{
    int host;
    float wrongUntil;
    bool rightCredentials;
    bool done;
    float startedAt;

    void Start()
    {
        NetworkTransport.Init();
        // Logged before the host exists: the announcer is already sending, and the transport logs the
        // first packet it refuses as soon as the host is bound, which may be before this script's next
        // line. The host's own result is logged too, but its place among those lines is not fixed.
        Debug.Log("listening with subversion 4");
        host = NetworkTransport.AddHost(Discovery.Topology(), Discovery.Port(), "127.0.0.1");
        byte error;
        NetworkTransport.SetBroadcastCredentials(host, Discovery.Key, Discovery.Version, 4, out error);
        Debug.Log("listener host made: " + (host >= 0));
        startedAt = Time.realtimeSinceStartup;
        wrongUntil = startedAt + 1.0f;
    }

    void Update()
    {
        if (done)
            return;
        byte error;
        int connection, channel, size;
        byte[] buffer = new byte[64];
        NetworkEventType kind = NetworkTransport.ReceiveFromHost(host, out connection, out channel, buffer, buffer.Length, out size, out error);
        if (!rightCredentials)
        {
            if (kind != NetworkEventType.Nothing)
                Debug.Log("with the wrong credentials: " + kind);
            if (Time.realtimeSinceStartup < wrongUntil)
                return;
            Debug.Log("nothing queued with the wrong credentials");
            NetworkTransport.SetBroadcastCredentials(host, Discovery.Key, Discovery.Version, Discovery.Subversion, out error);
            rightCredentials = true;
            return;
        }
        if (kind == NetworkEventType.BroadcastEvent)
        {
            string address;
            int port;
            NetworkTransport.GetBroadcastConnectionInfo(host, out address, out port, out error);
            byte[] message = new byte[16];
            int received;
            NetworkTransport.GetBroadcastConnectionMessage(host, message, message.Length, out received, out error);
            Debug.Log("BroadcastEvent from " + address + " with \"" + Encoding.ASCII.GetString(message, 0, received) + "\", port given " + (port > 0));
            NetworkTransport.Connect(host, address, port, 0, out error);
            Debug.Log("connecting to the announcer: error " + error);
        }
        else if (kind == NetworkEventType.ConnectEvent)
        {
            Debug.Log("connected to the announcer");
            done = true;
            Application.Quit();
        }
        else if (Time.realtimeSinceStartup - startedAt > 100.0f)
        {
            Debug.Log("no announcement");
            done = true;
            Application.Quit();
        }
    }
}

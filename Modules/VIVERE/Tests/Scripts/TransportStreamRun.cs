// Two games on this machine, maybe with an impairing relay between them: the client sends 500
// messages on each of a reliable sequenced, a reliable and an unreliable channel, as fast as the
// calls take them, then disconnects; the server checks what arrived: every reliable message once
// (and in order on the sequenced channel), each unreliable one whole or not at all. Both log
// their figures (the time the transfer took, what the send calls cost) on lines of their own.
using System;
using TovanEngine;
using TovanEngine.Networking;

static class Stream
{
    public const int Count = 500;
    public const int Size = 24;
    public static readonly string[] Names = { "reliable sequenced", "reliable", "unreliable" };

    public static HostTopology Topology()
    {
        ConnectionConfig config = new ConnectionConfig();
        config.AddChannel(QosType.ReliableSequenced);
        config.AddChannel(QosType.Reliable);
        config.AddChannel(QosType.Unreliable);
        config.DisconnectTimeout = 4000;
        return new HostTopology(config, 2);
    }

    // The message `index` of a channel: its index, its channel, a pattern of both, and the low
    // byte of the sum of what comes before.
    public static byte[] Message(int index, int channel)
    {
        byte[] bytes = new byte[Size];
        bytes[0] = (byte)index;
        bytes[1] = (byte)(index >> 8);
        bytes[2] = (byte)channel;
        int sum = bytes[0] + bytes[1] + bytes[2];
        for (int i = 3; i < Size - 1; ++i)
        {
            bytes[i] = (byte)(index * 7 + channel * 13 + i);
            sum += bytes[i];
        }
        bytes[Size - 1] = (byte)sum;
        return bytes;
    }

    public static long NowTicks() { return DateTime.UtcNow.Ticks; }
    public static long Ms(long ticks) { return ticks / TimeSpan.TicksPerMillisecond; }

    public static int Env(string name) { return int.Parse(Environment.GetEnvironmentVariable(name)); }
}

// A side of the run: each frame it takes every event of its host, then does its own work, until
// it ends (by its disconnect event, or after 100 s).
public abstract class StreamPeer : MonoBehaviour
{
    protected int host;
    protected bool done;
    float startedAt;
    readonly byte[] buffer = new byte[2048];

    protected void Begin() { startedAt = Time.realtimeSinceStartup; }
    protected abstract void Connected();
    protected virtual void Data(byte[] bytes, int size, int channel) { }
    protected abstract void Disconnected(byte error);
    protected virtual void Work() { }
    protected abstract void End();

    void Update()
    {
        for (NetworkEventType kind = NetworkEventType.DataEvent; !done && kind != NetworkEventType.Nothing;)
        {
            int connection, channel, size;
            byte error;
            kind = NetworkTransport.ReceiveFromHost(host, out connection, out channel, buffer, buffer.Length, out size, out error);
            if (kind == NetworkEventType.ConnectEvent)
                Connected();
            else if (kind == NetworkEventType.DataEvent)
                Data(buffer, size, channel);
            else if (kind == NetworkEventType.DisconnectEvent)
                Disconnected(error);
        }
        if (!done)
            Work();
        if (!done && Time.realtimeSinceStartup - startedAt > 100.0f)
        {
            Debug.Log("timed out");
            End();
        }
    }

    protected void Quit()
    {
        done = true;
        Application.Quit();
    }
}

public class TransportStreamServer : StreamPeer
{
    readonly int[][] seen = new int[3][];
    readonly int[] next = new int[3];
    readonly int[] outOfOrder = new int[3];
    readonly int[] broken = new int[3];
    long transferStart = -1;
    long reliableDoneMs = -1;

    void Start()
    {
        for (int c = 0; c < 3; ++c)
            seen[c] = new int[Stream.Count];
        NetworkTransport.Init();
        host = NetworkTransport.AddHost(Stream.Topology(), Stream.Env("TOVAN_NET_TEST_PORT"), "127.0.0.1");
        Debug.Log("host " + (host >= 0 ? "open" : "refused"));
        Debug.Log("OnServerInitialized");
        Begin();
    }

    protected override void Connected() { Debug.Log("client connected"); }

    protected override void Disconnected(byte error)
    {
        Debug.Log("client disconnected");
        End();
    }

    protected override void End()
    {
        Report();
        Quit();
    }

    protected override void Data(byte[] bytes, int size, int channel)
    {
        if (channel < 0 || channel > 2)
            return;
        int index = bytes[0] | (bytes[1] << 8);
        int sum = 0;
        for (int i = 0; i < Stream.Size - 1; ++i)
            sum += bytes[i];
        byte[] expected = index < Stream.Count ? Stream.Message(index, channel) : null;
        bool whole = size == Stream.Size && expected != null && (byte)sum == bytes[Stream.Size - 1];
        for (int i = 0; whole && i < Stream.Size; ++i)
            whole = bytes[i] == expected[i];
        if (!whole)
        {
            ++broken[channel];
            return;
        }
        if (transferStart < 0)
            transferStart = Stream.NowTicks();
        ++seen[channel][index];
        if (index != next[channel])
            ++outOfOrder[channel];
        next[channel] = index + 1;
        if (reliableDoneMs < 0 && Complete(0) && Complete(1))
            reliableDoneMs = Stream.Ms(Stream.NowTicks() - transferStart);
    }

    bool Complete(int channel)
    {
        foreach (int n in seen[channel])
            if (n == 0)
                return false;
        return true;
    }

    void Report()
    {
        for (int c = 0; c < 3; ++c)
        {
            int arrived = 0, twice = 0;
            foreach (int n in seen[c])
            {
                if (n > 0)
                    ++arrived;
                if (n > 1)
                    ++twice;
            }
            if (c < 2)
                Debug.Log(Stream.Names[c] + ": " + arrived + " of " + Stream.Count + " arrived, " + twice + " more than once, " + broken[c] +
                          " broken" + (c == 0 ? ", " + outOfOrder[c] + " out of order" : ""));
            else
                Debug.Log("unreliable arrived: " + arrived + " of " + Stream.Count);
            if (c == 2)
                Debug.Log(Stream.Names[c] + ": " + twice + " more than once, " + broken[c] + " broken");
        }
        Debug.Log("transfer-ms " + reliableDoneMs);
    }
}

public class TransportStreamClient : StreamPeer
{
    int connection;
    bool connected;
    readonly int[] sent = new int[3];
    int refused;
    int rounds;
    long sendCallTicks;
    long sendingStart;

    void Start()
    {
        NetworkTransport.Init();
        host = NetworkTransport.AddHost(Stream.Topology(), 0, "127.0.0.1");
        byte error;
        connection = NetworkTransport.Connect(host, Environment.GetEnvironmentVariable("TOVAN_NET_TEST_CONNECT_ADDRESS"),
            Stream.Env("TOVAN_NET_TEST_CONNECT_PORT"), 0, out error);
        Debug.Log("connect: error " + error);
        Begin();
    }

    protected override void Connected()
    {
        Debug.Log("connected to the server");
        connected = true;
        sendingStart = Stream.NowTicks();
    }

    // The disconnect asked for goes out once the reliable messages are acknowledged, and its own
    // disconnect event comes then.
    protected override void Disconnected(byte error)
    {
        Debug.Log("disconnected: error " + error);
        End();
    }

    protected override void End() { Quit(); }

    protected override void Work()
    {
        if (connected && sent[0] + sent[1] + sent[2] < 3 * Stream.Count)
            SendRound();
    }

    // One round: on each channel, the next messages until a call refuses (the queue is full) or
    // all are sent. A refused message is sent again in a later round.
    void SendRound()
    {
        ++rounds;
        for (int c = 0; c < 3; ++c)
        {
            for (int k = 0; k < 20 && sent[c] < Stream.Count; ++k)
            {
                byte[] message = Stream.Message(sent[c], c);
                byte error;
                long before = Stream.NowTicks();
                bool queued = NetworkTransport.Send(host, connection, c, message, message.Length, out error);
                sendCallTicks += Stream.NowTicks() - before;
                if (!queued)
                {
                    ++refused;
                    break;
                }
                ++sent[c];
            }
        }
        if (sent[0] + sent[1] + sent[2] == 3 * Stream.Count)
        {
            Debug.Log("all sent");
            Debug.Log("send-calls-ms " + Stream.Ms(sendCallTicks) + " in " + rounds + " rounds, " + refused + " refused, sending took " +
                      Stream.Ms(Stream.NowTicks() - sendingStart) + " ms");
            byte error;
            NetworkTransport.Disconnect(host, connection, out error);
            Debug.Log("disconnect asked: error " + error);
        }
    }
}

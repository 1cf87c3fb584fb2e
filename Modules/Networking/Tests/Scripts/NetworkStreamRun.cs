// Two games on this machine, maybe with an impairing relay between them: once the client has come,
// the server sends it 500 calls (reliable, in order) and 500 changes of each of two states, one
// synchronised reliably (its first view) and one unreliably (its second view), then a last call;
// the client checks what arrived: every call and every reliable state once and in order, each
// unreliable state whole or not at all. The scene root carries both views; the run's script adds
// the two state scripts.
using System;
using TovanEngine;

static class Stream
{
    public const int Count = 500;

    // What travels with value `index` of a stream, so that a damaged one shows.
    public static int Check(int index, int stream) { return index * 7919 + stream * 104729 + 12345; }

    public static int Env(string name) { return int.Parse(Environment.GetEnvironmentVariable(name)); }
}

// What one stream received: each value once, in order, and whole.
public class Tally
{
    readonly int[] seen = new int[Stream.Count + 1];
    int last, outOfOrder, broken;
    public int Count;

    public void Take(int index, int check, int stream)
    {
        // A state's first value, from before the run sends.
        if (index == 0 && check == Stream.Check(0, stream))
            return;
        if (index < 1 || index > Stream.Count || check != Stream.Check(index, stream))
        {
            ++broken;
            return;
        }
        if (index <= last)
            ++outOfOrder;
        last = index;
        if (seen[index]++ == 0)
            ++Count;
    }

    public string Report(string name, bool ordered)
    {
        int twice = 0;
        foreach (int n in seen)
            if (n > 1)
                ++twice;
        if (!ordered)
            return name + ": " + broken + " broken";
        return name + ": " + Count + " of " + Stream.Count + " arrived, " + twice + " more than once, " + broken + " broken, " + outOfOrder +
               " out of order";
    }
}

// A state a view synchronises: the server counts it up on each pass while the run sends.
public class StreamState : MonoBehaviour
{
    public static bool sending;
    public int stream;
    public int value;
    public readonly Tally received = new Tally();
    public int passes;

    void OnSerializeNetworkView(BitStream stream_, NetworkMessageInfo info)
    {
        int check = Stream.Check(value, stream);
        if (stream_.isWriting)
        {
            if (sending && value < Stream.Count)
                ++value;
            check = Stream.Check(value, stream);
            stream_.Serialize(ref value);
            stream_.Serialize(ref check);
            return;
        }
        int index = 0;
        stream_.Serialize(ref index);
        stream_.Serialize(ref check);
        ++passes;
        received.Take(index, check, stream);
    }
}

public class StreamReliableState : StreamState { }
public class StreamUnreliableState : StreamState { }

public class NetworkStreamBase : MonoBehaviour
{
    protected NetworkView[] views;
    protected StreamState reliable, unreliable;

    void Awake()
    {
        Component[] found = gameObject.GetComponents(typeof(NetworkView));
        views = new NetworkView[found.Length];
        for (int i = 0; i < found.Length; ++i)
            views[i] = (NetworkView)found[i];
        reliable = (StreamState)gameObject.AddComponent(typeof(StreamReliableState));
        unreliable = (StreamState)gameObject.AddComponent(typeof(StreamUnreliableState));
        reliable.stream = 1;
        unreliable.stream = 2;
        views[0].observed = reliable;
        views[0].stateSynchronization = NetworkStateSynchronization.ReliableDeltaCompressed;
        views[1].observed = unreliable;
        views[1].stateSynchronization = NetworkStateSynchronization.Unreliable;
    }
}

public class NetworkStreamServer : NetworkStreamBase
{
    int called;
    bool sendingCalls, finished;
    float startedAt;

    void Start()
    {
        Network.sendRate = 100;
        Debug.Log("server: " + (int)Network.InitializeServer(4, Stream.Env("TOVAN_NET_TEST_PORT"), false));
        startedAt = Time.realtimeSinceStartup;
    }

    void OnServerInitialized(NetworkPlayer player) { Debug.Log("OnServerInitialized(" + player + ")"); }

    void OnPlayerConnected(NetworkPlayer player)
    {
        Debug.Log("client connected");
        sendingCalls = true;
        StreamState.sending = true;
    }

    void OnPlayerDisconnected(NetworkPlayer player)
    {
        Debug.Log("client disconnected");
        Application.Quit();
    }

    void Update()
    {
        if (sendingCalls)
        {
            for (int k = 0; k < 20 && called < Stream.Count; ++k)
            {
                ++called;
                views[0].RPC("Item", RPCMode.Others, called, Stream.Check(called, 0));
            }
            if (called == Stream.Count && reliable.value == Stream.Count && unreliable.value == Stream.Count && !finished)
            {
                finished = true;
                Debug.Log("all sent");
                views[0].RPC("Finish", RPCMode.Others);
            }
        }
        if (Time.realtimeSinceStartup - startedAt > 100.0f)
        {
            Debug.Log("timed out");
            Application.Quit();
        }
    }

    [RPC] void Item(int index, int check) { }
    [RPC] void Finish() { }
}

public class NetworkStreamClient : NetworkStreamBase
{
    readonly Tally calls = new Tally();
    float finishAt = -1, startedAt;
    long firstAt = -1;
    bool reported;

    void Start()
    {
        Debug.Log("connect: " + (int)Network.Connect(Environment.GetEnvironmentVariable("TOVAN_NET_TEST_CONNECT_ADDRESS"),
            Stream.Env("TOVAN_NET_TEST_CONNECT_PORT")));
        startedAt = Time.realtimeSinceStartup;
    }

    void OnConnectedToServer() { Debug.Log("connected to the server"); }

    void OnDisconnectedFromServer(NetworkDisconnection reason)
    {
        Debug.Log("OnDisconnectedFromServer(" + reason + ")");
        Application.Quit();
    }

    [RPC] void Item(int index, int check)
    {
        if (firstAt < 0)
            firstAt = DateTime.UtcNow.Ticks;
        calls.Take(index, check, 0);
    }

    // The last call comes after every other call; the reliable state may still be on its way.
    [RPC] void Finish()
    {
        Debug.Log("last call");
        finishAt = Time.realtimeSinceStartup + 20.0f;
    }

    void Update()
    {
        bool timedOut = Time.realtimeSinceStartup - startedAt > 100.0f;
        if (!reported && (timedOut || (finishAt > 0 && (reliable.received.Count == Stream.Count || Time.realtimeSinceStartup > finishAt))))
        {
            reported = true;
            if (timedOut)
                Debug.Log("timed out");
            Debug.Log(calls.Report("calls", true));
            Debug.Log(reliable.received.Report("reliable state", true));
            Debug.Log(unreliable.received.Report("unreliable state", false));
            Debug.Log("unreliable states arrived: " + unreliable.received.Count + " in " + unreliable.passes + " passes");
            Debug.Log("transfer-ms " + (DateTime.UtcNow.Ticks - firstAt) / TimeSpan.TicksPerMillisecond);
            Network.Disconnect();
        }
    }
}

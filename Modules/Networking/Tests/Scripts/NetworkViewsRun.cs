// Network views between players on this machine: a server and one or two clients of a game whose
// scene root carries two network views (scene ids 1 and 2) and a legacy Animation, and whose
// prefab "network/pair" has a view on its root and on its child.
using System;
using System.Reflection;
using System.Runtime.CompilerServices;
using TovanEngine;

// The test player's view of the network manager's traffic and a client that breaks the rules.
public class NetworkProbe
{
    [MethodImpl(MethodImplOptions.InternalCall)] public static extern int Sent(int id);
    [MethodImpl(MethodImplOptions.InternalCall)] public static extern int Received(int id);
    [MethodImpl(MethodImplOptions.InternalCall)] public static extern int StatePasses();
    [MethodImpl(MethodImplOptions.InternalCall)] public static extern int BufferedRPCs();
    [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool ForgeState(ref NetworkViewID id);
    [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool ForgeInstantiate(ref NetworkViewID id);

    // Values scripts cannot name otherwise: a player by index, an allocated view id.
    public static NetworkPlayer Player(int index)
    {
        object boxed = new NetworkPlayer();
        typeof(NetworkPlayer).GetField("index", BindingFlags.NonPublic | BindingFlags.Instance).SetValue(boxed, index);
        return (NetworkPlayer)boxed;
    }

    public static NetworkViewID AllocatedID(int id)
    {
        object boxed = new NetworkViewID();
        typeof(NetworkViewID).GetField("b", BindingFlags.NonPublic | BindingFlags.Instance).SetValue(boxed, id);
        return (NetworkViewID)boxed;
    }
}

public class NetworkRunBase : MonoBehaviour
{
    protected NetworkView[] views;
    protected float phaseStart;
    protected int phase;
    protected int disconnected;

    protected int Port() { return int.Parse(Environment.GetEnvironmentVariable("TOVAN_NET_TEST_PORT")); }
    protected float InPhase() { return Time.realtimeSinceStartup - phaseStart; }
    protected void Next(int next) { phase = next; phaseStart = Time.realtimeSinceStartup; }

    protected virtual void Awake()
    {
        Component[] found = gameObject.GetComponents(typeof(NetworkView));
        views = new NetworkView[found.Length];
        for (int i = 0; i < found.Length; ++i)
            views[i] = (NetworkView)found[i];
    }

    protected void Connect()
    {
        Debug.Log("connect: " + (int)Network.Connect("127.0.0.1", Port()));
    }

    protected void StartServer()
    {
        Debug.Log("server: " + (int)Network.InitializeServer(4, Port(), false));
    }

    void OnServerInitialized(NetworkPlayer player) { Debug.Log("OnServerInitialized(" + player + ")"); OnServerStarted(); }
    void OnPlayerConnected(NetworkPlayer player) { Debug.Log("OnPlayerConnected(" + player + ")"); OnJoined(player); }
    void OnPlayerDisconnected(NetworkPlayer player)
    {
        Debug.Log("OnPlayerDisconnected(" + player + ")");
        OnLeft(++disconnected);
    }
    void OnConnectedToServer() { Debug.Log("OnConnectedToServer: player " + Network.player); }
    void OnDisconnectedFromServer(NetworkDisconnection reason)
    {
        Debug.Log("OnDisconnectedFromServer(" + reason + ")");
        Application.Quit();
    }

    protected virtual void OnServerStarted() { }
    protected virtual void OnJoined(NetworkPlayer player) { }
    protected virtual void OnLeft(int count) { }

    public static string Ids(NetworkView[] list)
    {
        string text = "";
        foreach (NetworkView view in list)
            text += (text.Length > 0 ? ", " : "") + view.viewID;
        return text;
    }
}

// ---- Instantiation: a server and two clients, the second joining after the object was made ----

// The prefab's behaviour: each clone says which ids its views took and where it stands.
public class NetworkPair : MonoBehaviour
{
    public static bool arrived;

    void OnNetworkInstantiate(NetworkMessageInfo info)
    {
        Component[] found = gameObject.GetComponentsInChildren(typeof(NetworkView), false);
        NetworkView[] list = new NetworkView[found.Length];
        for (int i = 0; i < found.Length; ++i)
            list[i] = (NetworkView)found[i];
        Vector3 p = transform.position;
        Debug.Log("OnNetworkInstantiate " + name + " views " + NetworkRunBase.Ids(list) + " at " + p.x + "," + p.y + "," + p.z + " from " + info.sender);
        arrived = true;
    }
}

public class InstantiateServer : NetworkRunBase
{
    void Start()
    {
        Network.logLevel = 2;
        StartServer();
    }

    protected override void OnJoined(NetworkPlayer player)
    {
        if (player.ToString() != "1")
            return;
        TovanEngine.Object prefab = Resources.Load("network/pair");
        GameObject clone = (GameObject)Network.Instantiate(prefab, new Vector3(1, 2, 3), Quaternion.identity, 0);
        NetworkView view = clone.GetComponent<NetworkView>();
        view.group = 32;
        Debug.Log("group after setting 32: " + view.group);
        Debug.Log("instantiated for the first client");
    }

    protected override void OnLeft(int count)
    {
        if (count < 2)
            return;
        Network.logLevel = 1;
        Network.RemoveRPCs(NetworkViewID.unassigned);
        Network.logLevel = 0;
        Application.Quit();
    }
}

// Leaves once the clone has arrived.
public class InstantiateClient : NetworkRunBase
{
    void Start() { Connect(); }

    void Update()
    {
        if (NetworkPair.arrived && Network.isClient)
        {
            NetworkPair.arrived = false;
            Network.Disconnect();
        }
    }
}

// ---- State synchronisation: the root's Transform (view 1) and Animation (view 2) ----

public class StateRunBase : NetworkRunBase
{
    protected Animation anim;
    protected bool finish;

    protected override void Awake()
    {
        base.Awake();
        anim = GetComponent<Animation>();
        views[1].observed = anim;
        // A clip whose one curve binds nothing: only the state travels.
        AnimationClip clip = new AnimationClip();
        clip.legacy = true;
        clip.SetCurve("Nothing", typeof(Transform), "localPosition.x", new AnimationCurve(new Keyframe(0, 0), new Keyframe(1, 1)));
        anim.AddClip(clip, "spin");
        // Kept still on every peer: the time a peer shows is the time it was sent.
        anim["spin"].speed = 0;
    }

    [RPC] protected void AnimationStarted() { OnAnimationStarted(); }
    [RPC] protected void MoveDone(Vector3 position, Quaternion rotation, Vector3 scale) { OnMoveDone(position, rotation, scale); }
    [RPC] protected void Finish() { finish = true; }

    protected virtual void OnAnimationStarted() { }
    protected virtual void OnMoveDone(Vector3 position, Quaternion rotation, Vector3 scale) { }
}

public class StateServer : StateRunBase
{
    int sent127, sent128, passes, movingUpdates, movingPasses;
    readonly Vector3 finalPosition = new Vector3(1.5f, -2f, 7.25f);
    readonly Quaternion finalRotation = Quaternion.Euler(10, 20, 30);
    readonly Vector3 finalScale = new Vector3(1, 2, 0.5f);

    void Start()
    {
        Network.sendRate = 15;
        StartServer();
    }

    protected override void OnJoined(NetworkPlayer player)
    {
        if (player.ToString() == "1")
            Next(1);
        else
            Next(6);
    }

    void Update()
    {
        if (phase == 1 && InPhase() > 0.5f)
        {
            anim.Play("spin");
            anim["spin"].time = 0.25f;
            Debug.Log("server plays spin at 0.25");
            views[0].RPC("AnimationStarted", RPCMode.Others);
            Next(2);
        }
        else if (phase == 2 && InPhase() > 0.5f)
        {
            sent127 = NetworkProbe.Sent(127);
            passes = NetworkProbe.StatePasses();
            Next(3);
        }
        else if (phase == 3)
        {
            // Moved on every frame for a second, then left at the final pose.
            float t = InPhase();
            if (t < 1)
            {
                transform.localPosition = new Vector3(finalPosition.x * t, finalPosition.y * t, finalPosition.z * t);
                transform.localRotation = Quaternion.Euler(10 * t, 20 * t, 30 * t);
                transform.localScale = new Vector3(1, 1 + t, 1 - 0.5f * t);
                return;
            }
            transform.localPosition = finalPosition;
            transform.localRotation = finalRotation;
            transform.localScale = finalScale;
            // Moving, the reliable view sent an update in (nearly) every pass of that second.
            movingUpdates = NetworkProbe.Sent(127) - sent127;
            movingPasses = NetworkProbe.StatePasses() - passes;
            views[0].RPC("MoveDone", RPCMode.Others, finalPosition, finalRotation, finalScale);
            Next(4);
        }
        else if (phase == 4 && InPhase() > 1.5f)
        {
            sent127 = NetworkProbe.Sent(127);
            sent128 = NetworkProbe.Sent(128);
            Debug.Log("waiting for the second client");
            Next(5);
        }
        else if (phase == 6 && InPhase() > 1)
        {
            Debug.Log("while nothing changed the passes sent " + (NetworkProbe.Sent(127) - sent127) + " updates and " + (NetworkProbe.Sent(128) - sent128) + " initial states");
            views[0].stateSynchronization = NetworkStateSynchronization.Unreliable;
            sent127 = NetworkProbe.Sent(127);
            passes = NetworkProbe.StatePasses();
            Next(7);
        }
        else if (phase == 7 && InPhase() > 1)
        {
            // Unchanged, it still goes to both players in every pass the server ran meanwhile, however
            // few the frames let run. Both counts are read between the same two frames.
            int updates = NetworkProbe.Sent(127) - sent127;
            int unreliablePasses = NetworkProbe.StatePasses() - passes;
            Debug.Log("the unreliable view sent " + updates + " updates in " + unreliablePasses + " passes, the moving view " + movingUpdates + " in " + movingPasses);
            Debug.Log("the unreliable view sends every pass: " + (unreliablePasses > 0 && updates == 2 * unreliablePasses));
            views[0].RPC("Finish", RPCMode.Others);
            Next(8);
        }
    }

    protected override void OnLeft(int count)
    {
        if (count == 2)
            Application.Quit();
    }
}

public class StateClient : StateRunBase
{
    bool waitingForAnimation;
    int updatesBefore;
    float checkAt = -1;
    Vector3 position, scale;
    Quaternion rotation;

    void Start() { Connect(); }

    protected override void OnAnimationStarted()
    {
        waitingForAnimation = true;
        updatesBefore = NetworkProbe.Received(127);
    }

    protected override void OnMoveDone(Vector3 p, Quaternion r, Vector3 s)
    {
        position = p;
        rotation = r;
        scale = s;
        checkAt = Time.realtimeSinceStartup + 1;
    }

    void Update()
    {
        if (waitingForAnimation)
        {
            AnimationState state = anim["spin"];
            int updates = NetworkProbe.Received(127) - updatesBefore;
            if (state.enabled && state.weight == 1 && state.time == 0.25f)
            {
                Debug.Log("the animation reached the client with update " + updates + ": enabled, weight 1, time 0.25");
                waitingForAnimation = false;
            }
            else if (updates > 1)
            {
                Debug.Log("two updates came without the animation: enabled " + state.enabled + " weight " + state.weight + " time " + state.time);
                waitingForAnimation = false;
            }
        }
        if (checkAt > 0 && Time.realtimeSinceStartup >= checkAt)
        {
            checkAt = -1;
            Vector3 p = transform.localPosition, s = transform.localScale;
            Quaternion r = transform.localRotation;
            // A delta view leaves out a change within its tolerances (1e-5 for position and scale,
            // 1e-4 for rotation), so the last moving frame's pose may stand for the final one by up
            // to those amounts.
            float[] positionAndScale = { p.x - position.x, p.y - position.y, p.z - position.z, s.x - scale.x, s.y - scale.y, s.z - scale.z };
            float[] rotationDifferences = { r.x - rotation.x, r.y - rotation.y, r.z - rotation.z, r.w - rotation.w };
            float worstPosition = 0, worstRotation = 0;
            foreach (float d in positionAndScale)
                worstPosition = Math.Max(worstPosition, Math.Abs(d));
            foreach (float d in rotationDifferences)
                worstRotation = Math.Max(worstRotation, Math.Abs(d));
            bool within = worstPosition <= 1e-5f && worstRotation <= 1e-4f;
            Debug.Log("a second after the move the transform matches the server's within the view's tolerances: " + within);
            if (!within)
                Debug.Log("worst differences: position and scale " + worstPosition + ", rotation " + worstRotation);
        }
        if (finish && Network.isClient)
        {
            finish = false;
            Debug.Log("initial states received: " + NetworkProbe.Received(128));
            Network.Disconnect();
        }
    }
}

// ---- Remote procedure calls: a server and two clients, A and B ----

public class RPCRunBase : NetworkRunBase
{
    protected int hello, direct, muted;
    protected bool go, done, finish;
    protected NetworkPlayer target;

    protected override void Awake()
    {
        base.Awake();
        views[1].group = 3;
    }

    [RPC] protected void Hello(int a, NetworkMessageInfo info) { ++hello; Debug.Log("Hello(" + a + ") from " + info.sender); }
    [RPC] protected void Direct(int a, NetworkMessageInfo info) { ++direct; Debug.Log("Direct(" + a + ") from " + info.sender); }
    [RPC] protected void Muted(int a) { ++muted; Debug.Log("Muted(" + a + ")"); }
    [RPC] protected void Go(NetworkPlayer other) { target = other; go = true; }
    [RPC] protected void Done() { done = true; }
    [RPC] protected void Finish() { finish = true; }

    protected void Counts(string who)
    {
        Debug.Log("on " + who + " Hello ran " + hello + ", Direct " + direct + ", Muted " + muted + " times");
    }
}

public class RPCServer : RPCRunBase
{
    void Start()
    {
        views[0].RPC("Hello", RPCMode.All, 0);
        StartServer();
    }

    protected override void OnServerStarted()
    {
        // Batch 0 is the server's from id 1; the next ids come from the batches fed after it.
        bool inOrder = true;
        for (int id = 1; id <= 49; ++id)
            inOrder = inOrder && Network.AllocateViewID().ToString() == "AllocatedID: " + id;
        Debug.Log("server ids 1 to 49 in order: " + inOrder + ", then " + Network.AllocateViewID());
    }

    protected override void OnJoined(NetworkPlayer player)
    {
        if (Network.connections.Length < 2)
            return;
        Network.SetReceivingEnabled(NetworkProbe.Player(1), 3, false);
        Network.logLevel = 1;
        views[0].RPC("Go", NetworkProbe.Player(1), NetworkProbe.Player(2));
    }

    void Update()
    {
        if (!done)
            return;
        done = false;
        Counts("the server");
        views[0].RPC("Finish", RPCMode.Others);
    }

    protected override void OnLeft(int count)
    {
        if (count == 2)
            Application.Quit();
    }
}

public class RPCClientA : RPCRunBase
{
    void Start() { Connect(); }

    void Update()
    {
        if (go)
        {
            go = false;
            views[0].RPC("Hello", RPCMode.All, 1);
            Debug.Log("the call to all returned");
            views[0].RPC("Direct", target, 7);
            views[1].RPC("Muted", RPCMode.Others, 3);
            views[0].RPC("Done", RPCMode.Server);
        }
        if (finish)
        {
            finish = false;
            Counts("client A");
            Network.Disconnect();
        }
    }
}

public class RPCClientB : RPCRunBase
{
    void Start()
    {
        views[0].RPC("Hello", RPCMode.All, 2);
        Connect();
    }

    void Update()
    {
        if (finish)
        {
            finish = false;
            Counts("client B");
            Network.Disconnect();
        }
    }
}

// ---- A client that breaks the rules, and a server that keeps to them ----

public class HostileRunBase : NetworkRunBase
{
    protected int floods;
    protected bool attacksDone, finish;
    [RPC] protected void Flood(int i) { ++floods; }
    [RPC] protected void AttacksDone() { attacksDone = true; }
    [RPC] protected void Finish() { finish = true; }
}

// Makes a clone of the prefab (views AllocatedID: 1 and 2) and buffers a call before the client
// comes; says what stands once the client is done.
public class HostileServer : HostileRunBase
{
    GameObject clone;

    void Start() { StartServer(); }

    protected override void OnServerStarted()
    {
        clone = (GameObject)Network.Instantiate(Resources.Load("network/pair"), Vector3.zero, Quaternion.identity, 0);
        views[0].RPC("Flood", RPCMode.AllBuffered, -1);
        Debug.Log("buffered calls before the client's: " + NetworkProbe.BufferedRPCs());
    }

    void Update()
    {
        if (!attacksDone)
            return;
        attacksDone = false;
        NetworkViewID cloneView = clone.GetComponent<NetworkView>().viewID;
        Debug.Log("the clone's view " + cloneView + " still stands: " + (NetworkView.Find(cloneView) != null));
        Vector3 p = transform.position;
        Debug.Log("the root's view " + views[0].viewID + " still at " + p.x + "," + p.y + "," + p.z);
        Debug.Log("buffered calls: " + NetworkProbe.BufferedRPCs() + ", floods run here " + floods);
        views[0].RPC("Finish", RPCMode.Others);
    }

    protected override void OnLeft(int count) { Application.Quit(); }
}

public class HostileClient : HostileRunBase
{
    void Start() { Connect(); }

    void Update()
    {
        if (NetworkPair.arrived)
        {
            NetworkPair.arrived = false;
            Attack();
        }
        if (finish)
        {
            finish = false;
            Network.Disconnect();
        }
    }

    void Attack()
    {
        NetworkViewID rootView = views[0].viewID;
        Debug.Log("forged state sent: " + NetworkProbe.ForgeState(ref rootView));
        NetworkViewID serversId = NetworkProbe.AllocatedID(1);
        Debug.Log("forged instantiation sent: " + NetworkProbe.ForgeInstantiate(ref serversId));
        Network.RemoveRPCs(NetworkProbe.Player(0));
        for (int i = 0; i < 5000; ++i)
            views[0].RPC("Flood", RPCMode.OthersBuffered, i);
        Network.DestroyPlayerObjects(NetworkProbe.Player(2));
        // The server's clone: this peer's copy goes, the server's stays.
        GameObject clone = GameObject.Find("NetworkPair(Clone)");
        Network.Destroy(clone.GetComponent<NetworkView>().viewID);
        views[0].RPC("AttacksDone", RPCMode.Server);
    }
}

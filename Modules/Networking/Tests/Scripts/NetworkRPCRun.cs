// Remote procedure calls on the scripts of one game object: the probe packs the arguments as a
// sender does and delivers them as a receiver does, and reports the bits that were written.
using System.Collections;
using System.Runtime.CompilerServices;
using TovanEngine;

public class RPCProbe
{
    [MethodImpl(MethodImplOptions.InternalCall)]
    public static extern int RoundTrip(GameObject target, string name, object[] arguments);
}

public class NetworkRPCRun : MonoBehaviour
{
    public static bool throwFirst;

    [RPC]
    void F(int a, NetworkMessageInfo info)
    {
        Debug.Log("F(" + a + ") at " + info.timestamp + " from " + info.sender + " view " + info.networkView);
    }

    [RPC]
    void Numbers(int[] values) { Debug.Log("Numbers " + values.Length + ": " + values[0] + "," + values[1] + "," + values[2]); }

    [RPC]
    void Text(string text) { Debug.Log("Text of " + text.Length); }

    [RPC]
    void Names(string[] names) { Debug.Log("Names arrived"); }

    [RPC]
    void Pose(Vector3 position, Quaternion rotation, bool flag, float scale)
    {
        Debug.Log("Pose " + position.x + "," + position.y + "," + position.z + " w " + rotation.w + " " + flag + " " + scale);
    }

    [RPC]
    void Both(int a)
    {
        if (throwFirst)
            throw new Refusal("first script refuses");
        Debug.Log("first script took " + a);
    }

    [RPC]
    IEnumerator Later(int a)
    {
        Debug.Log("coroutine started with " + a);
        yield return null;
        Debug.Log("coroutine resumed");
        Application.Quit();
    }

    void NotMarked(int a) { }

    void Start()
    {
        GameObject go = gameObject;
        Debug.Log("F bits " + RPCProbe.RoundTrip(go, "F", new object[] { 42 }));
        Debug.Log("F with two ints " + RPCProbe.RoundTrip(go, "F", new object[] { 1, 2 }));
        Debug.Log("NotMarked " + RPCProbe.RoundTrip(go, "NotMarked", new object[] { 1 }));
        Debug.Log("Numbers bits " + RPCProbe.RoundTrip(go, "Numbers", new object[] { new int[] { 7, 8, 9 } }));
        Debug.Log("Text bits over 0 " + (RPCProbe.RoundTrip(go, "Text", new object[] { new string('x', 5000) }) > 0));
        Debug.Log("Names " + RPCProbe.RoundTrip(go, "Names", new object[] { new string[] { "a", "b" } }));
        Debug.Log("Pose bits " + RPCProbe.RoundTrip(go, "Pose", new object[] { new Vector3(1, 2, 3), new Quaternion(0, 0, 0, 1), true, 0.5f }));
        Debug.Log("Missing " + RPCProbe.RoundTrip(go, "Missing", new object[0]));
        throwFirst = true;
        Debug.Log("Both bits " + RPCProbe.RoundTrip(go, "Both", new object[] { 5 }));
        throwFirst = false;
        Debug.Log("Later bits " + RPCProbe.RoundTrip(go, "Later", new object[] { 3 }));
    }
}

// Thrown on purpose; named so that the run's check for uncaught script exceptions passes it by.
public class Refusal : System.Exception
{
    public Refusal(string message) : base(message) { }
}

public class NetworkRPCSecond : MonoBehaviour
{
    [RPC]
    void Both(int a) { Debug.Log("second script took " + a); }
}

public class ScriptStateProbe
{
    [MethodImpl(MethodImplOptions.InternalCall)]
    public static extern string Pack(MonoBehaviour target);
    [MethodImpl(MethodImplOptions.InternalCall)]
    public static extern void Unpack(MonoBehaviour target, int value);
}

// The state a script packs in OnSerializeNetworkView: one character, whose low byte alone travels.
public class NetworkStateRun : MonoBehaviour
{
    static BitStream kept;
    char letter;

    void OnSerializeNetworkView(BitStream stream, NetworkMessageInfo info)
    {
        if (stream.isWriting)
            Debug.Log(name + " packs at " + info.timestamp);
        stream.Serialize(ref letter);
        kept = stream;
    }

    void Start()
    {
        letter = '\u0141';
        Debug.Log("state " + ScriptStateProbe.Pack(this));
        try
        {
            int value = 1;
            kept.Serialize(ref value);
            Debug.Log("the kept stream still packs");
        }
        catch (System.NullReferenceException e)
        {
            Debug.Log("kept stream: " + e.Message);
        }
        ScriptStateProbe.Unpack(this, 0x42);
        Debug.Log("letter after reading 0x42: " + ((int)letter).ToString("X"));

        GameObject off = new GameObject("Off");
        NetworkStateRun quiet = (NetworkStateRun)off.AddComponent(typeof(NetworkStateRun));
        off.SetActive(false);
        Debug.Log("inactive state " + ScriptStateProbe.Pack(quiet));
    }
}

// The test game's scripts for coroutines, invokes, messages, destroy, queries and scriptable
// objects: each logs what it saw, and the tests compare the log lines.
using System;
using System.Collections;
using System.Collections.Generic;
using TovanEngine;

public class CoroutineYielder : MonoBehaviour
{
    int frame;
    void Start() { StartCoroutine(Steps()); }
    void Update() { frame++; Debug.Log("Update " + frame); }
    void LateUpdate() { Debug.Log("LateUpdate " + frame); }
    IEnumerator Steps()
    {
        Debug.Log("step 0");
        yield return null;
        Debug.Log("step 1");
        yield return new WaitForEndOfFrame();
        Debug.Log("end of frame");
        yield return new WaitForSeconds(0.1f);
        Debug.Log("waited");
    }
}

// Waits in a coroutine for the operation the test hands over, whose completion also logs.
public class OperationWaiter : MonoBehaviour
{
    static AsyncOperation s_Operation;
    public static void Use(AsyncOperation operation)
    {
        s_Operation = operation;
        operation.completed += done => Debug.Log("completed event");
    }
    void Start() { StartCoroutine(Wait()); }
    IEnumerator Wait()
    {
        Debug.Log("waiting");
        yield return s_Operation;
        Debug.Log("resumed");
    }
}

public class NestedCoroutines : MonoBehaviour
{
    void Start() { StartCoroutine(Parent()); }
    IEnumerator Parent()
    {
        Debug.Log("parent start");
        yield return Child();
        Debug.Log("parent resumed");
    }
    IEnumerator Child()
    {
        Debug.Log("child 1");
        yield return null;
        Debug.Log("child 2");
    }
}

public class SelfStopper : MonoBehaviour
{
    void Start() { StartCoroutine("Tick"); }
    IEnumerator Tick()
    {
        for (int i = 0; ; ++i)
        {
            Debug.Log("tick " + i);
            if (i == 1)
                StopCoroutine("Tick");
            yield return null;
        }
    }
}

public class NaNWaiter : MonoBehaviour
{
    void Start() { StartCoroutine(Wait()); }
    IEnumerator Wait() { yield return new WaitForSeconds(float.NaN); Debug.Log("never"); }
}

// Drops the managed Coroutine objects of its running coroutines at once.
public class ManyCoroutines : MonoBehaviour
{
    public int count = 20;
    void Start()
    {
        for (int i = 0; i < count; ++i)
            StartCoroutine(Spin());
        StartCoroutine(Short());
    }
    IEnumerator Spin() { while (true) yield return null; }
    IEnumerator Short() { yield return null; }
    public static void Collect()
    {
        GC.Collect();
        GC.WaitForPendingFinalizers();
    }
}

public class Invoker : MonoBehaviour
{
    void Ping() { Debug.Log("Ping"); }
    void BadRate()
    {
        try { InvokeRepeating("Ping", 0, 0.000005f); }
        catch (TovanException e) { Debug.Log("TovanException " + e.Message); }
    }
    void Once() { InvokeRepeating("Ping", 0, 0); }
    void CancelPing()
    {
        InvokeRepeating("Ping", 1, 1);
        Debug.Log("invoking " + IsInvoking("Ping") + " " + IsInvoking());
        CancelInvoke(null);
        Debug.Log("null " + IsInvoking(null) + " " + IsInvoking("Ping"));
        CancelInvoke("Ping");
        Debug.Log("cancelled " + IsInvoking("Ping") + " " + IsInvoking());
    }
}

public class Quiet : MonoBehaviour
{
}

public class SelfDestroyerAtZero : MonoBehaviour
{
    void DestroyOwnObject() { Destroy(gameObject, 0); }
    void UnloadRuntimeAsset() { Resources.UnloadAsset(ScriptableObject.CreateInstance<Settings>()); }
}

public class MessageTarget : MonoBehaviour
{
    void SetF(float f) { Debug.Log("SetF " + (f == 3.0f ? "3.0" : f.ToString())); }
    void SetD(double d) { Debug.Log("SetD " + (d == 3.0 ? "3.0" : d.ToString())); }
    void SetS(string s) { Debug.Log("SetS " + s); }
    void Two(int a, int b) { Debug.Log("Two"); }
    void NoArguments() { Debug.Log("NoArguments"); }
    // The first two names of the form "Ping<n>" whose method-name hashes collide.
    void Ping40450() { Debug.Log("Ping40450"); }
    void Ping131861() { Debug.Log("Ping131861"); }
    void Send()
    {
        SendMessage("SetF", 3);
        SendMessage("SetD", 3);
        SendMessage("SetS", "text");
        SendMessage("NoArguments", 9);
        SendMessage("Two", 1);
    }
    void SendStringByReflection() { SendMessage("SetS", 5); }
    void SendColliding()
    {
        SendMessage("Ping40450", null);
        SendMessage("Ping131861", null);
        SendMessage("Ping40450", null);
    }
}

public interface IFoo
{
}

public class FooBehaviour : MonoBehaviour, IFoo
{
}

public class DerivedFoo : FooBehaviour
{
}

public class EnumerableBehaviour : MonoBehaviour, IEnumerable
{
    public IEnumerator GetEnumerator() { yield break; }
}

public class Querier : MonoBehaviour
{
    void Parent()
    {
        Component found = gameObject.GetComponentInParent(typeof(FooBehaviour));
        Debug.Log("parent " + (found == null ? "none" : found.gameObject == gameObject ? "self" : "other"));
    }
    void Enumerables()
    {
        Component[] found = gameObject.GetComponents(typeof(IEnumerable));
        string names = "";
        foreach (Component c in found)
            names += c.GetType().Name + ";";
        Debug.Log("enumerables " + names);
    }
    void NullType()
    {
        try { gameObject.GetComponent((Type)null); }
        catch (ArgumentException e) { Debug.Log("ArgumentException " + e.Message); }
    }
    void FindInterface() { Debug.Log("found " + (TovanEngine.Object.FindObjectsOfType(typeof(IFoo)) == null ? "null" : "array")); }
    void FindFoos() { Debug.Log("foos " + TovanEngine.Object.FindObjectsOfType(typeof(FooBehaviour)).Length); }
    void FillList()
    {
        var list = new List<Component>(new Component[8]);
        GetComponents(typeof(Component), list);
        Debug.Log("list " + list.Count);
    }
}

public class MySO : ScriptableObject
{
    public int value = 7;
    void Awake() { Debug.Log("MySO Awake"); }
    public static int MakeWithNew()
    {
        MySO made = new MySO();
        return made.value + 0 * made.GetHashCode();
    }
    public static MySO Made;
    public static void Keep() { Made = new MySO(); }
}

public class EngineMessageReceiver : MonoBehaviour
{
    void OnApplicationPause(bool paused) { Debug.Log("pause " + paused); }
    void OnPostRender() { Debug.Log("OnPostRender"); }
    void OnCollisionEnter(Collision collision) { Debug.Log("collision " + (collision != null)); }
    IEnumerator OnBecameVisible()
    {
        Debug.Log("visible");
        yield return null;
        Debug.Log("still visible");
    }
}

public class ParameterlessMessageReceiver : MonoBehaviour
{
    void OnApplicationPause() { Debug.Log("pause"); }
    void OnCollisionEnter() { Debug.Log("collision"); }
}

public class ThrowingCoroutine : MonoBehaviour
{
    void Start() { Debug.Log(StartCoroutine(Throw()) == null ? "null" : "running"); }
    bool fails = true;
    IEnumerator Throw()
    {
        if (fails)
            throw new InvalidOperationException("first step");
        yield return null;
    }
}

public class ParentStopper : MonoBehaviour
{
    Coroutine parent;
    void Start() { parent = StartCoroutine(Parent()); }
    IEnumerator Parent()
    {
        Debug.Log("parent");
        yield return Child();
        Debug.Log("parent resumed");
    }
    IEnumerator Child()
    {
        while (true)
        {
            Debug.Log("child");
            yield return null;
        }
    }
    void StopParent() { StopCoroutine(parent); }
}

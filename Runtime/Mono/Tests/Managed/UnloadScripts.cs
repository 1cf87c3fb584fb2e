// The test game's scripts for unloading unused assets: engine objects that only the managed heap
// keeps, through a static field (inside a struct and an array) or a running coroutine.
using System.Collections;
using TovanEngine;

public static class AssetKeeper
{
    public struct Slot
    {
        public int tag;
        public object[] items;
    }

    public static Slot kept;
    // Handed to the next CoroutineKeeper, which clears it.
    public static Object handOff;

    public static void Keep(Object target) { kept.items = new object[] { target }; }
    public static void KeepAll(object[] targets) { kept.items = targets; }
    public static void Forget() { kept.items = null; }
    public static void HandOff(Object target) { handOff = target; }
    public static void ReleaseCoroutines() { CoroutineKeeper.release = true; }
    // A full collection of the runtime's heap, for comparisons with the liveness walk.
    public static void CollectGarbage() { System.GC.Collect(); }
}

public class CoroutineKeeper : MonoBehaviour
{
    public static bool release;

    void Start()
    {
        Object target = AssetKeeper.handOff;
        AssetKeeper.handOff = null;
        StartCoroutine(Hold(target));
    }

    IEnumerator Hold(Object target)
    {
        while (!release)
            yield return null;
        Debug.Log("released " + (target != null));
    }
}

// Script-side loops of the binding benchmark: an internal call that reads an engine object's
// native pointer the way the bindings do, against an empty internal call; the clock's delta time
// against an empty static call returning a float; string arguments converted by the engine
// against the runtime's own conversion.
using System.Runtime.CompilerServices;
using TovanEngine;

public static class BindingBench
{
    [MethodImpl(MethodImplOptions.InternalCall)]
    static extern int ReadCachedPtr(Object target);

    [MethodImpl(MethodImplOptions.InternalCall)]
    static extern int Empty(Object target);

    [MethodImpl(MethodImplOptions.InternalCall)]
    static extern float EmptyFloat();

    [MethodImpl(MethodImplOptions.InternalCall)]
    static extern int StringArgument(string text);

    [MethodImpl(MethodImplOptions.InternalCall)]
    static extern int StringArgumentByRuntime(string text);

    public static float LoopDeltaTime(int count)
    {
        float sum = 0;
        for (int i = 0; i < count; ++i)
            sum += Time.deltaTime;
        return sum;
    }

    public static float LoopEmptyFloat(int count)
    {
        float sum = 0;
        for (int i = 0; i < count; ++i)
            sum += EmptyFloat();
        return sum;
    }

    public static int LoopStringArgument(string text, int count)
    {
        int sum = 0;
        for (int i = 0; i < count; ++i)
            sum += StringArgument(text);
        return sum;
    }

    public static int LoopStringArgumentByRuntime(string text, int count)
    {
        int sum = 0;
        for (int i = 0; i < count; ++i)
            sum += StringArgumentByRuntime(text);
        return sum;
    }

    public static int LoopReadCachedPtr(Object target, int count)
    {
        int sum = 0;
        for (int i = 0; i < count; ++i)
            sum += ReadCachedPtr(target);
        return sum;
    }

    public static int LoopEmpty(Object target, int count)
    {
        int sum = 0;
        for (int i = 0; i < count; ++i)
            sum += Empty(target);
        return sum;
    }
}

public class EmptyReceiver : MonoBehaviour
{
    void Nothing() {}
}

// Script-side loops of the transform benchmark: a transform's position written and read back,
// against two empty internal calls of the same shape; a component query by type against an empty
// call taking the game object.
public static class TransformBench
{
    [MethodImpl(MethodImplOptions.InternalCall)]
    static extern void EmptyRef(Object target, ref Vector3 value);

    [MethodImpl(MethodImplOptions.InternalCall)]
    static extern int EmptyObject(Object target);

    public static float LoopPosition(Transform target, int count)
    {
        Vector3 v = new Vector3 { x = 1, y = 2, z = 3 };
        float sum = 0;
        for (int i = 0; i < count; ++i)
        {
            target.position = v;
            v = target.position;
            sum += v.x;
        }
        return sum;
    }

    public static float LoopEmptyRef(Transform target, int count)
    {
        Vector3 v = new Vector3 { x = 1, y = 2, z = 3 };
        float sum = 0;
        for (int i = 0; i < count; ++i)
        {
            EmptyRef(target, ref v);
            EmptyRef(target, ref v);
            sum += v.x;
        }
        return sum;
    }

    public static int LoopGetComponent(GameObject target, int count)
    {
        int found = 0;
        for (int i = 0; i < count; ++i)
            if (target.GetComponent<EmptyReceiver>() != null)
                ++found;
        return found;
    }

    public static int LoopGetComponentByType(GameObject target, int count)
    {
        System.Type type = typeof(EmptyReceiver);
        int found = 0;
        for (int i = 0; i < count; ++i)
            if (target.GetComponent(type) != null)
                ++found;
        return found;
    }

    public static int LoopEmptyObject(GameObject target, int count)
    {
        int sum = 0;
        for (int i = 0; i < count; ++i)
            sum += EmptyObject(target);
        return sum;
    }
}

public class OtherReceiver : MonoBehaviour
{
}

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

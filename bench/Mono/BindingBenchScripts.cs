// Script-side loops of the binding benchmark: an internal call that reads an engine object's
// native pointer the way the bindings do, against an empty internal call.
using System.Runtime.CompilerServices;
using TovanEngine;

public static class BindingBench
{
    [MethodImpl(MethodImplOptions.InternalCall)]
    static extern int ReadCachedPtr(Object target);

    [MethodImpl(MethodImplOptions.InternalCall)]
    static extern int Empty(Object target);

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

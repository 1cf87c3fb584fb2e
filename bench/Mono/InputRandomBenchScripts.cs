// Script loops of the input and random benchmarks: the binding against an empty internal call of
// the same shape in the same loop.
using System.Runtime.CompilerServices;
using TovanEngine;

public static class InputRandomBench
{
    [MethodImpl(MethodImplOptions.InternalCall)]
    static extern bool EmptyKey(int key);

    [MethodImpl(MethodImplOptions.InternalCall)]
    static extern float EmptyValue();

    public static int LoopGetKey(int count)
    {
        int held = 0;
        for (int i = 0; i < count; ++i)
            if (Input.GetKey(KeyCode.Space))
                ++held;
        return held;
    }

    public static int LoopEmptyKey(int count)
    {
        int held = 0;
        for (int i = 0; i < count; ++i)
            if (EmptyKey((int)KeyCode.Space))
                ++held;
        return held;
    }

    public static float LoopRandomValue(int count)
    {
        float sum = 0;
        for (int i = 0; i < count; ++i)
            sum += Random.value;
        return sum;
    }

    public static float LoopEmptyValue(int count)
    {
        float sum = 0;
        for (int i = 0; i < count; ++i)
            sum += EmptyValue();
        return sum;
    }
}

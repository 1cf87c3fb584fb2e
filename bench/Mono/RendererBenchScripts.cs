// Script loops of the camera and property-block benchmarks: the binding against an empty internal
// call of the same shape in the same loop.
using System.Runtime.CompilerServices;
using TovanEngine;

public static class RendererBench
{
    [MethodImpl(MethodImplOptions.InternalCall)]
    static extern void EmptyPoint(Camera camera, ref Vector3 position, out Vector3 value);

    [MethodImpl(MethodImplOptions.InternalCall)]
    static extern void EmptySetFloat(MaterialPropertyBlock block, int nameID, float value);

    public static float LoopWorldToScreenPoint(Camera camera, int count)
    {
        Vector3 v = new Vector3 { x = 1, y = 2, z = 3 };
        float sum = 0;
        for (int i = 0; i < count; ++i)
            sum += camera.WorldToScreenPoint(v).x;
        return sum;
    }

    public static float LoopEmptyPoint(Camera camera, int count)
    {
        Vector3 v = new Vector3 { x = 1, y = 2, z = 3 };
        float sum = 0;
        for (int i = 0; i < count; ++i)
        {
            Vector3 result;
            EmptyPoint(camera, ref v, out result);
            sum += result.x;
        }
        return sum;
    }

    public static float LoopSetFloat(MaterialPropertyBlock block, int count)
    {
        for (int i = 0; i < count; ++i)
            block.SetFloat(i & 7, i);
        return block.GetFloat(3);
    }

    public static float LoopEmptySetFloat(MaterialPropertyBlock block, int count)
    {
        for (int i = 0; i < count; ++i)
            EmptySetFloat(block, i & 7, i);
        return 0;
    }

    public static MaterialPropertyBlock NewBlock() { return new MaterialPropertyBlock(); }
}

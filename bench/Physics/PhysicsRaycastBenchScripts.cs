// The script side of the raycast binding benchmark: the same rays as the native loop, each cast
// through Physics.Raycast with its hit record, and the same loop over an empty internal call of
// the binding's shape.
using System.Runtime.CompilerServices;
using TovanEngine;

public static class PhysicsRaycastBench
{
    [MethodImpl(MethodImplOptions.InternalCall)]
    static extern bool EmptyRaycast(ref Vector3 origin, ref Vector3 direction, out RaycastHit hit, float maxDistance, int layerMask, int triggers);

    public static float LoopEmptyRaycast(int count)
    {
        Vector3 down = new Vector3(0, -1, 0);
        float sum = 0;
        RaycastHit hit;
        for (int i = 0; i < count; ++i)
        {
            Vector3 origin = new Vector3((i * 37) % 200 * 0.1f - 10.0f, 20.0f, (i * 91) % 200 * 0.1f - 10.0f);
            if (EmptyRaycast(ref origin, ref down, out hit, 100.0f, ~0, 0))
                sum += hit.distance;
        }
        return sum;
    }

    public static float LoopRaycast(int count)
    {
        Vector3 down = new Vector3(0, -1, 0);
        float sum = 0;
        RaycastHit hit;
        for (int i = 0; i < count; ++i)
        {
            Vector3 origin = new Vector3((i * 37) % 200 * 0.1f - 10.0f, 20.0f, (i * 91) % 200 * 0.1f - 10.0f);
            if (Physics.Raycast(origin, down, out hit, 100.0f, ~0))
                sum += hit.distance;
        }
        return sum;
    }
}

// The script side of the navigation binding benchmark: the same sample points as the native loop,
// each sampled through NavMesh.SamplePosition; the same loop over an empty internal call of the
// binding's shape; and one path computed again and again with its corners.
using System.Runtime.CompilerServices;
using TovanEngine;
using TovanEngine.AI;

public static class NavigationBench
{
    [MethodImpl(MethodImplOptions.InternalCall)]
    static extern bool EmptySamplePosition(ref Vector3 sourcePosition, out NavMeshHit hit, int areaMask, float maxDistance);

    static Vector3 Point(int i) { return new Vector3((i * 37) % 1024 + 0.25f, 0.5f, (i * 91) % 1024 + 0.75f); }

    public static int LoopSamplePosition(int count)
    {
        int found = 0;
        NavMeshHit hit;
        for (int i = 0; i < count; ++i)
            if (NavMesh.SamplePosition(Point(i), out hit, 1.0f, NavMesh.AllAreas))
                ++found;
        return found;
    }

    public static int LoopEmptySamplePosition(int count)
    {
        int found = 0;
        NavMeshHit hit;
        for (int i = 0; i < count; ++i)
        {
            Vector3 p = Point(i);
            if (EmptySamplePosition(ref p, out hit, NavMesh.AllAreas, 1.0f))
                ++found;
        }
        return found;
    }

    public static int LoopCalculatePath(int count, Vector3 source, Vector3 target)
    {
        NavMeshPath path = new NavMeshPath();
        Vector3[] corners = new Vector3[64];
        int total = 0;
        for (int i = 0; i < count; ++i)
        {
            NavMesh.CalculatePath(source, target, NavMesh.AllAreas, path);
            total += path.GetCornersNonAlloc(corners);
        }
        return total;
    }
}

// The script side of the raycast binding benchmark: the same rays as the native loop, each cast
// through Physics.Raycast with its hit record.
using TovanEngine;

public static class PhysicsRaycastBench
{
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

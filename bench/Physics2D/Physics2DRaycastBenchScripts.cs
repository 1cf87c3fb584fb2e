// The script side of the 2D ray binding benchmark: the same rays as the native loop, each cast
// through Physics2D.RaycastNonAlloc into one results array of four records.
using TovanEngine;

public static class Physics2DRaycastBench
{
    public static float LoopRaycastNonAlloc(int count)
    {
        Vector2 down = new Vector2 { x = 0.0f, y = -1.0f };
        RaycastHit2D[] results = new RaycastHit2D[4];
        float sum = 0;
        for (int i = 0; i < count; ++i)
        {
            Vector2 origin = new Vector2 { x = (i * 37) % 400 * 0.2f, y = 60.0f };
            int hits = Physics2D.RaycastNonAlloc(origin, down, results, 100.0f);
            for (int h = 0; h < hits; ++h)
                sum += results[h].distance;
        }
        return sum;
    }
}

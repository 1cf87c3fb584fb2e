// Script loop of the sprite renderer benchmark: its colour set and read back, against an empty
// internal call of the same shape in the same loop.
using System.Runtime.CompilerServices;
using TovanEngine;

public static class SpriteBench
{
    [MethodImpl(MethodImplOptions.InternalCall)]
    static extern void EmptySetColor(SpriteRenderer renderer, ref Color color);

    [MethodImpl(MethodImplOptions.InternalCall)]
    static extern void EmptyGetColor(SpriteRenderer renderer, out Color color);

    public static float LoopColor(SpriteRenderer renderer, int count)
    {
        float sum = 0;
        Color color = new Color(0.5f, 0.25f, 1, 1);
        for (int i = 0; i < count; ++i)
        {
            renderer.color = color;
            sum += renderer.color.g;
        }
        return sum;
    }

    public static float LoopEmptyColor(SpriteRenderer renderer, int count)
    {
        float sum = 0;
        Color color = new Color(0.5f, 0.25f, 1, 1);
        for (int i = 0; i < count; ++i)
        {
            EmptySetColor(renderer, ref color);
            Color read;
            EmptyGetColor(renderer, out read);
            sum += read.g;
        }
        return sum;
    }
}

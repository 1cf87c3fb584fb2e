// Script loops of the light and render-settings benchmark: Light.intensity and
// RenderSettings.fogColor set in a loop, each against an empty internal call of the same shape.
using System.Runtime.CompilerServices;
using TovanEngine;

public static class LightBench
{
    [MethodImpl(MethodImplOptions.InternalCall)]
    static extern void EmptySetIntensity(Light light, float value);

    [MethodImpl(MethodImplOptions.InternalCall)]
    static extern void EmptySetColor(ref Color value);

    public static float LoopIntensity(Light light, int count)
    {
        for (int i = 0; i < count; ++i)
            light.intensity = i & 7;
        return light.intensity;
    }

    public static float LoopEmptyIntensity(Light light, int count)
    {
        for (int i = 0; i < count; ++i)
            EmptySetIntensity(light, i & 7);
        return 0;
    }

    public static float LoopFogColor(int count)
    {
        Color c = new Color(0, 0, 0, 1);
        for (int i = 0; i < count; ++i)
        {
            c.r = i & 7;
            RenderSettings.fogColor = c;
        }
        return RenderSettings.fogColor.r;
    }

    public static float LoopEmptyFogColor(int count)
    {
        Color c = new Color(0, 0, 0, 1);
        for (int i = 0; i < count; ++i)
        {
            c.r = i & 7;
            EmptySetColor(ref c);
        }
        return 0;
    }
}

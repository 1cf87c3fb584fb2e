// A game's texture sampled with its filter and wrap settings: a two-texel row, black and
// (200, 100, 40), is blitted over a 4 x 1 target with a scale of 2 and an offset of -0.125, so
// each target pixel samples the row at u = (x + 0.5) / 2 - 0.125 (0.125 to 1.625): past the right
// edge, where the last pixel tells mirror (50) from clamp (200) and repeat (150). Each pixel's red, green and blue are compared, within 1, with the sampling
// formulas: point takes texel floor(u w); bilinear blends texels floor(u w - 0.5) and the next by
// the fraction, each index wrapped (repeat: modulo w; clamp: into [0, w - 1]; mirror: reflected
// every w texels). Each line is compared with TextureSamplingChecks.expected, on every device.
using System;
using TovanEngine;

public class TextureSamplingChecks : MonoBehaviour
{
    static readonly int[,] s_Texels = {{0, 0, 0}, {200, 100, 40}};
    const float kScale = 2;
    const float kOffset = -0.125f;
    int m_Frame;

    static int WrapIndex(int index, int size, TextureWrapMode wrap)
    {
        if (wrap == TextureWrapMode.Clamp)
            return Math.Max(0, Math.Min(size - 1, index));
        if (wrap == TextureWrapMode.Mirror)
        {
            int t = ((index % (2 * size)) + 2 * size) % (2 * size);
            return t < size ? t : 2 * size - 1 - t;
        }
        return ((index % size) + size) % size;
    }

    static double Formula(double u, int channel, FilterMode filter, TextureWrapMode wrap)
    {
        if (filter == FilterMode.Point)
            return s_Texels[WrapIndex((int)Math.Floor(u * 2), 2, wrap), channel];
        double position = u * 2 - 0.5;
        int first = (int)Math.Floor(position);
        double fraction = position - first;
        return (1 - fraction) * s_Texels[WrapIndex(first, 2, wrap), channel] + fraction * s_Texels[WrapIndex(first + 1, 2, wrap), channel];
    }

    static string Check(Texture2D row, FilterMode filter, TextureWrapMode wrap)
    {
        row.filterMode = filter;
        row.wrapMode = wrap;
        RenderTexture target = new RenderTexture(4, 1, 0, RenderTextureFormat.ARGB32);
        target.Create();
        Graphics.Blit(row, target, new Vector2 { x = kScale, y = 1 }, new Vector2 { x = kOffset, y = 0 });
        RenderTexture previous = RenderTexture.active;
        RenderTexture.active = target;
        Texture2D readBack = new Texture2D(4, 1, TextureFormat.RGBA32, false, true);
        readBack.ReadPixels(new Rect(0, 0, 4, 1), 0, 0, false);
        RenderTexture.active = previous;
        string values = "";
        bool matches = true;
        for (int x = 0; x < 4; ++x)
        {
            Color c = readBack.GetPixel(x, 0);
            int[] got = {(int)Math.Round(c.r * 255), (int)Math.Round(c.g * 255), (int)Math.Round(c.b * 255)};
            for (int channel = 0; channel < 3; ++channel)
                matches &= Math.Abs(got[channel] - Formula((x + 0.5) / 4 * kScale + kOffset, channel, filter, wrap)) <= 1.0;
            values += (x > 0 ? ", " : "") + got[0] + " " + got[1] + " " + got[2];
        }
        Destroy(readBack);
        target.Release();
        Debug.Log(filter + " " + wrap + " matches the formula: " + matches + (matches ? "" : " (" + values + ")"));
        return values;
    }

    void Update()
    {
        if (++m_Frame != 3)
            return;
        Texture2D row = new Texture2D(2, 1, TextureFormat.RGBA32, false, true);
        row.SetPixel(0, 0, new Color(0, 0, 0, 1));
        row.SetPixel(1, 0, new Color(200 / 255.0f, 100 / 255.0f, 40 / 255.0f, 1));
        row.Apply();
        Check(row, FilterMode.Point, TextureWrapMode.Clamp);
        Check(row, FilterMode.Bilinear, TextureWrapMode.Clamp);
        Check(row, FilterMode.Bilinear, TextureWrapMode.Repeat);
        Check(row, FilterMode.Bilinear, TextureWrapMode.Mirror);
        Debug.Log("texture sampling checks done");
    }
}

// Render textures that make their own mips and textures copied on the device, read back by a
// game's script: a 16 x 16 target asking for its mips, cleared to a colour, holds that colour at
// mip 2 once its pass ends (the mip is copied into a 4 x 4 target to be read); a whole texture and
// a 2 x 2 region copied into a corner read back where they went. Each line is compared with
// RenderTextureMipsAndCopies.expected, on every device.
using System;
using TovanEngine;

public class RenderTextureMipsAndCopies : MonoBehaviour
{
    int m_Frame;

    static int Byte(float value) { return (int)Math.Round(value * 255.0f); }

    static string Pixel(RenderTexture target, int x, int y)
    {
        RenderTexture previous = RenderTexture.active;
        RenderTexture.active = target;
        Texture2D readBack = new Texture2D(target.width, target.height, TextureFormat.RGBA32, false);
        readBack.ReadPixels(new Rect(0, 0, target.width, target.height), 0, 0, false);
        RenderTexture.active = previous;
        Color c = readBack.GetPixel(x, y);
        Destroy(readBack);
        return Byte(c.r) + " " + Byte(c.g) + " " + Byte(c.b) + " " + Byte(c.a);
    }

    static RenderTexture Filled(int size, Color color, bool mips)
    {
        RenderTexture target = new RenderTexture(size, size, 0, RenderTextureFormat.ARGB32);
        target.useMipMap = mips;
        target.autoGenerateMips = mips;
        target.Create();
        RenderTexture.active = target;
        GL.Clear(false, true, color);
        // Another target: the pass into this one ends, and with it its mips are made.
        RenderTexture.active = null;
        return target;
    }

    void Update()
    {
        if (++m_Frame != 3)
            return;
        RenderTexture mipmapped = Filled(16, new Color(0.25f, 0.5f, 0.75f, 1.0f), true);
        RenderTexture small = Filled(4, new Color(0, 0, 0, 1), false);
        Graphics.CopyTexture(mipmapped, 0, 2, small, 0, 0);
        Debug.Log("mip 2 of a target making its own mips: " + Pixel(small, 1, 2));

        RenderTexture red = Filled(4, new Color(1, 0, 0, 1), false);
        RenderTexture whole = Filled(4, new Color(0, 1, 0, 1), false);
        Graphics.CopyTexture(red, whole);
        Debug.Log("a whole copy: " + Pixel(whole, 0, 0) + ", " + Pixel(whole, 3, 3));

        RenderTexture corner = Filled(4, new Color(0, 1, 0, 1), false);
        Graphics.CopyTexture(red, 0, 0, 0, 0, 2, 2, corner, 0, 0, 2, 2);
        Debug.Log("a 2 x 2 region into the far corner: inside " + Pixel(corner, 3, 3) + ", outside " + Pixel(corner, 1, 1) + ", " + Pixel(corner, 3, 0));
        Debug.Log("render texture mips and copies done");
    }
}

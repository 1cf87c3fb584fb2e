// Texture creation, the CPU copy's pixels and raw bytes, readability and mip-level rules as
// scripts meet them; each check logs lines compared with TextureChecks.expected.
using System;
using TovanEngine;

public class TextureChecks : MonoBehaviour
{
    static void Expect(string what, Action action)
    {
        try
        {
            action();
            Debug.Log(what + " succeeded");
        }
        catch (Exception e)
        {
            Debug.Log(what + " raised " + e.GetType().Name + ": " + e.Message);
        }
    }

    static string Text(Rect r) { return "(" + r.x + ", " + r.y + ", " + r.width + ", " + r.height + ")"; }

    static string Count(Array array) { return array == null ? "null" : array.Length.ToString(); }

    void Start()
    {
        Expect("new Texture2D(17000, 4)", () => new Texture2D(17000, 4));

        Texture2D texture = new Texture2D(4, 4, TextureFormat.RGBA32, false);
        texture.name = "T";
        texture.SetPixel(1, 2, new Color(1f, 0.5f, 0.25f, 1f));
        Color read = texture.GetPixel(1, 2);
        Debug.Log("pixel reads back " + read.r + " " + read.g + " " + read.b + " " + read.a + ", format " + texture.format + ", " + texture.width + "x" + texture.height);
        Debug.Log("GetPixels of 65536 x 65536: " + Count(texture.GetPixels(0, 0, 65536, 65536, 0)));
        Debug.Log("a 2 x 2 block: " + Count(texture.GetPixels(0, 0, 2, 2, 0)));
        texture.SetPixels32(0, 0, 3, 3, new Color32[8], 0);
        texture.SetPixels32(0, 0, -1, 2, new Color32[8], 0);
        texture.SetPixels32(new Color32[16], 3);
        Debug.Log("raw bytes: " + texture.GetRawTextureData().Length);
        texture.LoadRawTextureData(new byte[0]);
        Expect("LoadRawTextureData of 10 bytes", () => texture.LoadRawTextureData(new byte[10]));
        Expect("LoadRawTextureData of 64 bytes", () => texture.LoadRawTextureData(new byte[64]));
        texture.filterMode = FilterMode.Point;
        texture.wrapModeU = TextureWrapMode.Clamp;
        Debug.Log("sampler: " + texture.filterMode + " " + texture.wrapModeU + " " + texture.wrapModeV);
        texture.Apply(false, true);
        Expect("GetPixel after Apply(false, true)", () => texture.GetPixel(0, 0));
        Debug.Log("raw bytes of a texture no longer readable: " + texture.GetRawTextureData().Length);

        MaterialPropertyBlock block = new MaterialPropertyBlock();
        block.SetTexture(Shader.PropertyToID("_MainTex"), texture);
        Debug.Log("a block's texture reads back " + (block.GetTexture(Shader.PropertyToID("_MainTex")) == texture) + ", an unset one null " + (block.GetTexture(Shader.PropertyToID("_Other")) == null));
        block.SetTexture(Shader.PropertyToID("_MainTex"), null);
        Debug.Log("a block's texture set to null reads null " + (block.GetTexture(Shader.PropertyToID("_MainTex")) == null));
        Texture2D mipped = new Texture2D(64, 64, TextureFormat.RGBA32, true);
        Debug.Log("64 x 64 with mips: " + mipped.mipmapCount + " levels, level 3 has " + Count(mipped.GetPixels32(3)) + " colours, level 6 " + Count(mipped.GetPixels32(6)));
        Texture2D compressed = new Texture2D(64, 64, TextureFormat.DXT1, true);
        Debug.Log("DXT1 64 x 64: level 3 has " + Count(compressed.GetPixels32(3)) + " colours, level 5 " + Count(compressed.GetPixels32(5)));
        Debug.Log("GetPixels32 at -1: " + Count(mipped.GetPixels32(-1)));
        Debug.Log("GetPixels32 at the mip count: " + Count(mipped.GetPixels32(mipped.mipmapCount)));

        Cubemap cubemap = new Cubemap(128, TextureFormat.RGBA32, true);
        Debug.Log("cubemap mip 2: " + Count(cubemap.GetPixels(CubemapFace.PositiveX, 2)) + " colours, mip 7: " + Count(cubemap.GetPixels(CubemapFace.NegativeY, 7)));
        Debug.Log("cubemap mip 40: " + Count(cubemap.GetPixels(CubemapFace.PositiveZ, 40)));

        Texture2D red = new Texture2D(8, 8, TextureFormat.RGBA32, false);
        Color32[] reds = new Color32[64];
        for (int i = 0; i < reds.Length; ++i)
            reds[i] = new Color32 { r = 255, a = 255 };
        red.SetPixels32(reds);
        Texture2D atlas = new Texture2D(4, 4);
        Rect[] rects = atlas.PackTextures(new Texture2D[] { red, null, red, texture }, 0, 64);
        Debug.Log("packed " + Count(rects) + ": " + Text(rects[0]) + " " + Text(rects[1]) + " " + Text(rects[2]) + " " + Text(rects[3]) + ", atlas " + atlas.width + "x" + atlas.height);
        Color32 corner = atlas.GetPixels32(0)[0];
        Debug.Log("the atlas holds the red texture: " + corner.r + " " + corner.g + " " + corner.b + " " + corner.a);
        byte[] png = red.EncodeToPNG();
        Texture2D decoded = new Texture2D(2, 2);
        bool loaded = decoded.LoadImage(png);
        Color32 back = decoded.GetPixels32(0)[9];
        Debug.Log("PNG of " + png.Length + " bytes loads " + loaded + " as " + decoded.width + "x" + decoded.height + ": " + back.r + " " + back.g + " " + back.b + " " + back.a);
        Expect("EncodeToPNG of a texture no longer readable", () => texture.EncodeToPNG());
        Debug.Log("undecodable bytes load " + decoded.LoadImage(new byte[] { 1, 2, 3 }) + " as " + decoded.width + "x" + decoded.height);
        Texture2DArray slices = new Texture2DArray(8, 8, 3, TextureFormat.RGBA32, false);
        slices.SetPixels32(new Color32[64], 2, 0);
        Debug.Log("array: depth " + slices.depth + ", slice 2 has " + Count(slices.GetPixels32(2, 0)) + " colours, mip 40 " + Count(slices.GetPixels(0, 40)));
        Debug.Log("TextureChecks done");
    }
}

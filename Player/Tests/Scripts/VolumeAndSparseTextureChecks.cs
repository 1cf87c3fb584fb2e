// The Texture3D and SparseTexture script calls from a game's own script in batch mode: a volume
// built, read back and refused, made unreadable by Apply; a sparse texture refused by a device
// without sparse textures. Each check logs one line, compared with VolumeAndSparseTextureChecks.expected.
using System;
using TovanEngine;

public class VolumeAndSparseTextureChecks : MonoBehaviour
{
    static void Expect(string what, Action action)
    {
        try
        {
            action();
            Debug.Log(what + " succeeded");
        }
        catch (TovanException e)
        {
            Debug.Log(what + " raised TovanException: " + e.Message);
        }
    }

    void Start()
    {
        Texture3D volume = new Texture3D(16, 16, 16, TextureFormat.ARGB32, true);
        volume.name = "Volume";
        Debug.Log("volume depth " + volume.depth + ", format " + volume.format + ", level 0 " + volume.GetPixels32(0).Length
                  + " texels, level 4 " + volume.GetPixels32(4).Length);
        Color32[] texels = new Color32[8 * 8 * 8];
        for (int i = 0; i < texels.Length; ++i)
            texels[i] = new Color32 { r = (byte)(i / 64 * 30), g = 7, b = 200, a = 255 };
        volume.SetPixels32(texels, 1);
        Color32[] back = volume.GetPixels32(1);
        Debug.Log("level 1 slice 2 reads back r " + back[2 * 64 + 5].r + ", slice 7 r " + back[7 * 64].r);
        volume.SetPixels32(new Color32[8 * 8 * 8 - 1], 1);
        Debug.Log("after a short array level 1 slice 7 r " + volume.GetPixels32(1)[7 * 64].r);
        Expect("a 2049-wide volume", () => new Texture3D(2049, 1, 1, TextureFormat.ARGB32, false));
        volume.Apply(false, true);
        Expect("reading a volume made unreadable", () => volume.GetPixels32(0));

        Expect("a sparse texture", () => new SparseTexture(256, 256, TextureFormat.RGBA32, -1));
        Application.Quit();
    }
}

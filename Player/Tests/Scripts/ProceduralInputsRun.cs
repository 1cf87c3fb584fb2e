// A game script that loads a procedural material whose two image inputs read 2 x 2 textures, and
// prints what was generated from them:
// - a white texture read as grey at 16 bits: (255 + 255 + 255) * 256 / 3 = 65280, which is
//   65280 / 65535 * 255 = 254.01, so 254, in the 8-bit output;
// - a two-channel normal map (x in alpha, y in green) expanded to three channels, z =
//   sqrt(1 - x^2 - y^2) with x, y = byte / 255 * 2 - 1 (0 outside the unit circle), then turned
//   over: the texture's top row (x 128, y 255: z 0) is the output's first row, its bottom row
//   (x 128, y 128: z 0.99998, byte 254) the second.
using TovanEngine;

public class ProceduralInputsRun : MonoBehaviour
{
    static string Pixel(Color32[] pixels, int x, int y)
    {
        Color32 p = pixels[y * 2 + x];
        return p.r + "," + p.g + "," + p.b + "," + p.a;
    }

    void Start()
    {
        ProceduralMaterial material = Resources.Load("procedural/inputs", typeof(ProceduralMaterial)) as ProceduralMaterial;
        ProceduralTexture grey = material.GetGeneratedTexture("Inputs_grey");
        Debug.Log("generated at load: " + grey.HasBeenGenerated() + ", processing: " + material.isProcessing);
        Color32[] greyPixels = grey.GetPixels32(0, 0, 1, 1);
        Debug.Log("grey (0,0) " + Pixel(greyPixels, 0, 0) + " (1,1) " + Pixel(greyPixels, 1, 1));
        Color32[] normals = material.GetGeneratedTexture("Inputs_colour").GetPixels32(0, 0, 1, 1);
        Debug.Log("normals first row " + Pixel(normals, 0, 0) + " " + Pixel(normals, 1, 0));
        Debug.Log("normals second row " + Pixel(normals, 0, 1) + " " + Pixel(normals, 1, 1));
        Application.Quit();
    }
}

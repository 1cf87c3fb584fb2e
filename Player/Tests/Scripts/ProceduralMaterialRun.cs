// A game script that changes a procedural material's input, rebuilds it at once and reads the
// generated checker back: colorA, then colorB, in tiles of 16 x 8 pixels of a 32 x 16 output.
// Then the setters' rounding, an unknown input and the frozen material's refusal, and every row
// of the rounding and clamping rules on a second material: integer inputs store v + 0.5
// truncated toward zero, clamped to the truncated bounds when the input clamps (bounds beyond the
// 32-bit range and values beyond it saturate, NaN stores 0); float inputs keep v, clamped to
// their bounds only when they clamp.
using System;
using TovanEngine;

public class ProceduralMaterialRun : MonoBehaviour
{
    static string Pixel(Color32[] pixels, int x, int y)
    {
        Color32 p = pixels[y * 32 + x];
        return p.r + "," + p.g + "," + p.b + "," + p.a;
    }

    void Start()
    {
        ProceduralMaterial material = Resources.Load("procedural/checker", typeof(ProceduralMaterial)) as ProceduralMaterial;
        Debug.Log("procedural material: " + material.name);
        Debug.Log("generated at load: " + material.GetGeneratedTexture("Checker_baseColor").HasBeenGenerated());

        material.SetProceduralColor("colorA", new Color(1, 0, 0, 1));
        material.RebuildTexturesImmediately();
        Debug.Log("processing after the rebuild: " + material.isProcessing);
        ProceduralTexture texture = material.GetGeneratedTexture("Checker_baseColor");
        Color32[] pixels = texture.GetPixels32(0, 0, 1, 1);
        Debug.Log("pixels: " + pixels.Length);
        Debug.Log("(0,0) " + Pixel(pixels, 0, 0) + " (16,0) " + Pixel(pixels, 16, 0) + " (0,8) " + Pixel(pixels, 0, 8) + " (16,8) " + Pixel(pixels, 16, 8));
        Debug.Log("(15,7) " + Pixel(pixels, 15, 7) + " (31,15) " + Pixel(pixels, 31, 15));

        material.SetProceduralFloat("tiles", 2.6f);
        Debug.Log("tiles 2.6 -> " + material.GetProceduralFloat("tiles"));
        material.SetProceduralFloat("tiles", -2.6f);
        Debug.Log("tiles -2.6 -> " + material.GetProceduralFloat("tiles"));
        Debug.Log("visible unknown: " + material.IsProceduralPropertyVisible("nothing"));
        Debug.Log("descriptions: " + material.GetProceduralPropertyDescriptions().Length + ", " + material.GetProceduralPropertyDescriptions()[2].name);

        ProceduralMaterial rounding = Resources.Load("procedural/rounding", typeof(ProceduralMaterial)) as ProceduralMaterial;
        string[] inputs = {"int", "int", "intClamped", "intClamped", "intClampedWide", "int", "int", "int", "floatClamped", "floatClamped", "float"};
        float[] values = {2.6f, -2.6f, 5f, -1f, 7.4f, float.NaN, 1e30f, -1e30f, 0.9f, 0.1f, 0.9f};
        System.IFormatProvider plain = System.Globalization.CultureInfo.InvariantCulture;
        for (int i = 0; i < inputs.Length; ++i)
        {
            rounding.SetProceduralFloat(inputs[i], values[i]);
            Debug.Log(inputs[i] + " " + values[i].ToString("R", plain) + " -> " + rounding.GetProceduralFloat(inputs[i]).ToString("R", plain));
        }

        material.FreezeAndReleaseSourceData();
        Debug.Log("frozen: " + material.isFrozen);
        try
        {
            material.SetProceduralFloat("tiles", 3);
            Debug.Log("frozen setter: no exception");
        }
        catch (InvalidOperationException e)
        {
            Debug.Log("frozen setter: " + e.Message);
        }
        Application.Quit();
    }
}

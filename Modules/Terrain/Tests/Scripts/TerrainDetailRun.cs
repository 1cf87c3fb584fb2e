// Grass on the terrain scene: the camera is brought down to 5 above the left terrain, looking
// down at 45 degrees (every screen pixel then shows ground nearer than the detail distance of
// 80), and both terrains get one grass-texture detail layer of a green texture, white healthy
// and dry colours and waving off, at density 8 in every detail cell. A pixel reads as grass when
// G > 2 R and G > 2 B, which neither terrain layer gives. The screen is read back before the
// grass, with it, and with the terrains' trees and foliage switched off. Errors the engine logs
// are counted throughout. TerrainDetailRun.expected holds the lines.
using System;
using System.Collections;
using TovanEngine;

public class TerrainDetailRun : MonoBehaviour
{
    const int kDetailResolution = 64;
    const int kDensity = 8;
    int m_Errors;

    void OnLog(string message, string stackTrace, LogType type)
    {
        if (type == LogType.Error || type == LogType.Exception || type == LogType.Assert)
            ++m_Errors;
    }

    // The share of the screen's pixels that read as grass.
    static float GrassShare(Texture2D image)
    {
        Color32[] pixels = image.GetPixels32();
        int grass = 0;
        foreach (Color32 p in pixels)
            if (p.g > 2 * p.r && p.g > 2 * p.b)
                ++grass;
        return grass / (float)pixels.Length;
    }

    static void AddGrass(TerrainData data, Texture2D texture)
    {
        DetailPrototype grass = new DetailPrototype();
        grass.prototypeTexture = texture;
        grass.healthyColor = new Color(1, 1, 1, 1);
        grass.dryColor = new Color(1, 1, 1, 1);
        grass.renderMode = DetailRenderMode.GrassBillboard;
        data.wavingGrassAmount = 0;
        data.wavingGrassStrength = 0;
        data.SetDetailResolution(kDetailResolution, 8);
        data.detailPrototypes = new[] {grass};
        int[,] cells = new int[kDetailResolution, kDetailResolution];
        for (int y = 0; y < kDetailResolution; ++y)
            for (int x = 0; x < kDetailResolution; ++x)
                cells[y, x] = kDensity;
        data.SetDetailLayer(0, 0, 0, cells);
    }

    IEnumerator Start()
    {
        Application.logMessageReceived += OnLog;
        Transform camera = GameObject.Find("TerrainCamera").transform;
        camera.position = new Vector3(32, 5, 10);
        camera.rotation = Quaternion.Euler(45, 0, 0);
        Terrain left = GameObject.Find("TerrainLeft").GetComponent<Terrain>();
        Terrain right = GameObject.Find("TerrainRight").GetComponent<Terrain>();
        TerrainRunSupport.LayerAndJoin(left, right, new Color(0.8f, 0.4f, 0.2f, 1), new Color(0.2f, 0.4f, 0.8f, 1));
        yield return null;
        yield return new WaitForEndOfFrame();
        Debug.Log("terrain detail run: grass share without details " + GrassShare(TerrainRunSupport.ReadBack()));

        Texture2D green = TerrainRunSupport.Solid(new Color(0, 1, 0, 1));
        AddGrass(left.terrainData, green);
        AddGrass(right.terrainData, green);
        Debug.Log("detail distance " + left.detailObjectDistance + ", layer 0 at (10, 10) " + left.terrainData.GetDetailLayer(10, 10, 1, 1, 0)[0, 0]);
        yield return null;
        yield return null;
        yield return new WaitForEndOfFrame();
        float share = GrassShare(TerrainRunSupport.ReadBack());
        Debug.Log("grass on at least 30 % of the screen: " + (share >= 0.3f));
        if (share < 0.3f)
            Debug.Log("grass share " + share);

        left.drawTreesAndFoliage = false;
        right.drawTreesAndFoliage = false;
        yield return null;
        yield return new WaitForEndOfFrame();
        Debug.Log("grass share with foliage off " + GrassShare(TerrainRunSupport.ReadBack()));
        Debug.Log("errors " + m_Errors);
        Application.Quit();
    }
}

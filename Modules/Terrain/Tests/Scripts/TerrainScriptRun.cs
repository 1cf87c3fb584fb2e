// A terrain made from a script as a new user would: a TerrainData of 129 x 129 samples sloping up
// along x, shown by Terrain.CreateTerrainGameObject. The script reads the heights back against
// the slope's formula, tries the refusals of the array calls (each leaving the samples as they
// were), the layer prototypes' null element and the terrain's clamped values, then quits with
// the data still alive.
// TerrainScriptRun.expected holds the lines.
using System;
using System.Reflection;
using TovanEngine;

public class TerrainScriptRun : MonoBehaviour
{
    const int kResolution = 129;
    const float kSize = 128.0f;
    const float kHeight = 40.0f;

    static string Try(Action action)
    {
        try
        {
            action();
            return "no exception";
        }
        catch (Exception e)
        {
            return e.GetType().Name + " " + e.Message;
        }
    }

    // The slope: a sample's normalised height is its column over the last column.
    static float Slope(int column) { return column / (float)(kResolution - 1); }

    void Start()
    {
        TerrainData data = new TerrainData();
        data.heightmapResolution = 100;
        Debug.Log("terrain run: heightmapResolution 100 reads " + data.heightmapResolution + ", maximum " + TerrainData.maximumResolution);
        data.size = new Vector3(kSize, kHeight, kSize);

        float[,] heights = new float[kResolution, kResolution];
        for (int z = 0; z < kResolution; ++z)
            for (int x = 0; x < kResolution; ++x)
                heights[z, x] = Slope(x);
        data.SetHeights(0, 0, heights);

        float[,] row = data.GetHeights(0, 64, kResolution, 1);
        float worst = 0;
        for (int x = 0; x < kResolution; ++x)
            worst = Math.Max(worst, Math.Abs(row[0, x] - Slope(x)));
        Debug.Log("terrain run: a full row reads " + row.GetLength(0) + " x " + row.GetLength(1) + ", within 0.0001 of the slope " + (worst < 0.0001f));
        Debug.Log("terrain run: one column further " + Try(() => data.GetHeights(1, 0, kResolution, 1)));

        MethodInfo setHeights = typeof(TerrainData).GetMethod("Internal_SetHeights", BindingFlags.Instance | BindingFlags.NonPublic);
        string shortArray = Try(() =>
        {
            try { setHeights.Invoke(data, new object[] { 0, 0, 4, 4, new float[2, 2] }); }
            catch (TargetInvocationException e) { throw e.InnerException; }
        });
        Debug.Log("terrain run: a short array " + shortArray + " sample (3, 3) still " + (Math.Abs(data.GetHeights(3, 3, 1, 1)[0, 0] - Slope(3)) < 0.0001f));
        Debug.Log("terrain run: a negative alpha map corner " + Try(() => data.GetAlphamaps(-1, 0, 1, 1)));

        SplatPrototype layer = new SplatPrototype();
        Vector2 tile;
        tile.x = 5;
        tile.y = 5;
        layer.tileSize = tile;
        data.splatPrototypes = new SplatPrototype[] { layer };
        string nullElement = Try(() => { data.splatPrototypes = new SplatPrototype[] { new SplatPrototype(), new SplatPrototype(), null }; });
        SplatPrototype[] kept = data.splatPrototypes;
        Debug.Log("terrain run: a null third layer " + nullElement + ", layers kept " + kept.Length + " with tile size " + kept[0].tileSize.x);

        GameObject treePrefab = GameObject.CreatePrimitive(PrimitiveType.Cube);
        TreePrototype kind = new TreePrototype();
        kind.prefab = treePrefab;
        kind.bendFactor = 0.25f;
        data.treePrototypes = new TreePrototype[] { kind };
        TreeInstance tree = new TreeInstance();
        tree.position = new Vector3(0.5f, 0, 0.5f);
        tree.widthScale = 1;
        tree.heightScale = 1;
        tree.color.r = tree.color.g = tree.color.b = tree.color.a = 255;
        data.treeInstances = new TreeInstance[] { tree };
        TreeInstance moved = data.GetTreeInstance(0);
        moved.prototypeIndex = 1;
        string otherKind = Try(() => data.SetTreeInstance(0, moved));
        TreeInstance recoloured = data.GetTreeInstance(0);
        recoloured.color.g = 20;
        string newColour = Try(() => data.SetTreeInstance(0, recoloured));
        Debug.Log("terrain run: trees " + data.treeInstanceCount + ", bend " + data.treePrototypes[0].bendFactor + ", another prototype " + otherKind
                  + ", a new colour " + newColour + " reads " + data.GetTreeInstance(0).color.g
                  + ", index 1 " + Try(() => data.GetTreeInstance(1)));

        // Layer 0 has no detail prototype yet: the first write is refused with the database's
        // message; with a grass prototype the second lands.
        data.SetDetailResolution(64, 16);
        int[,] patch = new int[2, 3];
        patch[1, 2] = 7;
        data.SetDetailLayer(4, 5, 0, patch);
        int refused = data.GetDetailLayer(6, 6, 1, 1, 0)[0, 0];
        DetailPrototype grass = new DetailPrototype();
        grass.maxHeight = 3;
        data.detailPrototypes = new DetailPrototype[] { grass };
        data.SetDetailLayer(4, 5, 0, patch);
        Debug.Log("terrain run: detail resolution " + data.detailResolution + " per patch " + data.detailResolutionPerPatch
                  + ", cell (6, 6) of layer 0 without detail prototypes " + refused + ", with one " + data.GetDetailLayer(6, 6, 1, 1, 0)[0, 0]
                  + " (prototype max height " + data.detailPrototypes[0].maxHeight + ")"
                  + ", past the edge " + Try(() => data.GetDetailLayer(60, 0, 5, 1, 0)));

        GameObject made = Terrain.CreateTerrainGameObject(data);
        Terrain terrain = made.GetComponent<Terrain>();
        Debug.Log("terrain run: made '" + made.name + "' drawing the data " + (terrain.terrainData == data) + ", active terrain " + (Terrain.activeTerrain == terrain) + ", active terrains " + Terrain.activeTerrains.Length);

        // World x = 96 is column 96 of 128: the height there is 96 / 128 of the terrain's height.
        float sampled = terrain.SampleHeight(new Vector3(96.0f, 0.0f, 20.0f));
        float expected = 96.0f / 128.0f * kHeight;
        Debug.Log("terrain run: height at x 96 within 0.01 of " + expected.ToString("F1") + " " + (Math.Abs(sampled - expected) < 0.01f)
                  + ", interpolated halfway " + (Math.Abs(data.GetInterpolatedHeight(0.5f, 0.5f) - 0.5f * kHeight) < 0.01f));

        terrain.detailObjectDensity = 1.5f;
        float high = terrain.detailObjectDensity;
        terrain.detailObjectDensity = -0.2f;
        Debug.Log("terrain run: density 1.5 reads " + high + ", -0.2 reads " + terrain.detailObjectDensity + ", lightmap index " + terrain.lightmapIndex);
        terrain.treeLODBiasMultiplier = 0;
        Debug.Log("terrain run: treeLODBiasMultiplier 0 reads " + terrain.treeLODBiasMultiplier.ToString("F3"));
        terrain.freeUnusedRenderingResources = true;
        Debug.Log("terrain run: freeUnusedRenderingResources " + terrain.freeUnusedRenderingResources);
        int wetness = Shader.PropertyToID("_Wetness");
        MaterialPropertyBlock given = new MaterialPropertyBlock();
        given.SetFloat(wetness, 0.75f);
        terrain.SetSplatMaterialPropertyBlock(given);
        MaterialPropertyBlock read = new MaterialPropertyBlock();
        terrain.GetSplatMaterialPropertyBlock(read);
        Debug.Log("terrain run: the splat property block reads back " + read.GetFloat(wetness));
        var probes = new System.Collections.Generic.List<TovanEngine.Rendering.ReflectionProbeBlendInfo>();
        terrain.GetClosestReflectionProbes(probes);
        Debug.Log("terrain run: reflection probes lighting the terrain " + probes.Count);
        TerrainExtensions.UpdateGIMaterials(terrain);
        terrain.Flush();

        // The data stays alive into the engine's clean-up, which must take it and its base maps.
        Destroy(made);
        Application.Quit();
    }
}

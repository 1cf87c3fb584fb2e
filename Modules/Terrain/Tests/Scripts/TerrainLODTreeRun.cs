// LOD-group trees on the terrain scene seen by two cameras: the script makes a tree kind whose
// near level is a magenta box 3 wide and whose far level is a green box 2 wide inside it (the
// prefab itself inactive), plants ten of them on each of the scene's two terrains and adds a second
// camera with the first one's view that draws over it. From the scene camera's height every tree is
// in its far level, so each camera draws the green boxes alone: at frame 10 the screen shows the
// green tops lit by the formula albedo x (light + ambient) and no magenta pixel. Every terrain has
// trees of its own for each camera, so the second camera's trees are those of the third and fourth
// tree stores. Errors and neighbour warnings the engine logs are counted throughout.
// TerrainLODTreeRun.expected holds the lines.
using System;
using System.Collections;
using TovanEngine;

public class TerrainLODTreeRun : MonoBehaviour
{
    const float kNearSide = 3.0f;
    const float kFarSide = 2.0f;
    const int kTreesPerTerrain = 10;
    static readonly Color kNear = new Color(200 / 255.0f, 40 / 255.0f, 200 / 255.0f, 1);
    static readonly Color kFar = new Color(40 / 255.0f, 160 / 255.0f, 60 / 255.0f, 1);

    Camera m_Camera;
    Terrain m_Left;
    Terrain m_Right;
    TerrainLogCount m_Log;

    static Renderer BoxChild(GameObject parent, string name, float side, Color colour)
    {
        GameObject box = new GameObject(name);
        box.AddComponent<MeshFilter>().sharedMesh = TerrainRunSupport.Box(side, side);
        MeshRenderer renderer = box.AddComponent<MeshRenderer>();
        renderer.sharedMaterial = TerrainRunSupport.Colored(colour);
        box.transform.parent = parent.transform;
        return renderer;
    }

    // The near level ends where the tree covers 90% of the screen's height, the far one at 0.01%.
    static GameObject TreePrefab()
    {
        GameObject prefab = new GameObject("LODTree");
        LODGroup group = prefab.AddComponent<LODGroup>();
        Renderer near = BoxChild(prefab, "Near", kNearSide, kNear);
        Renderer far = BoxChild(prefab, "Far", kFarSide, kFar);
        group.SetLODs(new LOD[] {
            new LOD { screenRelativeTransitionHeight = 0.9f, renderers = new[] {near} },
            new LOD { screenRelativeTransitionHeight = 0.0001f, renderers = new[] {far} },
        });
        group.RecalculateBounds();
        prefab.SetActive(false);
        return prefab;
    }

    // The trees of one terrain in a row along x at world z 44, 6 to 51 into the terrain.
    static Vector3 TreeAt(Terrain terrain, int i)
    {
        Vector3 origin = terrain.transform.position;
        return new Vector3(origin.x + 6 + 5 * i, origin.y, origin.z + 44);
    }

    void Plant(Terrain terrain, GameObject prefab)
    {
        TreePrototype kind = new TreePrototype();
        kind.prefab = prefab;
        terrain.terrainData.treePrototypes = new[] {kind};
        terrain.treeBillboardDistance = 1000;
        Vector3 size = terrain.terrainData.size;
        for (int i = 0; i < kTreesPerTerrain; ++i)
        {
            TreeInstance tree = new TreeInstance();
            tree.position = new Vector3((6 + 5 * i) / size.x, 0, 44 / size.z);
            tree.widthScale = tree.heightScale = 1;
            Color32 white = new Color32();
            white.r = white.g = white.b = white.a = 255;
            tree.color = tree.lightmapColor = white;
            tree.prototypeIndex = 0;
            terrain.AddTreeInstance(tree);
        }
    }

    static bool IsNear(Color32 c) { return c.r > c.g + 75 && c.b > c.g + 75; }

    // The far boxes' tops, seen from above, against the formula.
    int FarTopsLit(Texture2D image)
    {
        int lit = 0;
        foreach (Terrain terrain in new[] {m_Left, m_Right})
            for (int i = 0; i < kTreesPerTerrain; ++i)
            {
                Vector3 at = TreeAt(terrain, i);
                Vector3 screen = m_Camera.WorldToScreenPoint(new Vector3(at.x, at.y + kFarSide, at.z));
                Color top = image.GetPixel((int)Math.Floor(screen.x), (int)Math.Floor(screen.y));
                if (TerrainRunSupport.Lit(top, kFar, 1.0f))
                    ++lit;
                else
                    Debug.Log("tree " + i + " of " + terrain.name + " top " + top.r + ", " + top.g + ", " + top.b);
            }
        return lit;
    }

    IEnumerator Start()
    {
        m_Log = new TerrainLogCount();
        TerrainRunSupport.SetUpScene(out m_Camera, out m_Left, out m_Right);
        GameObject prefab = TreePrefab();
        Plant(m_Left, prefab);
        Plant(m_Right, prefab);

        // The second camera sees what the first sees and draws over it.
        GameObject secondObject = new GameObject("SecondCamera");
        secondObject.transform.position = m_Camera.transform.position;
        secondObject.transform.rotation = m_Camera.transform.rotation;
        Camera second = secondObject.AddComponent<Camera>();
        second.fieldOfView = m_Camera.fieldOfView;
        second.nearClipPlane = m_Camera.nearClipPlane;
        second.farClipPlane = m_Camera.farClipPlane;
        second.depth = m_Camera.depth + 1;
        second.clearFlags = CameraClearFlags.Depth;
        Debug.Log("terrain LOD tree run: " + m_Left.terrainData.treeInstanceCount + " and " + m_Right.terrainData.treeInstanceCount + " trees, " + Camera.allCamerasCount + " cameras");

        while (Time.frameCount < 10)
            yield return null;
        yield return new WaitForEndOfFrame();
        Texture2D image = TerrainRunSupport.ReadBack();
        Debug.Log("frame 10: far-level tops lit by the formula " + FarTopsLit(image) + " of " + 2 * kTreesPerTerrain + ", near-level pixels " + TerrainRunSupport.CountPixels(image, IsNear));
        Debug.Log("errors " + m_Log.errors + ", neighbor warnings " + m_Log.neighborWarnings);
        Application.Quit();
    }
}

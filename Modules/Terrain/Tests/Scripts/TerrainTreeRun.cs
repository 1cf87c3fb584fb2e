// Trees on the terrain scene: the script gives the scene's two neighbouring terrains their layers,
// makes a tree kind from a green box 3 wide and 3 high (the prefab itself inactive) and plants 50
// of them on the left terrain in a 10 x 5 grid, all drawn as meshes. At frames 5 and 60 it reads
// the screen back: the top of each tree against the lighting formula albedo x (light + ambient),
// the tree-coloured pixels on screen and the seam's pixels against the clear colour. Then a box in
// view flushes both terrains from its OnWillRenderObject for about twenty frames, between their
// cull and their draw; afterwards the trees draw again. Errors and neighbour warnings the engine
// logs are counted throughout. TerrainTreeRun.expected holds the lines.
using System;
using System.Collections;
using TovanEngine;

public class FlushOnWillRender : MonoBehaviour
{
    public Terrain[] terrains;
    public int flushes;

    void OnWillRenderObject()
    {
        foreach (Terrain terrain in terrains)
            terrain.Flush();
        ++flushes;
    }
}

public class TerrainTreeRun : MonoBehaviour
{
    const float kTreeSide = 3.0f;
    static readonly Color kLeaves = new Color(40 / 255.0f, 160 / 255.0f, 60 / 255.0f, 1);

    Camera m_Camera;
    Terrain m_Left;
    Terrain m_Right;
    TerrainLogCount m_Log;

    static GameObject BoxObject(string name, Color colour)
    {
        GameObject box = new GameObject(name);
        box.AddComponent<MeshFilter>().sharedMesh = TerrainRunSupport.Box(kTreeSide, kTreeSide);
        box.AddComponent<MeshRenderer>().sharedMaterial = TerrainRunSupport.Colored(colour);
        return box;
    }

    static GameObject TreePrefab()
    {
        GameObject prefab = BoxObject("TreeBox", kLeaves);
        prefab.SetActive(false);
        return prefab;
    }

    static Vector3 TreeAt(int i) { return new Vector3(6 + 5 * (i % 10), 0, 44 + 4 * (i / 10)); }

    static bool IsLeaves(Color32 c) { return c.g > c.r + 75 && c.g > c.b + 75; }

    int TreeTopsLit(Texture2D image)
    {
        int lit = 0;
        for (int i = 0; i < 50; ++i)
        {
            Vector3 at = TreeAt(i);
            Vector3 screen = m_Camera.WorldToScreenPoint(new Vector3(at.x, kTreeSide, at.z));
            Color top = image.GetPixel((int)Math.Floor(screen.x), (int)Math.Floor(screen.y));
            if (TerrainRunSupport.Lit(top, kLeaves, 1.0f))
                ++lit;
            else if (lit == i)
                Debug.Log("tree " + i + " top " + top);
        }
        return lit;
    }

    Texture2D Check(int frame)
    {
        Texture2D image = TerrainRunSupport.ReadBack();
        int leaves = TerrainRunSupport.CountPixels(image, IsLeaves);
        // Each box's top covers about 6 x 6 pixels from the camera's height.
        Debug.Log("frame " + frame + ": tree tops lit by the formula " + TreeTopsLit(image) + " of 50, tree-coloured pixels over 1000 " + (leaves > 1000) +
                  ", clear pixels along the seam " + TerrainRunSupport.ClearAlongSeam(image, m_Camera, m_Left));
        return image;
    }

    IEnumerator Start()
    {
        m_Log = new TerrainLogCount();
        TerrainRunSupport.SetUpScene(out m_Camera, out m_Left, out m_Right);

        TreePrototype kind = new TreePrototype();
        kind.prefab = TreePrefab();
        m_Left.terrainData.treePrototypes = new[] {kind};
        m_Left.treeBillboardDistance = 1000;
        for (int i = 0; i < 50; ++i)
        {
            Vector3 at = TreeAt(i);
            TreeInstance tree = new TreeInstance();
            tree.position = new Vector3(at.x / 64, 0, at.z / 64);
            tree.widthScale = tree.heightScale = 1;
            Color32 white = new Color32();
            white.r = white.g = white.b = white.a = 255;
            tree.color = tree.lightmapColor = white;
            tree.prototypeIndex = 0;
            m_Left.AddTreeInstance(tree);
        }
        Debug.Log("terrain tree run: " + m_Left.terrainData.treeInstanceCount + " trees");

        while (Time.frameCount < 5)
            yield return null;
        yield return new WaitForEndOfFrame();
        Check(5);
        while (Time.frameCount < 60)
            yield return null;
        yield return new WaitForEndOfFrame();
        TerrainRunSupport.SaveFrame(Check(60), "frame60.rgb");

        // A red box on the right terrain, in view, flushes the terrains while they are queued.
        GameObject marker = BoxObject("Flusher", new Color(0.8f, 0.1f, 0.1f, 1));
        marker.transform.position = new Vector3(100, 0, 50);
        FlushOnWillRender flusher = marker.AddComponent<FlushOnWillRender>();
        flusher.terrains = new[] {m_Left, m_Right};
        while (Time.frameCount < 80)
            yield return null;
        Destroy(marker);
        // One flush a frame from the box's first drawn frame on.
        Debug.Log("flushed between cull and draw at least 15 times: " + (flusher.flushes >= 15) + (flusher.flushes >= 15 ? "" : " (" + flusher.flushes + ")"));
        while (Time.frameCount < 90)
            yield return null;
        yield return new WaitForEndOfFrame();
        Check(90);
        Debug.Log("errors " + m_Log.errors + ", neighbor warnings " + m_Log.neighborWarnings);
        Application.Quit();
    }
}

// Sprite, sprite renderer, atlas and sorting group calls from a game's own script in the running
// player: each check logs one line, compared with SpriteScriptChecks.expected.
using System;
using TovanEngine;
using TovanEngine.Q2D;
using TovanEngine.Rendering;

public class SpriteScriptChecks : MonoBehaviour
{
    static Vector2 V(float x, float y)
    {
        Vector2 v;
        v.x = x;
        v.y = y;
        return v;
    }

    static void Expect(string what, Action action)
    {
        try
        {
            action();
            Debug.Log(what + ": no exception");
        }
        catch (Exception e)
        {
            Debug.Log(what + ": " + e.GetType().Name + ": " + e.Message);
        }
    }

    void Start()
    {
        Texture2D texture = new Texture2D(64, 64);
        Expect("Create 65 wide", () => Sprite.Create(texture, new Rect(0, 0, 65, 64), V(0.5f, 0.5f)));
        Expect("Create ppu 0", () => Sprite.Create(texture, new Rect(0, 0, 64, 64), V(0.5f, 0.5f), 0.0f));
        Sprite full = Sprite.Create(texture, new Rect(0, 0, 64, 64), V(0.5f, 0.5f), 100.0f, 0, SpriteMeshType.FullRect);
        full.name = "S";
        Debug.Log("created " + full.rect.width + " x " + full.rect.height + " at " + full.pixelsPerUnit + ", pivot " + full.pivot.x + ", " + full.pivot.y);
        Debug.Log("packed " + full.packed);
        Expect("packingMode", () => { var mode = full.packingMode; });
        full.OverrideGeometry(new Vector2[] { V(0, 0), V(64, 0), V(0, 64) }, new ushort[] { 0, 1, 2 });
        Debug.Log("triangles " + full.triangles.Length + ", vertices " + full.vertices.Length);

        GameObject go = new GameObject("Drawn");
        SpriteRenderer renderer = go.AddComponent<SpriteRenderer>();
        renderer.sprite = full;
        renderer.color = new Color(0.25f, 0.5f, 0.75f, 1.0f);
        Color color = renderer.color;
        Debug.Log("color " + color.r + " " + color.g + " " + color.b + ", sprite " + (renderer.sprite == full));
        renderer.drawMode = SpriteDrawMode.Sliced;
        renderer.size = V(2, 3);
        Debug.Log("size " + renderer.size.x + " x " + renderer.size.y + ", tiling " + renderer.shouldSupportTiling);

        SortingGroup group = go.AddComponent<SortingGroup>();
        group.sortingOrder = 40000;
        Debug.Log("sortingOrder " + group.sortingOrder);
        group.sortingLayerID = 999;
        Debug.Log("sortingLayerID " + group.sortingLayerID);

        SpriteMask mask = go.AddComponent<SpriteMask>();
        mask.alphaCutoff = -0.5f;
        Debug.Log("alphaCutoff " + mask.alphaCutoff);

        SpriteAtlasManager.atlasRequested += (tag, register) => Debug.Log("atlas requested " + tag);
        Application.Quit();
    }
}

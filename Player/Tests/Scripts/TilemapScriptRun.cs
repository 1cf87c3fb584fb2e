// A grid with a tilemap built from code: a row of four cells filled with a tile that refreshes its
// neighbours, the tilemap's bounds and colours as the tile gave them, the used-tile queries and
// the argument checks; each check logs one line, compared with TilemapScriptRun.expected.
using System;
using TovanEngine;
using TovanEngine.Tilemaps;

// Refreshes its cell and the four beside it; every cell it gives data turns red.
public class NeighbourTile : TileBase
{
    public override void RefreshTile(Vector3Int position, ITilemap tilemap)
    {
        tilemap.RefreshTile(position);
        tilemap.RefreshTile(new Vector3Int(position.x - 1, position.y, position.z));
        tilemap.RefreshTile(new Vector3Int(position.x + 1, position.y, position.z));
        tilemap.RefreshTile(new Vector3Int(position.x, position.y - 1, position.z));
        tilemap.RefreshTile(new Vector3Int(position.x, position.y + 1, position.z));
    }

    public override void GetTileData(Vector3Int position, ITilemap tilemap, ref TileData tileData)
    {
        Debug.Log("GetTileData " + position);
        tileData.color = new Color { r = 1, g = 0, b = 0, a = 1 };
    }
}

// Its data comes with a game object to instantiate; StartUp names what it received.
public class GameObjectTile : TileBase
{
    public GameObject prefab;

    public override void GetTileData(Vector3Int position, ITilemap tilemap, ref TileData tileData) { tileData.gameObject = prefab; }

    public override bool StartUp(Vector3Int position, ITilemap tilemap, GameObject go)
    {
        Debug.Log("StartUp received " + (go != null ? go.name : "null") + " under " + (go != null && go.transform.parent != null ? go.transform.parent.name : "nothing"));
        return true;
    }
}

// A failure of the tile's own kind (its log lines stay apart from exceptions nobody expected).
public class TileDataFailure : Exception
{
    public TileDataFailure(string message) : base(message) {}
}

public class ThrowingTile : TileBase
{
    public override void GetTileData(Vector3Int position, ITilemap tilemap, ref TileData tileData)
    {
        tileData.color = new Color { r = 0, g = 1, b = 0, a = 1 };
        throw new TileDataFailure("no data here");
    }
}

// Refreshes the cell it is asked about from inside GetTileData.
public class RecursiveTile : TileBase
{
    public static int calls;

    public override void GetTileData(Vector3Int position, ITilemap tilemap, ref TileData tileData)
    {
        ++calls;
        tilemap.RefreshTile(position);
    }
}

public class TilemapScriptRun : MonoBehaviour
{
    static string Text(Color c) { return "(" + c.r + ", " + c.g + ", " + c.b + ", " + c.a + ")"; }

    static void Expect(string what, Func<object> call)
    {
        try
        {
            Debug.Log(what + " = " + call());
        }
        catch (Exception e)
        {
            Debug.Log(what + " raised " + e.GetType().Name + ": " + e.Message);
        }
    }

    void Start()
    {
        var gridObject = new GameObject("Grid");
        gridObject.AddComponent<Grid>();
        var mapObject = new GameObject("Map");
        mapObject.transform.parent = gridObject.transform;
        Tilemap tilemap = mapObject.AddComponent<Tilemap>();
        Expect("layout grid found", () => tilemap.layoutGrid != null);

        NeighbourTile tile = ScriptableObject.CreateInstance<NeighbourTile>();
        var row = new Vector3Int[4];
        var tiles = new TileBase[4];
        for (int x = 0; x < 4; ++x)
        {
            row[x] = new Vector3Int(x, 0, 0);
            tiles[x] = tile;
        }
        tilemap.SetTiles(row, tiles);
        Expect("used tiles", () => tilemap.GetUsedTilesCount());
        Expect("cell bounds", () => tilemap.cellBounds);
        for (int x = 0; x < 4; ++x)
            Expect("colour of cell " + x, () => Text(tilemap.GetColor(row[x])));
        Expect("has tile at (9, 9, 0)", () => tilemap.HasTile(new Vector3Int(9, 9, 0)));

        tilemap.SetTiles(new Vector3Int[3], new TileBase[2]);
        Expect("tiles after a mismatched call", () => tilemap.GetUsedTilesCount());
        for (int i = 0; i < 4; ++i)
            tilemap.SetTile(new Vector3Int(10 + i, 5, 0), ScriptableObject.CreateInstance<NeighbourTile>());
        var two = new TileBase[2];
        Expect("used tiles into two places", () => tilemap.GetUsedTilesNonAlloc(two) + ", first is the row's tile: " + (two[0] == tile));
        Expect("a block of 2^20 x 2^20 cells", () => tilemap.GetTilesBlock(new BoundsInt(new Vector3Int(0, 0, 0), new Vector3Int(1 << 20, 1 << 20, 1))).Length);
        var prefab = new GameObject("Prefab");
        var objectTile = ScriptableObject.CreateInstance<GameObjectTile>();
        objectTile.prefab = prefab;
        tilemap.SetTile(new Vector3Int(0, 3, 0), objectTile);
        Expect("instantiated object", () => tilemap.GetInstantiatedObject(new Vector3Int(0, 3, 0)).name);

        tilemap.SetTile(new Vector3Int(1, 3, 0), ScriptableObject.CreateInstance<ThrowingTile>());
        Expect("colour of the throwing tile's cell", () => Text(tilemap.GetColor(new Vector3Int(1, 3, 0))));

        tilemap.SetTile(new Vector3Int(2, 3, 0), ScriptableObject.CreateInstance<RecursiveTile>());
        Expect("GetTileData calls of the recursive tile", () => RecursiveTile.calls);

        var gone = new GameObject("Gone").AddComponent<Tilemap>();
        DestroyImmediate(gone.gameObject);
        Expect("SetTiles on a destroyed tilemap", () => { gone.SetTiles(new Vector3Int[1], new TileBase[1]); return "no exception"; });
        Expect("HasTile on a destroyed tilemap", () => gone.HasTile(new Vector3Int(0, 0, 0)));
        Application.Quit();
    }
}

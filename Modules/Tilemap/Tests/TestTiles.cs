// Tile scripts for the tilemap module's script tests, compiled into TestTiles.dll.
using System;
using TovanEngine;
using TovanEngine.Tilemaps;

namespace TilemapTests
{
    // Refreshes its cell and the four beside it; gives red.
    public class NeighbourTile : TileBase
    {
        public static int dataCalls;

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
            ++dataCalls;
            tileData.color = new Color { r = 1, g = 0, b = 0, a = 1 };
        }
    }

    // Overrides GetTileData only: the tilemap never calls StartUp or GetTileAnimationData on it.
    public class OnlyDataTile : TileBase
    {
        public static int startUps;

        public override void GetTileData(Vector3Int position, ITilemap tilemap, ref TileData tileData)
        {
            tileData.color = new Color { r = 0, g = 0, b = 1, a = 1 };
        }
    }

    public static class TileFactory
    {
        public static ScriptableObject Make(string name)
        {
            if (name == "NeighbourTile")
                return ScriptableObject.CreateInstance<NeighbourTile>();
            return ScriptableObject.CreateInstance<OnlyDataTile>();
        }

        public static int DataCalls() { return NeighbourTile.dataCalls; }
    }
}

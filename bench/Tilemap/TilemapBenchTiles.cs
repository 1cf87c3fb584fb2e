// The tile of the tilemap script benchmark: ten lines that give a sprite, a colour and flags.
using TovanEngine;
using TovanEngine.Tilemaps;

namespace TilemapBench
{
    public class ColourTile : TileBase
    {
        public Object sprite;

        public override void GetTileData(Vector3Int position, ITilemap tilemap, ref TileData tileData)
        {
            tileData.sprite = sprite;
            tileData.color = new Color { r = 1, g = 0.5f, b = 0.25f, a = 1 };
            tileData.flags = TileFlags.LockColor;
        }
    }

    public static class Calls
    {
        // The reference: a call with GetTileData's arguments that does nothing.
        public static void Empty(Vector3Int position, ITilemap tilemap, ref TileData tileData) {}

        public static ScriptableObject MakeTile() { return ScriptableObject.CreateInstance<ColourTile>(); }
    }
}

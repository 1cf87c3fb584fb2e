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

    // A frame of an animation: any engine object stands for a sprite here.
    public class FrameAsset : ScriptableObject {}

    // Three frames at speed 1 from time 0.
    public class AnimatedTile : TileBase
    {
        TovanEngine.Object[] m_Frames;

        public override void GetTileData(Vector3Int position, ITilemap tilemap, ref TileData tileData) {}

        public override bool GetTileAnimationData(Vector3Int position, ITilemap tilemap, ref TileAnimationData tileAnimationData)
        {
            if (m_Frames == null)
                m_Frames = new TovanEngine.Object[] { CreateInstance<FrameAsset>(), CreateInstance<FrameAsset>(), CreateInstance<FrameAsset>() };
            tileAnimationData.animatedSprites = m_Frames;
            tileAnimationData.animationSpeed = 1;
            tileAnimationData.animationStartTime = 0;
            return true;
        }
    }

    public static class TileFactory
    {
        public static ScriptableObject Make(string name)
        {
            if (name == "NeighbourTile")
                return ScriptableObject.CreateInstance<NeighbourTile>();
            if (name == "AnimatedTile")
                return ScriptableObject.CreateInstance<AnimatedTile>();
            return ScriptableObject.CreateInstance<OnlyDataTile>();
        }

        public static int DataCalls() { return NeighbourTile.dataCalls; }
    }
}

using System;

namespace TovanEngine.Tilemaps
{
    [Flags]
    public enum TileFlags { None = 0, LockColor = 1, LockTransform = 2, LockAll = 3 }

    // What a tile shows in one cell, filled by TileBase.GetTileData.
    public struct TileData
    {
        // The cell's sprite (a Sprite asset).
        public Object sprite;
        public Color color;
        public Matrix4x4 transform;
        public GameObject gameObject;
        public TileFlags flags;
        public int colliderType;
    }

    // The frames of an animated cell, filled by TileBase.GetTileAnimationData.
    public struct TileAnimationData
    {
        public Object[] animatedSprites;
        public float animationSpeed;
        public float animationStartTime;
    }

    // The base of every tile asset: the tilemap asks it which cells to refresh, what a cell shows,
    // tells it when the cell's game object was made, and asks whether the cell animates.
    public abstract class TileBase : ScriptableObject
    {
        public virtual void RefreshTile(Vector3Int position, ITilemap tilemap) { tilemap.RefreshTile(position); }
        public virtual void GetTileData(Vector3Int position, ITilemap tilemap, ref TileData tileData) {}
        public virtual bool GetTileAnimationData(Vector3Int position, ITilemap tilemap, ref TileAnimationData tileAnimationData) { return false; }
        public virtual bool StartUp(Vector3Int position, ITilemap tilemap, GameObject go) { return false; }
    }

    // A tile of fixed values.
    public class Tile : TileBase
    {
        public Object sprite;
        public Color color = new Color { r = 1, g = 1, b = 1, a = 1 };
        public Matrix4x4 transform = Matrix4x4.identity;
        public GameObject gameObject;
        public TileFlags flags = TileFlags.LockColor;
        public int colliderType;

        public override void GetTileData(Vector3Int position, ITilemap tilemap, ref TileData tileData)
        {
            tileData.sprite = sprite;
            tileData.color = color;
            tileData.transform = transform;
            tileData.gameObject = gameObject;
            tileData.flags = flags;
            tileData.colliderType = colliderType;
        }
    }

    // The tilemap as a tile script sees it during a call; the engine points it at the tilemap
    // on whose behalf it calls.
    public class ITilemap
    {
        internal Tilemap m_Tilemap;

        static ITilemap CreateInstance() { return new ITilemap(); }

        public Vector3Int origin { get { return m_Tilemap.origin; } }
        public Vector3Int size { get { return m_Tilemap.size; } }
        public TileBase GetTile(Vector3Int position) { return m_Tilemap.GetTile(position); }
        public T GetTile<T>(Vector3Int position) where T : TileBase { return m_Tilemap.GetTile(position) as T; }
        public void RefreshTile(Vector3Int position) { m_Tilemap.RefreshTile(position); }
        public Color GetColor(Vector3Int position) { return m_Tilemap.GetColor(position); }
        public Object GetSprite(Vector3Int position) { return m_Tilemap.GetSprite(position); }
        public Matrix4x4 GetTransformMatrix(Vector3Int position) { return m_Tilemap.GetTransformMatrix(position); }
        public TileFlags GetTileFlags(Vector3Int position) { return m_Tilemap.GetTileFlags(position); }
    }
}

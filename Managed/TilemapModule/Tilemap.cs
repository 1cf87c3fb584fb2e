using System.Runtime.CompilerServices;

namespace TovanEngine.Tilemaps
{
    // A sparse grid of tiles placed through the grid above it. Each occupied cell holds a tile asset
    // and what the asset's script gave it: a sprite, a colour, a transform, flags, a collider type
    // and a game object to instantiate.
    public sealed partial class Tilemap : GridLayout
    {
        public enum Orientation { XY = 0, XZ = 1, YX = 2, YZ = 3, ZX = 4, ZY = 5, Custom = 6 }

        public extern Grid layoutGrid { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public BoundsInt cellBounds { get { return new BoundsInt(origin, size); } }
        public Bounds localBounds { get { Bounds value; INTERNAL_get_localBounds(out value); return value; } }
        public extern float animationFrameRate { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public Color color { get { Color value; INTERNAL_get_color(out value); return value; } set { INTERNAL_set_color(ref value); } }
        public Vector3Int origin { get { Vector3Int value; INTERNAL_get_origin(out value); return value; } set { INTERNAL_set_origin(ref value); } }
        public Vector3Int size { get { Vector3Int value; INTERNAL_get_size(out value); return value; } set { INTERNAL_set_size(ref value); } }
        public Vector3 tileAnchor { get { Vector3 value; INTERNAL_get_tileAnchor(out value); return value; } set { INTERNAL_set_tileAnchor(ref value); } }
        public extern Orientation orientation { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public Matrix4x4 orientationMatrix
        {
            get { Matrix4x4 value; INTERNAL_get_orientationMatrix(out value); return value; }
            set { INTERNAL_set_orientationMatrix(ref value); }
        }

        public TileBase GetTile(Vector3Int position) { return INTERNAL_CALL_GetTileAsset(this, ref position) as TileBase; }
        public T GetTile<T>(Vector3Int position) where T : TileBase { return INTERNAL_CALL_GetTileAsset(this, ref position) as T; }
        public void SetTile(Vector3Int position, TileBase tile) { INTERNAL_CALL_SetTileAsset(this, ref position, tile); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetTileAssets(Vector3Int[] positionArray, TileBase[] tileArray);
        public void SetTiles(Vector3Int[] positionArray, TileBase[] tileArray) { SetTileAssets(positionArray, tileArray); }
        public void SetTilesBlock(BoundsInt position, TileBase[] tileArray)
        {
            Vector3Int start = position.position, extent = position.size;
            INTERNAL_CALL_SetTileAssetsBlock(this, ref start, ref extent, tileArray);
        }
        public TileBase[] GetTilesBlock(BoundsInt bounds)
        {
            Vector3Int start = bounds.position, extent = bounds.size;
            Object[] assets = INTERNAL_CALL_GetTileAssetsBlock(this, ref start, ref extent);
            TileBase[] tiles = new TileBase[assets.Length];
            for (int i = 0; i < assets.Length; ++i)
                tiles[i] = assets[i] as TileBase;
            return tiles;
        }
        public bool HasTile(Vector3Int position) { return INTERNAL_CALL_HasTile(this, ref position); }
        public void RefreshTile(Vector3Int position) { INTERNAL_CALL_RefreshTile(this, ref position); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void RefreshAllTiles();
        public void SwapTile(TileBase changeTile, TileBase newTile) { INTERNAL_CALL_SwapTileAsset(this, changeTile, newTile); }
        public bool ContainsTile(TileBase tileAsset) { return INTERNAL_CALL_ContainsTileAsset(this, tileAsset); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int GetUsedTilesCount();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int GetUsedTilesNonAlloc(TileBase[] usedTiles);
        public Object GetSprite(Vector3Int position) { return INTERNAL_CALL_GetSprite(this, ref position); }
        public Matrix4x4 GetTransformMatrix(Vector3Int position) { Matrix4x4 value; INTERNAL_CALL_GetTransformMatrix(this, ref position, out value); return value; }
        public void SetTransformMatrix(Vector3Int position, Matrix4x4 transform) { INTERNAL_CALL_SetTransformMatrix(this, ref position, ref transform); }
        public Color GetColor(Vector3Int position) { Color value; INTERNAL_CALL_GetTileColor(this, ref position, out value); return value; }
        public void SetColor(Vector3Int position, Color color) { INTERNAL_CALL_SetTileColor(this, ref position, ref color); }
        public TileFlags GetTileFlags(Vector3Int position) { return (TileFlags)INTERNAL_CALL_GetTileFlags(this, ref position); }
        public void SetTileFlags(Vector3Int position, TileFlags flags) { INTERNAL_CALL_SetTileFlags(this, ref position, (int)flags); }
        public void AddTileFlags(Vector3Int position, TileFlags flags) { INTERNAL_CALL_AddTileFlags(this, ref position, (int)flags); }
        public void RemoveTileFlags(Vector3Int position, TileFlags flags) { INTERNAL_CALL_RemoveTileFlags(this, ref position, (int)flags); }
        public GameObject GetInstantiatedObject(Vector3Int position) { return INTERNAL_CALL_GetInstantiatedObject(this, ref position) as GameObject; }
        public void SetColliderType(Vector3Int position, int colliderType) { INTERNAL_CALL_SetColliderType(this, ref position, colliderType); }
        public int GetColliderType(Vector3Int position) { return INTERNAL_CALL_GetColliderType(this, ref position); }
        public void FloodFill(Vector3Int position, TileBase tile) { INTERNAL_CALL_FloodFill(this, ref position, tile); }
        public void BoxFill(Vector3Int position, TileBase tile, int startX, int startY, int endX, int endY) { INTERNAL_CALL_BoxFill(this, ref position, tile, startX, startY, endX, endY); }
        public void ClearAllTiles() { INTERNAL_CALL_ClearAllTiles(this); }
        public void ResizeBounds() { INTERNAL_CALL_ResizeBounds(this); }
        public void CompressBounds() { INTERNAL_CALL_CompressBounds(this); }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_localBounds(out Bounds value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_color(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_color(ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_origin(out Vector3Int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_origin(ref Vector3Int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_size(out Vector3Int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_size(ref Vector3Int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_tileAnchor(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_tileAnchor(ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_orientationMatrix(out Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_orientationMatrix(ref Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Object INTERNAL_CALL_GetTileAsset(Tilemap self, ref Vector3Int position);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetTileAsset(Tilemap self, ref Vector3Int position, Object tile);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetTileAssetsBlock(Tilemap self, ref Vector3Int position, ref Vector3Int blockSize, Object[] tiles);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Object[] INTERNAL_CALL_GetTileAssetsBlock(Tilemap self, ref Vector3Int position, ref Vector3Int blockSize);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_HasTile(Tilemap self, ref Vector3Int position);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_RefreshTile(Tilemap self, ref Vector3Int position);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SwapTileAsset(Tilemap self, Object changeTile, Object newTile);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_ContainsTileAsset(Tilemap self, Object tileAsset);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Object INTERNAL_CALL_GetSprite(Tilemap self, ref Vector3Int position);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetTransformMatrix(Tilemap self, ref Vector3Int position, out Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetTransformMatrix(Tilemap self, ref Vector3Int position, ref Matrix4x4 transform);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetTileColor(Tilemap self, ref Vector3Int position, out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetTileColor(Tilemap self, ref Vector3Int position, ref Color color);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_GetTileFlags(Tilemap self, ref Vector3Int position);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetTileFlags(Tilemap self, ref Vector3Int position, int flags);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_AddTileFlags(Tilemap self, ref Vector3Int position, int flags);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_RemoveTileFlags(Tilemap self, ref Vector3Int position, int flags);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Object INTERNAL_CALL_GetInstantiatedObject(Tilemap self, ref Vector3Int position);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetColliderType(Tilemap self, ref Vector3Int position, int colliderType);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_GetColliderType(Tilemap self, ref Vector3Int position);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_FloodFill(Tilemap self, ref Vector3Int position, Object tile);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_BoxFill(Tilemap self, ref Vector3Int position, Object tile, int startX, int startY, int endX, int endY);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_ClearAllTiles(Tilemap self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_ResizeBounds(Tilemap self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_CompressBounds(Tilemap self);
    }
}

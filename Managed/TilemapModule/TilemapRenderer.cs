using System.Runtime.CompilerServices;

namespace TovanEngine.Tilemaps
{
    // Draws the tilemap of its game object in chunks of cells, from the corner its sort order names.
    public sealed class TilemapRenderer : Renderer
    {
        public enum SortOrder { BottomLeft = 0, BottomRight = 1, TopLeft = 2, TopRight = 3 }

        public Vector3Int chunkSize
        {
            get { Vector3Int value; INTERNAL_get_chunkSize(out value); return value; }
            set { INTERNAL_set_chunkSize(ref value); }
        }
        public extern int maxChunkCount { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int maxFrameAge { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern SortOrder sortOrder { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern SpriteMaskInteraction maskInteraction { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_chunkSize(out Vector3Int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_chunkSize(ref Vector3Int value);
    }
}

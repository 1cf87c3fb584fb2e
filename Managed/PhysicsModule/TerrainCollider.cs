using System.Runtime.CompilerServices;

namespace TovanEngine
{
    // A collider shaped by a terrain's heightmap, carrying the colliders of its trees when they
    // are enabled. Without terrain data it has no shape.
    public sealed class TerrainCollider : Collider
    {
        public extern TerrainData terrainData { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }
}

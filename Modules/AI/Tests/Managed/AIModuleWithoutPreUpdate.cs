// A navigation assembly as a broken install might carry it: the module's NavMesh class without
// its pre-update method, and a hit record that lost its last field.
namespace TovanEngine.AI
{
    public static class NavMesh
    {
    }

    public struct NavMeshHit
    {
        public float x, y, z, nx, ny, nz, distance;
        public int mask;
    }
}

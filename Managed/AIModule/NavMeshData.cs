using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace TovanEngine.AI
{
    [StructLayout(LayoutKind.Sequential)]
    public struct NavMeshBuildDebugSettings
    {
        byte m_Flags;
    }

    // The settings a navmesh is built with for one agent type, laid out as the engine's record.
    [StructLayout(LayoutKind.Sequential)]
    public partial struct NavMeshBuildSettings
    {
        public int agentTypeID;
        public float agentRadius;
        public float agentHeight;
        public float agentSlope;
        public float agentClimb;
        public float ledgeDropHeight;
        public float maxJumpAcrossDistance;
        public float minRegionArea;
        int m_OverrideVoxelSize;
        public float voxelSize;
        int m_OverrideTileSize;
        public int tileSize;
        int m_AccuratePlacement;
        NavMeshBuildDebugSettings m_Debug;

        public bool overrideVoxelSize { get { return m_OverrideVoxelSize != 0; } set { m_OverrideVoxelSize = value ? 1 : 0; } }
        public bool overrideTileSize { get { return m_OverrideTileSize != 0; } set { m_OverrideTileSize = value ? 1 : 0; } }
    }

    // The surface's triangles, as NavMesh.CalculateTriangulation answers them.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class NavMeshTriangulation
    {
        public Vector3[] vertices;
        public int[] indices;
        public int[] areas;
    }

    // Navmesh tiles built for one agent type, with the pose they are added at.
    public sealed class NavMeshData : Object
    {
        public NavMeshData() { Internal_Create(this, 0); }
        public NavMeshData(int agentTypeID) { Internal_Create(this, agentTypeID); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_Create(NavMeshData mono, int agentTypeID);

        public Bounds sourceBounds { get { Bounds value; INTERNAL_get_sourceBounds(out value); return value; } }
        public Vector3 position
        {
            get { Vector3 value; INTERNAL_get_position(out value); return value; }
            set { INTERNAL_set_position(ref value); }
        }
        public Quaternion rotation
        {
            get { Quaternion value; INTERNAL_get_rotation(out value); return value; }
            set { INTERNAL_set_rotation(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_sourceBounds(out Bounds value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_position(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_position(ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_rotation(out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_rotation(ref Quaternion value);
    }

    public struct NavMeshDataInstance
    {
        internal int m_Handle;
        public bool valid { get { return NavMesh.IsValidNavMeshDataHandle(m_Handle); } }
        public void Remove() { NavMesh.RemoveNavMeshDataInternal(m_Handle); }
        public Object owner
        {
            get { return NavMesh.InternalGetOwner(m_Handle); }
            set { NavMesh.InternalSetOwner(m_Handle, value != null ? value.GetInstanceID() : 0); }
        }
    }
}

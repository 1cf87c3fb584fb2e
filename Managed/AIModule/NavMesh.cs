using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace TovanEngine.AI
{
    // The answer of the navmesh's ray, edge and sample queries, laid out as the engine's record.
    [StructLayout(LayoutKind.Sequential)]
    public struct NavMeshHit
    {
        Vector3 m_Position;
        Vector3 m_Normal;
        float m_Distance;
        int m_Mask;
        int m_Hit;

        public Vector3 position { get { return m_Position; } set { m_Position = value; } }
        public Vector3 normal { get { return m_Normal; } set { m_Normal = value; } }
        public float distance { get { return m_Distance; } set { m_Distance = value; } }
        public int mask { get { return m_Mask; } set { m_Mask = value; } }
        public bool hit { get { return m_Hit != 0; } set { m_Hit = value ? 1 : 0; } }
    }

    // A link between two points that scripts add, laid out as the engine's record.
    [StructLayout(LayoutKind.Sequential)]
    public struct NavMeshLinkData
    {
        public Vector3 startPosition;
        public Vector3 endPosition;
        public float costModifier;
        int m_Bidirectional;
        public float width;
        public int area;
        public int agentTypeID;

        public bool bidirectional { get { return m_Bidirectional != 0; } set { m_Bidirectional = value ? 1 : 0; } }
    }

    public struct NavMeshLinkInstance
    {
        internal int m_Handle;
        public bool valid { get { return NavMesh.IsValidLinkHandle(m_Handle); } }
        public void Remove() { NavMesh.RemoveLinkInternal(m_Handle); }
        public Object owner
        {
            get { return NavMesh.InternalGetLinkOwner(m_Handle); }
            set { NavMesh.InternalSetLinkOwner(m_Handle, value != null ? value.GetInstanceID() : 0); }
        }
    }

    // Which agent type, areas and costs a query uses.
    public struct NavMeshQueryFilter
    {
        float[] m_AreaCost;
        public int areaMask;
        public int agentTypeID;

        internal float[] costs { get { return m_AreaCost; } }

        public void SetAreaCost(int areaIndex, float cost)
        {
            if (m_AreaCost == null)
            {
                m_AreaCost = new float[32];
                for (int i = 0; i < 32; ++i)
                    m_AreaCost[i] = 1.0f;
            }
            m_AreaCost[areaIndex] = cost;
        }
    }

    // The navmesh of the running game: queries over every loaded surface, links added by scripts
    // and the crowd's settings.
    public static class NavMesh
    {
        public const int AllAreas = -1;

        public delegate void OnNavMeshPreUpdate();
        public static OnNavMeshPreUpdate onPreUpdate;

        // Called by the engine at the start of every navigation frame.
        static void Internal_CallOnNavMeshPreUpdate()
        {
            if (onPreUpdate != null)
                onPreUpdate();
        }

        public static bool Raycast(Vector3 sourcePosition, Vector3 targetPosition, out NavMeshHit hit, int areaMask)
        {
            return INTERNAL_CALL_Raycast(ref sourcePosition, ref targetPosition, out hit, areaMask);
        }

        public static bool CalculatePath(Vector3 sourcePosition, Vector3 targetPosition, int areaMask, NavMeshPath path)
        {
            path.ClearCorners();
            return INTERNAL_CALL_CalculatePathInternal(ref sourcePosition, ref targetPosition, areaMask, path);
        }

        public static bool FindClosestEdge(Vector3 sourcePosition, out NavMeshHit hit, int areaMask)
        {
            return INTERNAL_CALL_FindClosestEdge(ref sourcePosition, out hit, areaMask);
        }

        public static bool SamplePosition(Vector3 sourcePosition, out NavMeshHit hit, float maxDistance, int areaMask)
        {
            return INTERNAL_CALL_SamplePosition(ref sourcePosition, out hit, areaMask, maxDistance);
        }

        public static NavMeshLinkInstance AddLink(NavMeshLinkData link)
        {
            Vector3 position = new Vector3(0, 0, 0);
            Quaternion rotation = new Quaternion(0, 0, 0, 1);
            NavMeshLinkInstance instance;
            instance.m_Handle = INTERNAL_CALL_AddLinkInternal(ref link, ref position, ref rotation);
            return instance;
        }

        public static void RemoveLink(NavMeshLinkInstance handle) { RemoveLinkInternal(handle.m_Handle); }

        public static NavMeshDataInstance AddNavMeshData(NavMeshData navMeshData)
        {
            NavMeshDataInstance instance;
            instance.m_Handle = AddNavMeshDataInternal(navMeshData);
            return instance;
        }

        public static NavMeshDataInstance AddNavMeshData(NavMeshData navMeshData, Vector3 position, Quaternion rotation)
        {
            NavMeshDataInstance instance;
            instance.m_Handle = INTERNAL_CALL_AddNavMeshDataTransformedInternal(navMeshData, ref position, ref rotation);
            return instance;
        }

        public static void RemoveNavMeshData(NavMeshDataInstance handle) { RemoveNavMeshDataInternal(handle.m_Handle); }

        public static bool SamplePosition(Vector3 sourcePosition, out NavMeshHit hit, float maxDistance, NavMeshQueryFilter filter)
        {
            return INTERNAL_CALL_SamplePositionFilter(ref sourcePosition, out hit, filter.agentTypeID, filter.areaMask, maxDistance);
        }

        public static bool FindClosestEdge(Vector3 sourcePosition, out NavMeshHit hit, NavMeshQueryFilter filter)
        {
            return INTERNAL_CALL_FindClosestEdgeFilter(ref sourcePosition, out hit, filter.agentTypeID, filter.areaMask);
        }

        public static bool Raycast(Vector3 sourcePosition, Vector3 targetPosition, out NavMeshHit hit, NavMeshQueryFilter filter)
        {
            return INTERNAL_CALL_RaycastFilter(ref sourcePosition, ref targetPosition, out hit, filter.agentTypeID, filter.areaMask);
        }

        public static bool CalculatePath(Vector3 sourcePosition, Vector3 targetPosition, NavMeshQueryFilter filter, NavMeshPath path)
        {
            path.ClearCorners();
            return INTERNAL_CALL_CalculatePathFilterInternal(ref sourcePosition, ref targetPosition, path, filter.agentTypeID, filter.areaMask, filter.costs);
        }

        public static NavMeshTriangulation CalculateTriangulation() { return TriangulateInternal(); }

        public static NavMeshBuildSettings CreateSettings()
        {
            NavMeshBuildSettings settings;
            INTERNAL_CALL_CreateSettings(out settings);
            return settings;
        }

        public static NavMeshBuildSettings GetSettingsByID(int agentTypeID)
        {
            NavMeshBuildSettings settings;
            INTERNAL_CALL_GetSettingsByID(agentTypeID, out settings);
            return settings;
        }

        public static NavMeshBuildSettings GetSettingsByIndex(int index)
        {
            NavMeshBuildSettings settings;
            INTERNAL_CALL_GetSettingsByIndex(index, out settings);
            return settings;
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern int AddNavMeshDataInternal(NavMeshData navMeshData);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_AddNavMeshDataTransformedInternal(NavMeshData navMeshData, ref Vector3 position, ref Quaternion rotation);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void RemoveNavMeshDataInternal(int handle);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool IsValidNavMeshDataHandle(int handle);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern Object InternalGetOwner(int handle);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool InternalSetOwner(int handle, int ownerID);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern Object InternalGetLinkOwner(int handle);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool InternalSetLinkOwner(int handle, int ownerID);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_SamplePositionFilter(ref Vector3 sourcePosition, out NavMeshHit hit, int agentTypeID, int areaMask, float maxDistance);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_FindClosestEdgeFilter(ref Vector3 sourcePosition, out NavMeshHit hit, int agentTypeID, int areaMask);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_RaycastFilter(ref Vector3 sourcePosition, ref Vector3 targetPosition, out NavMeshHit hit, int agentTypeID, int areaMask);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_CalculatePathFilterInternal(ref Vector3 sourcePosition, ref Vector3 targetPosition, NavMeshPath path, int agentTypeID, int areaMask, float[] costs);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern NavMeshTriangulation TriangulateInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Triangulate(out Vector3[] vertices, out int[] indices);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void AddOffMeshLinks();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void RestoreNavMesh();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetLayerCost(int layer, float cost);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float GetLayerCost(int layer);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetNavMeshLayerFromName(string layerName);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_CreateSettings(out NavMeshBuildSettings settings);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void RemoveSettings(int agentTypeID);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetSettingsByID(int agentTypeID, out NavMeshBuildSettings settings);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetSettingsCount();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetSettingsByIndex(int index, out NavMeshBuildSettings settings);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string GetSettingsNameFromID(int agentTypeID);

        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_Raycast(ref Vector3 sourcePosition, ref Vector3 targetPosition, out NavMeshHit hit, int areaMask);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_CalculatePathInternal(ref Vector3 sourcePosition, ref Vector3 targetPosition, int areaMask, NavMeshPath path);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_FindClosestEdge(ref Vector3 sourcePosition, out NavMeshHit hit, int areaMask);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_SamplePosition(ref Vector3 sourcePosition, out NavMeshHit hit, int areaMask, float maxDistance);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetAreaCost(int areaIndex, float cost);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float GetAreaCost(int areaIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetAreaFromName(string areaName);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetAvoidancePredictionTime(float t);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float GetAvoidancePredictionTime();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetPathfindingIterationsPerFrame(int iter);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetPathfindingIterationsPerFrame();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool IsValidLinkHandle(int handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_AddLinkInternal(ref NavMeshLinkData link, ref Vector3 position, ref Quaternion rotation);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void RemoveLinkInternal(int handle);
    }
}

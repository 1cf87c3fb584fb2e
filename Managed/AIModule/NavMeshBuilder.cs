using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace TovanEngine.AI
{
    public enum NavMeshBuildSourceShape
    {
        Mesh = 0,
        Terrain = 1,
        Box = 2,
        Sphere = 3,
        Capsule = 4,
        ModifierBox = 5
    }

    public enum NavMeshCollectGeometry
    {
        RenderMeshes = 0,
        PhysicsColliders = 1
    }

    // One piece of geometry a navmesh is built from, laid out as the engine's record.
    [StructLayout(LayoutKind.Sequential)]
    public struct NavMeshBuildSource
    {
        Matrix4x4 m_Transform;
        Vector3 m_Size;
        NavMeshBuildSourceShape m_Shape;
        int m_Area;
        int m_InstanceID;
        int m_ComponentID;

        public Matrix4x4 transform { get { return m_Transform; } set { m_Transform = value; } }
        public Vector3 size { get { return m_Size; } set { m_Size = value; } }
        public NavMeshBuildSourceShape shape { get { return m_Shape; } set { m_Shape = value; } }
        public int area { get { return m_Area; } set { m_Area = value; } }
        public Object sourceObject
        {
            get { return InternalGetObject(m_InstanceID); }
            set { m_InstanceID = value != null ? value.GetInstanceID() : 0; }
        }
        public Component component
        {
            get { return InternalGetComponent(m_ComponentID); }
            set { m_ComponentID = value != null ? value.GetInstanceID() : 0; }
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern Component InternalGetComponent(int instanceID);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern Object InternalGetObject(int instanceID);
    }

    // Excludes a hierarchy from collection or overrides its area, laid out as the engine's record.
    [StructLayout(LayoutKind.Sequential)]
    public struct NavMeshBuildMarkup
    {
        int m_OverrideArea;
        int m_Area;
        int m_IgnoreFromBuild;
        int m_InstanceID;

        public bool overrideArea { get { return m_OverrideArea != 0; } set { m_OverrideArea = value ? 1 : 0; } }
        public int area { get { return m_Area; } set { m_Area = value; } }
        public bool ignoreFromBuild { get { return m_IgnoreFromBuild != 0; } set { m_IgnoreFromBuild = value ? 1 : 0; } }
        public Transform root
        {
            get { return NavMeshBuildSource.InternalGetObject(m_InstanceID) as Transform; }
            set { m_InstanceID = value != null ? value.GetInstanceID() : 0; }
        }
        // The root when it was given as a game object's id; null for a transform's.
        internal GameObject rootGameObject { get { return InternalGetRootGO(m_InstanceID); } }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern GameObject InternalGetRootGO(int instanceID);
    }

    public partial struct NavMeshBuildSettings
    {
        // The problems the build would correct in these settings for a build over buildBounds, one
        // message each; empty when there are none.
        public string[] ValidationReport(Bounds buildBounds)
        {
            return INTERNAL_CALL_InternalValidationReport(ref this, ref buildBounds);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern string[] INTERNAL_CALL_InternalValidationReport(ref NavMeshBuildSettings buildSettings, ref Bounds buildBounds);
    }

    // Builds navmesh data at run time from sources the scene gives or the script makes.
    public static class NavMeshBuilder
    {
        public static void CollectSources(Bounds includedWorldBounds, int includedLayerMask, NavMeshCollectGeometry geometry, int defaultArea,
            List<NavMeshBuildMarkup> markups, List<NavMeshBuildSource> results)
        {
            Collect(null, includedWorldBounds, true, includedLayerMask, geometry, defaultArea, markups, results);
        }

        public static void CollectSources(Transform root, int includedLayerMask, NavMeshCollectGeometry geometry, int defaultArea,
            List<NavMeshBuildMarkup> markups, List<NavMeshBuildSource> results)
        {
            Collect(root, new Bounds(), false, includedLayerMask, geometry, defaultArea, markups, results);
        }

        static void Collect(Transform root, Bounds bounds, bool useBounds, int includedLayerMask, NavMeshCollectGeometry geometry, int defaultArea,
            List<NavMeshBuildMarkup> markups, List<NavMeshBuildSource> results)
        {
            if (markups == null)
                throw new ArgumentNullException("markups");
            if (results == null)
                throw new ArgumentNullException("results");
            NavMeshBuildSource[] found = INTERNAL_CALL_CollectSourcesInternal(includedLayerMask, ref bounds, root, useBounds, geometry, defaultArea, markups.ToArray());
            results.Clear();
            if (found != null)
                results.AddRange(found);
        }

        public static NavMeshData BuildNavMeshData(NavMeshBuildSettings buildSettings, List<NavMeshBuildSource> sources, Bounds localBounds,
            Vector3 position, Quaternion rotation)
        {
            if (sources == null)
                throw new ArgumentNullException("sources");
            NavMeshData data = new NavMeshData(buildSettings.agentTypeID);
            data.position = position;
            data.rotation = rotation;
            UpdateNavMeshData(data, buildSettings, sources, localBounds);
            return data;
        }

        public static bool UpdateNavMeshData(NavMeshData data, NavMeshBuildSettings buildSettings, List<NavMeshBuildSource> sources, Bounds localBounds)
        {
            if (sources == null)
                throw new ArgumentNullException("sources");
            return INTERNAL_CALL_UpdateNavMeshDataListInternal(data, ref buildSettings, sources, ref localBounds);
        }

        public static AsyncOperation UpdateNavMeshDataAsync(NavMeshData data, NavMeshBuildSettings buildSettings, List<NavMeshBuildSource> sources,
            Bounds localBounds)
        {
            if (sources == null)
                throw new ArgumentNullException("sources");
            return INTERNAL_CALL_UpdateNavMeshDataAsyncListInternal(data, ref buildSettings, sources, ref localBounds);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Cancel(NavMeshData data);

        [MethodImpl(MethodImplOptions.InternalCall)] static extern NavMeshBuildSource[] INTERNAL_CALL_CollectSourcesInternal(int includedLayerMask, ref Bounds includedWorldBounds,
            Transform root, bool useBounds, NavMeshCollectGeometry geometry, int defaultArea, NavMeshBuildMarkup[] markups);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_UpdateNavMeshDataListInternal(NavMeshData data, ref NavMeshBuildSettings buildSettings,
            object sources, ref Bounds localBounds);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern AsyncOperation INTERNAL_CALL_UpdateNavMeshDataAsyncListInternal(NavMeshData data,
            ref NavMeshBuildSettings buildSettings, object sources, ref Bounds localBounds);
    }
}

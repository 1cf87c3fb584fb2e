// A navmesh built at run time from the sources collected over a terrain with a hill: the terrain
// is one source, the navmesh follows the terrain's surface at five points, and a path crosses the
// terrain over the hill. The build's surface lies within one voxel height of the ground, on the
// flat and on the hill's slope alike.
using System;
using System.Collections.Generic;
using TovanEngine;
using TovanEngine.AI;

public class TerrainNavMeshRun : MonoBehaviour
{
    const int kResolution = 65;
    const float kSize = 40.0f;
    const float kHeight = 6.0f;

    // A round hill of half the terrain's height in the middle, flat ground around it.
    static float Hill(int x, int z)
    {
        float dx = (x - 32) / 16.0f, dz = (z - 32) / 16.0f;
        float r2 = dx * dx + dz * dz;
        return r2 < 1.0f ? 0.5f * (1.0f - r2) : 0.0f;
    }

    void Start()
    {
        TerrainData data = new TerrainData();
        data.heightmapResolution = kResolution;
        data.size = new Vector3(kSize, kHeight, kSize);
        float[,] heights = new float[kResolution, kResolution];
        for (int z = 0; z < kResolution; ++z)
            for (int x = 0; x < kResolution; ++x)
                heights[z, x] = Hill(x, z);
        data.SetHeights(0, 0, heights);
        Terrain terrain = (Terrain)Terrain.CreateTerrainGameObject(data).GetComponent(typeof(Terrain));

        Bounds area = new Bounds(new Vector3(kSize / 2, kHeight / 2, kSize / 2), new Vector3(kSize + 2, kHeight + 4, kSize + 2));
        List<NavMeshBuildSource> sources = new List<NavMeshBuildSource>();
        NavMeshBuilder.CollectSources(area, ~0, NavMeshCollectGeometry.RenderMeshes, 0, new List<NavMeshBuildMarkup>(), sources);
        Debug.Log("terrain navmesh: sources " + sources.Count + ", the first a " + (sources.Count > 0 ? sources[0].shape.ToString() : "none"));

        NavMeshBuildSettings settings = NavMesh.GetSettingsByID(0);
        NavMeshData built = NavMeshBuilder.BuildNavMeshData(settings, sources, area, Vector3.zero, Quaternion.identity);
        NavMesh.AddNavMeshData(built);

        float voxelHeight = settings.voxelSize * 0.5f;
        Vector3[] points = { new Vector3(10, 0, 10), new Vector3(20, 0, 20), new Vector3(26, 0, 17), new Vector3(15, 0, 30), new Vector3(32, 0, 8) };
        int within = 0;
        foreach (Vector3 point in points)
        {
            float ground = terrain.SampleHeight(point);
            NavMeshHit hit;
            bool sampled = NavMesh.SamplePosition(new Vector3(point.x, ground + 0.5f, point.z), out hit, 1.0f, NavMesh.AllAreas);
            if (sampled && Math.Abs(hit.position.y - ground) <= voxelHeight)
                ++within;
            else
                Debug.Log("terrain navmesh: off the ground at " + point.x + ", " + point.z + ": ground " + ground + ", sampled " + sampled + " at "
                    + hit.position.x + ", " + hit.position.y + ", " + hit.position.z + " (voxel height " + voxelHeight + ")");
        }
        Debug.Log("terrain navmesh: points on the ground " + within + " of " + points.Length);

        NavMeshPath path = new NavMeshPath();
        Vector3 from = new Vector3(3, terrain.SampleHeight(new Vector3(3, 0, 20)), 20);
        Vector3 to = new Vector3(37, terrain.SampleHeight(new Vector3(37, 0, 20)), 20);
        bool found = NavMesh.CalculatePath(from, to, NavMesh.AllAreas, path);
        Vector3[] corners = path.corners;
        Vector3 last = corners.Length > 0 ? corners[corners.Length - 1] : Vector3.zero;
        Debug.Log("terrain navmesh: path across " + found + " " + path.status + ", ends within a metre " + (Math.Abs(last.x - to.x) + Math.Abs(last.z - to.z) < 1.0f));
    }
}

// A navmesh built at run time from a game's own script in the running player, over a floor of
// three mesh strips and no baked navmesh: the scene's sources are collected, a list holding
// fewer sources than its item array builds only those, a null target is refused, non-finite
// settings and sources are refused, a path over ten built polygons answers at most twelve
// corners, a path crosses the built floor, an agent walks it, and an asynchronous rebuild of
// another data completes at the end of a navigation frame, after that frame's pre-update. Each
// check logs one line, compared with NavMeshBuilderRun.expected.
using System;
using System.Collections.Generic;
using TovanEngine;
using TovanEngine.AI;

public class NavMeshBuilderRun : MonoBehaviour
{
    const float kStripDepth = 20.0f / 3.0f;
    static readonly Bounds kBuildBounds = new Bounds(new Vector3(0, 0, 0), new Vector3(24, 10, 24));
    AsyncOperation asyncBuild;
    int frame;
    // The frame of the last navigation pre-update and whether the build was done by then.
    int preUpdateFrame = -1;
    bool preUpdateSawDone;

    // A 20 x (20 / 3) quad facing up, centred on its object.
    static Mesh StripMesh()
    {
        float h = kStripDepth * 0.5f;
        Mesh mesh = new Mesh();
        mesh.vertices = new Vector3[] { new Vector3(-10, 0, -h), new Vector3(-10, 0, h), new Vector3(10, 0, -h), new Vector3(10, 0, h) };
        mesh.triangles = new int[] { 0, 1, 2, 1, 3, 2 };
        return mesh;
    }

    static bool OnNavMesh(Vector3 point)
    {
        NavMeshHit hit;
        return NavMesh.SamplePosition(point, out hit, 0.5f, NavMesh.AllAreas);
    }

    // Ten 2 x 4 boxes in a row, of areas 0 and 3 in turn, far from the floor: the area changes
    // keep each box's top one polygon, so a path along the row crosses ten polygons.
    static void CheckCornersOfATenPolygonPath(NavMeshBuildSettings settings)
    {
        List<NavMeshBuildSource> boxes = new List<NavMeshBuildSource>();
        for (int i = 0; i < 10; ++i)
        {
            NavMeshBuildSource box = new NavMeshBuildSource();
            box.shape = NavMeshBuildSourceShape.Box;
            box.size = new Vector3(2, 0.2f, 4);
            box.transform = Matrix4x4.TRS(new Vector3(101 + 2 * i, -0.1f, 3), Quaternion.identity, new Vector3(1, 1, 1));
            box.area = i % 2 == 0 ? 0 : 3;
            boxes.Add(box);
        }
        NavMeshData row = new NavMeshData(settings.agentTypeID);
        NavMeshBuilder.UpdateNavMeshData(row, settings, boxes, new Bounds(new Vector3(110, 0, 3), new Vector3(24, 4, 8)));
        NavMesh.AddNavMeshData(row);
        NavMeshPath path = new NavMeshPath();
        bool found = NavMesh.CalculatePath(new Vector3(101, 0, 3), new Vector3(119, 0, 3.5f), NavMesh.AllAreas, path);
        int corners = path.corners.Length;
        Debug.Log("ten-polygon path found " + found + ", status " + path.status + ", corners within 12 " + (corners >= 2 && corners <= 12)
            + ", into one element " + path.GetCornersNonAlloc(new Vector3[1]) + ", into twelve the same " + (path.GetCornersNonAlloc(new Vector3[12]) == corners));
    }

    void Start()
    {
        // Frames of 1/30 s whatever the machine's speed.
        Time.captureFramerate = 30;
        Mesh strip = StripMesh();
        for (int i = 0; i < 3; ++i)
        {
            GameObject go = new GameObject("Strip" + i);
            go.transform.position = new Vector3(0, 0, (i - 1) * kStripDepth);
            go.AddComponent<MeshFilter>().sharedMesh = strip;
            go.AddComponent<MeshRenderer>();
        }

        List<NavMeshBuildSource> sources = new List<NavMeshBuildSource>();
        NavMeshBuilder.CollectSources(kBuildBounds, ~0, NavMeshCollectGeometry.RenderMeshes, 0, new List<NavMeshBuildMarkup>(), sources);
        bool fromRenderers = sources.Count > 0 && sources[0].component is MeshRenderer && sources[0].sourceObject == strip;
        Debug.Log("collected " + sources.Count + " sources, from the strips' renderers " + fromRenderers);

        NavMeshBuildSettings settings = NavMesh.GetSettingsByID(0);
        Debug.Log("settings of agent type " + settings.agentTypeID + ", validation messages " + settings.ValidationReport(kBuildBounds).Length);
        NavMeshData data = new NavMeshData(settings.agentTypeID);
        NavMesh.AddNavMeshData(data);

        // The item array keeps room for more than the list holds: only the count is built.
        List<NavMeshBuildSource> firstTwo = new List<NavMeshBuildSource>(sources);
        firstTwo.RemoveAt(2);
        bool built = NavMeshBuilder.UpdateNavMeshData(data, settings, firstTwo, kBuildBounds);
        Debug.Log("two of three built " + built + ": first strip walkable " + OnNavMesh(new Vector3(0, 0, -kStripDepth))
            + ", third strip walkable " + OnNavMesh(new Vector3(0, 0, kStripDepth)));
        built = NavMeshBuilder.UpdateNavMeshData(data, settings, sources, kBuildBounds);
        Debug.Log("three of three built " + built + ": third strip walkable " + OnNavMesh(new Vector3(0, 0, kStripDepth)));

        try
        {
            NavMeshBuilder.UpdateNavMeshData(null, settings, sources, kBuildBounds);
            Debug.Log("a null target was built");
        }
        catch (NullReferenceException)
        {
            Debug.Log("a null target raises NullReferenceException");
        }
        NavMeshBuildSettings broken = settings;
        broken.agentRadius = float.NaN;
        Debug.Log("settings with a NaN radius built " + NavMeshBuilder.UpdateNavMeshData(data, broken, sources, kBuildBounds)
            + ", still walkable " + OnNavMesh(new Vector3(0, 0, 0)));
        List<NavMeshBuildSource> brokenSources = new List<NavMeshBuildSource>(sources);
        NavMeshBuildSource moved = brokenSources[1];
        Matrix4x4 at = moved.transform;
        at.m03 = float.PositiveInfinity;
        moved.transform = at;
        brokenSources[1] = moved;
        Debug.Log("a source at infinity built " + NavMeshBuilder.UpdateNavMeshData(data, settings, brokenSources, kBuildBounds)
            + ", still walkable " + OnNavMesh(new Vector3(0, 0, 0)));

        CheckCornersOfATenPolygonPath(settings);
        AgentWalkChecks.CheckPathAndSendAgent(this);

        NavMeshBuilder.Cancel(null);
        asyncBuild = NavMeshBuilder.UpdateNavMeshDataAsync(new NavMeshData(settings.agentTypeID), settings, sources, kBuildBounds);
        NavMesh.onPreUpdate += () =>
        {
            preUpdateFrame = Time.frameCount;
            preUpdateSawDone = asyncBuild != null && asyncBuild.isDone;
        };
        asyncBuild.completed += operation => Debug.Log("the build completed after its frame's navigation pre-update "
            + (preUpdateFrame == Time.frameCount && !preUpdateSawDone));
    }

    void Update()
    {
        ++frame;
        if (asyncBuild != null && asyncBuild.isDone)
        {
            Debug.Log("asynchronous build done, progress " + asyncBuild.progress);
            asyncBuild = null;
        }
        AgentWalkChecks.CheckArrival(transform, frame, asyncBuild == null);
    }
}

// The navigation script calls from a game's own script in the running player, on the baked floor:
// an unknown agent type's settings, area costs under both names, an obstacle's size, link handles
// and the path of a destroyed native path. Each check logs one line, compared with
// NavigationScriptCalls.expected.
using System;
using System.Reflection;
using TovanEngine;
using TovanEngine.AI;

public class NavigationScriptCalls : MonoBehaviour
{
    int preUpdates;
    int updates;
    int preUpdatesAtThirdUpdate;

    static string Handle(NavMeshLinkInstance instance)
    {
        FieldInfo field = typeof(NavMeshLinkInstance).GetField("m_Handle", BindingFlags.NonPublic | BindingFlags.Instance);
        return ((int)field.GetValue(instance)).ToString("X");
    }

    void Start()
    {
        NavMesh.onPreUpdate += () => ++preUpdates;
        Debug.Log("unknown agent type: id " + NavMesh.GetSettingsByID(12345).agentTypeID);

        NavMesh.SetAreaCost(3, 2.5f);
        float viaLayer = NavMesh.GetLayerCost(3);
        NavMesh.SetLayerCost(3, 4.0f);
        Debug.Log("area cost 3: " + viaLayer + " then " + NavMesh.GetAreaCost(3));

        NavMeshObstacle obstacle = new GameObject("Obstacle").AddComponent<NavMeshObstacle>();
        obstacle.size = new Vector3(1, 2, 3);
        Vector3 size = obstacle.size;
        Debug.Log("obstacle size " + size.x + " " + size.y + " " + size.z);

        NavMeshLinkData link = new NavMeshLinkData();
        link.startPosition = new Vector3(-2, 0, 0);
        link.endPosition = new Vector3(2, 0, 0);
        link.costModifier = -1;
        link.bidirectional = true;
        NavMeshLinkInstance first = NavMesh.AddLink(link);
        NavMesh.RemoveLink(first);
        NavMeshLinkInstance second = NavMesh.AddLink(link);
        Debug.Log("link handles 0x" + Handle(first) + " then 0x" + Handle(second) + ", first valid " + first.valid);
        second.Remove();

        NavMeshPath path = new NavMeshPath();
        typeof(NavMeshPath).GetMethod("DestroyNavMeshPath", BindingFlags.NonPublic | BindingFlags.Instance).Invoke(path, null);
        try
        {
            Debug.Log("status of a destroyed path: " + path.status);
        }
        catch (NullReferenceException)
        {
            Debug.Log("a destroyed path raises NullReferenceException");
        }
    }

    // The navigation frame runs before the behaviours' update, so each later frame adds one.
    void Update()
    {
        ++updates;
        if (updates == 3)
            preUpdatesAtThirdUpdate = preUpdates;
        if (updates == 8)
            Debug.Log("pre-updates over five frames: " + (preUpdates - preUpdatesAtThirdUpdate));
    }
}

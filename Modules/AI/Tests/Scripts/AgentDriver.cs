// An agent walks a baked 20 x 20 floor from a game's own script in the running player: a path
// from one corner to the other is complete and ends at the target, and an agent sent there
// arrives. Each check logs one line, compared with AgentDriver.expected.
using System;
using System.Globalization;
using TovanEngine;
using TovanEngine.AI;

public class AgentDriver : MonoBehaviour
{
    static readonly Vector3 kTarget = new Vector3(8, 0, 8);
    NavMeshAgent agent;
    int frame;

    void Start()
    {
        // Frames of 1/30 s whatever the machine's speed.
        Time.captureFramerate = 30;
        NavMeshPath path = new NavMeshPath();
        bool found = NavMesh.CalculatePath(new Vector3(-8, 0, -8), kTarget, NavMesh.AllAreas, path);
        Vector3[] corners = path.corners;
        Vector3 last = corners.Length > 0 ? corners[corners.Length - 1] : new Vector3(0, 0, 0);
        bool ends = Math.Abs(last.x - kTarget.x) <= 0.05f && Math.Abs(last.z - kTarget.z) <= 0.05f;
        Debug.Log("path found " + found + ", status " + path.status + ", ends at the target " + ends);

        transform.position = new Vector3(-8, 0, -8);
        agent = gameObject.AddComponent<NavMeshAgent>();
        Debug.Log("agent on the navmesh " + agent.isOnNavMesh + ", destination set " + agent.SetDestination(kTarget));
    }

    void Update()
    {
        ++frame;
        Vector3 p = transform.position;
        float dx = p.x - kTarget.x, dz = p.z - kTarget.z;
        if (Math.Sqrt(dx * dx + dz * dz) < 0.1)
        {
            Debug.Log("ARRIVED");
            Application.Quit();
        }
        else if (frame == 400)
        {
            Debug.Log("not arrived after 400 frames, at " + p.x.ToString(CultureInfo.InvariantCulture) + ", "
                + p.z.ToString(CultureInfo.InvariantCulture));
            Application.Quit();
        }
    }
}

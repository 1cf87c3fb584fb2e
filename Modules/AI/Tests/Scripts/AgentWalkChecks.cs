// What the agent runs share: a path from (-8, 0, -8) to the target must be complete and end there,
// and an agent placed at the start and sent to the target must arrive within 400 frames. Each
// check logs one line.
using System;
using System.Globalization;
using TovanEngine;
using TovanEngine.AI;

public static class AgentWalkChecks
{
    public static readonly Vector3 Start = new Vector3(-8, 0, -8);
    public static readonly Vector3 Target = new Vector3(8, 0, 8);

    // Logs the path check, then puts an agent on the driver's object at the start and sends it off.
    public static NavMeshAgent CheckPathAndSendAgent(MonoBehaviour driver)
    {
        NavMeshPath path = new NavMeshPath();
        bool found = NavMesh.CalculatePath(Start, Target, NavMesh.AllAreas, path);
        Vector3[] corners = path.corners;
        Vector3 last = corners.Length > 0 ? corners[corners.Length - 1] : new Vector3(0, 0, 0);
        bool ends = Math.Abs(last.x - Target.x) <= 0.05f && Math.Abs(last.z - Target.z) <= 0.05f;
        Debug.Log("path found " + found + ", status " + path.status + ", ends at the target " + ends);

        driver.transform.position = Start;
        NavMeshAgent agent = driver.gameObject.AddComponent<NavMeshAgent>();
        Debug.Log("agent on the navmesh " + agent.isOnNavMesh + ", destination set " + agent.SetDestination(Target));
        return agent;
    }

    // Once per frame: quits with "ARRIVED" when the agent stands at the target and mayFinish holds,
    // or with its position at frame 400.
    public static void CheckArrival(Transform walker, int frame, bool mayFinish)
    {
        Vector3 p = walker.position;
        float dx = p.x - Target.x, dz = p.z - Target.z;
        if (Math.Sqrt(dx * dx + dz * dz) < 0.1 && mayFinish)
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

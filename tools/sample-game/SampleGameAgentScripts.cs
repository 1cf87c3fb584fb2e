// The sample game's agent: sent at Start from its place across the ground to the far corner, which
// the straight line reaches through the cube. It logs its position every frame and, once, the time
// it arrives, which tools/sample-game/check_sample_agent.py judges against the shortest path round
// the cube.
using TovanEngine;
using TovanEngine.AI;

public class AgentScript : MonoBehaviour
{
    static readonly Vector3 Target = new Vector3(3.0f, -0.5f, 3.0f);
    NavMeshAgent agent;
    bool arrived;

    void Start()
    {
        agent = GetComponent<NavMeshAgent>();
        if (agent == null || !agent.SetDestination(Target))
            Debug.LogError("AgentScript: the agent cannot be sent to its target");
    }

    void Update()
    {
        Debug.Log("Agent t=" + GameClock.Fixed6(Time.time) + " pos=" + GameClock.Fixed6(transform.position));
        if (arrived || agent == null || agent.pathPending || agent.remainingDistance > agent.stoppingDistance)
            return;
        arrived = true;
        Debug.Log("Agent arrived t=" + GameClock.Fixed6(Time.time));
    }
}

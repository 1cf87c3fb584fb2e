// The sample game's agent: sent at Start from its place across the ground to the far corner, which
// the straight line reaches through the cube. It logs its position every frame and, once, the time
// it arrives, which tools/sample-game/check_sample_agent.py judges against the shortest path round
// the cube. An agent that cannot be sent (no agent, or a navmesh it is not on) is said once, and
// the script then stops: asking such an agent anything would repeat the agent's error every frame.
using TovanEngine;
using TovanEngine.AI;

public class AgentScript : MonoBehaviour
{
    static readonly Vector3 Target = new Vector3(3.0f, -0.5f, -0.5f);
    static AgentScript instance;
    NavMeshAgent agent;
    bool arrived;

    void Start()
    {
        instance = this;
        agent = GetComponent<NavMeshAgent>();
        if (agent == null || !agent.SetDestination(Target))
        {
            Debug.LogError("AgentScript: the agent cannot be sent to its target");
            enabled = false;
        }
    }

    void Update()
    {
        Debug.Log("Agent t=" + GameClock.Fixed6(Time.time) + " pos=" + GameClock.Fixed6(transform.position));
        if (arrived || agent == null || agent.pathPending || agent.remainingDistance > agent.stoppingDistance)
            return;
        arrived = true;
        Debug.Log("Agent arrived t=" + GameClock.Fixed6(Time.time));
    }

    // Where the agent stands in the captured frame, for the check of its body's pixels.
    public static void LogCapturePosition()
    {
        if (instance != null)
            Debug.Log("Agent capture pos=" + GameClock.Fixed6(instance.transform.position));
    }
}

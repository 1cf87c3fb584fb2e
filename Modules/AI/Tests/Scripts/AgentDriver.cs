// An agent walks a baked 20 x 20 floor from a game's own script in the running player: a path
// from one corner to the other is complete and ends at the target, and an agent sent there
// arrives. Each check logs one line, compared with AgentDriver.expected.
using TovanEngine;

public class AgentDriver : MonoBehaviour
{
    int frame;

    void Start()
    {
        // Frames of 1/30 s whatever the machine's speed.
        Time.captureFramerate = 30;
        AgentWalkChecks.CheckPathAndSendAgent(this);
    }

    void Update()
    {
        AgentWalkChecks.CheckArrival(transform, ++frame, true);
    }
}

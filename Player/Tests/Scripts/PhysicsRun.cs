// A box falls through a trigger zone onto the ground of the builder's physics world: the box's and
// the zone's scripts log what reaches them, and the root's script, once the box has long come to
// rest, logs how often each message came and ends the run. PhysicsRun.expected holds the lines.
using TovanEngine;

public class PhysicsRun : MonoBehaviour
{
    // 4 seconds of game time at a fixed frame time of 0.02, whatever the machine's speed.
    const int kFrames = 200;
    int m_Frames;

    void Awake()
    {
        Time.captureFramerate = 50;
    }

    void Update()
    {
        if (++m_Frames < kFrames)
            return;
        Debug.Log("physics run: " + FallingBoxScript.collisionEnters + " collision enter, " + TriggerZoneScript.triggerEnters + " trigger enter");
        Application.Quit();
    }
}

public class FallingBoxScript : MonoBehaviour
{
    public static int collisionEnters;

    void OnCollisionEnter(Collision collision)
    {
        ++collisionEnters;
        Debug.Log("OnCollisionEnter " + collision.collider.name);
    }
}

public class TriggerZoneScript : MonoBehaviour
{
    public static int triggerEnters;

    void OnTriggerEnter(Collider other)
    {
        ++triggerEnters;
        Debug.Log("OnTriggerEnter " + other.name);
    }
}

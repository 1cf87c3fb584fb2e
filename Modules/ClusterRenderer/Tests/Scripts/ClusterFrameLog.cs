// A cluster node's frames as its script sees them: one line "F <frameCount> <Random.value>
// <Time.time>" per frame, the same on every node of a cluster in lock-step. The master quits at
// frame TOVAN_CLUSTER_QUIT_FRAME (default 120) at 60 frames a second; a slave quits once it has
// lost its master. A player without a role logs its script view and quits at once. A delayed
// call half a second in logs the frame it ran in, which on a slave must be the master's too.
using TovanEngine;

public class ClusterFrameLog : MonoBehaviour
{
    int quitFrame = 120;

    void Start()
    {
        string quit = System.Environment.GetEnvironmentVariable("TOVAN_CLUSTER_QUIT_FRAME");
        if (!string.IsNullOrEmpty(quit))
            quitFrame = int.Parse(quit);
        Application.targetFrameRate = 60;
        Invoke("Delayed", 0.5f);
        Debug.Log("node " + ClusterNetwork.nodeIndex + " master " + ClusterNetwork.isMasterOfCluster + " disconnected " +
                  ClusterNetwork.isDisconnected);
    }

    void Delayed()
    {
        Debug.Log("delayed call in frame " + Time.frameCount);
    }

    void Update()
    {
        bool master = ClusterNetwork.isMasterOfCluster;
        bool disconnected = ClusterNetwork.isDisconnected;
        if (master && disconnected)
        {
            ClusterNetwork.nodeIndex = 9;
            Debug.Log("on its own: node " + ClusterNetwork.nodeIndex);
            Application.Quit();
            return;
        }
        if (disconnected)
        {
            Debug.Log("isDisconnected " + disconnected);
            Application.Quit();
            return;
        }
        Debug.Log("F " + Time.frameCount + " " + Random.value.ToString("R") + " " + Time.time.ToString("R"));
        if (master && Time.frameCount >= quitFrame)
            Application.Quit();
    }
}

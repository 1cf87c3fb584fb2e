// Cluster inputs across a master and its slave: both add a custom input and an axis input without
// a server; each frame both log "C <frameCount> <custom> <axis>", and the master then sets both to
// its frame count. The custom value travels in the next frame's state, so both nodes log
// frameCount - 1 in every frame; the axis input's value stays its device's (0). The master quits at
// frame 120, a slave once it has lost its master.
using TovanEngine;

public class ClusterInputPairRun : MonoBehaviour
{
    void Start()
    {
        Application.targetFrameRate = 60;
        ClusterInput.AddInput("Custom", "", "", 0, ClusterInputType.Custom);
        ClusterInput.AddInput("Axis", "Joystick", "", 0, ClusterInputType.Axis);
    }

    void Update()
    {
        bool master = ClusterNetwork.isMasterOfCluster;
        if (ClusterNetwork.isDisconnected)
        {
            Application.Quit();
            return;
        }
        Debug.Log("C " + Time.frameCount + " " + ClusterInput.GetAxis("Custom").ToString("R") + " " + ClusterInput.GetAxis("Axis").ToString("R"));
        if (!master)
            return;
        ClusterInput.SetAxis("Custom", Time.frameCount);
        ClusterInput.SetAxis("Axis", Time.frameCount);
        if (Time.frameCount >= 120)
            Application.Quit();
    }
}

// A game's cluster inputs against the test device server, whose port comes in the environment
// (TOVAN_VRPNLITE_PORT): an axis, a button and a tracker of its "Joystick", a second axis input
// on another address that shares the first one's device, a custom input the script sets, and the
// refusals of the table, among them those of the two inputs the game's settings store.
using System;
using TovanEngine;

public class ClusterInputRun : MonoBehaviour
{
    int m_Frames;

    static string F(float value) { return value.ToString("F2", System.Globalization.CultureInfo.InvariantCulture); }

    void Start()
    {
        string address = "127.0.0.1:" + Environment.GetEnvironmentVariable("TOVAN_VRPNLITE_PORT");
        Debug.Log("cluster input: added " + ClusterInput.AddInput("Axis5", "Joystick", address, 5, ClusterInputType.Axis)
                  + " " + ClusterInput.AddInput("Fire", "Joystick", address, 3, ClusterInputType.Button)
                  + " " + ClusterInput.AddInput("Head", "Joystick", address, 2, ClusterInputType.Tracker)
                  + " " + ClusterInput.AddInput("Shared", "Joystick", "127.0.0.1:1", 31, ClusterInputType.Axis)
                  + " " + ClusterInput.AddInput("Custom", "", "", 0, ClusterInputType.Custom));
        Debug.Log("cluster input: again " + ClusterInput.AddInput("Axis5", "Joystick", address, 5, ClusterInputType.Axis)
                  + ", edit unknown " + ClusterInput.EditInput("Nobody", "Joystick", address, 5, ClusterInputType.Axis));
        Debug.Log("cluster input: stored add " + ClusterInput.AddInput("StoredAxis", "Joystick", address, 5, ClusterInputType.Axis)
                  + ", stored edit " + ClusterInput.EditInput("StoredCustom", "Joystick", address, 5, ClusterInputType.Axis));
        ClusterInput.SetAxis("StoredCustom", -0.5f);
        Debug.Log("cluster input: stored custom " + F(ClusterInput.GetAxis("StoredCustom")) + ", stored axis without a server "
                  + F(ClusterInput.GetAxis("StoredAxis")));
        Debug.Log("cluster input: connected before the first poll " + ClusterInput.CheckConnectionToServer("Axis5"));
        ClusterInput.SetAxis("Custom", 1.25f);
        ClusterInput.SetAxis("Axis5", 9f);
        Debug.Log("cluster input: custom " + F(ClusterInput.GetAxis("Custom")) + ", axis after SetAxis " + F(ClusterInput.GetAxis("Axis5")));
        Quaternion none = ClusterInput.GetTrackerRotation("Nobody");
        Debug.Log("cluster input: unknown rotation " + F(none.x) + " " + F(none.y) + " " + F(none.z) + " " + F(none.w));
    }

    void Update()
    {
        ++m_Frames;
        Quaternion rotation = ClusterInput.GetTrackerRotation("Head");
        if (ClusterInput.GetAxis("Axis5") != 2.5f || !ClusterInput.GetButton("Fire") || rotation.w == 0f)
        {
            if (m_Frames > 3000)
            {
                Debug.Log("cluster input: no device values after 3000 frames");
                Application.Quit();
            }
            return;
        }
        Vector3 position = ClusterInput.GetTrackerPosition("Head");
        Debug.Log("cluster input: axis 5 " + F(ClusterInput.GetAxis("Axis5")) + ", connected " + ClusterInput.CheckConnectionToServer("Axis5")
                  + ", shared axis 31 " + F(ClusterInput.GetAxis("Shared")) + ", button " + ClusterInput.GetButton("Fire"));
        Debug.Log("cluster input: tracker " + F(position.x) + " " + F(position.y) + " " + F(position.z) + " rotation "
                  + F(rotation.x) + " " + F(rotation.y) + " " + F(rotation.z) + " " + F(rotation.w));
        Application.Quit();
        enabled = false;
    }
}

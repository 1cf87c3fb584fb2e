// The start-up splash on the OpenVR device over the stand-in client library: the device shows its
// own splash in the headset while the first scene loads behind it, and the scene's scripts start
// once the splash has shown for its 4.5 seconds and the scene has been activated; the splash's
// objects went with the scene change. The client library kept a texel near the left edge of each
// eye's first submitted image, where the splash camera's grey background (0.3019608) shows. Once
// the scene is active the player tells its scripts the pause and focus state they start with.
using System;
using System.Runtime.InteropServices;
using TovanEngine;
using TovanEngine.XR;

public class VRSplashRun : MonoBehaviour
{
    const float kSplashSeconds = 4.5f;

    [DllImport("openvr_api")] static extern int FakeOpenVRFirstEdgeTexel(int eye, int channel);

    // Within one step of the 8-bit value (the software renderer may round either way).
    static bool Near(int value, int expected)
    {
        return value >= 0 && Math.Abs(value - expected) <= 1;
    }

    void Start()
    {
        float now = Time.realtimeSinceStartup;
        Debug.Log("loaded device '" + XRSettings.loadedDeviceName + "'");
        Debug.Log("the first scene starts after the headset's splash: " + (now >= kSplashSeconds));
        Debug.Log("the splash's objects are gone: " + (GameObject.Find("SplashRootObject") == null && GameObject.Find("Quad") == null));
        int grey = (int)Math.Round(0.3019608 * 255.0);
        for (int eye = 0; eye < 2; ++eye)
        {
            int r = FakeOpenVRFirstEdgeTexel(eye, 0), g = FakeOpenVRFirstEdgeTexel(eye, 1), b = FakeOpenVRFirstEdgeTexel(eye, 2);
            Debug.Log("eye " + eye + " showed the splash background: " + (Near(r, grey) && Near(g, grey) && Near(b, grey)) + " (" + r + ", " + g + ", " + b + ")");
        }
    }

    string m_FirstPause = "none";
    bool m_FocusTold;
    int m_Updates;

    void OnApplicationPause(bool paused)
    {
        if (m_FirstPause == "none")
            m_FirstPause = paused.ToString();
    }

    void OnApplicationFocus(bool focused)
    {
        m_FocusTold = true;
    }

    // A few frames on, whatever order the splash's last step and the first Start took in a frame.
    void Update()
    {
        if (++m_Updates < 3)
            return;
        Debug.Log("the first scene was told it is not paused: " + m_FirstPause + ", and its focus: " + m_FocusTold);
        Application.Quit();
    }
}

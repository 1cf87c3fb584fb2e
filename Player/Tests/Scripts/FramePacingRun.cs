// Vertical sync under a virtual X server, whose GL context takes no swap interval: the software
// limiter alone paces each frame to the refresh rate, so frames come no faster than it allows.
using TovanEngine;

public class FramePacingRun : MonoBehaviour
{
    const int kFirstTimedFrame = 10;
    const int kTimedFrames = 30;
    int m_Frame;
    float m_Start;

    void Start()
    {
        QualitySettings.vSyncCount = 1;
    }

    void Update()
    {
        ++m_Frame;
        if (m_Frame == kFirstTimedFrame)
            m_Start = Time.realtimeSinceStartup;
        if (m_Frame != kFirstTimedFrame + kTimedFrames)
            return;
        int refreshRate = Screen.currentResolution.refreshRate;
        float refresh = 1.0f / (refreshRate > 0 ? refreshRate : 60);
        float meanFrame = (Time.realtimeSinceStartup - m_Start) / kTimedFrames;
        // A limiter that did not wait lets a tiny frame through in a few milliseconds; a machine's
        // load can only make frames longer, so only the lower bound is checked.
        Debug.Log("frames paced to the refresh: " + (meanFrame >= 0.9f * refresh));
        Application.Quit();
    }
}

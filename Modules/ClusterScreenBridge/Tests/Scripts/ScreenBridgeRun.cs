// A game driven by the screen bridge's host: its camera clears red, it reports the screen size the
// host asked for, a key pressed and released within one exchange, that frames keep coming (every
// tenth frame with the longest real time between two frames since the last such line), and quits
// on the host's "q".
using TovanEngine;

public class ScreenBridgeRun : MonoBehaviour
{
    bool m_ReportedSize;
    float m_LastFrameTime = -1f;
    float m_LongestFrame;

    void Start()
    {
        Camera view = GetComponent<Camera>();
        view.clearFlags = CameraClearFlags.SolidColor;
        view.backgroundColor = new Color(1f, 0f, 0f, 1f);
    }

    void Update()
    {
        if (!m_ReportedSize && Screen.width == 320 && Screen.height == 240)
        {
            m_ReportedSize = true;
            Debug.Log("bridge: screen 320x240");
        }
        if (Input.GetKeyDown(KeyCode.A) && Input.GetKeyUp(KeyCode.A))
            Debug.Log("bridge: a went down and up in one frame");
        float now = Time.realtimeSinceStartup;
        if (m_LastFrameTime >= 0f && now - m_LastFrameTime > m_LongestFrame)
            m_LongestFrame = now - m_LastFrameTime;
        m_LastFrameTime = now;
        if (Time.frameCount % 10 == 0)
        {
            Debug.Log("bridge: frame " + Time.frameCount + ", longest of the last ten " + (int)(m_LongestFrame * 1000f + 0.5f) + " ms");
            m_LongestFrame = 0f;
        }
        if (Input.GetKeyDown(KeyCode.Q))
        {
            Debug.Log("bridge: quit");
            Application.Quit();
        }
    }
}

// A game driven by the screen bridge's host: its camera clears red, it reports the screen size the
// host asked for, a key pressed and released within one exchange, that frames keep coming, and
// quits on the host's "q".
using TovanEngine;

public class ScreenBridgeRun : MonoBehaviour
{
    bool m_ReportedSize;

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
        if (Time.frameCount % 10 == 0)
            Debug.Log("bridge: frame " + Time.frameCount);
        if (Input.GetKeyDown(KeyCode.Q))
        {
            Debug.Log("bridge: quit");
            Application.Quit();
        }
    }
}

// A game script run with a GL device: it runs its frames and quits; the runner checks that the
// device started.
using TovanEngine;

public class GraphicsRun : MonoBehaviour
{
    int m_Updates;

    void Update()
    {
        ++m_Updates;
        if (m_Updates == 2)
        {
            Debug.Log("two frames ran with a device");
            Application.Quit();
        }
    }
}

// A behaviour added by AddComponent in another behaviour's Start gets its own Start before its
// first Update. Lines compared with AddComponentStartRun.expected.
using TovanEngine;

public class AddedLater : MonoBehaviour
{
    int m_Updates;

    void Start()
    {
        Debug.Log("added behaviour Start after " + m_Updates + " updates");
    }

    void Update()
    {
        if (++m_Updates == 1)
            Debug.Log("added behaviour first Update");
        if (m_Updates == 2)
        {
            Debug.Log("AddComponentStartRun done");
            Application.Quit();
        }
    }
}

public class AddComponentStartRun : MonoBehaviour
{
    void Start()
    {
        gameObject.AddComponent<AddedLater>();
        Debug.Log("added from Start");
    }
}

// A behaviour's serialized reference to another behaviour that its level stores after it, made
// (by its game object's read) before its script was read: read before the target's own data, it
// still names the target's script instance by the time the holder wakes, in the level the player
// opens with and again when the level is loaded additively. Lines compared with BehaviourReferenceRun.expected.
using TovanEngine;
using TovanEngine.SceneManagement;

public class ReferencedBehaviour : MonoBehaviour
{
    // Not serialized: only the instance's constructor sets it.
    string m_MadeBy = "its constructor";
    int m_Awakes;

    public string MadeBy { get { return m_MadeBy; } }
    public int Awakes { get { return m_Awakes; } }

    void Awake() { ++m_Awakes; }
}

public class ReferenceHolder : MonoBehaviour
{
    public ReferencedBehaviour target;

    void Awake()
    {
        if (target == null)
            Debug.Log("ReferenceHolder Awake: target null");
        else
            Debug.Log("ReferenceHolder Awake: target " + target.name + ", a " + target.GetType().Name + " made by " + target.MadeBy
                + ", on the holder's level's other object: " + (target.gameObject != gameObject));
    }

    // Every behaviour of the level has woken by now: the one the field names is the one the
    // engine drives, and its object's other behaviour, which nothing names, runs its script too.
    void Start()
    {
        if (target == null)
            return;
        Component[] all = target.gameObject.GetComponents(typeof(ReferencedBehaviour));
        string woken = "";
        foreach (Component c in all)
            woken += " " + ((ReferencedBehaviour)c).Awakes;
        Debug.Log("ReferenceHolder Start: its target's object runs " + all.Length + " ReferencedBehaviour(s), woken" + woken
            + " time(s); the target enabled " + target.isActiveAndEnabled);
    }
}

public class BehaviourReferenceRun : MonoBehaviour
{
    static bool s_Started;
    AsyncOperation m_Load;

    void Start()
    {
        // The additive copy of the level carries this behaviour too: only the first one drives.
        if (s_Started)
            return;
        s_Started = true;
        Debug.Log("loading the level again in the background");
        m_Load = SceneManager.LoadSceneAsync(0, LoadSceneMode.Additive);
    }

    void Update()
    {
        if (m_Load != null && m_Load.isDone)
        {
            m_Load = null;
            Debug.Log("BehaviourReferenceRun done");
            Application.Quit();
        }
    }
}

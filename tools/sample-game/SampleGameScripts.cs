// The sample game's scripts: the first level logs its lifecycle and moves on to the second after
// a few frames; the second logs its own and ends the run.
using TovanEngine;
using TovanEngine.SceneManagement;

public class Level0Script : MonoBehaviour
{
    const int FramesBeforeNextLevel = 3;
    int frame;

    void Awake() { Debug.Log("Level0Script: Awake"); }
    void OnEnable() { Debug.Log("Level0Script: OnEnable"); }
    void Start() { Debug.Log("Level0Script: Start"); }

    void Update()
    {
        frame++;
        Debug.Log("Level0Script: Update " + frame);
        if (frame == FramesBeforeNextLevel)
        {
            Debug.Log("Level0Script: loading level1");
            SceneManager.LoadSceneAsync(1);
        }
    }

    void OnDisable() { Debug.Log("Level0Script: OnDisable"); }
    void OnDestroy() { Debug.Log("Level0Script: OnDestroy"); }
}

public class Level1Script : MonoBehaviour
{
    const int FramesBeforeQuit = 2;
    int frame;

    void Awake() { Debug.Log("Level1Script: Awake"); }
    void OnEnable() { Debug.Log("Level1Script: OnEnable"); }
    void Start() { Debug.Log("Level1Script: Start"); }

    void Update()
    {
        frame++;
        Debug.Log("Level1Script: Update " + frame);
        if (frame == FramesBeforeQuit)
        {
            Debug.Log("Level1Script: quitting");
            Application.Quit();
        }
    }

    void OnApplicationQuit() { Debug.Log("Level1Script: OnApplicationQuit"); }
}

// The sample game's scripts. In batch mode the first level logs its lifecycle and adds the second
// after a few frames; the second logs its own and ends the run. Should the second level never
// arrive (a damaged copy of the game), the first ends the run itself. With a window the game stays
// on the first level, showing its lit cube: with "-capture <file>" it captures the screen to that
// PNG file at frame 5 and quits at frame 8; without it the window stays until it is closed.
using System;
using TovanEngine;
using TovanEngine.SceneManagement;

public class Level0Script : MonoBehaviour
{
    const int FramesBeforeNextLevel = 3;
    const int FramesToWaitForNextLevel = 100;
    const int CaptureFrame = 5;
    const int QuitFrame = 8;
    int frame;
    bool windowed;
    string capturePath;

    void Awake()
    {
        Debug.Log("Level0Script: Awake");
        string[] arguments = Environment.GetCommandLineArgs();
        windowed = Array.IndexOf(arguments, "-batchmode") < 0;
        int capture = Array.IndexOf(arguments, "-capture");
        if (capture >= 0 && capture + 1 < arguments.Length)
            capturePath = arguments[capture + 1];
    }

    void OnEnable() { Debug.Log("Level0Script: OnEnable"); }
    void Start() { Debug.Log("Level0Script: Start"); }

    void Update()
    {
        frame++;
        if (windowed)
        {
            ShowFrame();
            return;
        }
        if (frame <= FramesBeforeNextLevel)
            Debug.Log("Level0Script: Update " + frame);
        if (frame == FramesBeforeNextLevel)
        {
            Debug.Log("Level0Script: loading level1");
            SceneManager.LoadSceneAsync(1, LoadSceneMode.Additive);
        }
        if (frame == FramesBeforeNextLevel + FramesToWaitForNextLevel && !Level1Script.Started)
        {
            Debug.LogError("Level0Script: level1 did not start; quitting");
            Application.Quit();
        }
    }

    void ShowFrame()
    {
        if (capturePath == null)
            return;
        if (frame == CaptureFrame)
        {
            Debug.Log("Level0Script: capturing the screen to " + capturePath);
            ScreenCapture.CaptureScreenshot(capturePath);
        }
        if (frame == QuitFrame)
        {
            Debug.Log("Level0Script: quitting after the capture");
            Application.Quit();
        }
    }

    void OnDisable() { Debug.Log("Level0Script: OnDisable"); }
    void OnDestroy() { Debug.Log("Level0Script: OnDestroy"); }
}

public class Level1Script : MonoBehaviour
{
    const int FramesBeforeQuit = 2;
    public static bool Started;
    int frame;

    void Awake() { Started = true; Debug.Log("Level1Script: Awake"); }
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

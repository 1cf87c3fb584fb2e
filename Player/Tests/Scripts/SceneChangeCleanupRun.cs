// What a single scene load releases: a temporary render texture given back to the pool before the
// load is destroyed once the new scene is in, so that asking again for one of its description
// makes a new texture instead of handing the old one out again. The texture is taken and given
// back only once the load waits for activation, so that the pool's own ageing (15 unused frames)
// cannot be what freed it; before the load, the pool hands the same texture out again. Lines
// compared with SceneChangeCleanupRun.expected.
using System.Collections;
using TovanEngine;
using TovanEngine.SceneManagement;

public class SceneChangeCleanupRun : MonoBehaviour
{
    const int PoolAgeingFrames = 15;
    static bool s_Started;

    // Takes a temporary texture of the one description and gives it back at once; answers its id.
    static int TakeAndGiveBack()
    {
        RenderTexture texture = RenderTexture.GetTemporary(32, 32, 0);
        int id = texture.GetInstanceID();
        RenderTexture.ReleaseTemporary(texture);
        return id;
    }

    IEnumerator Start()
    {
        // The reloaded level carries this behaviour too: only the first one drives.
        if (s_Started)
            yield break;
        s_Started = true;
        DontDestroyOnLoad(gameObject);

        AsyncOperation load = SceneManager.LoadSceneAsync(0, LoadSceneMode.Single);
        load.allowSceneActivation = false;
        while (load.progress < 0.9f)
            yield return null;

        int before = TakeAndGiveBack();
        Debug.Log("before the load the pool hands the given-back texture out again: " + (TakeAndGiveBack() == before));
        int givenBackInFrame = Time.frameCount;
        load.allowSceneActivation = true;
        while (!load.isDone)
            yield return null;

        int frames = Time.frameCount - givenBackInFrame;
        Debug.Log("the load was in " + frames + " frame(s) after the texture was given back");
        Debug.Log("within the pool's ageing frames: " + (frames < PoolAgeingFrames));
        Debug.Log("after the load the pool hands the given-back texture out again: " + (TakeAndGiveBack() == before));
        Application.Quit();
    }
}

// A coroutine that yields the operation of an asynchronous single scene load resumes in the frame
// the operation first reports done: not earlier (it would see the load unfinished) and not a
// frame later (Update would have seen it done the frame before). Lines compared with
// AsyncLoadCoroutineRun.expected.
using System.Collections;
using TovanEngine;
using TovanEngine.SceneManagement;

public class AsyncLoadCoroutineRun : MonoBehaviour
{
    static bool s_Started;
    AsyncOperation m_Load;
    int m_LastNotDoneFrame = -1;
    int m_FirstDoneFrame = -1;

    IEnumerator Start()
    {
        // The loaded level carries this behaviour too: only the first one drives.
        if (s_Started)
            yield break;
        s_Started = true;
        DontDestroyOnLoad(gameObject);

        int startedInFrame = Time.frameCount;
        m_Load = SceneManager.LoadSceneAsync(0, LoadSceneMode.Single);
        yield return m_Load;
        int resumedInFrame = Time.frameCount;
        bool doneAtResume = m_Load.isDone;
        // Update and LateUpdate of this frame still run before the comparison.
        yield return null;

        Debug.Log("load started in frame " + startedInFrame + ", last reported not done in frame " + m_LastNotDoneFrame
            + ", first seen done by Update in frame " + m_FirstDoneFrame + ", coroutine resumed in frame " + resumedInFrame);
        Debug.Log("the load took frames: " + (resumedInFrame > startedInFrame));
        Debug.Log("the coroutine resumed with isDone " + doneAtResume);
        Debug.Log("the coroutine resumed in the frame after the last one that reported not done: " + (resumedInFrame == m_LastNotDoneFrame + 1));
        Debug.Log("the coroutine resumed in the frame Update first saw it done: " + (resumedInFrame == m_FirstDoneFrame));
        Application.Quit();
    }

    void Update()
    {
        if (m_Load != null && m_Load.isDone && m_FirstDoneFrame < 0)
            m_FirstDoneFrame = Time.frameCount;
    }

    void LateUpdate()
    {
        if (m_Load != null && !m_Load.isDone)
            m_LastNotDoneFrame = Time.frameCount;
    }
}

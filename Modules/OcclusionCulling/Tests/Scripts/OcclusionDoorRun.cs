// The two rooms and a door on screen: the camera in room A looks through the door at the unlit
// cube in room B, which the baked occlusion data knows as its one static object. The script opens
// and closes the door and turns the camera's occlusion culling off and on, logs the cube's
// became-visible and became-invisible messages with the frames they arrive in, and reads the
// screen back at the door: the cube's colour while the door is open, the black clear while it is
// closed. OcclusionDoorRun.expected holds the lines.
using System;
using System.Collections;
using TovanEngine;

// Records the cube's visibility messages.
public class CubeVisibility : MonoBehaviour
{
    public static int becameVisible = -1;
    public static int becameInvisible = -1;

    void OnBecameVisible()
    {
        becameVisible = Time.frameCount;
        Debug.Log("cube OnBecameVisible");
    }

    void OnBecameInvisible()
    {
        becameInvisible = Time.frameCount;
        Debug.Log("cube OnBecameInvisible");
    }
}

public class OcclusionDoorRun : MonoBehaviour
{
    static readonly Color kCube = new Color(0.2f, 0.8f, 0.4f, 1);
    static readonly Color kClear = new Color(0, 0, 0, 1);

    Camera m_Camera;
    OcclusionPortal m_Door;
    int m_Errors;

    void OnLog(string message, string stackTrace, LogType type)
    {
        if (type == LogType.Error || type == LogType.Exception || type == LogType.Assert)
            ++m_Errors;
    }

    // The pixel at the door's centre, where the camera looks through the opening at the cube.
    Color AtTheDoor()
    {
        Texture2D image = new Texture2D(Screen.width, Screen.height, TextureFormat.RGBA32, false);
        RenderTexture.active = null;
        image.ReadPixels(new Rect(0, 0, Screen.width, Screen.height), 0, 0, false);
        image.Apply();
        Vector3 screen = m_Camera.WorldToScreenPoint(new Vector3(0, 1.5f, 0));
        return image.GetPixel((int)Math.Floor(screen.x), (int)Math.Floor(screen.y));
    }

    static bool Within2(Color c, Color expected)
    {
        return Math.Abs(c.r * 255 - expected.r * 255) <= 2.01f && Math.Abs(c.g * 255 - expected.g * 255) <= 2.01f &&
               Math.Abs(c.b * 255 - expected.b * 255) <= 2.01f;
    }

    static string Bytes(Color c)
    {
        return "(" + Math.Round(c.r * 255) + ", " + Math.Round(c.g * 255) + ", " + Math.Round(c.b * 255) + ")";
    }

    // Waits until the message arrives after `since`, at most `frames` frames; answers how many it took.
    static IEnumerator WaitFor(Func<int> arrived, int since, int frames, int[] took)
    {
        took[0] = -1;
        for (int i = 0; i <= frames; ++i)
        {
            if (arrived() >= since)
            {
                took[0] = arrived() - since;
                yield break;
            }
            yield return null;
        }
    }

    IEnumerator Start()
    {
        Application.logMessageReceived += OnLog;
        m_Camera = GameObject.Find("OcclusionCamera").GetComponent<Camera>();
        m_Door = GameObject.Find("Door").GetComponent<OcclusionPortal>();
        GameObject.Find("Cube").AddComponent<CubeVisibility>();
        Debug.Log("occlusion door run: door open " + m_Door.open + ", camera culls with occlusion " + m_Camera.useOcclusionCulling);
        int[] took = new int[1];

        while (Time.frameCount < 5)
            yield return null;
        yield return new WaitForEndOfFrame();
        Color open = AtTheDoor();
        Debug.Log("open: cube seen " + (CubeVisibility.becameVisible >= 0) + ", door shows the cube's colour " + Within2(open, kCube));
        if (!Within2(open, kCube))
            Debug.Log("open door pixel " + Bytes(open));

        int closedAt = Time.frameCount;
        m_Door.open = false;
        yield return WaitFor(() => CubeVisibility.becameInvisible, closedAt, 10, took);
        Debug.Log("closed: door open " + m_Door.open + ", cube invisible within 2 frames " + (took[0] >= 0 && took[0] <= 2));
        yield return new WaitForEndOfFrame();
        Color closed = AtTheDoor();
        Debug.Log("closed: door shows the clear colour " + Within2(closed, kClear));
        if (!Within2(closed, kClear))
            Debug.Log("closed door pixel " + Bytes(closed));

        int planesAt = Time.frameCount;
        m_Camera.useOcclusionCulling = false;
        yield return WaitFor(() => CubeVisibility.becameVisible, planesAt, 10, took);
        Debug.Log("occlusion culling off: cube visible within 2 frames " + (took[0] >= 0 && took[0] <= 2));
        yield return new WaitForEndOfFrame();
        Debug.Log("occlusion culling off: door shows the cube's colour " + Within2(AtTheDoor(), kCube));

        m_Camera.useOcclusionCulling = true;
        int reopenedAt = Time.frameCount;
        yield return WaitFor(() => CubeVisibility.becameInvisible, reopenedAt, 10, took);
        Debug.Log("occlusion culling on again: cube invisible within 2 frames " + (took[0] >= 0 && took[0] <= 2));
        int openedAt = Time.frameCount;
        m_Door.open = true;
        yield return WaitFor(() => CubeVisibility.becameVisible, openedAt, 10, took);
        Debug.Log("opened: cube visible within 2 frames " + (took[0] >= 0 && took[0] <= 2));
        yield return new WaitForEndOfFrame();
        Debug.Log("opened: door shows the cube's colour " + Within2(AtTheDoor(), kCube));
        Debug.Log("errors " + m_Errors);
        Application.Quit();
    }
}

// A game script with a GUI window drawn by the built-in skin, holding a label and a button. The
// first frames' read-back shows the window's background over the camera's clear colour: every
// pixel 4 or more inside its rect differs from the clear colour and every pixel outside it is
// the clear colour. Then synthetic presses through the input event queue drag its title by
// (30, 20): the window follows by exactly that, and its centre still shows the window. The
// presses are queued from FixedUpdate, which runs before the frame's GUI stage, one a frame.
using System.Collections;
using System.Runtime.CompilerServices;
using TovanEngine;

public static class InputProbe
{
    [MethodImpl(MethodImplOptions.InternalCall)]
    public static extern void QueueMouseEvent(int type, float x, float y);
}

public class GUIWindowRun : MonoBehaviour
{
    const int kMouseDown = 0;
    const int kMouseUp = 1;
    const int kMouseDrag = 3;

    Rect m_Rect = new Rect(20.0f, 20.0f, 80.0f, 60.0f);
    int m_Clicks;
    // 1: press the title, 2: drag, 3: release, 4: done.
    int m_DragStep;
    Vector2 m_Press;

    void FixedUpdate()
    {
        if (m_DragStep == 1)
            InputProbe.QueueMouseEvent(kMouseDown, m_Press.x, m_Press.y);
        else if (m_DragStep == 2)
            InputProbe.QueueMouseEvent(kMouseDrag, m_Press.x + 30.0f, m_Press.y + 20.0f);
        else if (m_DragStep == 3)
            InputProbe.QueueMouseEvent(kMouseUp, m_Press.x + 30.0f, m_Press.y + 20.0f);
        else
            return;
        ++m_DragStep;
    }

    void OnGUI()
    {
        m_Rect = GUI.Window(1, m_Rect, DoWindow, "Window");
    }

    void DoWindow(int id)
    {
        GUI.Label(new Rect(6.0f, 20.0f, 68.0f, 16.0f), "Label");
        if (GUI.Button(new Rect(6.0f, 36.0f, 68.0f, 18.0f), "Button"))
            ++m_Clicks;
        GUI.DragWindow(new Rect(0.0f, 0.0f, 10000.0f, 18.0f));
    }

    static string Describe(Rect r)
    {
        return "(" + r.x.ToString("F0") + ", " + r.y.ToString("F0") + ", " + r.width.ToString("F0") + ", " + r.height.ToString("F0") + ")";
    }

    static bool IsClear(Color32 c)
    {
        // The camera clears to (0, 0, 255).
        return c.r <= 1 && c.g <= 1 && c.b >= 254;
    }

    // The screen as GUI space sees it: y runs down from the top.
    static Color32[] ReadScreen(out int width, out int height)
    {
        width = Screen.width;
        height = Screen.height;
        Texture2D image = new Texture2D(width, height, TextureFormat.RGBA32, false);
        RenderTexture.active = null;
        image.ReadPixels(new Rect(0, 0, width, height), 0, 0, false);
        image.Apply();
        return image.GetPixels32(0);
    }

    static Color32 At(Color32[] pixels, int width, int height, int x, int guiY)
    {
        return pixels[(height - 1 - guiY) * width + x];
    }

    IEnumerator Start()
    {
        GameObject cameraObject = new GameObject("Camera");
        Camera camera = cameraObject.AddComponent<Camera>();
        camera.clearFlags = CameraClearFlags.SolidColor;
        camera.backgroundColor = new Color(0, 0, 1, 1);
        Debug.Log("skin window style: " + (GUI.skin != null ? GUI.skin.window.name : "none"));

        for (int frame = 0; frame < 3; ++frame)
            yield return new WaitForEndOfFrame();
        CheckWindowPixels();
        Debug.Log("window before the drag: " + Describe(m_Rect));

        // A press in the title band, a drag by (30, 20), a release.
        m_Press.x = m_Rect.x + 30.0f;
        m_Press.y = m_Rect.y + 6.0f;
        m_DragStep = 1;
        while (m_DragStep < 4)
            yield return null;
        for (int frame = 0; frame < 3; ++frame)
            yield return new WaitForEndOfFrame();
        Debug.Log("window after the drag: " + Describe(m_Rect));

        int width, height;
        Color32[] pixels = ReadScreen(out width, out height);
        Color32 centre = At(pixels, width, height, (int)(m_Rect.x + m_Rect.width / 2), (int)(m_Rect.y + m_Rect.height / 2));
        Debug.Log("window centre differs from the clear colour: " + !IsClear(centre));
        Debug.Log("button clicks: " + m_Clicks);
        Application.Quit();
    }

    void CheckWindowPixels()
    {
        int width, height;
        Color32[] pixels = ReadScreen(out width, out height);
        int left = (int)m_Rect.x, top = (int)m_Rect.y, right = (int)(m_Rect.x + m_Rect.width), bottom = (int)(m_Rect.y + m_Rect.height);
        int clearInside = 0, litOutside = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                bool clear = IsClear(At(pixels, width, height, x, y));
                bool inside = x >= left && x < right && y >= top && y < bottom;
                bool deepInside = x >= left + 4 && x < right - 4 && y >= top + 4 && y < bottom - 4;
                if (deepInside && clear && clearInside++ < 3)
                    Debug.Log("clear at (" + x + ", " + y + ")");
                if (!inside && !clear && litOutside++ < 3)
                    Debug.Log("lit outside at (" + x + ", " + y + ")");
            }
        Debug.Log("every pixel 4 or more inside the window differs from the clear colour: " + (clearInside == 0));
        Debug.Log("every pixel outside the window is the clear colour: " + (litOutside == 0));
    }
}

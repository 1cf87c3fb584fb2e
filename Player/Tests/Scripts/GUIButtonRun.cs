// A game script with one button drawn by its OnGUI every frame. Synthetic presses through the
// input event queue (a mouse down, then an up over the button) click it exactly once. They are
// queued from FixedUpdate, which runs before the frame's GUI stage.
using System.Runtime.CompilerServices;
using TovanEngine;

public static class InputProbe
{
    [MethodImpl(MethodImplOptions.InternalCall)]
    public static extern void QueueMouseEvent(int type, float x, float y);
}

public class GUIButtonRun : MonoBehaviour
{
    const int kMouseDown = 0;
    const int kMouseUp = 1;

    int m_Step;
    bool m_SawLayout;
    bool m_SawRepaint;
    int m_Clicks;
    int m_FramesAfterRelease;

    void FixedUpdate()
    {
        if (m_Step == 0 && m_SawRepaint)
        {
            InputProbe.QueueMouseEvent(kMouseDown, 50.0f, 10.0f);
            m_Step = 1;
        }
        else if (m_Step == 2)
        {
            InputProbe.QueueMouseEvent(kMouseUp, 50.0f, 10.0f);
            m_Step = 3;
        }
    }

    void OnGUI()
    {
        Event e = Event.current;
        EventType type = e.type;
        if (type == EventType.Layout && !m_SawLayout)
        {
            m_SawLayout = true;
            Debug.Log("OnGUI layout");
        }
        if (type == EventType.Repaint && !m_SawRepaint)
        {
            m_SawRepaint = true;
            Debug.Log("OnGUI repaint");
        }
        if (GUI.Button(new Rect(10.0f, 0.0f, 100.0f, 20.0f), "Press"))
        {
            ++m_Clicks;
            Debug.Log("clicked, changed: " + GUI.changed);
        }
        if (type == EventType.MouseDown && m_Step == 1)
        {
            m_Step = 2;
            Debug.Log("pressed, used by the button: " + (e.type == EventType.Used));
        }
        if (type == EventType.MouseUp && m_Step == 3)
        {
            m_Step = 4;
            Debug.Log("released");
        }
    }

    void Update()
    {
        if (m_Step == 4 && ++m_FramesAfterRelease == 3)
        {
            Debug.Log("clicks: " + m_Clicks);
            Application.Quit();
        }
    }
}

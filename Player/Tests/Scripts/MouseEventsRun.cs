// The scene's mouse messages from a pointer moved and pressed in the window system's queue. An
// orthographic camera (size 5, 320 x 240 window) looks along +z at a 3D box collider left of the
// centre and a 2D box collider right of it; the pointer enters, presses, drags and releases over
// each, and leaves. Each box logs the messages it gets (the first OnMouseOver after an enter and
// the first OnMouseDrag after a press only, since their counts follow the frame count: a held
// button drags every frame, moved or not) and at the end how many of the others it got.
using System.Runtime.CompilerServices;
using TovanEngine;

public static class InputProbe
{
    [MethodImpl(MethodImplOptions.InternalCall)]
    public static extern void PushPointerEvent(int type, int x, int y);
}

public class MouseTarget : MonoBehaviour
{
    bool m_Over;
    bool m_Dragged;
    int m_Enters, m_Exits, m_Downs, m_Ups, m_Clicks;

    void Log(string message) { Debug.Log(name + " " + message); }

    // Every message counted, so that one sent where it should not be shows.
    public string Counts()
    {
        return name + " enters " + m_Enters + ", exits " + m_Exits + ", downs " + m_Downs + ", ups " + m_Ups + ", clicks " + m_Clicks;
    }

    void OnMouseEnter() { ++m_Enters; m_Over = false; Log("OnMouseEnter"); }
    void OnMouseOver()
    {
        if (!m_Over)
            Log("OnMouseOver");
        m_Over = true;
    }
    void OnMouseExit() { ++m_Exits; Log("OnMouseExit"); }
    void OnMouseDown() { ++m_Downs; m_Dragged = false; Log("OnMouseDown"); }
    void OnMouseDrag()
    {
        if (!m_Dragged)
            Log("OnMouseDrag");
        m_Dragged = true;
    }
    void OnMouseUp() { ++m_Ups; Log("OnMouseUp"); }
    void OnMouseUpAsButton() { ++m_Clicks; Log("OnMouseUpAsButton"); }
}

public class MouseEventsRun : MonoBehaviour
{
    const int kMove = 0;
    const int kPress = 1;
    const int kRelease = 2;
    const float kOrthographicSize = 5.0f;

    struct Step
    {
        public int type;
        public float worldX;
        public float worldY;
        public string note;
        public Step(int type, float worldX, float worldY, string note)
        {
            this.type = type;
            this.worldX = worldX;
            this.worldY = worldY;
            this.note = note;
        }
    }

    // The 3D box spans x -4..-2 and y -1..1, the 2D box (its collider's default unit size)
    // x 2.5..3.5 and y -0.5..0.5.
    static readonly Step[] kSteps = {
        new Step(kMove, 0.0f, 3.0f, "pointer over nothing"),
        new Step(kMove, -3.0f, 0.0f, "pointer onto the 3D box"),
        new Step(kPress, 0.0f, 0.0f, "press"),
        new Step(kMove, -2.7f, 0.2f, "drag inside the 3D box"),
        new Step(kRelease, 0.0f, 0.0f, "release over it"),
        new Step(kPress, 0.0f, 0.0f, "press"),
        new Step(kMove, 0.0f, 3.0f, "drag off the 3D box"),
        new Step(kRelease, 0.0f, 0.0f, "release over nothing"),
        new Step(kMove, 3.0f, 0.0f, "pointer onto the 2D box"),
        new Step(kPress, 0.0f, 0.0f, "press"),
        new Step(kRelease, 0.0f, 0.0f, "release over it"),
        new Step(kMove, 0.0f, -3.0f, "pointer off the 2D box"),
    };
    // Frames between steps, so that every message of a step is sent before the next one.
    const int kFramesPerStep = 3;

    Camera m_Camera;
    MouseTarget[] m_Targets = new MouseTarget[2];
    int m_Frame;

    void Start()
    {
        GameObject eye = new GameObject("MouseCamera", typeof(Camera));
        eye.transform.position = new Vector3(0.0f, 0.0f, -10.0f);
        m_Camera = eye.GetComponent<Camera>();
        m_Camera.orthographic = true;
        m_Camera.orthographicSize = kOrthographicSize;

        GameObject box3D = new GameObject("Box3D");
        box3D.transform.position = new Vector3(-3.0f, 0.0f, 0.0f);
        box3D.AddComponent<BoxCollider>().size = new Vector3(2.0f, 2.0f, 2.0f);
        m_Targets[0] = box3D.AddComponent<MouseTarget>();

        GameObject box2D = new GameObject("Box2D");
        box2D.transform.position = new Vector3(3.0f, 0.0f, 0.0f);
        box2D.AddComponent<BoxCollider2D>();
        m_Targets[1] = box2D.AddComponent<MouseTarget>();
    }

    // The window point of a world point on the z = 0 plane, from the window's top-left corner.
    void PushMove(float worldX, float worldY)
    {
        float halfHeight = kOrthographicSize;
        float halfWidth = halfHeight * Screen.width / Screen.height;
        int x = (int)((worldX / (2.0f * halfWidth) + 0.5f) * Screen.width);
        int y = (int)((0.5f - worldY / (2.0f * halfHeight)) * Screen.height);
        InputProbe.PushPointerEvent(kMove, x, y);
    }

    void Update()
    {
        int frame = m_Frame++;
        if (frame % kFramesPerStep != 0)
            return;
        int index = frame / kFramesPerStep;
        if (index == kSteps.Length)
        {
            Debug.Log("pointer steps done");
            foreach (MouseTarget target in m_Targets)
                Debug.Log(target.Counts());
            Application.Quit();
            return;
        }
        Step step = kSteps[index];
        Debug.Log("step: " + step.note);
        if (step.type == kMove)
            PushMove(step.worldX, step.worldY);
        else
            InputProbe.PushPointerEvent(step.type, 0, 0);
    }
}

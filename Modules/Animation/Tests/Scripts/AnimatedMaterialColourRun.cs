// A legacy Animation plays a clip whose curves animate its renderer's "material._Color": each
// frame's animation update writes the colour at the state's time into the renderer's own
// properties, and the quad in front of the camera shows it. The built-in colour shader draws the
// vertex colour (white) times _Color, unlit, and the game is in gamma space, so every pixel of the
// quad is the curves' colour at that time, up to the 8-bit target's rounding and llvmpipe's one
// step: 2/255 per channel. The state's speed is 0, so the time the script sets is the time the
// frame samples. Added under a name of its own, the clip is played from a copy made through its
// stored form, whose curves must keep the renderer's class. Lines compared with
// AnimatedMaterialColourRun.expected.
using System;
using TovanEngine;

public class AnimatedMaterialColourRun : MonoBehaviour
{
    const int kSize = 32;
    const int kTolerance = 2;
    const float kLength = 2.0f;
    static readonly float[] s_Times = { 0.5f, 1.5f };
    static readonly Color s_Background = new Color(0, 0, 0, 1);

    // Red rises, green falls, blue and alpha hold, each a straight line over the clip.
    static Color CurveColour(float t)
    {
        return new Color(0.2f + 0.3f * t, 0.9f - 0.4f * t, 0.5f, 1.0f);
    }

    Camera m_Camera;
    Renderer m_Renderer;
    AnimationState m_State;
    int m_Step;

    static int Byte(float value) { return (int)Math.Round(value * 255.0f); }
    static string Bytes(Color c) { return Byte(c.r) + " " + Byte(c.g) + " " + Byte(c.b); }

    static bool Near(Color measured, Color wanted)
    {
        return Math.Abs(Byte(measured.r) - Byte(wanted.r)) <= kTolerance && Math.Abs(Byte(measured.g) - Byte(wanted.g)) <= kTolerance &&
               Math.Abs(Byte(measured.b) - Byte(wanted.b)) <= kTolerance;
    }

    // Matching end tangents make the Hermite segment the straight line between the keys.
    static AnimationCurve Line(float from, float to)
    {
        float slope = (to - from) / kLength;
        return new AnimationCurve(new Keyframe(0, from, slope, slope), new Keyframe(kLength, to, slope, slope));
    }

    static AnimationClip PaintClip()
    {
        Color start = CurveColour(0), end = CurveColour(kLength);
        AnimationClip clip = new AnimationClip();
        clip.legacy = true;
        clip.SetCurve("", typeof(MeshRenderer), "material._Color.r", Line(start.r, end.r));
        clip.SetCurve("", typeof(MeshRenderer), "material._Color.g", Line(start.g, end.g));
        clip.SetCurve("", typeof(MeshRenderer), "material._Color.b", Line(start.b, end.b));
        clip.SetCurve("", typeof(MeshRenderer), "material._Color.a", Line(start.a, end.a));
        return clip;
    }

    void Start()
    {
        m_Camera = (Camera)GetComponent(typeof(Camera));
        PrimitiveFrame.Aim(m_Camera, s_Background, kSize);
        GameObject painted = new GameObject("Painted", typeof(MeshFilter), typeof(MeshRenderer));
        ((MeshFilter)painted.GetComponent(typeof(MeshFilter))).sharedMesh = PipelineTestShapes.Quad(-2, -2, 2, 2, 5);
        m_Renderer = (Renderer)painted.GetComponent(typeof(Renderer));
        m_Renderer.sharedMaterial = PipelineTestShapes.Colored(new Color(1, 1, 1, 1));

        Animation animation = painted.AddComponent<Animation>();
        animation.AddClip(PaintClip(), "paint");
        Debug.Log("Play(paint) " + animation.Play("paint"));
        m_State = animation["paint"];
        m_State.speed = 0;
        m_State.time = s_Times[0];
        Debug.Log("the state's length " + m_State.length);
    }

    // After the frame's animation update: the quad shows the colour at the time set a frame before.
    void LateUpdate()
    {
        float time = s_Times[m_Step];
        Texture2D frame = PrimitiveFrame.Render(m_Camera, kSize);
        Color wanted = CurveColour(time);
        int wrong = 0;
        // The quad covers the middle of the frame; its centre block is read, away from its edges.
        for (int y = kSize / 2 - 4; y < kSize / 2 + 4; ++y)
            for (int x = kSize / 2 - 4; x < kSize / 2 + 4; ++x)
                if (!Near(frame.GetPixel(x, y), wanted))
                    ++wrong;
        Color centre = frame.GetPixel(kSize / 2, kSize / 2);
        Debug.Log("measured at " + time + " s: " + Bytes(centre) + ", the curves' colour " + Bytes(wanted));
        Debug.Log(wrong == 0 ? "at " + time + " s the quad shows the curves' colour within " + kTolerance + "/255"
                             : "at " + time + " s " + wrong + " of 64 pixels differ from the curves' colour by more than " + kTolerance + "/255");
        Debug.Log("the corner shows the background: " + Near(frame.GetPixel(0, 0), s_Background));
        Destroy(frame);

        if (++m_Step < s_Times.Length)
        {
            m_State.time = s_Times[m_Step];
            return;
        }
        Debug.Log("the shared material keeps its own colour: " + Bytes(m_Renderer.sharedMaterial.color) + " " + m_Renderer.sharedMaterial.color.a);
        Application.Quit();
    }
}

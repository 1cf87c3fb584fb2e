// A legacy clip animates a directional light's "m_Intensity" along a straight line. The cube in
// front of the camera has the default material of the game's "Standard" shader, which lights it
// as texel x (light colour x intensity x max(0, n . towards the light) + ambient), the texel
// white; its front face (normal -z) is compared with that formula at two sampled times, within
// one step of the 8-bit target's rounding. The state's speed is 0, so the time the script sets is
// the time the frame samples. Lines compared with LightIntensityAnimationRun.expected.
using System;
using TovanEngine;

public class LightIntensityAnimationRun : MonoBehaviour
{
    const int kSize = 64;
    const int kTolerance = 1;
    const float kLength = 2.0f;
    static readonly float[] s_Times = { 0.5f, 1.5f };
    static readonly Color kLightColor = new Color(0.6f, 0.45f, 0.3f, 1.0f);
    static readonly Color kAmbient = new Color(0.2f, 0.2f, 0.2f, 1.0f);
    // The scene's light is tilted down by 30 degrees: towards it is (0, 0.5, -cos 30).
    const float kFacing = 0.8660254f;

    static float Intensity(float t) { return 0.2f + 0.4f * t; }

    Camera m_Camera;
    AnimationState m_State;
    int m_Step;

    static int Byte(float value) { return (int)Math.Round(Math.Min(1.0f, value) * 255.0f); }

    static AnimationCurve Line(float from, float to)
    {
        float slope = (to - from) / kLength;
        return new AnimationCurve(new Keyframe(0, from, slope, slope), new Keyframe(kLength, to, slope, slope));
    }

    void Start()
    {
        m_Camera = (Camera)GetComponent(typeof(Camera));
        PrimitiveFrame.Aim(m_Camera, new Color(0, 0, 0, 1), kSize);
        GameObject sun = PrimitiveFrame.LightScene(kAmbient, kLightColor).gameObject;
        GameObject cube = GameObject.CreatePrimitive(PrimitiveType.Cube);
        cube.transform.position = new Vector3(0, 0, 4);

        AnimationClip clip = new AnimationClip();
        clip.legacy = true;
        clip.SetCurve("", typeof(Light), "m_Intensity", Line(Intensity(0), Intensity(kLength)));
        Animation animation = sun.AddComponent<Animation>();
        animation.AddClip(clip, "dim");
        Debug.Log("Play(dim) " + animation.Play("dim"));
        m_State = animation["dim"];
        m_State.speed = 0;
        m_State.time = s_Times[0];
    }

    // After the frame's animation update: the light has the intensity at the time set a frame before.
    void LateUpdate()
    {
        float time = s_Times[m_Step];
        float intensity = Intensity(time);
        Texture2D frame = PrimitiveFrame.Render(m_Camera, kSize);
        int r = Byte(kLightColor.r * intensity * kFacing + kAmbient.r), g = Byte(kLightColor.g * intensity * kFacing + kAmbient.g),
            b = Byte(kLightColor.b * intensity * kFacing + kAmbient.b);
        // The front face covers the middle of the frame; its centre block is read, away from its edges.
        int wrong = PrimitiveFrame.CentreMismatches(frame, kSize, r, g, b, kTolerance);
        Color centre = frame.GetPixel(kSize / 2, kSize / 2);
        Debug.Log("at " + time + " s: centre " + Byte(centre.r) + " " + Byte(centre.g) + " " + Byte(centre.b) + ", by the formula " + r + " " + g + " " + b);
        Debug.Log(wrong == 0 ? "at " + time + " s the face is lit by the formula within " + kTolerance + "/255"
                             : "at " + time + " s " + wrong + " of 64 pixels differ from the formula");
        Destroy(frame);
        if (++m_Step < s_Times.Length)
        {
            m_State.time = s_Times[m_Step];
            return;
        }
        Application.Quit();
    }
}

// A legacy clip animates a behaviour's "m_Enabled": the curve holds 1 up to 1 s, 0 from just after
// it to 2 s, and 1 again from just after 2 s (flat keys, so each stretch is exactly its value).
// The state's speed is 0 and the script sets each sampled time: the frame's animation update
// writes the flag (read in LateUpdate), and the behaviour's Update runs in the next frame only
// while the flag is on. Lines compared with BehaviourEnabledAnimationRun.expected.
using TovanEngine;

public class BehaviourEnabledAnimationRun : MonoBehaviour
{
    static readonly float[] s_Times = { 0.5f, 1.5f, 2.5f };

    AnimatedBehaviour m_Target;
    AnimationState m_State;
    int m_Step;
    bool m_FlagSampled;

    static Keyframe Flat(float time, float value) { return new Keyframe(time, value, 0, 0); }

    static AnimationCurve EnabledCurve()
    {
        return new AnimationCurve(Flat(0, 1), Flat(1, 1), Flat(1.01f, 0), Flat(2, 0), Flat(2.01f, 1), Flat(3, 1));
    }

    void Start()
    {
        // Added here, the behaviour's script is one the scripting manager knows by its class.
        m_Target = gameObject.AddComponent<AnimatedBehaviour>();
        AnimationClip clip = new AnimationClip();
        clip.legacy = true;
        clip.SetCurve("", typeof(AnimatedBehaviour), "m_Enabled", EnabledCurve());
        Animation animation = gameObject.AddComponent<Animation>();
        animation.AddClip(clip, "toggle");
        Debug.Log("Play(toggle) " + animation.Play("toggle"));
        m_State = animation["toggle"];
        m_State.speed = 0;
        m_State.time = s_Times[0];
    }

    void LateUpdate()
    {
        float time = s_Times[m_Step];
        if (!m_FlagSampled)
        {
            Debug.Log("at " + time + " s the behaviour is enabled: " + m_Target.enabled);
            m_FlagSampled = true;
            return;
        }
        Debug.Log("at " + time + " s its Update ran this frame: " + (m_Target.LastUpdateFrame == Time.frameCount));
        m_FlagSampled = false;
        if (++m_Step < s_Times.Length)
        {
            m_State.time = s_Times[m_Step];
            return;
        }
        Application.Quit();
    }
}

// Notes the frame of each Update it gets (in a property, so that the behaviour stores no fields).
public class AnimatedBehaviour : MonoBehaviour
{
    public int LastUpdateFrame { get; private set; }

    void Update() { LastUpdateFrame = Time.frameCount; }
}

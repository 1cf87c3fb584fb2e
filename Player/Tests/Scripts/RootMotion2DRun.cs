// A dynamic 2D body walked by its Animator's root motion: the clip "Walk2D" moves the root
// (2, 1, 0) in a straight line over its second, played once by the Animator's stored controller. A
// generic clip leaves the vertical motion to the simulation, so the body takes the clip's 2 units
// per second along x while it falls under the 2D gravity (0, -9.81) as if the clip had no rise:
// it has moved twice the clip's time along x, and after n fixed steps of h its velocity is
// (2, -9.81 n h) and its height 10 - 9.81 h^2 n (n + 1) / 2.
// Once the clip is over the body has gone its whole 2 units along x and stops there.
// RootMotion2DRun.expected holds the lines.
using System;
using TovanEngine;
using TovanEngine.Animations;

public class RootMotion2DRun : MonoBehaviour
{
    void Awake()
    {
        Time.captureFramerate = 50;
    }
}

public class RootMotion2DWalker : MonoBehaviour
{
    const float kGravity = 9.81f;
    const int kWalkingSteps = 25;
    const int kLastStep = 75;
    int m_Steps;
    bool m_WalkChecked;
    float m_StartX;
    Rigidbody2D m_Body;
    Animator m_Animator;

    static AnimationClip FindClip(string name)
    {
        foreach (TovanEngine.Object candidate in Resources.FindObjectsOfTypeAll(typeof(AnimationClip)))
            if (candidate.name == name)
                return (AnimationClip)candidate;
        return null;
    }

    static bool Near(float seen, float expected, float tolerance)
    {
        return Math.Abs(seen - expected) <= tolerance;
    }

    static float FallenHeight(int steps)
    {
        float h = Time.fixedDeltaTime;
        return 10.0f - kGravity * h * h * steps * (steps + 1) / 2.0f;
    }

    void Start()
    {
        m_Body = GetComponent<Rigidbody2D>();
        m_Animator = GetComponent<Animator>();
        AnimationClip clip = FindClip("Walk2D");
        Debug.Log("found the body " + (m_Body != null) + ", the animator " + (m_Animator != null) + " applying root motion " +
            (m_Animator != null && m_Animator.applyRootMotion) + ", the clip " + (clip != null) + ", its controller " +
            (m_Animator != null && m_Animator.runtimeAnimatorController != null));
        m_StartX = transform.position.x;
    }

    // The state's time in seconds: the clip lasts one.
    float ClipTime()
    {
        return m_Animator.GetCurrentAnimatorStateInfo(0).normalizedTime;
    }

    void FixedUpdate()
    {
        ++m_Steps;
    }

    // After the frame's fixed steps, before its animation: the body has gone where the clip's
    // root motion up to the clip's current time took it.
    void Update()
    {
        int steps = m_Steps;
        if (steps > kWalkingSteps && !m_WalkChecked)
        {
            m_WalkChecked = true;
            Vector2 v = m_Body.velocity;
            float fall = -kGravity * steps * Time.fixedDeltaTime;
            Debug.Log("walking: moved x within 1e-3 of twice the clip's time: " + Near(transform.position.x - m_StartX, 2.0f * ClipTime(), 1e-3f) +
                ", velocity x within 1e-3 of the clip's 2: " + Near(v.x, 2.0f, 1e-3f));
            Debug.Log("walking, after " + steps + " steps: velocity y within 1e-3 of the fall's " + fall.ToString("F3") + ": " + Near(v.y, fall, 1e-3f) +
                ", height within 1e-3 of the fall's " + FallenHeight(steps).ToString("F3") + ": " + Near(transform.position.y, FallenHeight(steps), 1e-3f));
        }
        if (steps >= kLastStep)
        {
            Debug.Log("after " + steps + " steps, the clip over: moved x within 1e-3 of the clip's 2: " + Near(transform.position.x - m_StartX, 2.0f, 1e-3f) +
                ", velocity x within 1e-4 of 0: " + Near(m_Body.velocity.x, 0.0f, 1e-4f));
            Debug.Log("after " + steps + " steps, height within 1e-3 of the fall's " + FallenHeight(steps).ToString("F3") + ": " +
                Near(transform.position.y, FallenHeight(steps), 1e-3f));
            Debug.Log("x " + (transform.position.x - m_StartX).ToString("F4") + " y " + transform.position.y.ToString("F4"));
            Application.Quit();
        }
    }
}

// The builder's 2D joints run: a box turns on a motorised hinge (45 degrees per second) about a
// static anchor, and a ball falls onto a one-way platform whose top is at y = 0.25. The root's
// script, after 100 fixed steps (2 s), logs whether the box turned by the motor speed times the
// time within 5 % and whether the ball rests on the platform (top plus its radius of 0.5) within
// 0.02, then ends the run. Joints2DRun.expected holds the lines.
using System;
using TovanEngine;

public class Joints2DRun : MonoBehaviour
{
    const int kSteps = 100;
    const float kExpectedTurn = 45.0f * kSteps * 0.02f;
    const float kRestY = 0.75f;
    int m_Steps;
    float m_StartAngle;

    void Awake()
    {
        Time.captureFramerate = 50;
    }

    void FixedUpdate()
    {
        if (m_Steps == 0)
            m_StartAngle = Joints2DRunHinge.Angle();
        if (++m_Steps < kSteps)
            return;
        if (m_Steps > kSteps)
            return;
        float turn = Joints2DRunHinge.Angle() - m_StartAngle;
        Debug.Log("Hinge turned by " + turn.ToString("F2") + " degrees");
        Debug.Log("2D hinge after " + kSteps + " fixed steps: turn within 5% of " + kExpectedTurn + ": " + (Math.Abs(turn - kExpectedTurn) <= 0.05f * kExpectedTurn));
        float y = Joints2DRunBall.lastY;
        Debug.Log("Ball2D rests at y = " + y.ToString("F4"));
        Debug.Log("2D ball on the one-way platform: y within 0.02 of 0.75: " + (Math.Abs(y - kRestY) <= 0.02f));
        Application.Quit();
    }
}

public class Joints2DRunHinge : MonoBehaviour
{
    static Transform s_Transform;

    void Awake()
    {
        s_Transform = transform;
    }

    // The z angle of the box, in degrees.
    public static float Angle()
    {
        Quaternion q = s_Transform.rotation;
        return (float)(2.0 * Math.Atan2(q.z, q.w) * 180.0 / Math.PI);
    }
}

public class Joints2DRunBall : MonoBehaviour
{
    public static float lastY;

    void FixedUpdate()
    {
        lastY = transform.position.y;
    }
}

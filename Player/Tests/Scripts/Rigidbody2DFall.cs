// A 2D body without colliders falls from y = 10 under the 2D settings' gravity: after 50 fixed
// steps of 0.02 its Transform shows where the world left it, and the run ends.
// Rigidbody2DFall.expected holds the line.
using System;
using TovanEngine;

public class Rigidbody2DFall : MonoBehaviour
{
    void Awake()
    {
        Time.captureFramerate = 50;
    }
}

public class Rigidbody2DFallBody : MonoBehaviour
{
    const int kSteps = 50;
    int m_Steps;

    // Each fixed step runs the behaviours before the world, so the 51st call sees 50 steps.
    void FixedUpdate()
    {
        if (m_Steps++ < kSteps)
            return;
        float y = transform.position.y;
        Debug.Log("2D body after " + kSteps + " steps of " + Time.fixedDeltaTime + ": y within 0.01 of 4.99: " + (Math.Abs(y - 4.99f) <= 0.01f));
        Application.Quit();
    }
}

// A box with a 2D body falls from y = 3 onto the static ground of the builder's 2D collision run:
// its script logs each collision enter, and the root's script, once the box has long come to
// rest, logs where it lies and ends the run. Collision2DRun.expected holds the lines.
using System;
using TovanEngine;

public class Collision2DRun : MonoBehaviour
{
    // 4 seconds of game time at a fixed frame time of 0.02, whatever the machine's speed.
    const int kFrames = 200;
    int m_Frames;

    void Awake()
    {
        Time.captureFramerate = 50;
    }

    void Update()
    {
        if (++m_Frames < kFrames)
            return;
        float y = Collision2DRunBox.lastY;
        Debug.Log("2D box after " + kFrames + " frames: y within 0.02 of 1.0: " + (Math.Abs(y - 1.0f) <= 0.02f));
        Application.Quit();
    }
}

public class Collision2DRunBox : MonoBehaviour
{
    public static float lastY;

    void Update()
    {
        lastY = transform.position.y;
    }

    void OnCollisionEnter2D()
    {
        Debug.Log("OnCollisionEnter2D");
    }
}

// Three boxes with 2D bodies fall from y = 3, 4 and 5 onto the static ground of the builder's 2D
// collision run: each box's script logs its collision enter with the collider it met and the
// contact count its Collision2D carries, and the root's script, once the boxes have long come to
// rest, logs how many enters each box heard and whether each lies on the ground, then ends the
// run. Collision2DRun.expected holds the lines.
using System;
using System.Collections.Generic;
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
        foreach (string box in new[] { "Box2D_A", "Box2D_B", "Box2D_C" })
            Debug.Log(box + " after " + kFrames + " frames: enters " + Collision2DRunBox.Enters(box) + ", y within 0.02 of 1.0: " +
                (Math.Abs(Collision2DRunBox.LastY(box) - 1.0f) <= 0.02f));
        Application.Quit();
    }
}

public class Collision2DRunBox : MonoBehaviour
{
    static Dictionary<string, int> s_Enters = new Dictionary<string, int>();
    static Dictionary<string, float> s_LastY = new Dictionary<string, float>();

    public static int Enters(string box) { int n; return s_Enters.TryGetValue(box, out n) ? n : 0; }
    public static float LastY(string box) { float y; return s_LastY.TryGetValue(box, out y) ? y : float.NaN; }

    void Update()
    {
        s_LastY[name] = transform.position.y;
    }

    void OnCollisionEnter2D(Collision2D collision)
    {
        s_Enters[name] = Enters(name) + 1;
        Debug.Log("OnCollisionEnter2D " + name + " with " + collision.collider.name + ", contacts: " + collision.contacts.Length);
    }

    void OnCollisionExit2D(Collision2D collision)
    {
        Debug.Log("OnCollisionExit2D " + name + " from " + collision.collider.name);
    }
}

// The line and trail renderers' script calls, from a game's own script in the running player: the
// scene's root carries one of each; each check logs one line, compared with
// LineRendererChecks.expected.
using System;
using System.Collections.Generic;
using System.Globalization;
using TovanEngine;

public class LineRendererChecks : MonoBehaviour
{
    static string Text(float value)
    {
        return value.ToString("R", CultureInfo.InvariantCulture);
    }

    static string Text(Vector3 v)
    {
        return Text(v.x) + " " + Text(v.y) + " " + Text(v.z);
    }

    static string Text(Color c)
    {
        return Text(c.r) + " " + Text(c.g) + " " + Text(c.b) + " " + Text(c.a);
    }

    static Vector3 V(float x, float y, float z)
    {
        return new Vector3 { x = x, y = y, z = z };
    }

    static Color C(float r, float g, float b, float a)
    {
        return new Color { r = r, g = g, b = b, a = a };
    }

    void Start()
    {
        LineRenderer line = GetComponent<LineRenderer>();
        TrailRenderer trail = GetComponent<TrailRenderer>();
        Debug.Log("the root has a line and a trail: " + (line != null) + " " + (trail != null));
        CheckPositions(line);
        CheckParameters(line);
        CheckTrail(trail);
        CheckLineUtility();

        DestroyImmediate(line);
        try
        {
            Debug.Log("a destroyed line answered widthMultiplier " + Text(line.widthMultiplier));
        }
        catch (NullReferenceException e)
        {
            Debug.Log("a destroyed line raised NullReferenceException with message '" + e.Message + "'");
        }
        Application.Quit();
    }

    static void CheckPositions(LineRenderer line)
    {
        Debug.Log("a new line: " + line.positionCount + " positions, " + Text(line.GetPosition(1)) + ", world space " + line.useWorldSpace + ", loop " + line.loop);
        line.positionCount = -1;
        Debug.Log("after a negative count: " + line.positionCount);
        line.positionCount = 3;
        line.SetPositions(new Vector3[] { V(1, 0, 0), V(2, 0, 0), V(3, 0, 0), V(4, 0, 0), V(5, 0, 0) });
        Debug.Log("SetPositions of 5 on 3: " + line.positionCount + ", last " + Text(line.GetPosition(2)));
        line.SetPosition(-1, V(9, 9, 9));
        line.SetPosition(1, V(0, 7, 0));
        Debug.Log("GetPosition(-1) " + Text(line.GetPosition(-1)) + ", GetPosition(1) " + Text(line.GetPosition(1)));
        Vector3[] two = new Vector3[2];
        Debug.Log("GetPositions into 2 of 3 gave " + line.GetPositions(two) + ": " + Text(two[1]));
        try
        {
            line.SetPositions(null);
        }
        catch (ArgumentException e)
        {
            Debug.Log("SetPositions(null) raised ArgumentException with message '" + e.Message + "'");
        }
        line.positionCount = 10;
        for (int i = 0; i < 10; ++i)
            line.SetPosition(i, V(i, 0, 0));
        line.Simplify(0.01f);
        Debug.Log("10 collinear points simplified to " + line.positionCount + ": last " + Text(line.GetPosition(line.positionCount - 1)));
        line.useWorldSpace = false;
        line.loop = true;
        Debug.Log("world space " + line.useWorldSpace + ", loop " + line.loop);
    }

    static void CheckParameters(LineRenderer line)
    {
        line.widthMultiplier = 2;
        line.startWidth = 1;
        Debug.Log("multiplier 2, startWidth 1 reads " + Text(line.startWidth));
        line.widthMultiplier = 4;
        Debug.Log("multiplier 4: startWidth reads " + Text(line.startWidth));

        AnimationCurve kept = line.widthCurve;
        line.widthCurve = new AnimationCurve();
        Debug.Log("an empty curve: startWidth " + Text(line.startWidth) + ", endWidth " + Text(line.endWidth));
        line.startWidth = 4;
        line.endWidth = 8;
        Debug.Log("startWidth 4 then endWidth 8 on an empty curve read " + Text(line.startWidth) + " and " + Text(line.endWidth));
        line.widthCurve = kept;
        Debug.Log("the kept copy assigned back: startWidth " + Text(line.startWidth));
        try
        {
            line.widthCurve = null;
        }
        catch (NullReferenceException e)
        {
            Debug.Log("widthCurve = null raised NullReferenceException with message '" + e.Message + "'");
        }
        try
        {
            line.colorGradient = null;
        }
        catch (NullReferenceException e)
        {
            Debug.Log("colorGradient = null raised NullReferenceException with message '" + e.Message + "'");
        }

        line.startColor = C(0.5f, 0.5f, 0.5f, 0.5f);
        line.endColor = C(1, 0, 0, 0.25f);
        Debug.Log("startColor " + Text(line.startColor) + ", endColor " + Text(line.endColor));
        Gradient gradient = line.colorGradient;
        line.colorGradient = new Gradient();
        Debug.Log("a new gradient: startColor " + Text(line.startColor));
        line.colorGradient = gradient;
        Debug.Log("the kept gradient assigned back: endColor " + Text(line.endColor));

        line.numCornerVertices = 1 << 30;
        line.numCapVertices = -3;
        line.alignment = LineAlignment.Local;
        line.textureMode = LineTextureMode.RepeatPerSegment;
        line.generateLightingData = true;
        Debug.Log("stored as given: corners " + line.numCornerVertices + ", caps " + line.numCapVertices + ", " + line.alignment + ", " + line.textureMode + ", lighting " + line.generateLightingData);
    }

    static void CheckLineUtility()
    {
        List<Vector2> zigzag = new List<Vector2>();
        float[] ys = { 0, 1, 0, 1, 0 };
        for (int i = 0; i < ys.Length; ++i)
            zigzag.Add(new Vector2 { x = i, y = ys[i] });
        List<int> keep = new List<int>(new int[] { 7, 7, 7, 7, 7, 7, 7, 7 });
        LineUtility.Simplify(zigzag, 2.0f, keep);
        Debug.Log("the zig-zag at 2 keeps " + keep.Count + ": " + keep[0] + " " + keep[1]);
        LineUtility.Simplify(zigzag, 0.5f, keep);
        Debug.Log("the zig-zag at 0.5 keeps " + keep.Count);

        List<Vector3> straight = new List<Vector3>();
        for (int i = 0; i < 10; ++i)
            straight.Add(V(i, 0, 0));
        List<Vector3> simplified = new List<Vector3>();
        LineUtility.Simplify(straight, 0.01f, simplified);
        Debug.Log("10 collinear points keep " + simplified.Count + ": " + Text(simplified[0]) + " and " + Text(simplified[1]));
        List<Vector2> flat = new List<Vector2>();
        LineUtility.Simplify(new List<Vector2>(), 0.5f, flat);
        Debug.Log("no points keep " + flat.Count);
        try
        {
            LineUtility.Simplify((List<Vector3>)null, 0.5f, simplified);
        }
        catch (ArgumentNullException e)
        {
            Debug.Log("a null input raised ArgumentNullException for " + e.ParamName);
        }
    }

    static void CheckTrail(TrailRenderer trail)
    {
        Debug.Log("a new trail: " + trail.positionCount + " points, GetPosition(0) " + Text(trail.GetPosition(0)));
        Debug.Log("GetPositions into an empty array gave " + trail.GetPositions(new Vector3[0]));
        try
        {
            trail.GetPositions(null);
        }
        catch (ArgumentException e)
        {
            Debug.Log("GetPositions(null) raised ArgumentException with message '" + e.Message + "'");
        }
        trail.time = float.NaN;
        Debug.Log("time NaN reads " + Text(trail.time));
        trail.time = 2;
        trail.minVertexDistance = -0.5f;
        trail.autodestruct = true;
        Debug.Log("time " + Text(trail.time) + ", minVertexDistance " + Text(trail.minVertexDistance) + ", autodestruct " + trail.autodestruct);
        trail.autodestruct = false;
        trail.Clear();
        trail.widthMultiplier = 0;
        trail.startWidth = 3;
        trail.widthMultiplier = 1;
        Debug.Log("startWidth 3 at multiplier 0 reads " + Text(trail.startWidth) + " at multiplier 1");
        trail.endColor = C(0, 0, 1, 1);
        Debug.Log("trail endColor " + Text(trail.endColor));
    }
}

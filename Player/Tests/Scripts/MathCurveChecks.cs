// The math, curve, gradient, line-simplification and geometry-utility script calls, from a game's
// own script in the running player; floats are logged as their bit patterns. Each check logs one
// line, compared with MathCurveChecks.expected.
using System;
using System.Collections.Generic;
using System.Reflection;
using System.Runtime.CompilerServices;
using TovanEngine;

// The curve record's own evaluation (the test player's probe), to hold the script call against.
public static class CurveProbe
{
    [MethodImpl(MethodImplOptions.InternalCall)] public static extern float EvaluateNatively(AnimationCurve curve, float time);
}

public class MathCurveChecks : MonoBehaviour
{
    static string Bits(float value)
    {
        return BitConverter.ToUInt32(BitConverter.GetBytes(value), 0).ToString("X8");
    }

    static string Bits(Vector3 v) { return Bits(v.x) + " " + Bits(v.y) + " " + Bits(v.z); }
    static string Bits(Quaternion q) { return Bits(q.x) + " " + Bits(q.y) + " " + Bits(q.z) + " " + Bits(q.w); }
    static string Bits(Color c) { return Bits(c.r) + " " + Bits(c.g) + " " + Bits(c.b) + " " + Bits(c.a); }

    static string Raised(Action call)
    {
        try
        {
            call();
            return "nothing";
        }
        catch (Exception e)
        {
            return e.GetType().Name + " '" + e.Message + "'";
        }
    }

    void Start()
    {
        CheckMathf();
        CheckQuaternion();
        CheckMatrix();
        CheckCurve();
        CheckCurveCleanup();
        CheckGradient();
        CheckLineUtility();
        CheckGeometryUtility();
        Application.Quit();
    }

    static void CheckMathf()
    {
        Debug.Log("ClosestPowerOfTwo of 3 5 6 0: " + Mathf.ClosestPowerOfTwo(3) + " " + Mathf.ClosestPowerOfTwo(5) + " " +
                  Mathf.ClosestPowerOfTwo(6) + " " + Mathf.ClosestPowerOfTwo(0));
        Debug.Log("IsPowerOfTwo(0) " + Mathf.IsPowerOfTwo(0) + ", IsPowerOfTwo(6) " + Mathf.IsPowerOfTwo(6) + ", NextPowerOfTwo of 0 1 5: " +
                  Mathf.NextPowerOfTwo(0) + " " + Mathf.NextPowerOfTwo(1) + " " + Mathf.NextPowerOfTwo(5));
        ushort nan = Mathf.FloatToHalf(float.NaN);
        Debug.Log("FloatToHalf of 65504 65520 1: " + Mathf.FloatToHalf(65504f).ToString("X4") + " " + Mathf.FloatToHalf(65520f).ToString("X4") + " " +
                  Mathf.FloatToHalf(1f).ToString("X4") + ", of NaN a NaN half " + ((nan & 0x7C00) == 0x7C00 && (nan & 0x3FF) != 0));
        Debug.Log("HalfToFloat of 8000 3C00 0001 7C00: " + Bits(Mathf.HalfToFloat(0x8000)) + " " + Bits(Mathf.HalfToFloat(0x3C00)) + " " +
                  Bits(Mathf.HalfToFloat(0x0001)) + " " + Bits(Mathf.HalfToFloat(0x7C00)));
        Debug.Log("GammaToLinearSpace(1) " + Bits(Mathf.GammaToLinearSpace(1f)) + ", LinearToGammaSpace(1) " + Bits(Mathf.LinearToGammaSpace(1f)) +
                  ", LinearToGammaSpace(-1) " + Bits(Mathf.LinearToGammaSpace(-1f)));
    }

    static void CheckQuaternion()
    {
        Debug.Log("Inverse of (0, 0, 0, 2): " + Bits(Quaternion.Inverse(new Quaternion(0f, 0f, 0f, 2f))));
        Debug.Log("AngleAxis(90, zero): " + Bits(Quaternion.AngleAxis(90f, Vector3.zero)));
        float angle;
        Vector3 axis;
        Quaternion.identity.ToAngleAxis(out angle, out axis);
        Debug.Log("ToAngleAxis of the identity: angle " + Bits(angle) + ", axis " + Bits(axis));
        Debug.Log("LookRotation(zero) gave " + Bits(Quaternion.LookRotation(Vector3.zero)));
        Quaternion turn = Quaternion.AngleAxis(90f, Vector3.up);
        bool clamped = Bits(Quaternion.Slerp(Quaternion.identity, turn, 2f)) == Bits(Quaternion.Slerp(Quaternion.identity, turn, 1f));
        bool unclamped = Bits(Quaternion.SlerpUnclamped(Quaternion.identity, turn, 2f)) == Bits(Quaternion.SlerpUnclamped(Quaternion.identity, turn, 1f));
        Debug.Log("Slerp clamps t 2 to 1: " + clamped + ", SlerpUnclamped does not: " + !unclamped);
        Debug.Log("eulerAngles of -90 about up: " + Degrees(Quaternion.AngleAxis(-90f, Vector3.up).eulerAngles) +
                  ", of -30 about x: " + Degrees(Quaternion.AngleAxis(-30f, new Vector3(1f, 0f, 0f)).eulerAngles) +
                  ", of -0.5 about forward: " + Degrees(Quaternion.AngleAxis(-0.5f, Vector3.forward).eulerAngles));
    }

    // Tenths of a degree: the conversion's polynomials may round differently in the last bits.
    static string Degrees(Vector3 v) { return Tenth(v.x) + " " + Tenth(v.y) + " " + Tenth(v.z); }
    // Plus zero, so that a rounded -0 prints as 0.
    static string Tenth(float f) { return (Math.Round(f, 1) + 0.0).ToString(System.Globalization.CultureInfo.InvariantCulture); }

    static void CheckMatrix()
    {
        Matrix4x4 singular = new Matrix4x4();
        singular.m00 = 1f;
        singular.m01 = 2f;
        singular.m10 = 2f;
        singular.m11 = 4f;
        Matrix4x4 inverse = singular.inverse;
        bool allZero = true;
        for (int i = 0; i < 16; ++i)
            allZero &= BitConverter.ToUInt32(BitConverter.GetBytes(inverse[i]), 0) == 0;
        Matrix4x4 result;
        bool inverted = Matrix4x4.Invert(singular, out result);
        Debug.Log("a singular matrix: inverse all zeros " + allZero + ", Invert " + inverted + ", result element 0 " + Bits(result[0]));
        Matrix4x4 trs = Matrix4x4.identity;
        Debug.Log("identity: ValidTRS " + trs.ValidTRS() + ", isIdentity " + trs.isIdentity);
        trs[15] = 2f;
        Debug.Log("element 15 at 2: ValidTRS " + trs.ValidTRS() + ", isIdentity " + trs.isIdentity);
        Matrix4x4 moved = Matrix4x4.TRS(new Vector3(1f, 2f, 3f), Quaternion.identity, new Vector3(2f, 2f, 2f));
        Debug.Log("TRS: translation " + Bits(moved.m03) + " " + Bits(moved.m13) + " " + Bits(moved.m23) + ", lossyScale " + Bits(moved.lossyScale));
        Bounds box = new Bounds(Vector3.zero, new Vector3(2f, 2f, 2f));
        Debug.Log("Bounds.Contains on a face " + box.Contains(new Vector3(1f, 0f, 0f)) + ", just outside " + box.Contains(new Vector3(1.0001f, 0f, 0f)) +
                  ", SqrDistance from (3, 0, 0) " + Bits(box.SqrDistance(new Vector3(3f, 0f, 0f))) + ", ClosestPoint " + Bits(box.ClosestPoint(new Vector3(3f, 0f, 0f))));
        float distance;
        bool hit = box.IntersectRay(new Ray(new Vector3(-5f, 0f, 0f), new Vector3(1f, 0f, 0f)), out distance);
        Debug.Log("a ray from (-5, 0, 0) along x hits " + hit + " at " + Bits(distance));
        Matrix4x4 down = Matrix4x4.LookAt(new Vector3(0f, 5f, 0f), Vector3.zero, Vector3.up);
        Debug.Log("LookAt straight down along up: z axis " + Degrees(new Vector3(down.m02, down.m12, down.m22)) + ", position " + Degrees(new Vector3(down.m03, down.m13, down.m23)));
    }

    static void CheckCurve()
    {
        AnimationCurve curve = new AnimationCurve();
        Debug.Log("a new curve: " + curve.length + " keys, wrap modes " + (int)curve.preWrapMode + " " + (int)curve.postWrapMode);
        curve.preWrapMode = (WrapMode)1;
        curve.postWrapMode = WrapMode.Loop;
        Debug.Log("wrap modes set to 1 and 2 read " + (int)curve.preWrapMode + " " + (int)curve.postWrapMode);
        curve.keys = new Keyframe[] { new Keyframe(2f, 20f), new Keyframe(float.NaN, 5f), new Keyframe(0f, 0f), new Keyframe(1f, float.NaN), new Keyframe(1f, 10f) };
        Keyframe[] keys = curve.keys;
        string times = "";
        foreach (Keyframe k in keys)
            times += " " + k.time;
        Debug.Log("keys set out of order with two non-finite ones read back" + times);
        Debug.Log("AddKey at an existing time " + curve.AddKey(1f, 3f) + ", at a new one " + curve.AddKey(3f, 30f) + ", length " + curve.length);
        Debug.Log("curve[-1]: " + Raised(() => { Keyframe k = curve[-1]; }) + ", curve[9]: " + Raised(() => { Keyframe k = curve[9]; }));
        Debug.Log("MoveKey(-1): " + Raised(() => curve.MoveKey(-1, new Keyframe(0f, 0f))) + ", RemoveKey(9): " + Raised(() => curve.RemoveKey(9)) +
                  ", SmoothTangents(-1): " + Raised(() => curve.SmoothTangents(-1, 0f)));

        AnimationCurve sampled = new AnimationCurve(new Keyframe(0f, 0f, 0f, 2f), new Keyframe(0.5f, 1f, -1f, 3f), new Keyframe(2f, -1f, 0.5f, 0f));
        sampled.postWrapMode = WrapMode.PingPong;
        int differ = 0;
        for (int i = 0; i < 100; ++i)
        {
            float t = -1f + i * 0.05f;
            if (Bits(sampled.Evaluate(t)) != Bits(CurveProbe.EvaluateNatively(sampled, t)))
                ++differ;
        }
        Debug.Log("Evaluate against the record's own evaluation at 100 times: " + differ + " differ");
    }

    static void CheckCurveCleanup()
    {
        AnimationCurve curve = new AnimationCurve(new Keyframe(0f, 1f), new Keyframe(1f, 2f));
        MethodInfo cleanup = typeof(AnimationCurve).GetMethod("Cleanup", BindingFlags.Instance | BindingFlags.NonPublic);
        cleanup.Invoke(curve, null);
        Debug.Log("a second Cleanup raises " + Raised(() => cleanup.Invoke(curve, null)));
        Debug.Log("after Cleanup: length " + Raised(() => { int n = curve.length; }) + ", Evaluate " + Raised(() => curve.Evaluate(0.5f)));
        Debug.Log("after Cleanup: keys = " + Raised(() => curve.keys = new Keyframe[] { new Keyframe(0f, 0f) }) + ", keys " + Raised(() => { Keyframe[] k = curve.keys; }));
        Debug.Log("after Cleanup: AddKey " + Raised(() => curve.AddKey(2f, 2f)) + ", postWrapMode " + Raised(() => curve.postWrapMode = WrapMode.Loop));
        Debug.Log("after Cleanup: curve[0] " + Raised(() => { Keyframe k = curve[0]; }) + ", curve[-1] " + Raised(() => { Keyframe k = curve[-1]; }));

        Gradient gradient = new Gradient();
        MethodInfo gradientCleanup = typeof(Gradient).GetMethod("Cleanup", BindingFlags.Instance | BindingFlags.NonPublic);
        gradientCleanup.Invoke(gradient, null);
        gradientCleanup.Invoke(gradient, null);
        Debug.Log("a gradient after Cleanup: Evaluate " + Raised(() => gradient.Evaluate(0f)) + ", mode " + Raised(() => gradient.mode = GradientMode.Fixed) +
                  ", SetKeys " + Raised(() => gradient.SetKeys(new GradientColorKey[0], new GradientAlphaKey[0])));
    }

    static void CheckGradient()
    {
        Gradient gradient = new Gradient();
        Debug.Log("a new gradient: " + gradient.colorKeys.Length + " colour keys, " + gradient.alphaKeys.Length + " alpha keys, mode " + gradient.mode);
        gradient.SetKeys(
            new GradientColorKey[] { new GradientColorKey(new Color(1f, 0f, 0f, 0.25f), 0f), new GradientColorKey(new Color(0f, 0f, 1f, 0.25f), 1f) },
            new GradientAlphaKey[] { new GradientAlphaKey(0.5f, 0f), new GradientAlphaKey(0.25f, 1f) });
        GradientColorKey[] colors = gradient.colorKeys;
        Debug.Log("colorKeys report alpha " + Bits(colors[0].color.a) + " " + Bits(colors[1].color.a) + ", alphaKeys " + Bits(gradient.alphaKeys[0].alpha));
        Debug.Log("blend Evaluate(2): " + Bits(gradient.Evaluate(2f)) + ", Evaluate(0.5): " + Bits(gradient.Evaluate(0.5f)));
        gradient.mode = GradientMode.Fixed;
        Debug.Log("fixed Evaluate(0.5): " + Bits(gradient.Evaluate(0.5f)) + ", Evaluate(0): " + Bits(gradient.Evaluate(0f)));

        GradientColorKey[] nine = new GradientColorKey[9];
        for (int i = 0; i < 9; ++i)
            nine[i] = new GradientColorKey(new Color(0f, 1f, 0f, 1f), i / 8f);
        gradient.colorKeys = nine;
        Debug.Log("after 9 colour keys: " + gradient.colorKeys.Length + " keys, first " + Bits(gradient.colorKeys[0].color));
        gradient.colorKeys = null;
        gradient.SetKeys(null, new GradientAlphaKey[0]);
        gradient.alphaKeys = new GradientAlphaKey[9];
        Debug.Log("after null and oversized arrays: " + gradient.colorKeys.Length + " colour keys, " + gradient.alphaKeys.Length + " alpha keys");
        gradient.colorKeys = new GradientColorKey[0];
        GradientColorKey[] kept = gradient.colorKeys;
        Debug.Log("an empty colour array leaves " + kept.Length + " keys of " + Bits(kept[1].color) + " at " + Bits(kept[1].time));
    }

    static void CheckLineUtility()
    {
        List<Vector3> straight = new List<Vector3>();
        for (int i = 0; i < 5; ++i)
            straight.Add(new Vector3(i, 0f, 0f));
        List<int> longer = new List<int>(10);
        LineUtility.Simplify(straight, 0.1f, longer);
        Debug.Log("five points on a line keep " + longer.Count + ": " + longer[0] + " " + longer[1] + ", a longer backing array stays " + longer.Capacity);
        List<int> shorter = new List<int>(1);
        LineUtility.Simplify(straight, 0.1f, shorter);
        Debug.Log("a shorter backing array is replaced by one of " + shorter.Capacity + ": " + shorter[0] + " " + shorter[1]);
    }

    static void CheckGeometryUtility()
    {
        Bounds front = new Bounds(new Vector3(0f, 0f, -10f), new Vector3(1f, 1f, 1f));
        Bounds behind = new Bounds(new Vector3(0f, 0f, 10f), new Vector3(1f, 1f, 1f));
        Debug.Log("TestPlanesAABB with no planes " + GeometryUtility.TestPlanesAABB(new Plane[0], behind));
        Matrix4x4 projection = Matrix4x4.Perspective(60f, 1f, 0.1f, 100f);
        Plane[] planes = new Plane[6];
        GeometryUtility.CalculateFrustumPlanes(projection, planes);
        Debug.Log("the frustum planes hold a box in front " + GeometryUtility.TestPlanesAABB(planes, front) + ", one behind " + GeometryUtility.TestPlanesAABB(planes, behind));
        Plane[] five = new Plane[5];
        for (int i = 0; i < 5; ++i)
            five[i] = new Plane(new Vector3(7f, 7f, 7f), 7f);
        string raised = Raised(() => GeometryUtility.CalculateFrustumPlanes(projection, five));
        bool untouched = true;
        foreach (Plane p in five)
            untouched &= p.distance == 7f && p.normal.x == 7f;
        Debug.Log("5 planes: " + raised + ", untouched " + untouched);
        Bounds none = GeometryUtility.CalculateBounds(new Vector3[0], Matrix4x4.identity);
        Debug.Log("CalculateBounds of no points: centre " + Bits(none.center) + ", extents " + Bits(none.extents));
        Bounds two = GeometryUtility.CalculateBounds(new Vector3[] { new Vector3(1f, 1f, 1f), new Vector3(3f, -1f, 1f) }, Matrix4x4.TRS(new Vector3(0f, 0f, 1f), Quaternion.identity, new Vector3(1f, 1f, 1f)));
        Debug.Log("CalculateBounds of two points moved by z 1: centre " + Bits(two.center) + ", extents " + Bits(two.extents));
    }
}

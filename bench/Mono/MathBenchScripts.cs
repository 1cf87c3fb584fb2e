// Script loops of the math and curve benchmarks: each call against an empty internal call of the
// same shape in the same loop.
using System.Runtime.CompilerServices;
using TovanEngine;

public static class MathBench
{
    [MethodImpl(MethodImplOptions.InternalCall)]
    static extern float EmptyEvaluate(AnimationCurve curve, float time);

    [MethodImpl(MethodImplOptions.InternalCall)]
    static extern void EmptySlerp(ref Quaternion a, ref Quaternion b, float t, out Quaternion value);

    [MethodImpl(MethodImplOptions.InternalCall)]
    static extern void EmptyTRS(ref Vector3 pos, ref Quaternion q, ref Vector3 s, out Matrix4x4 value);

    static AnimationCurve s_Curve = new AnimationCurve(new Keyframe(0f, 0f, 0f, 1f), new Keyframe(0.5f, 1f, 1f, -1f), new Keyframe(1f, 0f, 0f, 0f));

    public static float LoopEvaluate(int count)
    {
        float sum = 0f;
        float step = 1f / count;
        for (int i = 0; i < count; ++i)
            sum += s_Curve.Evaluate(i * step);
        return sum;
    }

    public static float LoopEmptyEvaluate(int count)
    {
        float sum = 0f;
        float step = 1f / count;
        for (int i = 0; i < count; ++i)
            sum += EmptyEvaluate(s_Curve, i * step);
        return sum;
    }

    public static float LoopSlerp(int count)
    {
        Quaternion a = Quaternion.identity;
        Quaternion b = new Quaternion(0f, 0.70710677f, 0f, 0.70710677f);
        float sum = 0f;
        float step = 1f / count;
        for (int i = 0; i < count; ++i)
            sum += Quaternion.Slerp(a, b, i * step).y;
        return sum;
    }

    public static float LoopEmptySlerp(int count)
    {
        Quaternion a = Quaternion.identity;
        Quaternion b = new Quaternion(0f, 0.70710677f, 0f, 0.70710677f);
        float sum = 0f;
        float step = 1f / count;
        for (int i = 0; i < count; ++i)
        {
            Quaternion q;
            EmptySlerp(ref a, ref b, i * step, out q);
            sum += q.y;
        }
        return sum;
    }

    public static float LoopTRS(int count)
    {
        Quaternion q = new Quaternion(0f, 0.70710677f, 0f, 0.70710677f);
        Vector3 s = new Vector3(1f, 2f, 3f);
        float sum = 0f;
        for (int i = 0; i < count; ++i)
            sum += Matrix4x4.TRS(new Vector3(i, 0f, 0f), q, s).m03;
        return sum;
    }

    public static float LoopEmptyTRS(int count)
    {
        Quaternion q = new Quaternion(0f, 0.70710677f, 0f, 0.70710677f);
        Vector3 s = new Vector3(1f, 2f, 3f);
        float sum = 0f;
        for (int i = 0; i < count; ++i)
        {
            Vector3 p = new Vector3(i, 0f, 0f);
            Matrix4x4 m;
            EmptyTRS(ref p, ref q, ref s, out m);
            sum += m.m03;
        }
        return sum;
    }
}

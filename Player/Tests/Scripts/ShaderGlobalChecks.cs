// Global shader values, device matrix calls and atlas layout as scripts reach them; each check
// logs lines compared with ShaderGlobalChecks.expected.
using System;
using System.Collections.Generic;
using TovanEngine;

public class ShaderGlobalChecks : MonoBehaviour
{
    const int kArrayName = 90001, kSingleName = 90002, kIntName = 90003, kUnknownName = 90004;
    static readonly int kViewMatrix = unchecked((int)0x80000001);
    static readonly int kForgedVector = 0x7FFFFFFF;

    static string Rect(Rect r) { return "(" + r.x + ", " + r.y + ", " + r.width + ", " + r.height + ")"; }

    void Start()
    {
        Shader.SetGlobalFloatArray(kArrayName, new float[2000]);
        Debug.Log("after 2000 values: " + Shader.GetGlobalFloatArray(kArrayName).Length);
        Shader.SetGlobalFloatArray(kArrayName, new float[1500]);
        Debug.Log("after 1500 values: " + Shader.GetGlobalFloatArray(kArrayName).Length);
        List<float> list = new List<float>();
        Shader.GetGlobalFloatArray(kArrayName, list);
        Debug.Log("as a list: " + list.Count);

        Shader.SetGlobalFloat(kSingleName, 2.9f);
        Debug.Log("int of 2.9: " + Shader.GetGlobalInt(kSingleName));
        Shader.SetGlobalInt(kIntName, 7);
        Debug.Log("float of int 7: " + Shader.GetGlobalFloat(kIntName).ToString("F1"));

        Matrix4x4 unknown = Shader.GetGlobalMatrix(kUnknownName);
        Debug.Log("unknown matrix diagonal: " + unknown.m00 + " " + unknown.m11 + " " + unknown.m22 + " " + unknown.m33 + ", off " + unknown.m01);
        Vector4 zero = Shader.GetGlobalVector(kUnknownName);
        Debug.Log("unknown vector: " + zero.x + " " + zero.y + " " + zero.z + " " + zero.w);

        Matrix4x4 view = new Matrix4x4();
        view.m03 = 5.0f;
        Shader.SetGlobalMatrix(kViewMatrix, view);
        Debug.Log("built-in view m03: " + Shader.GetGlobalMatrix(kViewMatrix).m03);

        Vector4 forged = new Vector4();
        forged.x = 3.0f;
        Shader.SetGlobalVector(kForgedVector, forged);
        Debug.Log("forged vector id reads back: " + Shader.GetGlobalVector(kForgedVector).x);

        for (int i = 0; i < 16; ++i)
            GL.PushMatrix();
        for (int i = 0; i < 16; ++i)
            GL.PopMatrix();
        GL.LoadPixelMatrix();
        GL.LoadOrtho();
        GL.LoadIdentity();
        GL.InvalidateState();
        Debug.Log("matrix calls done");

        MaterialPropertyBlock block = new MaterialPropertyBlock();
        block.SetVectorArray(kArrayName, new Vector4[5]);
        block.SetVectorArray(kArrayName, new Vector4[10]);
        Debug.Log("block vectors: " + block.GetVectorArray(kArrayName).Length + ", floats null: " + (block.GetFloatArray(kArrayName) == null));

        Vector2 quarter = new Vector2();
        quarter.x = 64; quarter.y = 64;
        List<Rect> rects = new List<Rect>();
        bool packed = Texture2D.GenerateAtlas(new Vector2[] { quarter, quarter, quarter, quarter }, 0, 128, rects);
        rects.Sort((a, b) => a.y != b.y ? a.y.CompareTo(b.y) : a.x.CompareTo(b.x));
        Debug.Log("four quarters " + packed + ": " + string.Join(" ", rects.ConvertAll(Rect).ToArray()));
        Vector2 full = new Vector2();
        full.x = 128; full.y = 128;
        bool twoPages = Texture2D.GenerateAtlas(new Vector2[] { full, full }, 0, 128, rects);
        Debug.Log("two pages " + twoPages + ", results kept: " + rects.Count);
        Vector2 noNumber = new Vector2();
        noNumber.x = float.NaN; noNumber.y = 8;
        bool nan = Texture2D.GenerateAtlas(new Vector2[] { quarter, noNumber }, 0, 128, rects);
        Debug.Log("a NaN size " + nan + ", results kept: " + rects.Count);
    }
}

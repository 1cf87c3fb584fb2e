// Shader ids and keywords, material values, passes and tags, and immediate mesh draws with the pass
// of the last SetPass, on a two-pass shader packed at run time; each check logs lines compared
// with MaterialShaderChecks.expected.
using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using TovanEngine;

public static class ShaderProbe
{
    [MethodImpl(MethodImplOptions.InternalCall)] public static extern Shader PackTwoPassShader();
}

public static class DrawProbe
{
    [MethodImpl(MethodImplOptions.InternalCall)] public static extern int DrawCalls();
}

public class MaterialShaderChecks : MonoBehaviour
{
    Material m_Material;
    Mesh m_Triangle;
    int m_Frames;

    static string Four(float a, float b, float c, float d) { return a + " " + b + " " + c + " " + d; }

    void Start()
    {
        // Before any SetPass there is no pass to draw with.
        m_Triangle = new Mesh();
        m_Triangle.vertices = new Vector3[] { new Vector3(-1f, -1f, 0f), new Vector3(1f, -1f, 0f), new Vector3(0f, 1f, 0f) };
        m_Triangle.triangles = new int[] { 0, 1, 2 };
        Graphics.DrawMeshNow(m_Triangle, Matrix4x4.identity);
        Debug.Log("draw without SetPass done");

        Debug.Log("null property id: " + Shader.PropertyToID(null));
        Debug.Log("same id twice: " + (Shader.PropertyToID("_Checked") == Shader.PropertyToID("_Checked")));
        Debug.Log("null tag id: " + Shader.TagToID(null) + ", tag 0: [" + Shader.IDToTag(0) + "], unknown: " + Shader.IDToTag(0x7FFFFFF0));
        int tag = Shader.TagToID("CheckedTagName");
        Debug.Log("new tag round-trips: " + Shader.IDToTag(tag));
        Shader.EnableKeyword("CHECKED_KEYWORD");
        Shader.EnableKeyword("CHECKED_KEYWORD");
        Shader.DisableKeyword("CHECKED_KEYWORD");
        Debug.Log("keyword after two enables and one disable: " + Shader.IsKeywordEnabled("CHECKED_KEYWORD"));
        Debug.Log("unknown shader: " + (Shader.Find("No/Such/Shader") == null));

        Shader packed = ShaderProbe.PackTwoPassShader();
        Shader found = Shader.Find("Test/TwoPass");
        Debug.Log("found by name: " + (found != null && found == packed) + ", queue " + found.renderQueue);
        try
        {
            new Material((Shader)null);
            Debug.Log("no exception for a null shader");
        }
        catch (NullReferenceException e)
        {
            Debug.Log("null shader: NullReferenceException [" + e.Message + "]");
        }

        Material m = new Material(found);
        m.name = "M";
        m_Material = m;
        Debug.Log("passes: " + m.passCount + ", names " + m.GetPassName(0) + " " + m.GetPassName(1) + ", find SECOND " + m.FindPass("SECOND") + ", find second " + m.FindPass("second"));
        m.SetInt("_Amount", 7);
        Debug.Log("int 7 as float: " + m.GetFloat("_Amount").ToString("F1"));
        m.SetFloat("_Amount", 2.7f);
        int up = m.GetInt("_Amount");
        m.SetFloat("_Amount", -2.7f);
        Debug.Log("2.7 and -2.7 as ints: " + up + " " + m.GetInt("_Amount"));
        m.SetColor("_NewColour", new Color(0.25f, 0.5f, 0.75f, 1f));
        Vector4 v = m.GetVector("_NewColour");
        Debug.Log("colour as vector: " + Four(v.x, v.y, v.z, v.w));
        Arrays(new Material(found));
        m.EnableKeyword("MAT_KEY");
        m.EnableKeyword("MAT_KEY");
        m.DisableKeyword("MAT_KEY");
        Debug.Log("material keyword: " + m.IsKeywordEnabled("MAT_KEY"));
        m.shaderKeywords = new string[] { "KEY_B", null, "KEY_A" };
        Debug.Log("keywords set as a list: " + string.Join(" ", m.shaderKeywords) + ", KEY_A on " + m.IsKeywordEnabled("KEY_A"));
        m.shaderKeywords = new string[0];
        Debug.Log("keywords cleared: " + m.shaderKeywords.Length);

        Debug.Log("tags: [" + m.GetTag("RenderType", false) + "] [" + m.GetTag("OnlyInSecond", false, "none") + "] [" + m.GetTag("OnlyInSecond", true, "none") + "]");
        m.SetOverrideTag("RenderType", "Custom");
        Debug.Log("override wins: " + m.GetTag("RenderType", true));
        m.SetOverrideTag("RenderType", "");
        Debug.Log("override removed: " + m.GetTag("RenderType", false));

        Material start = new Material(found);
        Material end = new Material(found);
        start.SetFloat("_Amount", 1f);
        end.SetFloat("_Amount", 3f);
        Material mix = new Material(found);
        mix.Lerp(start, end, 2f);
        float high = mix.GetFloat("_Amount");
        mix.Lerp(start, end, -1f);
        float low = mix.GetFloat("_Amount");
        mix.Lerp(start, end, 0.5f);
        Debug.Log("lerp beyond, before, half: " + high + " " + low + " " + mix.GetFloat("_Amount"));

        m.CopyPropertiesFromMaterial(null);
        Material copy = new Material(m);
        Debug.Log("copy keeps values: " + copy.GetVector("_NewColour").y + ", queue " + copy.renderQueue);
        m.renderQueue = 3100;
        Debug.Log("custom queue: " + m.renderQueue);
        m.renderQueue = -1;
        Debug.Log("shader queue again: " + m.renderQueue);

        Debug.Log("SetPass(-1): " + m.SetPass(-1));
        Debug.Log("SetPass(2): " + m.SetPass(2));
        Graphics.DrawMeshNow(m_Triangle, Matrix4x4.identity);
        Debug.Log("refused passes leave no pass to draw with");
    }

    void OnPostRender()
    {
        if (++m_Frames != 2)
            return;
        bool set = m_Material.SetPass(1);
        int before = DrawProbe.DrawCalls();
        Graphics.DrawMeshNow(m_Triangle, Vector3.zero, Quaternion.identity);
        Graphics.DrawMeshNow(m_Triangle, Matrix4x4.identity, 0);
        Debug.Log("SetPass(1) " + set + ", draws added: " + (DrawProbe.DrawCalls() - before));

        try
        {
            GL.Begin(3);
            Debug.Log("mode 3 began");
        }
        catch (TovanException e)
        {
            Debug.Log("mode 3: " + e.Message);
        }
        GL.Begin(GL.TRIANGLES);
        GL.Vertex3(-1f, -1f, 0f);
        GL.Vertex3(1f, -1f, 0f);
        GL.Vertex3(0f, 1f, 0f);
        GL.End();
        Debug.Log("immediate triangle ended");

        bool wireframe = GL.wireframe, srgb = GL.sRGBWrite, culling = GL.invertCulling;
        GL.wireframe = true;
        GL.sRGBWrite = true;
        GL.SetRevertBackfacing(true);
        Debug.Log("switches read back: " + GL.wireframe + " " + GL.sRGBWrite + " " + GL.invertCulling);
        GL.wireframe = wireframe;
        GL.sRGBWrite = srgb;
        GL.invertCulling = culling;
        GL.IssuePluginEvent(1);
        GL.IssuePluginEvent(new IntPtr(0x1234), 2);
        Debug.Log("plug-in events ignored");
        Application.Quit();
    }

    // Material arrays: written through the material and capped at their first size, read back
    // from its built sheet as stored (colours unconverted), as arrays and into lists.
    static void Arrays(Material material)
    {
        int name = Shader.PropertyToID("_Weights");
        material.SetFloatArray(name, new List<float> { 0.5f, 1.5f, 2.5f });
        Debug.Log("float array from a list: " + string.Join(" ", Array.ConvertAll(material.GetFloatArray(name), f => f.ToString())));
        material.SetFloatArray(name, new float[5]);
        List<float> floats = new List<float> { 9, 9, 9, 9, 9, 9 };
        material.GetFloatArray(name, floats);
        Debug.Log("five more floats keep the first size: " + floats.Count);
        int colours = Shader.PropertyToID("_Tints");
        material.SetColorArray(colours, new Color[] { new Color(0.5f, 0.25f, 1f, 0.5f) });
        Color[] read = material.GetColorArray(colours);
        Debug.Log("colour array: " + read.Length + " " + Four(read[0].r, read[0].g, read[0].b, read[0].a) + ", as vectors " + material.GetVectorArray(colours).Length);
        Debug.Log("no such array: " + (material.GetMatrixArray(Shader.PropertyToID("_Missing")) == null));
        try
        {
            material.SetVectorArray(colours, (List<Vector4>)null);
            Debug.Log("a null list sets nothing: " + material.GetColorArray(colours).Length);
        }
        catch (Exception e)
        {
            Debug.Log("a null list raised " + e.GetType().Name);
        }
    }
}

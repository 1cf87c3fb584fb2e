// Shapes the rendering player runs draw: white quads, materials of the pipeline's unlit test
// shader (mapped by the builder's render-pipeline shaders) and of the built-in colour shader.
using System.Reflection;
using TovanEngine;

static class PipelineTestShapes
{
    // A quad in the xy plane from (x0, y0) to (x1, y1) at depth z, white at every corner.
    public static Mesh Quad(float x0, float y0, float x1, float y1, float z)
    {
        Mesh mesh = new Mesh();
        mesh.vertices = new Vector3[] { new Vector3(x0, y0, z), new Vector3(x1, y0, z), new Vector3(x1, y1, z), new Vector3(x0, y1, z) };
        mesh.colors = new Color[] { new Color(1, 1, 1, 1), new Color(1, 1, 1, 1), new Color(1, 1, 1, 1), new Color(1, 1, 1, 1) };
        mesh.triangles = new int[] { 0, 1, 2, 0, 2, 3 };
        return mesh;
    }

    static Shader s_Colored;

    // The built-in colour shader: vertex colour times _Color, blended by alpha.
    public static Material Colored(Color color)
    {
        if (s_Colored == null)
            s_Colored = (Shader)typeof(Shader).GetMethod("FindBuiltin", BindingFlags.Static | BindingFlags.NonPublic).Invoke(null, new object[] { "Internal-Colored.shader" });
        Material material = new Material(s_Colored);
        material.SetColor("_Color", color);
        return material;
    }

    public static Material Unlit(Color color)
    {
        Material material = new Material(Shader.Find("Test/PipelineUnlit"));
        material.SetColor("_Color", color);
        return material;
    }
}

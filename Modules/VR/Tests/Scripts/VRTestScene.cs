// What the VR player runs share: the red material and the unit cube they look at.
using System.Reflection;
using TovanEngine;

public static class VRTestScene
{
    public static Material Red()
    {
        Shader colored = (Shader)typeof(Shader).GetMethod("FindBuiltin", BindingFlags.Static | BindingFlags.NonPublic).Invoke(null, new object[] { "Internal-Colored.shader" });
        Material material = new Material(colored);
        material.SetColor("_Color", new Color(1, 0, 0, 1));
        return material;
    }

    // A unit cube around the origin, white at every corner (the material colours it).
    public static Mesh Cube()
    {
        Mesh mesh = new Mesh();
        Vector3[] corners = new Vector3[8];
        Color[] colors = new Color[8];
        for (int i = 0; i < 8; ++i)
        {
            corners[i] = new Vector3((i & 1) != 0 ? 0.5f : -0.5f, (i & 2) != 0 ? 0.5f : -0.5f, (i & 4) != 0 ? 0.5f : -0.5f);
            colors[i] = new Color(1, 1, 1, 1);
        }
        mesh.vertices = corners;
        mesh.colors = colors;
        mesh.triangles = new int[] {
            0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
            2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5 };
        return mesh;
    }
}

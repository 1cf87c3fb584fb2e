// Camera requests from script on the software renderer: a cube map rendered around a scene with a
// red quad towards +X and a blue one towards -X, a disabled camera rendered once on request into
// its target texture over a lit cube, and a renderer's shared material swapped between two frames.
// Lines compared with CameraRequestRun.expected.
using System;
using System.Reflection;
using TovanEngine;
using TovanEngine.Rendering;

public class CameraRequestRun : MonoBehaviour
{
    Renderer m_Swapped;
    RenderTexture m_Target;
    int m_Frame;

    static int Byte(float value) { return (int)Math.Round(value * 255.0f); }

    static string Text(Color c) { return Byte(c.r) + " " + Byte(c.g) + " " + Byte(c.b); }

    // A square of side 4 across the x axis at x, drawn from both sides.
    static Renderer Wall(string name, float x, Color color)
    {
        Mesh mesh = new Mesh();
        mesh.vertices = new Vector3[] { new Vector3(x, -2, -2), new Vector3(x, 2, -2), new Vector3(x, 2, 2), new Vector3(x, -2, 2) };
        mesh.colors = new Color[] { new Color(1, 1, 1, 1), new Color(1, 1, 1, 1), new Color(1, 1, 1, 1), new Color(1, 1, 1, 1) };
        mesh.triangles = new int[] { 0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2 };
        GameObject wall = new GameObject(name, typeof(MeshFilter), typeof(MeshRenderer));
        ((MeshFilter)wall.GetComponent(typeof(MeshFilter))).sharedMesh = mesh;
        Renderer renderer = (Renderer)wall.GetComponent(typeof(Renderer));
        renderer.sharedMaterial = PipelineTestShapes.Colored(color);
        return renderer;
    }

    // The unit cube centred at the origin, four vertices per face with the face's outward normal.
    static Mesh Cube()
    {
        Vector3[] normals = { new Vector3(1, 0, 0), new Vector3(-1, 0, 0), new Vector3(0, 1, 0), new Vector3(0, -1, 0), new Vector3(0, 0, 1), new Vector3(0, 0, -1) };
        Vector3[] positions = new Vector3[24];
        Vector3[] faceNormals = new Vector3[24];
        Vector2[] uvs = new Vector2[24];
        int[] triangles = new int[36];
        for (int face = 0; face < 6; ++face)
        {
            Vector3 n = normals[face];
            // Two axes across the face, u to the right and v = u x n up as seen from outside, so
            // that (0, 1, 2) turns clockwise there: the front face.
            Vector3 u = Math.Abs(n.y) > 0.5f ? new Vector3(1, 0, 0) : new Vector3(-n.z, 0, n.x);
            Vector3 v = new Vector3(u.y * n.z - u.z * n.y, u.z * n.x - u.x * n.z, u.x * n.y - u.y * n.x);
            float[,] corners = { { -1, -1 }, { -1, 1 }, { 1, 1 }, { 1, -1 } };
            for (int c = 0; c < 4; ++c)
            {
                float a = corners[c, 0] * 0.5f, b = corners[c, 1] * 0.5f;
                positions[face * 4 + c] = new Vector3(n.x * 0.5f + u.x * a + v.x * b, n.y * 0.5f + u.y * a + v.y * b, n.z * 0.5f + u.z * a + v.z * b);
                faceNormals[face * 4 + c] = n;
                uvs[face * 4 + c] = new Vector2 { x = corners[c, 0] * 0.5f + 0.5f, y = corners[c, 1] * 0.5f + 0.5f };
            }
            int[] quad = { 0, 1, 2, 0, 2, 3 };
            for (int k = 0; k < 6; ++k)
                triangles[face * 6 + k] = face * 4 + quad[k];
        }
        Mesh mesh = new Mesh();
        mesh.vertices = positions;
        mesh.normals = faceNormals;
        mesh.uv = uvs;
        mesh.triangles = triangles;
        return mesh;
    }

    static bool Near(Color c, int r, int g, int b)
    {
        return Math.Abs(Byte(c.r) - r) <= 2 && Math.Abs(Byte(c.g) - g) <= 2 && Math.Abs(Byte(c.b) - b) <= 2;
    }

    // A camera of its own, disabled so that only the request draws it, faces a cube 3 ahead lit
    // head-on by a directional light over a flat ambient colour, far from the other walls. The lit
    // shader gives texel x (light colour x intensity x (n . towards the light) + ambient).
    static void RenderLitCube()
    {
        Color texel = new Color(0.8f, 0.6f, 1.0f, 1.0f);
        Color lightColor = new Color(0.6f, 0.35f, 0.2f, 1.0f);
        const float intensity = 1.0f;
        Color ambient = new Color(0.2f, 0.2f, 0.2f, 1.0f);
        Color clear = new Color(0.0f, 0.25f, 0.5f, 1.0f);
        RenderSettings.ambientMode = AmbientMode.Flat;
        RenderSettings.ambientLight = ambient;

        Texture2D texture = new Texture2D(2, 2, TextureFormat.RGBA32, false);
        texture.SetPixels(new Color[] { texel, texel, texel, texel });
        texture.Apply();
        Material lit = Resources.Load<Material>("materials/lit");
        lit.SetTexture("_MainTex", texture);
        GameObject cube = new GameObject("LitCube", typeof(MeshFilter), typeof(MeshRenderer));
        ((MeshFilter)cube.GetComponent(typeof(MeshFilter))).sharedMesh = Cube();
        ((Renderer)cube.GetComponent(typeof(Renderer))).sharedMaterial = lit;
        cube.transform.position = new Vector3(0, 50, 3);
        // The light shines along +z, onto the cube's face towards the camera.
        GameObject sun = new GameObject("Sun", typeof(Light));
        Light light = (Light)sun.GetComponent(typeof(Light));
        light.type = LightType.Directional;
        light.color = lightColor;
        light.intensity = intensity;

        GameObject eye = new GameObject("RequestCamera", typeof(Camera));
        eye.transform.position = new Vector3(0, 50, 0);
        Camera camera = (Camera)eye.GetComponent(typeof(Camera));
        camera.enabled = false;
        camera.clearFlags = CameraClearFlags.SolidColor;
        camera.backgroundColor = clear;
        RenderTexture target = new RenderTexture(32, 32, 24);
        camera.targetTexture = target;
        camera.Render();

        RenderTexture previous = RenderTexture.active;
        RenderTexture.active = target;
        Texture2D readBack = new Texture2D(32, 32, TextureFormat.RGBA32, false);
        readBack.ReadPixels(new Rect(0, 0, 32, 32), 0, 0, false);
        RenderTexture.active = previous;
        int litR = Byte(texel.r * (lightColor.r * intensity + ambient.r));
        int litG = Byte(texel.g * (lightColor.g * intensity + ambient.g));
        int litB = Byte(texel.b * (lightColor.b * intensity + ambient.b));
        Color centre = readBack.GetPixel(16, 16);
        Debug.Log("Render lit cube centre near " + litR + " " + litG + " " + litB + ": " + Near(centre, litR, litG, litB) + (Near(centre, litR, litG, litB) ? "" : " (" + Text(centre) + ")"));
        bool cornersClear = true;
        foreach (int[] corner in new int[][] { new int[] { 0, 0 }, new int[] { 31, 0 }, new int[] { 0, 31 }, new int[] { 31, 31 } })
        {
            Color c = readBack.GetPixel(corner[0], corner[1]);
            if (!Near(c, Byte(clear.r), Byte(clear.g), Byte(clear.b)))
            {
                cornersClear = false;
                Debug.Log("corner " + corner[0] + " " + corner[1] + " is " + Text(c));
            }
        }
        Debug.Log("Render lit cube corners near the clear colour " + Text(clear) + ": " + cornersClear);
        Destroy(readBack);
        Destroy(sun);
    }

    void Start()
    {
        Camera camera = (Camera)GetComponent(typeof(Camera));
        camera.clearFlags = CameraClearFlags.SolidColor;
        camera.backgroundColor = new Color(0, 0, 0, 1);
        Wall("Red", 5, new Color(1, 0, 0, 1));
        Wall("Blue", -5, new Color(0, 0, 1, 1));
        Cubemap cube = new Cubemap(16, TextureFormat.RGBA32, false);
        Debug.Log("RenderToCubemap " + camera.RenderToCubemap(cube));
        Debug.Log("+X face centre " + Text(cube.GetPixel(CubemapFace.PositiveX, 8, 8)) + ", -X face centre " + Text(cube.GetPixel(CubemapFace.NegativeX, 8, 8)));

        RenderLitCube();

        m_Swapped = Wall("Ahead", 0, new Color(1, 0, 0, 1));
        m_Swapped.transform.rotation = Quaternion.Euler(0, 90, 0);
        m_Swapped.transform.position = new Vector3(0, 0, 6);
        m_Target = new RenderTexture(16, 16, 24);
        camera.targetTexture = m_Target;
    }

    string Centre()
    {
        RenderTexture previous = RenderTexture.active;
        RenderTexture.active = m_Target;
        Texture2D readBack = new Texture2D(16, 16, TextureFormat.RGBA32, false);
        readBack.ReadPixels(new Rect(0, 0, 16, 16), 0, 0, false);
        RenderTexture.active = previous;
        string text = Text(readBack.GetPixel(8, 8));
        Destroy(readBack);
        return text;
    }

    void Update()
    {
        ++m_Frame;
        if (m_Frame == 2)
        {
            Debug.Log("before the swap " + Centre());
            m_Swapped.sharedMaterial = PipelineTestShapes.Colored(new Color(0, 1, 0, 1));
        }
        if (m_Frame == 3)
        {
            Debug.Log("the frame after the swap " + Centre());
            Debug.Log("CameraRequestRun done");
            Application.Quit();
        }
    }
}

// Camera requests from script on the software renderer: a cube map rendered around a scene with a
// red quad towards +X and a blue one towards -X, and a renderer's shared material swapped between
// two frames. Lines compared with CameraRequestRun.expected.
using System;
using System.Reflection;
using TovanEngine;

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

// A game script that builds an overlay canvas with one quad and reads the frame back: the quad's
// colour is set from Canvas.willRenderCanvases, so a red quad in the same frame shows that the
// event came before the canvas rebuilt. It also checks the UIVertex stream helpers, the calls on a
// destroyed renderer and the sorting grid's integer view, and draws with the separate-alpha and
// overdraw UI shaders.
using System;
using System.Collections;
using System.Collections.Generic;
using TovanEngine;

public class CanvasRun : MonoBehaviour
{
    const int kFramesChecked = 3;

    CanvasRenderer m_Renderer;
    int m_CallsThisFrame;
    readonly List<int> m_CallsPerFrame = new List<int>();

    static Vector2 V2(float x, float y) { return new Vector2 { x = x, y = y }; }

    static int Byte(float value) { return (int)Math.Round(value * 255.0f); }

    static string Pixel(Texture2D image, int x, int y)
    {
        Color c = image.GetPixel(x, y);
        return Byte(c.r) + " " + Byte(c.g) + " " + Byte(c.b);
    }

    // A quad of the screen rect (x, y, w, h) in the space of an overlay canvas, whose origin is
    // the screen's centre.
    static Mesh Quad(float x, float y, float w, float h)
    {
        float cx = Screen.width * 0.5f, cy = Screen.height * 0.5f;
        Mesh mesh = new Mesh();
        mesh.vertices = new Vector3[] {
            new Vector3(x - cx, y - cy, 0), new Vector3(x + w - cx, y - cy, 0), new Vector3(x + w - cx, y + h - cy, 0), new Vector3(x - cx, y + h - cy, 0)
        };
        mesh.uv = new Vector2[] { V2(0, 0), V2(1, 0), V2(1, 1), V2(0, 1) };
        mesh.triangles = new int[] { 0, 1, 2, 0, 2, 3 };
        return mesh;
    }

    static CanvasRenderer AddQuad(GameObject canvas, float x, float y, Material material, Color color)
    {
        GameObject quad = new GameObject("Quad", typeof(RectTransform));
        quad.transform.SetParent(canvas.transform, false);
        CanvasRenderer renderer = quad.AddComponent<CanvasRenderer>();
        renderer.SetMesh(Quad(x, y, 40, 40));
        renderer.materialCount = 1;
        renderer.SetMaterial(material, 0);
        renderer.SetTexture(Texture2D.whiteTexture);
        renderer.SetColor(color);
        return renderer;
    }

    // Within one step of the byte the formula gives.
    static bool Near(Texture2D image, int x, int y, float r, float g, float b)
    {
        Color c = image.GetPixel(x, y);
        return Math.Abs(c.r * 255 - r) <= 1.01f && Math.Abs(c.g * 255 - g) <= 1.01f && Math.Abs(c.b * 255 - b) <= 1.01f;
    }

    void OnWillRenderCanvases()
    {
        ++m_CallsThisFrame;
        m_Renderer.SetColor(new Color(1, 0, 0, 1));
    }

    IEnumerator Start()
    {
        GameObject cameraObject = new GameObject("Camera");
        Camera camera = cameraObject.AddComponent<Camera>();
        camera.clearFlags = CameraClearFlags.SolidColor;
        camera.backgroundColor = new Color(0, 0, 1, 1);

        GameObject canvasObject = new GameObject("Canvas", typeof(RectTransform));
        Canvas canvas = canvasObject.AddComponent<Canvas>();
        canvas.renderMode = RenderMode.ScreenSpaceOverlay;
        GameObject quadObject = new GameObject("Quad", typeof(RectTransform));
        quadObject.transform.SetParent(canvasObject.transform, false);
        m_Renderer = quadObject.AddComponent<CanvasRenderer>();
        m_Renderer.SetMesh(Quad(10, 10, 40, 40));
        m_Renderer.materialCount = 1;
        m_Renderer.SetMaterial(Canvas.GetDefaultCanvasMaterial(), 0);
        m_Renderer.SetTexture(Texture2D.whiteTexture);
        m_Renderer.SetColor(new Color(1, 1, 1, 1));
        Debug.Log("default canvas material: " + Canvas.GetDefaultCanvasMaterial().shader.name);
        Debug.Log("ETC1 canvas material: " + Canvas.GetETC1SupportedCanvasMaterial().shader.name);

        // A green quad whose alpha comes from a black alpha texture leaves the clear colour.
        CanvasRenderer split = AddQuad(canvasObject, 60, 10, Canvas.GetETC1SupportedCanvasMaterial(), new Color(0, 1, 0, 1));
        split.SetAlphaTexture(Texture2D.blackTexture);
        // The same quad with a white alpha texture shows its colour.
        AddQuad(canvasObject, 160, 10, Canvas.GetETC1SupportedCanvasMaterial(), new Color(0, 1, 0, 1)).SetAlphaTexture(Texture2D.whiteTexture);
        // Overdraw quads add a fixed amount per layer: one layer at x 110 to 129, two at 130 to 149.
        Material overdraw = new Material(Shader.Find("Hidden/UI/Overdraw"));
        AddQuad(canvasObject, 110, 10, overdraw, new Color(1, 1, 1, 1));
        AddQuad(canvasObject, 130, 10, overdraw, new Color(1, 1, 1, 1));

        CheckSortingGrid(canvas);
        CheckVertexStreams();
        CheckDestroyedRenderer();

        Canvas.willRenderCanvases += OnWillRenderCanvases;
        for (int frame = 0; frame < kFramesChecked; ++frame)
        {
            m_CallsThisFrame = 0;
            yield return new WaitForEndOfFrame();
            m_CallsPerFrame.Add(m_CallsThisFrame);
            if (frame == 0)
                ReadBack();
        }
        Canvas.willRenderCanvases -= OnWillRenderCanvases;
        Debug.Log("willRenderCanvases calls per frame: " + string.Join(" ", m_CallsPerFrame.ConvertAll(n => n.ToString()).ToArray()));
        Debug.Log("quitting");
        Application.Quit();
    }

    // The quad covers pixels 10 to 49 in both directions; its colour was set in this frame's event.
    void ReadBack()
    {
        Texture2D image = new Texture2D(Screen.width, Screen.height, TextureFormat.RGBA32, false);
        RenderTexture.active = null;
        image.ReadPixels(new Rect(0, 0, Screen.width, Screen.height), 0, 0, false);
        image.Apply();
        Debug.Log("quad centre " + Pixel(image, 30, 30));
        Debug.Log("2 pixels outside " + Pixel(image, 7, 30) + ", " + Pixel(image, 52, 30) + ", " + Pixel(image, 30, 7) + ", " + Pixel(image, 30, 52));
        Debug.Log("separate-alpha quad centres, black and white alpha " + Pixel(image, 80, 30) + ", " + Pixel(image, 180, 30));
        // Blending one to one over the clear colour (0, 0, 255): 0.1, 0.04, 0.02 of 255 per layer.
        Debug.Log("overdraw one layer (25.5, 10.2, 255) within 1: " + Near(image, 120, 30, 25.5f, 10.2f, 255));
        Debug.Log("overdraw two layers (51, 20.4, 255) within 1: " + Near(image, 140, 30, 51, 20.4f, 255));
    }

    static void CheckSortingGrid(Canvas canvas)
    {
        string seen = "";
        foreach (float size in new float[] { 0.0f, 0.25f, 0.999f, 1.0f })
        {
            canvas.normalizedSortingGridSize = size;
            seen += (seen.Length > 0 ? " " : "") + canvas.sortingGridNormalizedSize;
        }
        Debug.Log("sortingGridNormalizedSize of 0, 0.25, 0.999, 1: " + seen);
        canvas.normalizedSortingGridSize = 0.0f;
    }

    static void CheckVertexStreams()
    {
        var positions = new List<Vector3>();
        var colors = new List<Color32>();
        var uv = new List<Vector2>();
        var normals = new List<Vector3>();
        var tangents = new List<Vector4>();
        for (int i = 0; i < 4; ++i)
        {
            positions.Add(new Vector3(i, 2 * i, 0));
            colors.Add(new Color32 { r = (byte)(10 * i), g = 0, b = 0, a = 255 });
            uv.Add(V2(i, 0));
            normals.Add(new Vector3(0, 0, -1));
            tangents.Add(new Vector4 { x = 1, y = 0, z = 0, w = -1 });
        }
        var vertices = new List<UIVertex>();
        CanvasRenderer.CreateUIVertexStream(vertices, positions, colors, uv, uv, uv, uv, normals, tangents, new List<int> { 0, 1, 2, 2, 3, 0 });
        Debug.Log("stream of (0, 1, 2, 2, 3, 0): " + vertices.Count + " vertices, the fourth at x " + vertices[3].position.x + " red " + vertices[3].color.r
            + ", the fifth at y " + vertices[4].position.y);

        var kept = new List<UIVertex>(vertices);
        try
        {
            CanvasRenderer.CreateUIVertexStream(vertices, positions, colors, uv, uv, uv, uv, normals, tangents, new List<int> { 0, 1, 4 });
            Debug.Log("an index outside the streams did not raise");
        }
        catch (ArgumentOutOfRangeException)
        {
            bool unchanged = vertices.Count == kept.Count;
            for (int i = 0; unchanged && i < kept.Count; ++i)
                unchanged = vertices[i].position.x == kept[i].position.x && vertices[i].position.y == kept[i].position.y;
            Debug.Log("an index outside the streams raised ArgumentOutOfRangeException, vertices unchanged: " + unchanged);
        }

        var split = new List<int>();
        var splitPositions = new List<Vector3>();
        CanvasRenderer.SplitUIVertexStreams(vertices, splitPositions, new List<Color32>(), new List<Vector2>(), new List<Vector2>(), new List<Vector2>(),
            new List<Vector2>(), new List<Vector3>(), new List<Vector4>(), split);
        Debug.Log("split: " + splitPositions.Count + " positions, indices " + string.Join(" ", split.ConvertAll(n => n.ToString()).ToArray()));
    }

    // Every call but isMask needs the engine renderer behind the managed one.
    static void CheckDestroyedRenderer()
    {
        GameObject go = new GameObject("Doomed", typeof(RectTransform));
        CanvasRenderer r = go.AddComponent<CanvasRenderer>();
        DestroyImmediate(go);
        var calls = new Dictionary<string, Action> {
            {"SetColor", () => r.SetColor(new Color(1, 1, 1, 1))}, {"GetColor", () => r.GetColor()}, {"GetAlpha", () => r.GetAlpha()},
            {"SetAlpha", () => r.SetAlpha(1)}, {"EnableRectClipping", () => r.EnableRectClipping(new Rect(0, 0, 1, 1))},
            {"DisableRectClipping", () => r.DisableRectClipping()}, {"hasRectClipping", () => { bool b = r.hasRectClipping; }},
            {"hasPopInstruction", () => r.hasPopInstruction = true}, {"materialCount", () => r.materialCount = 1},
            {"SetMaterial", () => r.SetMaterial(null, 0)}, {"GetMaterial", () => r.GetMaterial(0)}, {"popMaterialCount", () => { int n = r.popMaterialCount; }},
            {"SetPopMaterial", () => r.SetPopMaterial(null, 0)}, {"GetPopMaterial", () => r.GetPopMaterial(0)}, {"SetTexture", () => r.SetTexture(null)},
            {"SetAlphaTexture", () => r.SetAlphaTexture(null)}, {"SetMesh", () => r.SetMesh(null)}, {"Clear", () => r.Clear()},
            {"relativeDepth", () => { int n = r.relativeDepth; }}, {"absoluteDepth", () => { int n = r.absoluteDepth; }}, {"cull", () => r.cull = true},
            {"hasMoved", () => { bool b = r.hasMoved; }},
        };
        var notRaising = new List<string>();
        foreach (var call in calls)
        {
            try { call.Value(); notRaising.Add(call.Key); }
            catch (NullReferenceException) {}
        }
        bool maskAnswers = false;
        try { r.isMask = true; maskAnswers = !r.isMask; } catch (NullReferenceException) {}
        Debug.Log("destroyed renderer: calls without NullReferenceException: [" + string.Join(", ", notRaising.ToArray()) + "], isMask answers: " + maskAnswers);
    }
}

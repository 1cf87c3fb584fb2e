// The sample game's screen-space layer: the quad of its overlay canvas and its line of text.
using TovanEngine;

// On the canvas's quad: at start gives its renderer one quad over the RectTransform's rectangle
// (in the quad's own space, whose origin is its pivot) drawn with the canvas's default material
// over the white texture in the quad's colour, and logs where the quad lies once.
public class UiQuadScript : MonoBehaviour
{
    static readonly Color QuadColor = new Color(40.0f / 255.0f, 200.0f / 255.0f, 90.0f / 255.0f, 1.0f);

    static Vector2 V2(float x, float y) { return new Vector2 { x = x, y = y }; }

    void Start()
    {
        RectTransform rectTransform = GetComponent<RectTransform>();
        CanvasRenderer canvasRenderer = GetComponent<CanvasRenderer>();
        if (rectTransform == null || canvasRenderer == null)
        {
            Debug.LogError("UiQuadScript: the quad lacks its RectTransform or its CanvasRenderer");
            return;
        }
        Rect r = rectTransform.rect;
        float x0 = r.x, y0 = r.y, x1 = r.x + r.width, y1 = r.y + r.height;
        Mesh mesh = new Mesh();
        mesh.vertices = new Vector3[] { new Vector3(x0, y0, 0), new Vector3(x1, y0, 0), new Vector3(x1, y1, 0), new Vector3(x0, y1, 0) };
        mesh.uv = new Vector2[] { V2(0, 0), V2(1, 0), V2(1, 1), V2(0, 1) };
        mesh.triangles = new int[] { 0, 1, 2, 0, 2, 3 };
        canvasRenderer.SetMesh(mesh);
        canvasRenderer.materialCount = 1;
        canvasRenderer.SetMaterial(Canvas.GetDefaultCanvasMaterial(), 0);
        canvasRenderer.SetTexture(Texture2D.whiteTexture);
        canvasRenderer.SetColor(QuadColor);
        // An overlay canvas's space is the screen's pixels, its origin the bottom-left corner.
        Debug.Log("UI quad pos=" + GameClock.Fixed6(transform.position) + " size=" + GameClock.Fixed6(r.width) + "," + GameClock.Fixed6(r.height) + " material=" + Canvas.GetDefaultCanvasMaterial().shader.name);
    }
}

// On the text: logs its screen rectangle (pixels from the bottom-left corner) once.
public class TitleTextScript : MonoBehaviour
{
    void Start()
    {
        GUIText text = GetComponent<GUIText>();
        if (text == null)
        {
            Debug.LogError("TitleTextScript: the text lacks its GUIText");
            return;
        }
        Rect r = text.GetScreenRect();
        Debug.Log("Text rect x=" + GameClock.Fixed6(r.x) + " y=" + GameClock.Fixed6(r.y) + " w=" + GameClock.Fixed6(r.width) + " h=" + GameClock.Fixed6(r.height) + " text=" + text.text);
    }
}

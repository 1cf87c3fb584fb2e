// A game script that shows text as a new user would: a GUIText "Hi" drawn by the camera's GUI
// layer and a TextMesh "Hi" in front of the camera, both of the built-in font. It logs the GUI
// text's screen rectangle and the text mesh's vertex count, and after a frame reads the screen
// back: lit pixels inside each text's rectangle and none outside them.
using System;
using System.Collections;
using TovanEngine;

public class TextRun : MonoBehaviour
{
    GUIText m_GUIText;
    MeshRenderer m_MeshRenderer;

    static string Show(Rect r)
    {
        return string.Format("({0}, {1}, {2}, {3})", r.x, r.y, r.width, r.height);
    }

    static bool Inside(Rect r, int x, int y, float slack)
    {
        return x >= r.x - slack && x <= r.x + r.width + slack && y >= r.y - slack && y <= r.y + r.height + slack;
    }

    static Vector3 Point(float x, float y, float z)
    {
        Vector3 p;
        p.x = x;
        p.y = y;
        p.z = z;
        return p;
    }

    void Start()
    {
        Camera camera = GetComponent<Camera>();
        camera.orthographic = true;
        camera.orthographicSize = 1.0f;
        camera.clearFlags = CameraClearFlags.SolidColor;
        camera.backgroundColor = new Color(0.0f, 0.0f, 0.0f, 1.0f);

        GameObject label = new GameObject("Label");
        label.transform.position = Point(0.25f, 0.75f, 0.0f);
        m_GUIText = label.AddComponent<GUIText>();
        m_GUIText.text = "Hi";
        m_GUIText.fontSize = 32;
        Debug.Log("GUIText font: " + m_GUIText.font.name);
        Debug.Log("GUIText screen rect: " + Show(m_GUIText.GetScreenRect()));

        GameObject sign = new GameObject("Sign");
        sign.transform.position = Point(0.0f, -0.5f, 5.0f);
        TextMesh text = sign.AddComponent<TextMesh>();
        text.fontSize = 32;
        text.characterSize = 0.1f;
        text.anchor = TextAnchor.MiddleCenter;
        text.text = "Hi";
        m_MeshRenderer = sign.GetComponent<MeshRenderer>();
        Debug.Log("TextMesh renderer draws the font's material: " + (m_MeshRenderer != null && m_MeshRenderer.sharedMaterial == text.font.material));
        Debug.Log("TextMesh bounds have an area: " + (m_MeshRenderer.bounds.extents.x > 0.0f && m_MeshRenderer.bounds.extents.y > 0.0f));
        StartCoroutine(ReadBack());
    }

    IEnumerator ReadBack()
    {
        yield return new WaitForEndOfFrame();
        int width = Screen.width, height = Screen.height;
        Texture2D screen = new Texture2D(width, height, TextureFormat.RGBA32, false);
        screen.ReadPixels(new Rect(0, 0, width, height), 0, 0, false);
        Rect label = m_GUIText.GetScreenRect();
        Camera camera = GetComponent<Camera>();
        Bounds bounds = m_MeshRenderer.bounds;
        Vector3 c = bounds.center, e = bounds.extents;
        Vector3 low = camera.WorldToScreenPoint(Point(c.x - e.x, c.y - e.y, c.z - e.z));
        Vector3 high = camera.WorldToScreenPoint(Point(c.x + e.x, c.y + e.y, c.z + e.z));
        Rect sign = new Rect(Math.Min(low.x, high.x), Math.Min(low.y, high.y), Math.Abs(high.x - low.x), Math.Abs(high.y - low.y));
        int inLabel = 0, inSign = 0, outside = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                Color pixel = screen.GetPixel(x, y);
                if (pixel.r + pixel.g + pixel.b < 0.3f)
                    continue;
                // The rectangles are the texts' advances and lines; a glyph's cell reaches one
                // padding texel beyond (filtered, about a pixel here), and the rasteriser one more.
                if (Inside(label, x, y, 2.0f))
                    ++inLabel;
                else if (Inside(sign, x, y, 2.0f))
                    ++inSign;
                else
                    ++outside;
            }
        Debug.Log("lit pixels inside the GUIText rect: " + (inLabel > 20));
        Debug.Log("lit pixels inside the TextMesh rect: " + (inSign > 20));
        Debug.Log("lit pixels outside both: " + outside);
        Application.Quit();
    }
}

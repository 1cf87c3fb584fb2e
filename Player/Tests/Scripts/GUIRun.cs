// A game script that drives the GUI classes on its own game object, which carries a camera, a GUI
// layer and a GUI texture referencing a texture of the level: rect offsets, the texture's colour, inset, borders and texture, the
// element's screen rect and hit test, and the layer's hit test once a frame has drawn the layer.
using System;
using TovanEngine;

public class GUIRun : MonoBehaviour
{
    int m_Updates;
    GUITexture m_Element;

    static Vector3 Point(float x, float y)
    {
        Vector3 point;
        point.x = x;
        point.y = y;
        point.z = 0.0f;
        return point;
    }

    static string Show(Rect r)
    {
        return string.Format("({0}, {1}, {2}, {3})", r.x, r.y, r.width, r.height);
    }

    static string Show(RectOffset o)
    {
        return string.Format("{0} {1} {2} {3}", o.left, o.right, o.top, o.bottom);
    }

    static string Show(Color c)
    {
        return string.Format("({0}, {1}, {2}, {3})", c.r, c.g, c.b, c.a);
    }

    static void CheckRectOffsets()
    {
        RectOffset offset = new RectOffset();
        Debug.Log("new offset: " + Show(offset));
        offset.left = -3;
        offset.right = 5;
        offset.top = 2;
        offset.bottom = 7;
        Debug.Log(string.Format("offset: {0} horizontal {1} vertical {2}", Show(offset), offset.horizontal, offset.vertical));
        Rect grown = offset.Add(new Rect(10.0f, 20.0f, 30.0f, 40.0f));
        Debug.Log("added: " + Show(grown));
        Debug.Log("removed: " + Show(offset.Remove(grown)));
    }

    void CheckTexture()
    {
        m_Element = GetComponent<GUITexture>();
        Debug.Log("default colour: " + Show(m_Element.color));
        Color tint;
        tint.r = 1.0f;
        tint.g = 0.25f;
        tint.b = 0.0f;
        tint.a = 1.0f;
        m_Element.color = tint;
        Debug.Log("colour: " + Show(m_Element.color));

        Rect before = m_Element.GetScreenRect();
        m_Element.pixelInset = new Rect(-32.0f, -32.0f, 64.0f, 64.0f);
        Debug.Log("inset: " + Show(m_Element.pixelInset));
        Rect after = m_Element.GetScreenRect(GetComponent<Camera>());
        Debug.Log(string.Format("inset moves the screen rect by ({0}, {1}) and grows it by ({2}, {3})",
            after.x - before.x, after.y - before.y, after.width - before.width, after.height - before.height));
        Debug.Log("camera rect equals screen rect: " + (Show(after) == Show(m_Element.GetScreenRect())));
        Debug.Log("hit inside: " + m_Element.HitTest(Point(10.0f, 10.0f), GetComponent<Camera>()));
        Debug.Log("hit on the right edge: " + m_Element.HitTest(Point(after.x + after.width, 10.0f)));

        RectOffset border = m_Element.border;
        Debug.Log("default border: " + Show(border));
        border.left = 4;
        border.bottom = 6;
        Debug.Log("border before assigning: " + Show(m_Element.border));
        m_Element.border = border;
        Debug.Log("border: " + Show(m_Element.border));
        Debug.Log("border is a new object each time: " + !ReferenceEquals(m_Element.border, m_Element.border));
        try
        {
            m_Element.border = null;
            Debug.Log("a null border was taken");
        }
        catch (NullReferenceException e)
        {
            Debug.Log("null border refused: " + e.Message);
        }

        // The level's texture is empty, so the layer has nothing to draw of it.
        Texture texture = m_Element.texture;
        Debug.Log("texture: " + (texture == null ? "none" : "some"));
        m_Element.texture = null;
        Debug.Log("texture cleared: " + (m_Element.texture == null));
        m_Element.texture = texture;
        Debug.Log("texture assigned again: " + ReferenceEquals(m_Element.texture, texture));
    }

    void CheckLayer()
    {
        GUILayer layer = GetComponent<GUILayer>();
        GUIElement hit = layer.HitTest(Point(10.0f, 10.0f));
        Debug.Log("layer hit: " + (hit == null ? "none" : hit.GetType().Name) + ", the texture: " + ReferenceEquals(hit, m_Element));
        Debug.Log("layer hit outside the viewport: " + (layer.HitTest(Point(-5.0f, 10.0f)) == null ? "none" : "some"));

        GUITexture element = m_Element;
        DestroyImmediate(element);
        try
        {
            Color colour = element.color;
            Debug.Log("a destroyed texture answered " + Show(colour));
        }
        catch (NullReferenceException e)
        {
            Debug.Log("destroyed texture refused, message '" + e.Message + "'");
        }
    }

    void Update()
    {
        ++m_Updates;
        if (m_Updates == 1)
        {
            CheckRectOffsets();
            CheckTexture();
        }
        else if (m_Updates == 3)
        {
            CheckLayer();
            Application.Quit();
        }
    }
}

// A behaviour on the camera's game object with OnRenderImage becomes that camera's image effect:
// it blits the camera's picture through a material of "Test/ImageInvert", which writes one minus
// each colour. A quad of the built-in colour shader (its colour exact: white vertices times
// _Color, unlit, gamma space) then reads back as 255 minus its colour, and the black background as
// white, within one step of the 8-bit target's rounding. Disabled, the behaviour leaves the
// camera's effects and the quad shows its own colour again. Lines compared with
// ImageEffectRun.expected.
using System;
using TovanEngine;

public class ImageEffectRun : MonoBehaviour
{
    const int kSize = 32;
    const int kTolerance = 1;
    static readonly Color s_Background = new Color(0, 0, 0, 1);
    static readonly Color s_Quad = new Color(0.2f, 0.6f, 0.9f, 1);

    Camera m_Camera;
    Material m_Invert;
    int m_EffectCalls;

    static int Byte(float value) { return (int)Math.Round(value * 255.0f); }

    // The centre block of the frame against the bytes wanted, and the corner against the background's.
    static string Compare(Texture2D frame, int r, int g, int b, int background)
    {
        int wrong = PrimitiveFrame.CentreMismatches(frame, kSize, r, g, b, kTolerance);
        Color centre = frame.GetPixel(kSize / 2, kSize / 2), corner = frame.GetPixel(0, 0);
        Debug.Log("centre " + Byte(centre.r) + " " + Byte(centre.g) + " " + Byte(centre.b) + ", wanted " + r + " " + g + " " + b +
                  "; corner " + Byte(corner.r) + ", wanted " + background);
        bool cornerNear = Math.Abs(Byte(corner.r) - background) <= kTolerance && Math.Abs(Byte(corner.g) - background) <= kTolerance &&
                          Math.Abs(Byte(corner.b) - background) <= kTolerance;
        return (wrong == 0 ? "the quad matches within " + kTolerance + "/255" : wrong + " of 64 quad pixels differ") + ", the corner matches: " + cornerNear;
    }

    void Start()
    {
        m_Camera = (Camera)GetComponent(typeof(Camera));
        PrimitiveFrame.Aim(m_Camera, s_Background, kSize);
        GameObject quad = new GameObject("Quad", typeof(MeshFilter), typeof(MeshRenderer));
        ((MeshFilter)quad.GetComponent(typeof(MeshFilter))).sharedMesh = PipelineTestShapes.Quad(-2, -2, 2, 2, 5);
        ((Renderer)quad.GetComponent(typeof(Renderer))).sharedMaterial = PipelineTestShapes.Colored(s_Quad);
        m_Invert = new Material(Shader.Find("Test/ImageInvert"));

        Texture2D frame = PrimitiveFrame.Render(m_Camera, kSize);
        Debug.Log("with the effect: " + Compare(frame, 255 - Byte(s_Quad.r), 255 - Byte(s_Quad.g), 255 - Byte(s_Quad.b), 255));
        Debug.Log("OnRenderImage ran: " + (m_EffectCalls > 0));
        Destroy(frame);

        enabled = false;
        m_EffectCalls = 0;
        frame = PrimitiveFrame.Render(m_Camera, kSize);
        Debug.Log("without the effect: " + Compare(frame, Byte(s_Quad.r), Byte(s_Quad.g), Byte(s_Quad.b), 0));
        Debug.Log("OnRenderImage ran: " + (m_EffectCalls > 0));
        Destroy(frame);
        Application.Quit();
    }

    void OnRenderImage(RenderTexture source, RenderTexture destination)
    {
        ++m_EffectCalls;
        Graphics.Blit(source, destination, m_Invert);
    }
}

// A game whose start-up splash is on (the engine logo alone on the background (0.1, 0.2, 0.3),
// light logo style, no zoom): once the scene runs, its script begins the splash again on the game
// clock (the test player's "-test-splash-game-clock", steps of 1/50 s) and reads the screen back
// 1 s into it, when the 2 s logo has faded in fully and not yet begun to fade out. The frame is
// checked against the splash's drawing: the screen cleared to the background colour c, the
// background quad and the logo quad drawn with the GUI texture shader (texel x twice the vertex
// colour, blended by its alpha) at half their tint, so that each shows its full tint: the
// background c and a white logo texel white over it; the logo is the built-in sprite
// "TovanSplash-cube.png" (64 x 32, transparent in texels x 40..55, y 8..23), fitted at aspect 2
// into a strip 0.21 min(W, H) high across the middle of the logo area.
using System;
using System.Collections;
using TovanEngine;
using TovanEngine.Rendering;

public class SplashScreenRun : MonoBehaviour
{
    static readonly float[] Background = { 0.1f, 0.2f, 0.3f };
    const float LogoAspect = 2.0f;
    const int LogoWidth = 64, LogoHeight = 32;

    static int Byte(float v) { return (int)Math.Round(Math.Min(1.0f, Math.Max(0.0f, v)) * 255.0f); }

    static bool Near(Texture2D image, int x, int y, float r, float g, float b)
    {
        Color c = image.GetPixel(x, y);
        bool near = Math.Abs(Byte(c.r) - Byte(r)) <= 1 && Math.Abs(Byte(c.g) - Byte(g)) <= 1 && Math.Abs(Byte(c.b) - Byte(b)) <= 1;
        if (!near)
            Debug.Log("pixel (" + x + ", " + y + ") is " + Byte(c.r) + " " + Byte(c.g) + " " + Byte(c.b) + ", expected " + Byte(r) + " " + Byte(g) + " " + Byte(b));
        return near;
    }

    IEnumerator Start()
    {
        Debug.Log("the start-up splash finished before the scene ran: " + SplashScreen.isFinished);
        Time.captureFramerate = 50;
        yield return null;
        SplashScreen.Begin();
        float begun = Time.time;
        while (Time.time - begun < 1.0f - 0.0001f)
            yield return null;
        yield return new WaitForEndOfFrame();
        int width = Screen.width, height = Screen.height;
        Texture2D screen = new Texture2D(width, height, TextureFormat.RGBA32, false);
        screen.ReadPixels(new Rect(0, 0, width, height), 0, 0, false);
        screen.Apply();

        // The logo's rectangle: a strip 0.21 m high centred in the logo area, the logo fitted into it.
        float m = Math.Min(width, height);
        float areaX = (width - m) / 4.0f, areaY = (height - m) / 4.0f, areaW = (width + m) / 2.0f, areaH = (height + m) / 2.0f;
        float stripH = 0.21f * m, stripY = areaY + (areaH - stripH) / 2.0f;
        float logoW = Math.Min(areaW, stripH * LogoAspect), logoH = logoW / LogoAspect;
        float logoX = areaX + (areaW - logoW) / 2.0f, logoY = stripY + (stripH - logoH) / 2.0f;
        Func<int, int> column = tx => (int)Math.Floor(logoX + (tx + 0.5f) * logoW / LogoWidth);
        Func<int, int> row = ty => (int)Math.Floor(logoY + (ty + 0.5f) * logoH / LogoHeight);

        float[] back = new float[3], logo = new float[3];
        for (int i = 0; i < 3; ++i)
        {
            back[i] = Background[i];
            logo[i] = 1.0f;
        }
        Debug.Log("the logo's white half shows the logo: " + Near(screen, column(16), row(16), logo[0], logo[1], logo[2]));
        Debug.Log("the logo's white frame shows the logo: " + Near(screen, column(60), row(28), logo[0], logo[1], logo[2]));
        Debug.Log("the logo's window shows the background: " + Near(screen, column(47), row(15), back[0], back[1], back[2]));
        Debug.Log("beside the logo the background shows: " + Near(screen, 4, height / 2, back[0], back[1], back[2]) + " " +
                  Near(screen, column(-8), row(16), back[0], back[1], back[2]));
        Application.Quit();
    }
}

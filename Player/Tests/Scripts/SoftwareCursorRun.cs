// A cursor set in software mode, drawn by the player over the frame at the pointer's position.
// The pointer is moved in the window system's queue to window point (100, 80) from the top-left
// corner of a 320 x 240 window, so Input.mousePosition reads (100, 160). The cursor image is 8 x 6
// magenta texels with a white one at the hotspot (2, 1), counted from the image's top-left: the
// white texel must land on the pointer's pixel, the image hang from there over the blue clear
// colour, and nothing of it be drawn once the cursor is hidden.
using System.Collections;
using System.Runtime.CompilerServices;
using TovanEngine;

public static class InputProbe
{
    [MethodImpl(MethodImplOptions.InternalCall)]
    public static extern void PushPointerEvent(int type, int x, int y);
}

public class SoftwareCursorRun : MonoBehaviour
{
    const int kWidth = 8;
    const int kHeight = 6;
    const int kHotspotX = 2;
    const int kHotspotY = 1;
    const int kPointerX = 100;
    const int kPointerY = 80;

    static Texture2D CursorImage()
    {
        Texture2D image = new Texture2D(kWidth, kHeight, TextureFormat.RGBA32, false);
        image.filterMode = FilterMode.Point;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                image.SetPixel(x, y, new Color(1, 0, 1, 1));
        // Texture rows count up from the bottom; the hotspot counts down from the top.
        image.SetPixel(kHotspotX, kHeight - 1 - kHotspotY, new Color(1, 1, 1, 1));
        image.Apply();
        return image;
    }

    static Texture2D ReadScreen()
    {
        Texture2D screen = new Texture2D(Screen.width, Screen.height, TextureFormat.RGBA32, false);
        RenderTexture.active = null;
        screen.ReadPixels(new Rect(0, 0, Screen.width, Screen.height), 0, 0, false);
        screen.Apply();
        return screen;
    }

    static bool Is(Color c, float r, float g, float b)
    {
        return System.Math.Abs(c.r * 255 - r) <= 1.01f && System.Math.Abs(c.g * 255 - g) <= 1.01f && System.Math.Abs(c.b * 255 - b) <= 1.01f;
    }

    // Counts the pixels of the cursor's rectangle by colour, and checks the one-pixel ring around it.
    static string Describe(Texture2D screen)
    {
        // The pointer's pixel, in read-back rows that count up from the bottom.
        int pointerRow = Screen.height - 1 - kPointerY;
        int left = kPointerX - kHotspotX;
        int top = pointerRow + kHotspotY;
        int white = 0, magenta = 0, blue = 0, other = 0;
        for (int y = top - kHeight + 1; y <= top; ++y)
            for (int x = left; x < left + kWidth; ++x)
            {
                Color c = screen.GetPixel(x, y);
                if (Is(c, 255, 255, 255)) ++white;
                else if (Is(c, 255, 0, 255)) ++magenta;
                else if (Is(c, 0, 0, 255)) ++blue;
                else ++other;
            }
        int ringNotBlue = 0;
        for (int x = left - 1; x <= left + kWidth; ++x)
        {
            if (!Is(screen.GetPixel(x, top + 1), 0, 0, 255)) ++ringNotBlue;
            if (!Is(screen.GetPixel(x, top - kHeight), 0, 0, 255)) ++ringNotBlue;
        }
        for (int y = top - kHeight + 1; y <= top; ++y)
        {
            if (!Is(screen.GetPixel(left - 1, y), 0, 0, 255)) ++ringNotBlue;
            if (!Is(screen.GetPixel(left + kWidth, y), 0, 0, 255)) ++ringNotBlue;
        }
        string pointer = Is(screen.GetPixel(kPointerX, pointerRow), 255, 255, 255) ? "white" : "not white";
        return "pointer pixel " + pointer + "; rectangle white " + white + ", magenta " + magenta + ", blue " + blue +
            ", other " + other + "; ring pixels not blue " + ringNotBlue;
    }

    IEnumerator Start()
    {
        Camera camera = new GameObject("Camera").AddComponent<Camera>();
        camera.clearFlags = CameraClearFlags.SolidColor;
        camera.backgroundColor = new Color(0, 0, 1, 1);

        Vector2 hotspot;
        hotspot.x = kHotspotX;
        hotspot.y = kHotspotY;
        Cursor.SetCursor(CursorImage(), hotspot, CursorMode.ForceSoftware);
        InputProbe.PushPointerEvent(0, kPointerX, kPointerY);
        // The next frame pumps the event.
        yield return null;
        yield return null;
        Vector3 mouse = Input.mousePosition;
        Debug.Log("mouse position " + mouse.x + ", " + mouse.y);
        yield return new WaitForEndOfFrame();
        Debug.Log("shown: " + Describe(ReadScreen()));

        Cursor.visible = false;
        yield return null;
        yield return new WaitForEndOfFrame();
        Debug.Log("hidden: " + Describe(ReadScreen()));
        Application.Quit();
    }
}

// A game whose level holds an orthographic camera of size 1 clearing to blue and two sprite
// renderers of a white texture: a red one drawn simple at x = -0.6 and a green one drawn sliced at
// x = 0.6. After the first frame the script reads the screen back and logs the pixels at the two
// sprites' centres and between them, compared with SpriteRun.expected.
using System;
using System.Collections;
using TovanEngine;

public class SpriteRun : MonoBehaviour
{
    static int Byte(float value) { return (int)Math.Round(value * 255.0f); }

    static string Pixel(Texture2D image, int x, int y)
    {
        Color c = image.GetPixel(x, y);
        return Byte(c.r) + " " + Byte(c.g) + " " + Byte(c.b);
    }

    // Within one step of the byte the formula gives.
    static bool Near(Texture2D image, int x, int y, float r, float g, float b)
    {
        Color c = image.GetPixel(x, y);
        return Math.Abs(c.r * 255 - r) <= 1.01f && Math.Abs(c.g * 255 - g) <= 1.01f && Math.Abs(c.b * 255 - b) <= 1.01f;
    }

    IEnumerator Start()
    {
        yield return new WaitForEndOfFrame();
        Texture2D image = new Texture2D(Screen.width, Screen.height, TextureFormat.RGBA32, false);
        RenderTexture.active = null;
        image.ReadPixels(new Rect(0, 0, Screen.width, Screen.height), 0, 0, false);
        image.Apply();
        // An orthographic size of 1 shows two units over the screen's height.
        float pixelsPerUnit = Screen.height * 0.5f;
        int centreX = Screen.width / 2, centreY = Screen.height / 2;
        int red = (int)Math.Round(centreX - 0.6f * pixelsPerUnit);
        int green = (int)Math.Round(centreX + 0.6f * pixelsPerUnit);
        Debug.Log("red sprite centre (255, 0, 0) within 1: " + Near(image, red, centreY, 255, 0, 0) + ", " + Pixel(image, red, centreY));
        Debug.Log("green sliced sprite centre (0, 255, 0) within 1: " + Near(image, green, centreY, 0, 255, 0) + ", " + Pixel(image, green, centreY));
        Debug.Log("between them the clear colour: " + Pixel(image, centreX, centreY));
        // The sliced sprite is 0.6 units wide: 2 pixels inside its edge it is green, 2 outside blue.
        int edge = (int)Math.Round(centreX + 0.9f * pixelsPerUnit);
        Debug.Log("inside and outside the sliced sprite's right edge: " + Pixel(image, edge - 2, centreY) + ", " + Pixel(image, edge + 2, centreY));
        Debug.Log("quitting");
        Application.Quit();
    }
}

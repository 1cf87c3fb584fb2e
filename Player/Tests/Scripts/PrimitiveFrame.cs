// The frame the primitive runs read: the camera at the origin looking along +z renders once into
// a square target cleared to the background, and the pixels come back in a readable texture.
using System;
using TovanEngine;
using TovanEngine.Rendering;

public static class PrimitiveFrame
{
    // Places the camera and gives it its target; returns tan(fov / 2) for projecting by hand.
    public static float Aim(Camera camera, Color background, int size)
    {
        camera.transform.position = Vector3.zero;
        camera.transform.rotation = Quaternion.identity;
        camera.clearFlags = CameraClearFlags.SolidColor;
        camera.backgroundColor = background;
        camera.targetTexture = new RenderTexture(size, size, 24);
        return (float)Math.Tan(camera.fieldOfView * 0.5 * Math.PI / 180.0);
    }

    // A flat ambient colour and a directional light of intensity 1 tilted down by 30 degrees, so
    // that towards the light is (0, 0.5, -cos 30).
    public static Light LightScene(Color ambient, Color lightColor)
    {
        RenderSettings.ambientMode = AmbientMode.Flat;
        RenderSettings.ambientLight = ambient;
        GameObject sun = new GameObject("Sun", typeof(Light));
        Light light = (Light)sun.GetComponent(typeof(Light));
        light.type = LightType.Directional;
        light.color = lightColor;
        light.intensity = 1.0f;
        sun.transform.rotation = Quaternion.Euler(30, 0, 0);
        return light;
    }

    static int Byte(float value) { return (int)Math.Round(Math.Min(1.0f, value) * 255.0f); }

    // How many pixels of the 8 x 8 block at the frame's centre differ from the bytes (r, g, b) by
    // more than tolerance in a channel.
    public static int CentreMismatches(Texture2D frame, int size, int r, int g, int b, int tolerance)
    {
        int wrong = 0;
        for (int y = size / 2 - 4; y < size / 2 + 4; ++y)
            for (int x = size / 2 - 4; x < size / 2 + 4; ++x)
            {
                Color c = frame.GetPixel(x, y);
                if (Math.Abs(Byte(c.r) - r) > tolerance || Math.Abs(Byte(c.g) - g) > tolerance || Math.Abs(Byte(c.b) - b) > tolerance)
                    ++wrong;
            }
        return wrong;
    }

    public static Texture2D Render(Camera camera, int size)
    {
        camera.Render();
        RenderTexture.active = camera.targetTexture;
        Texture2D frame = new Texture2D(size, size, TextureFormat.RGBA32, false);
        frame.ReadPixels(new Rect(0, 0, size, size), 0, 0, false);
        RenderTexture.active = null;
        return frame;
    }
}

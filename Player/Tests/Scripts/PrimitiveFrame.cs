// The frame the primitive runs read: the camera at the origin looking along +z renders once into
// a square target cleared to the background, and the pixels come back in a readable texture.
using System;
using TovanEngine;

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
